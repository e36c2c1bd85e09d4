/*
 * Checks how presence records are stored through Database and read back. The tests insert with
 * addPresense, which marks the row with the online flag of that moment, and then read through
 * getPresense or straight from storage with onStorageNow. Raw SQL prepares states that a model in
 * memory cannot express, such as a time with single microseconds or a table without most of its
 * columns.
 */
#include "model/presence_model.h"

#include "enum/absense_enum.h"
#include "model/stored_types.h"
#include "support/back_office_db.h"

namespace database_presence_test {

using kestrova::test::run;

QDateTime at(int day, QTime time) {
    return QDateTime(QDate(2024, 1, day), time, Qt::LocalTime);
}

// The user is 40 + id, so id 2 gets user 42 and records with different ids also differ in user.
PresenceModel presence(int64_t id, QDateTime createdAt, AbsenseEnum kind = AbsenseEnum::checkin) {
    PresenceModel p;
    p.id = id;
    p.user = 40 + id;
    p.status = name(kind);
    p.createdAt = createdAt;
    return p;
}

std::vector<int64_t> ids(const std::vector<PresenceModel>& records) {
    std::vector<int64_t> out;
    for (const auto& p : records) out.push_back(p.id);
    return out;
}

class DatabasePresenceTest : public BackOfficeDbTest {};

TEST_F(DatabasePresenceTest, NothingStoredGivesEmptyListsAndWritesNothing) {
    EXPECT_TRUE(run(Database().getPresense(at(31, QTime(12, 0)), at(1, QTime(12, 0)))).empty());
    run(Database().presenseSync());
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return presenceModels(h).count(); }), 0);
}

TEST_F(DatabasePresenceTest, ARecordRoundTripsWithTheOnlineFlagOfItsInsertion) {
    PresenceModel p = presence(1704096000000001, at(10, QTime(8, 1, 2, 3)), AbsenseEnum::checkout);
    p.note = "llegó tarde";
    p.path = "/fotos/a.jpg";
    p.long_ = -79.519;
    p.lat = 8.9824;
    isDeviceConnected().set(true);
    // The opposite of the online flag: the row must still come back as synced, so insertion has to
    // overwrite the caller's value.
    p.isSynced = false;
    run(Database().addPresense(p));

    const auto stored = onStorageNow([&](DbHandle& h) { return presenceModels(h).get(p.id); });
    ASSERT_TRUE(stored);
    PresenceModel expected = p;
    expected.isSynced = true;
    EXPECT_EQ(*stored, expected);

    isDeviceConnected().set(false);
    run(Database().addPresense(p));  // the same id: replaced, now offline
    run(Database().presenseSync());
    const auto all = onStorageNow([](DbHandle& h) { return presenceModels(h).findAll(); });
    // One row shows that the second insertion replaced the first; presenseSync, run while offline,
    // must leave it unsynced.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].isSynced);
}

TEST_F(DatabasePresenceTest, WindowEdgesToTheMicrosecond) {
    for (const auto& p : {presence(1, at(9, QTime(23, 59, 59, 999))), presence(2, at(10, QTime(0, 0))),
                          presence(3, at(11, QTime(23, 59, 59, 999))), presence(4, at(12, QTime(0, 0)))})
        run(Database().addPresense(p));
    // One microsecond after the start's midnight, which a date-time in memory cannot hold.
    const int64_t justAfterMidnight = stored::toMicros(at(10, QTime(0, 0))) + 1;
    rawSql(QStringLiteral("UPDATE \"PresenceModel\" SET \"createdAt\" = %1 WHERE id = 2")
               .arg(justAfterMidnight)
               .toUtf8()
               .constData());

    // The end is passed before the start, and both count as whole days: 06:00 on the 11th still
    // takes in record 3 at 23:59:59.999, and 22:00 on the 10th takes in record 2, while midnight
    // of the 12th is outside.
    EXPECT_EQ(ids(run(Database().getPresense(at(11, QTime(6, 0)), at(10, QTime(22, 0))))),
              (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(ids(run(Database().getPresense(at(10, QTime(0, 0)), at(10, QTime(0, 0))))),
              (std::vector<int64_t>{2}));
    // Here the end precedes the start, so nothing is found, not even record 1 of the 9th.
    EXPECT_TRUE(run(Database().getPresense(at(9, QTime(0, 0)), at(10, QTime(0, 0)))).empty());
}

TEST_F(DatabasePresenceTest, ARecordStoredBeforeItsPropertiesExistedReadsTheirDefaults) {
    rawSql(
        "CREATE TABLE \"PresenceModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"note\" TEXT);"
        "INSERT INTO \"PresenceModel\" (id, \"note\") VALUES (4, 'viejo');");
    const auto old = onStorageNow([](DbHandle& h) { return presenceModels(h).get(4); });
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->isSynced);
    // A missing integer column reads as the lowest int64, a missing date as the epoch and a
    // missing nullable value as nullopt.
    EXPECT_EQ(old->user, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(old->status, "");
    EXPECT_EQ(old->createdAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(old->long_, std::nullopt);
    EXPECT_EQ(old->note, QString("viejo"));
}

}  // namespace database_presence_test
