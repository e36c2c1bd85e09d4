/*
 * Stores expenses stamped with the connection state and reads back those whose hechoEn falls
 * within a window of days.
 */
#include <qcoro/qcorofuture.h>

#include "model/gasto_model.h"
#include "service/database.h"
#include "utils/date_window.h"
#include "utils/online_flag.h"

QCoro::Task<void> Database::addExpenses(GastoModel gasto) {
    gasto.esSincronizado = isDeviceConnected().value();
    Handle h = co_await db();
    h->writeTxnSync([&] { gastoModels(*h).put(gasto); });
}

QCoro::Task<std::vector<GastoModel>> Database::getExpenses(QDateTime end, QDateTime start) {
    Handle h = co_await db();
    // The end goes before the start; both are QDateTime, so swapping them still compiles.
    const auto [lower, upper] = dayWindow(end, start);
    co_return gastoModels(*h).where(Filter::between("hechoEn", lower, upper)).findAll();
}

QCoro::Task<void> Database::expensesSync() {
    Handle h = co_await db();
    gastoModels(*h).findAll();
}
