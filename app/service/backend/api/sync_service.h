#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "model/tienda_model.h"

// What a company enrolment came to, once its writes have committed or failed.
struct InscripcionDeEmpresa {
    enum class Resultado {
        exito,      // `tienda` is the store record as written (committed), with the certificate
        sinTienda,  // the back-end answered, but no store is stored to take its data; nothing written
        rechazada,  // `detalle` is the back-end's observation, or the certificate check's refusal
        fallida,    // the call or a write failed; `detalle` says why (a write: DatabaseError::motivo)
    };
    Resultado resultado;
    QString detalle;
    std::optional<TiendaModel> tienda;
};

// Company enrolment: the back-end checks the company's tax number and web administrator password
// and answers with the company's data, the API key, the signing certificate and the QR security
// code, which are written into the store record and the certificate record. Holds no state.
class SyncService {
  public:
    SyncService() = delete;

    // The enrolment with its outcome and reason. Both updates run even when one fails. Never fails.
    static QCoro::Task<InscripcionDeEmpresa> inscribirEmpresa(QString ruc, QString sucursal,
                                                              QString ptoEmision, QString passwordAdmin);
    // inscribirEmpresa in a word: "exito" once the store record and the certificate are both written
    // (committed); the back-end's "observacion" when it refuses; "El certificado recibido no es
    // válido; no se guardó." when the certificate does not check out; "error" on any other failure.
    static QCoro::Task<QString> validateCompany(QString ruc, QString sucursal, QString ptoEmision,
                                                QString passwordAdmin);

    // The store record's company data from the answer, written and committed; gives the record as
    // written, or none (and nothing is written) without a store record. A value of the wrong kind,
    // or an answer without "empresa" or its "ubicacionGeografica", fails before anything is written.
    static QCoro::Task<std::optional<TiendaModel>> actualizarTiendaDesdeResponse(
        nlohmann::ordered_json answer, QString passwordAdmin);
    // The certificate from the answer, stored under the tax number's digits. A certificate that does
    // not check out fails with CertificadoRechazado.
    static QCoro::Task<void> actualizarCertificadoDesdeResponse(nlohmann::ordered_json answer, QString ruc);

    static const QString kExito;
    static const QString kError;
    static const QString kCertificadoRechazado;
};

// The certificate of an enrolment answer was refused by the certificate check.
class CertificadoRechazado : public std::runtime_error {
  public:
    CertificadoRechazado() : std::runtime_error("El certificado recibido no es válido; no se guardó.") {}
};
