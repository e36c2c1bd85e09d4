#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Before schema.h: the JSON conversions of QString must be declared before any use of them.
#include "model/schema.h"
#include "utils/json_text.h"

// One attempt to send a document to the service (an invoice, the later submission of an offline
// sale, a credit note, a cancellation), committed before the request goes out. Its outcome closes it
// in the transaction that stores the document or its refusal, so after a kill the attempts whose
// outcome is not known are still here to be settled.
struct IntentoModel {
    // What was sent.
    static inline const QString kFactura = QStringLiteral("factura");
    static inline const QString kPosterior = QStringLiteral("posterior");
    static inline const QString kNotaCredito = QStringLiteral("nota");
    static inline const QString kAnulacion = QStringLiteral("anulacion");

    // Where the attempt stands.
    static constexpr int64_t kAbierto = 0;   // sent, or about to be; nothing known of its outcome
    static constexpr int64_t kIncierto = 1;  // the service may hold it: its number is consumed, and a
                                             // credit note counts as crediting its invoice
    static constexpr int64_t kCerrado = 2;   // settled: stored, refused, or proven never sent

    std::optional<int64_t> id;
    QString tipo;
    QString numero;  // the document number the request carried; a cancellation's document number
    // The document as built (the stored form of its record: lines, total, receiver), so that it can
    // be stored later when its answer was authorised.
    QString documento;
    double total = 0;
    std::optional<int64_t> ventaId;  // the stored document of a later submission or cancellation
    // The invoice a credit note credits.
    std::optional<int64_t> facturaId;
    std::optional<QString> facturaNumero;
    std::optional<QString> facturaCufe;
    int64_t estado = kAbierto;
    // The service's authorisation once it came back ("AUTORIZADO" read), its CUFE when it named one.
    std::optional<bool> autorizado;
    std::optional<QString> cufe;
    std::optional<QString> resultado;  // how it ended, in words
    // Who the document is (IdentidadDocumento): its issuer's tax number, branch, billing point and
    // document type beside `numero`, and the CUFE it carried when it was sent (a later submission's or
    // a cancellation's). An outcome is applied to the document with this identity, wherever its row is.
    std::optional<QString> ruc;
    std::optional<QString> sucursal;
    std::optional<QString> punto;
    std::optional<QString> tipoDocumento;
    std::optional<QString> cufeDocumento;
    // The request as it was sent (an invoice's or credit note's JSON), so that sending it again sends
    // the very same document: same number, same content.
    std::optional<QString> solicitud;
    // The document's content in brief (AttemptJournal::huellaDeVenta): the cashier's retry of the
    // same cart is found by it through an index, without reading every uncertain document. Entries
    // written by an earlier version have none and are compared document by document.
    std::optional<QString> huella;
    QString proceso;  // the run of the application that opened it
    QDateTime abiertoEn;
    std::optional<QDateTime> cerradoEn;

    bool operator==(const IntentoModel&) const = default;

    bool esNota() const { return tipo == kNotaCredito; }

    static const CollectionSchema<IntentoModel>& schema();
};
