#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "model/producto_model.h"
#include "service/backend/api/refresco_resultado.h"

// Keeps the local products in step with the back-end. Never instantiated.
class ProductoSincro {
  public:
    ProductoSincro() = delete;

    // Registers the product with the back-end under the store's tax number and writes its flag
    // from the outcome: "sincronizado", "ya existía (409)" (both flagged as sent), or, flagged as
    // not sent, the back-end's error message or the failure's text. Back-end and transport failures
    // never reach the caller; a failure to write the record does.
    static QCoro::Task<QString> procesarProducto(ProductoModel producto);

    // Inserts every product the back-end lists for the store's company that is not held locally
    // (matched by main code) and was not deleted here (Database::eliminarProducto), page after page;
    // both count as skipped. Without a store (or tax number) nothing is asked:
    // (0, 0, 0). A failed page request reaches the caller; the products inserted before it stay.
    static QCoro::Task<RefrescoResultado> refrescarDesdeApi();
};
