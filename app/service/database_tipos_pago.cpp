#include <qcoro/qcorofuture.h>

#include "service/database.h"

QCoro::Task<void> Database::addTipoPago(TipoPagoModel tipoPago) {
    if (tipoPago.nombre.isNull()) throw DatabaseError("Tipo de pago sin nombre asignado");
    if (tipoPago.codigo.isNull()) throw DatabaseError("Tipo de pago sin código asignado");
    Handle h = co_await db();
    h->writeTxnSync([&] { tipoPagoModels(*h).put(tipoPago); });
}

QCoro::Task<std::vector<TipoPagoModel>> Database::getTiposPago() {
    Handle h = co_await db();
    co_return tipoPagoModels(*h).findAll();
}
