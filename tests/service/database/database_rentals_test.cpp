/*
 * Checks how rental items and rentals are stored, updated, deleted and read back through the
 * Database calls. Two builders supply filled-in records, which each test adjusts before writing
 * and then compares with what is read back. The connection state at insertion decides the sync
 * flag a new record is stored with, so tests set it before adding. The last test goes below that
 * interface and reads a row from a hand-made older table.
 */
#include "model/rent_item_model.h"
#include "model/rent_model.h"

#include "support/back_office_db.h"

namespace database_rentals_test {

using kestrova::test::run;

RentItemModel item(int64_t id) {
    RentItemModel r;
    r.id = id;
    r.name = QStringLiteral("Artículo %1").arg(id);
    r.code = "750" + QString::number(id);
    r.note = "con estuche";
    r.jumlahBarang = 2;
    r.rentThreeDay = 10;
    r.rentOneWeek = 20;
    r.rentOneMonth = 60;
    r.createdAt = QDateTime(QDate(2024, 4, 1), QTime(10, 0, 0, 1), Qt::LocalTime);
    return r;
}

RentModel rent(int64_t id, int64_t itemId) {
    RentModel r;
    r.id = id;
    r.name = "Ana";
    r.item = itemId;
    r.amount = 20;
    r.identity = true;
    r.howManyDay = 7;
    r.createdAt = QDateTime(QDate(2024, 4, 1), QTime(10, 0), Qt::LocalTime);
    // createdAt is dereferenced here, so it must be set first. The result is 8 April 2024 at
    // 10:00, in step with howManyDay.
    r.rentDate = r.createdAt->addDays(7);
    return r;
}

class DatabaseRentalsTest : public BackOfficeDbTest {};

TEST_F(DatabaseRentalsTest, NothingStoredGivesEmptyListsAndNoItem) {
    EXPECT_TRUE(run(Database().getRentItem()).empty());
    EXPECT_TRUE(run(Database().getRent()).empty());
    EXPECT_EQ(run(Database().getRentItemById(5)), std::nullopt);
}

TEST_F(DatabaseRentalsTest, ItemsAndRentalsRoundTripWithTheOnlineFlagOfTheirInsertion) {
    isDeviceConnected().set(true);
    RentItemModel i = item(5);
    i.isSynced = false;
    run(Database().addRentItem(i));
    // Goes offline between the two insertions, so the item is expected back as synced although it
    // was passed as false, and the rental as not synced.
    isDeviceConnected().set(false);
    RentModel r = rent(9, 5);
    r.pinalty = 4;
    r.note = "devolver limpio";
    r.updatedAt = QDateTime(QDate(2024, 4, 2), QTime(12, 0), Qt::LocalTime);
    run(Database().addRent(r));

    i.isSynced = true;
    EXPECT_EQ(run(Database().getRentItemById(5)), i);
    r.isSynced = false;
    EXPECT_EQ(run(Database().getRent()), std::vector<RentModel>{r});
}

TEST_F(DatabaseRentalsTest, UpdatesKeepTheFlagGivenAndRemovingAnItemLeavesItsRentals) {
    run(Database().addRentItem(item(2)));
    run(Database().addRentItem(item(1)));
    run(Database().addRent(rent(7, 1)));

    RentItemModel renamed = item(1);
    renamed.name = "Taladro";
    renamed.isSynced = true;
    run(Database().updateRentItem(renamed));
    RentModel paid = rent(7, 1);
    paid.paid = true;
    paid.amount = 26;
    paid.isSynced = true;
    run(Database().updateRent(paid));
    // Flushed before reading, so the expectations don't depend on when the updates get written.
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    RentItemModel untouched = item(2);
    untouched.isSynced = false;  // added offline
    // Item 2 was added first, yet item 1 is expected first: the list comes in id order, not
    // insertion order.
    EXPECT_EQ(run(Database().getRentItem()), (std::vector<RentItemModel>{renamed, untouched}));
    EXPECT_EQ(run(Database().getRent()), std::vector<RentModel>{paid});

    run(Database().deleteRentItem(1));
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    EXPECT_EQ(run(Database().getRentItemById(1)), std::nullopt);
    const auto rents = run(Database().getRent());
    ASSERT_EQ(rents.size(), 1u);
    EXPECT_EQ(rents[0].item, 1);  // still names the removed item

    run(Database().rentSync());
    run(Database().rentItemSync());
    EXPECT_EQ(run(Database().getRent()), rents);
    EXPECT_EQ(run(Database().getRentItem()).size(), 1u);
}

TEST_F(DatabaseRentalsTest, ARentalStoredBeforeItsFlagsExistedReadsTheirDefaults) {
    // Only id and name exist in this table, so each value checked below is a default, not stored
    // data. Note that isSynced defaults to true, unlike the other flags.
    rawSql(
        "CREATE TABLE \"RentModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"name\" TEXT);"
        "INSERT INTO \"RentModel\" (id, \"name\") VALUES (3, 'Luis');");
    const auto old = onStorageNow([](DbHandle& h) { return rentModels(h).get(3); });
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->paid);
    EXPECT_FALSE(old->identity);
    EXPECT_FALSE(old->picture);
    EXPECT_TRUE(old->isSynced);
    EXPECT_EQ(old->rentDate.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(old->pinalty, std::nullopt);
}

}  // namespace database_rentals_test
