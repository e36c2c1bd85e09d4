/*
 * Keeps the due payments in the local database: adding stamps the record with the connection state
 * and uses writeTxnSync, while updating and deleting go out as detached writes that the caller
 * does not await.
 */
#include <qcoro/qcorofuture.h>

#include "model/metodo_pago_model.h"
#include "service/database.h"
#include "utils/online_flag.h"

QCoro::Task<std::vector<MetodoPagoModel>> Database::getDuePayments() {
    Handle h = co_await db();
    co_return metodoPagoModels(*h).findAll();
}

QCoro::Task<void> Database::addDuePayment(MetodoPagoModel payment) {
    payment.esSincronizado = isDeviceConnected().value();
    Handle h = co_await db();
    h->writeTxnSync([&] { metodoPagoModels(*h).put(payment); });
}

QCoro::Task<void> Database::updateDuePayment(MetodoPagoModel payment) {
    Handle h = co_await db();
    // The whole record is put, with esSincronizado as the caller left it.
    h->writeTxnDetached([h, payment]() mutable { metodoPagoModels(*h).put(payment); },
                        QStringLiteral("updateDuePayment"));
}

QCoro::Task<void> Database::deleteDuePayment(int64_t id) {
    Handle h = co_await db();
    h->writeTxnDetached([h, id] { metodoPagoModels(*h).remove(id); }, QStringLiteral("deleteDuePayment"));
}

QCoro::Task<void> Database::duePaymentSync() {
    co_await Database().getDuePayments();
}
