/*
 * Keeps two collections, the rentable items and the rents, in the local database. Both follow the
 * same path: adding stamps isSynced from the connection and writes through writeTxnSync, while
 * updating hands a detached write its own copy of the record.
 */
#include <qcoro/qcorofuture.h>

#include "model/rent_item_model.h"
#include "model/rent_model.h"
#include "service/database.h"
#include "utils/online_flag.h"

QCoro::Task<std::vector<RentItemModel>> Database::getRentItem() {
    Handle h = co_await db();
    co_return rentItemModels(*h).findAll();
}

QCoro::Task<std::optional<RentItemModel>> Database::getRentItemById(int64_t id) {
    Handle h = co_await db();
    co_return rentItemModels(*h).get(id);
}

QCoro::Task<void> Database::addRentItem(RentItemModel item) {
    // Set on the by-value parameter, so the caller's own item keeps its flag.
    item.isSynced = isDeviceConnected().value();
    Handle h = co_await db();
    h->writeTxnSync([&] { rentItemModels(*h).put(item); });
}

QCoro::Task<void> Database::updateRentItem(RentItemModel item) {
    Handle h = co_await db();
    // Unlike adding, this leaves isSynced as the caller set it, so an edit made offline is not
    // marked unsent here.
    h->writeTxnDetached([h, item]() mutable { rentItemModels(*h).put(item); },
                        QStringLiteral("updateRentItem"));
}

QCoro::Task<void> Database::deleteRentItem(int64_t id) {
    Handle h = co_await db();
    h->writeTxnDetached([h, id] { rentItemModels(*h).remove(id); }, QStringLiteral("deleteRentItem"));
}

QCoro::Task<void> Database::rentItemSync() {
    co_await Database().getRentItem();
}

QCoro::Task<std::vector<RentModel>> Database::getRent() {
    Handle h = co_await db();
    co_return rentModels(*h).findAll();
}

QCoro::Task<void> Database::addRent(RentModel rent) {
    rent.isSynced = isDeviceConnected().value();
    Handle h = co_await db();
    // Touches the rents alone; no rentable item is changed in this transaction.
    h->writeTxnSync([&] { rentModels(*h).put(rent); });
}

QCoro::Task<void> Database::updateRent(RentModel rent) {
    Handle h = co_await db();
    h->writeTxnDetached([h, rent]() mutable { rentModels(*h).put(rent); }, QStringLiteral("updateRent"));
}

QCoro::Task<void> Database::rentSync() {
    co_await Database().getRent();
}
