#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "model/usuario_model.h"
#include "model/venta_model.h"

// The road a cancellation takes, beside the issuing road: the checks before sending, the request to
// the provider (AnulacionApi and its retry rule), what its answer means, and the awaited local write
// that records it. It shows nothing; the cancellations page turns the outcome into its texts.
//
// A cancellation always settles. "0600" and the service's "already cancelled" ("0603") store the
// document as cancelled (12); a request that may have reached the service without a readable answer,
// or an answer without a result code, marks it as awaiting confirmation (13), still revenue and not
// creditable, and sending it again is safe. Only the service saying it holds no such document
// ("0602") puts a document awaiting confirmation back as authorised; any other refusal, a temporary
// one included, leaves it awaiting. Every move goes through the ledger's table. An invoice with a
// credit note, stored or possibly held by the service, is not sent.
class DocumentCanceller {
  public:
    enum class Resultado {
        anulada,          // stored as cancelled (mensaje: the service's message)
        guardadoFallido,  // the service cancelled it, but the local record could not be written
        rechazada,        // the service refused it (mensaje)
        noEnviada,        // refused here (texto): no active user, no store, no key, no CUFE, a credit note
        fallo,            // a failure that left nothing at the service (texto)
        porConfirmar,     // the request may have reached the service: kept as awaiting confirmation
    };

    struct ResultadoAnulacion {
        Resultado resultado = Resultado::fallo;
        QString texto;    // what went wrong, for the user
        QString mensaje;  // the service's mensajeSistema
    };

    // The codes that mean the document is cancelled at the service.
    static bool codigoDeAnulada(const QString& codigoSistema);
    // The code that means the service holds no authorised document with that CUFE, so it is not
    // cancelled ("No existe un documento autorizado con ese CUFE.").
    static bool codigoDeNoAnulada(const QString& codigoSistema);

    struct Anulacion {
        // The document as listed; its stored record is read again before anything is sent.
        VentaModel venta;
        QString motivo;
        // The signed-in user; checked to be stored and active when the cancellation is sent.
        std::optional<UsuarioModel> usuario;
    };

    // Why the cancellation would be refused here before anything is sent (the same checks `anular`
    // runs again when it sends); none when it can go ahead. Never throws.
    static QCoro::Task<std::optional<QString>> rehuso(Anulacion anulacion);

    // Never throws.
    static QCoro::Task<ResultadoAnulacion> anular(Anulacion anulacion);

    // The cancellation of `venta` sent again in the name of `usuario` (a document awaiting
    // confirmation): the very request its latest cancellation recorded, the same CUFE and reason.
    // One recorded by an earlier version, which kept no request, is sent with kMotivoReenvio, and the
    // log says so. Never throws.
    static QCoro::Task<ResultadoAnulacion> reenviar(VentaModel venta, std::optional<UsuarioModel> usuario);
    static const QString kMotivoReenvio;
};
