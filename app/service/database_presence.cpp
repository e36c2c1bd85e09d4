/*
 * Stores presence records and lists those created within a window of days, both through the
 * awaited handle.
 */
#include <qcoro/qcorofuture.h>

#include "model/presence_model.h"
#include "service/database.h"
#include "utils/date_window.h"
#include "utils/online_flag.h"

QCoro::Task<void> Database::addPresense(PresenceModel presence) {
    // Replaces the caller's value: added offline, the record is stored with isSynced false.
    presence.isSynced = isDeviceConnected().value();
    Handle h = co_await db();
    h->writeTxnSync([&] { presenceModels(*h).put(presence); });
}

QCoro::Task<std::vector<PresenceModel>> Database::getPresense(QDateTime end, QDateTime start) {
    Handle h = co_await db();
    // The window's bounds, not the raw arguments, limit createdAt below.
    const auto [lower, upper] = dayWindow(end, start);
    co_return presenceModels(*h).where(Filter::between("createdAt", lower, upper)).findAll();
}

QCoro::Task<void> Database::presenseSync() {
    Handle h = co_await db();
    presenceModels(*h).findAll();
}
