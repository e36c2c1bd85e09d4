/*
 * Stores presence records and reads them back by creation date, each operation being one task on
 * the shared storage handle. The insert commits within its task, so awaiting it is enough to see
 * the record in a later read.
 */
#include <qcoro/qcorofuture.h>

#include "model/presence_model.h"
#include "service/database/database_presence.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/date_window.h"
#include "utils/online_flag.h"

QCoro::Task<void> DatabasePresence::addPresense(PresenceModel presence) {
    presence.isSynced = isDeviceConnected().value();
    QCoro::Task<void> write = onStorage(
        [presence](DbHandle& h) mutable { h.writeTxnSync([&] { presenceModels(h).put(presence); }); });
    co_await std::move(write);
}

QCoro::Task<std::vector<PresenceModel>> DatabasePresence::getPresense(QDateTime end, QDateTime start) {
    // Both bounds are computed before the storage task starts, which then needs only the two
    // captured values.
    const auto [lower, upper] = dayWindow(end, start);
    QCoro::Task<std::vector<PresenceModel>> read = onStorage([lower, upper](DbHandle& h) {
        return presenceModels(h).where(Filter::between("createdAt", lower, upper)).findAll();
    });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabasePresence::presenseSync() {
    // Read failures still reach the caller, though the records do not.
    QCoro::Task<void> read = onStorage([](DbHandle& h) { presenceModels(h).findAll(); });
    co_await std::move(read);
}
