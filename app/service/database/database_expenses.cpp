/*
 * Stores, lists by date and removes expense records on the shared storage handle. Values that
 * depend on the call, the online flag and the day bounds, are worked out first and captured by the
 * storage lambdas.
 */
#include <qcoro/qcorofuture.h>

#include "model/gasto_model.h"
#include "service/database/database_expenses.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/date_window.h"
#include "utils/online_flag.h"

QCoro::Task<void> DatabaseExpenses::addExpenses(GastoModel gasto) {
    gasto.esSincronizado = isDeviceConnected().value();
    QCoro::Task<void> write =
        onStorage([gasto](DbHandle& h) mutable { h.writeTxnSync([&] { gastoModels(h).put(gasto); }); });
    co_await std::move(write);
}

QCoro::Task<std::vector<GastoModel>> DatabaseExpenses::getExpenses(QDateTime end, QDateTime start) {
    // The end comes before the start in both parameter lists; swapping them would still compile,
    // as both are QDateTime.
    const auto [lower, upper] = dayWindow(end, start);
    QCoro::Task<std::vector<GastoModel>> read = onStorage([lower, upper](DbHandle& h) {
        return gastoModels(h).where(Filter::between("hechoEn", lower, upper)).findAll();
    });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabaseExpenses::deleteExpenses(int64_t id) {
    QCoro::Task<QFuture<void>> queued = onStorage([id](DbHandle& h) {
        // Inside the inner lambda h is the shared pointer, which keeps the handle alive until the
        // queued removal has run.
        return h.writeTxnAsync([h = h.shared_from_this(), id] { gastoModels(*h).remove(id); });
    });
    QFuture<void> committed = co_await std::move(queued);
    co_await committed;
}

QCoro::Task<void> DatabaseExpenses::expensesSync() {
    // The lambda returns nothing, so the records are freed there and never reach the caller.
    QCoro::Task<void> read = onStorage([](DbHandle& h) { gastoModels(h).findAll(); });
    co_await std::move(read);
}
