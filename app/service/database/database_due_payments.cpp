/*
 * Reads and writes payment method records through tasks run on the shared storage handle. An
 * insert commits inside the storage task itself, while an update or removal is queued as a
 * transaction whose future is then awaited.
 */
#include <qcoro/qcorofuture.h>

#include "model/metodo_pago_model.h"
#include "service/database/database_due_payments.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/online_flag.h"

QCoro::Task<std::vector<MetodoPagoModel>> DatabaseDuePayments::getDuePayments() {
    QCoro::Task<std::vector<MetodoPagoModel>> read =
        onStorage([](DbHandle& h) { return metodoPagoModels(h).findAll(); });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabaseDuePayments::addDuePayment(MetodoPagoModel payment) {
    // Overwrites whatever flag the caller set, and does so before the lambda copies the payment.
    payment.esSincronizado = isDeviceConnected().value();
    QCoro::Task<void> write = onStorage(
        [payment](DbHandle& h) mutable { h.writeTxnSync([&] { metodoPagoModels(h).put(payment); }); });
    co_await std::move(write);
}

QCoro::Task<void> DatabaseDuePayments::updateDuePayment(MetodoPagoModel payment) {
    // Two waits are needed: the first yields the future of the queued transaction, the second ends
    // with its commit and rethrows its failure.
    QCoro::Task<QFuture<void>> queued = onStorage([payment](DbHandle& h) {
        return h.writeTxnAsync(
            [h = h.shared_from_this(), payment]() mutable { metodoPagoModels(*h).put(payment); });
    });
    QFuture<void> committed = co_await std::move(queued);
    co_await committed;
}

QCoro::Task<void> DatabaseDuePayments::deleteDuePayment(int64_t id) {
    QCoro::Task<QFuture<void>> queued = onStorage([id](DbHandle& h) {
        return h.writeTxnAsync([h = h.shared_from_this(), id] { metodoPagoModels(*h).remove(id); });
    });
    QFuture<void> committed = co_await std::move(queued);
    co_await committed;
}

QCoro::Task<void> DatabaseDuePayments::duePaymentSync() {
    // The temporary facade lives until this full expression ends, so it outlasts the awaited read.
    co_await DatabaseDuePayments().getDuePayments();
}
