/*
 * Stores and lists payment types through work handed to onStorage, refusing a null name or code
 * before any of it starts.
 */
#include <qcoro/qcorofuture.h>

#include "service/database.h"
#include "service/storage_run.h"

QCoro::Task<void> DatabaseTiposPago::addTipoPago(TipoPagoModel tipoPago) {
    if (tipoPago.nombre.isNull()) throw DatabaseError("Tipo de pago sin nombre asignado");
    if (tipoPago.codigo.isNull()) throw DatabaseError("Tipo de pago sin código asignado");
    // The lambda takes its own copy of tipoPago, so the write does not depend on the caller's
    // object.
    QCoro::Task<void> written = onStorage(
        [tipoPago](DbHandle& h) mutable { h.writeTxnSync([&] { tipoPagoModels(h).put(tipoPago); }); });
    co_await std::move(written);
}

QCoro::Task<std::vector<TipoPagoModel>> DatabaseTiposPago::getTiposPago() {
    QCoro::Task<std::vector<TipoPagoModel>> read =
        onStorage([](DbHandle& h) { return tipoPagoModels(h).findAll(); });
    co_return co_await std::move(read);
}
