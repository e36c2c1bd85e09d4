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
    QFuture<void> committed = h->writeTxnAsync([h, payment]() mutable { metodoPagoModels(*h).put(payment); });
    co_await committed;
}

QCoro::Task<void> Database::deleteDuePayment(int64_t id) {
    Handle h = co_await db();
    QFuture<void> committed = h->writeTxnAsync([h, id] { metodoPagoModels(*h).remove(id); });
    co_await committed;
}

QCoro::Task<void> Database::duePaymentSync() {
    co_await Database().getDuePayments();
}
