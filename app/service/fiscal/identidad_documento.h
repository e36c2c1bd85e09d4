#pragma once

// What a numbered document is known by across databases: its issuer (tax number, branch and billing
// point), its document type and number, and its CUFE once known. A row id is not an identity: after a
// restore or a clearing the same id may belong to another document, or to none. Every comparison of
// two documents, or of a document with what a CUFE encodes, is made here.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/fiscal/emisor_documento.h"

struct IdentidadDocumento {
    // None on a journal entry of an earlier version, which recorded no issuer, or for a store whose
    // tax number or sequence does not read.
    std::optional<EmisorDocumento> emisor;
    QString tipoDocumento;        // "01" an invoice, "04" a credit note
    QString numero;               // as written on the document; compared as a number
    std::optional<QString> cufe;  // none while the service has named none ("NA")

    // The stored document `venta` of the store `tienda` (the database holds one store's documents).
    static IdentidadDocumento de(const VentaModel& venta, const TiendaModel& tienda);
    // The document a CUFE names (its issuer, type and number at their places, and the CUFE itself);
    // none for "NA" or a text without a CUFE's length and leading "FE".
    static std::optional<IdentidadDocumento> deCufe(const QString& cufe);

    // Both name one document: the same type and number ("0000000012" and "12" alike), the same
    // issuer unless one of them names none, and the same CUFE when both name one.
    bool mismo(const IdentidadDocumento& otra) const;
    // Whether `venta`, a stored document of `tienda`, is this one.
    bool es(const VentaModel& venta, const TiendaModel& tienda) const;

    // "la factura 0000000012", "la nota de crédito 0000000013", for what the user reads.
    QString nombre() const;
};

// The document type a stored document carries: "04" a credit note, "01" an invoice.
QString tipoDocumentoDe(const VentaModel& venta);
// A document number as the identity compares it: without blanks around it and, when it is all
// digits, without leading zeros ("0000000045" and "45" are one number).
std::string numeroNormalizado(std::string_view numero);
QString numeroNormalizado(const QString& numero);
// A stored CUFE, or none for an empty one or "NA" (the service named none).
std::optional<QString> cufeConocido(const QString& cufe);
