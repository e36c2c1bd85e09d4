#pragma once

// Invoices issued on the real road, as the sales counter would have built them.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <cstdint>
#include <optional>
#include <vector>

#include "invoice/document_issuer.h"
#include "invoice/totales.h"
#include "model/venta_model.h"

namespace kestrova::test {

// The record of a sale of these lines by the seller `usuario`, paid in cash, for the customer
// (receiver "01") or, without one, the final consumer (receiver "02"); no number yet.
inline VentaModel registro(std::vector<ProductItemModel> items, int64_t usuario = 7,
                           std::optional<int64_t> cliente = std::nullopt) {
    VentaModel v;
    v.items = std::move(items);
    v.precioTotal = totalesVenta(v.items).total();
    v.productoTotal = totalesVenta(v.items).unidades;
    v.usuario = usuario;
    v.cliente = cliente;
    v.tipoReceptor = cliente ? QStringLiteral("01") : QStringLiteral("02");
    v.tipoPago = QStringLiteral("02");
    v.cufe = QStringLiteral("NA");
    v.esSincronizado = true;
    v.fechaCreacion = QDateTime::currentDateTime();
    return v;
}

// Issues these lines as an invoice; await it with run(), or leave it running to see what waits.
inline QCoro::Task<DocumentIssuer::ResultadoEmision> emitirFactura(
    std::vector<ProductItemModel> items, std::optional<int64_t> cliente = std::nullopt) {
    DocumentIssuer::Documento d;
    d.venta = registro(std::move(items), 7, cliente);
    return DocumentIssuer::emitir(std::move(d));
}

}  // namespace kestrova::test
