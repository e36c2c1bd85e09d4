#include <qcoro/qcorofuture.h>

#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/database.h"

QCoro::Task<VentaModel> Database::agregarVentaConSecuencial(VentaModel venta) {
    Handle h = co_await db();
    h->writeTxnSync([&] {
        putVentaIn(*h, venta);
        avanzarSecuencialEnTransaccion(*h);
    });
    co_return venta;
}
