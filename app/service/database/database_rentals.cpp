/*
 * Stores and reads rentable items and rentals by handing lambdas to onStorage and awaiting the
 * tasks it returns. The add methods replace isSynced and write inside writeTxnSync, so one await
 * covers the whole write. The updates and the delete get a QFuture from writeTxnAsync instead and
 * need a second await. The methods share no members, only the storage.
 */
#include <qcoro/qcorofuture.h>

#include "model/rent_item_model.h"
#include "model/rent_model.h"
#include "service/database/database_rentals.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/online_flag.h"

QCoro::Task<std::vector<RentItemModel>> DatabaseRentals::getRentItem() {
    QCoro::Task<std::vector<RentItemModel>> read =
        onStorage([](DbHandle& h) { return rentItemModels(h).findAll(); });
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<RentItemModel>> DatabaseRentals::getRentItemById(int64_t id) {
    QCoro::Task<std::optional<RentItemModel>> read =
        onStorage([id](DbHandle& h) { return rentItemModels(h).get(id); });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabaseRentals::addRentItem(RentItemModel item) {
    item.isSynced = isDeviceConnected().value();
    QCoro::Task<void> write =
        onStorage([item](DbHandle& h) mutable { h.writeTxnSync([&] { rentItemModels(h).put(item); }); });
    co_await std::move(write);
}

QCoro::Task<void> DatabaseRentals::updateRentItem(RentItemModel item) {
    QCoro::Task<QFuture<void>> queued = onStorage([item](DbHandle& h) {
        // The queued write can outlive this lambda, so it holds the handle through
        // shared_from_this and its own copy of the item; a captured reference to h could dangle.
        return h.writeTxnAsync([h = h.shared_from_this(), item]() mutable { rentItemModels(*h).put(item); });
    });
    QFuture<void> committed = co_await std::move(queued);
    co_await committed;
}

QCoro::Task<void> DatabaseRentals::deleteRentItem(int64_t id) {
    QCoro::Task<QFuture<void>> queued = onStorage([id](DbHandle& h) {
        return h.writeTxnAsync([h = h.shared_from_this(), id]() mutable { rentItemModels(*h).remove(id); });
    });
    QFuture<void> committed = co_await std::move(queued);
    // The first await only hands over the future; without this one the method could end before the
    // delete commits.
    co_await committed;
}

QCoro::Task<void> DatabaseRentals::rentItemSync() {
    co_await DatabaseRentals().getRentItem();
}

QCoro::Task<std::vector<RentModel>> DatabaseRentals::getRent() {
    QCoro::Task<std::vector<RentModel>> read = onStorage([](DbHandle& h) { return rentModels(h).findAll(); });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabaseRentals::addRent(RentModel rent) {
    // Replaces whatever flag the caller set, and must precede the lambda, which copies rent when
    // it is created.
    rent.isSynced = isDeviceConnected().value();
    QCoro::Task<void> write =
        onStorage([rent](DbHandle& h) mutable { h.writeTxnSync([&] { rentModels(h).put(rent); }); });
    co_await std::move(write);
}

QCoro::Task<void> DatabaseRentals::updateRent(RentModel rent) {
    QCoro::Task<QFuture<void>> queued = onStorage([rent](DbHandle& h) {
        return h.writeTxnAsync([h = h.shared_from_this(), rent]() mutable { rentModels(*h).put(rent); });
    });
    QFuture<void> committed = co_await std::move(queued);
    co_await committed;
}

QCoro::Task<void> DatabaseRentals::rentSync() {
    // The records are dropped, but an exception from the read still reaches the caller.
    co_await DatabaseRentals().getRent();
}
