#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/producto_model.h"
#include "model/tipo_pago_model.h"
#include "model/venta_model.h"

// What the sales counter and the credit-note editor read to show; each read reaches the caller's
// failure as it comes.

// The products whose fields contain `texto`, at most `limite`.
QCoro::Task<std::vector<ProductoModel>> productosQueCoinciden(QString texto, int64_t limite);
// The product a scanned code names.
QCoro::Task<std::optional<ProductoModel>> productoDelCodigo(QString codigo);
// Whether a valid store and a valid certificate are stored, so that a sale can be issued.
QCoro::Task<bool> configuracionParaVender();
QCoro::Task<std::vector<TipoPagoModel>> tiposDePago();
// The printer name stored with the store, as stored.
QCoro::Task<std::optional<QString>> impresoraGuardada();

// An invoice as stored, with the lines that earlier credit notes left to credit.
struct FacturaPorAcreditar {
    VentaModel factura;
    std::vector<ProductItemModel> lineas;
};
// None when no sale is stored under `id`.
QCoro::Task<std::optional<FacturaPorAcreditar>> facturaPorAcreditar(int64_t id);
