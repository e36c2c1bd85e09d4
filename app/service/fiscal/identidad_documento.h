#pragma once

// What a numbered document is known by across databases: its issuer's tax number, branch and billing
// point, its document type and number, and its CUFE once known. A row id is not an identity: after a
// restore or a clearing the same id may belong to another document, or to none.

#include <QString>
#include <optional>

#include "model/tienda_model.h"
#include "model/venta_model.h"

struct IdentidadDocumento {
    QString ruc;
    QString sucursal;
    QString punto;
    QString tipoDocumento;  // "01" an invoice, "04" a credit note
    QString numero;
    std::optional<QString> cufe;  // none while the service has named none ("NA")

    bool operator==(const IdentidadDocumento&) const = default;

    // The stored document `venta` of the store `tienda` (the database holds one store's documents).
    static IdentidadDocumento de(const VentaModel& venta, const TiendaModel& tienda);

    // Whether `venta`, a stored document of `tienda`, is this one: same issuer, branch, point, type and
    // number (numbers compared as numbers, "0000000012" and "12" alike); and when both name a CUFE,
    // the same CUFE.
    bool es(const VentaModel& venta, const TiendaModel& tienda) const;

    // "la factura 0000000012", "la nota de crédito 0000000013", for what the user reads.
    QString nombre() const;
};
