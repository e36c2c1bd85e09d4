/*
 * Checks how expenses are stored, picked by a window of days and deleted. getExpenses() takes the
 * end of the window before its start, widens both to whole local days and leaves out expenses
 * without hechoEn. stored() reads through the model instead, so it also sees what a window would
 * miss. The device is offline until a test sets isDeviceConnected(), and an insertion writes that
 * state into esSincronizado.
 */
#include "model/gasto_model.h"

#include "support/back_office_db.h"

namespace database_expenses_test {

using kestrova::test::run;

QDateTime at(int day, QTime time) {
    return QDateTime(QDate(2024, 3, day), time, Qt::LocalTime);
}

GastoModel gasto(int64_t id, std::optional<QDateTime> hechoEn) {
    GastoModel g;
    g.id = id;
    g.titulo = QStringLiteral("Gasto %1").arg(id);
    g.cantidad = 10 * id;
    g.hechoEn = hechoEn;
    return g;
}

std::vector<int64_t> ids(const std::vector<GastoModel>& gastos) {
    std::vector<int64_t> out;
    for (const auto& g : gastos) out.push_back(g.id);
    return out;
}

class DatabaseExpensesTest : public BackOfficeDbTest {
  protected:
    static std::vector<GastoModel> stored() {
        return onStorageNow([](DbHandle& h) { return gastoModels(h).findAll(); });
    }
};

TEST_F(DatabaseExpensesTest, AnExpenseRoundTripsWithTheOnlineFlagOfItsInsertion) {
    // This id does not fit in 32 bits. The expense is inserted first but must be listed second,
    // after id 2.
    GastoModel g = gasto(1709647629123456, at(5, QTime(14, 7, 9, 123)));
    g.nota = QString::fromUtf8("pagado en efectivo, ñ");
    g.esSincronizado = true;
    run(Database().addExpenses(g));  // offline
    isDeviceConnected().set(true);
    GastoModel online = gasto(2, at(5, QTime(9, 0)));
    online.esSincronizado = false;
    run(Database().addExpenses(online));

    const auto stored = run(Database().getExpenses(at(5, QTime(0, 0)), at(5, QTime(0, 0))));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, 2);  // ascending id
    EXPECT_TRUE(stored[0].esSincronizado);
    GastoModel expected = g;
    expected.esSincronizado = false;
    EXPECT_EQ(stored[1], expected);
    // QDateTime compares instants, so a UTC value for the same moment would pass the comparison
    // above.
    EXPECT_EQ(stored[1].hechoEn->timeSpec(), Qt::LocalTime);
}

TEST_F(DatabaseExpensesTest, WindowHoldsWholeLocalDaysFromStartToEnd) {
    const std::vector<GastoModel> all{
        gasto(1, at(4, QTime(23, 59, 59, 900))),  // the day before
        gasto(2, at(5, QTime(0, 0, 0, 0))),
        gasto(3, at(5, QTime(23, 59, 59, 999))),
        gasto(4, at(6, QTime(12, 0))),
        gasto(5, at(7, QTime(0, 0, 0, 0))),  // the day after a window ending on the 6th
        gasto(6, std::nullopt),              // lies in no window
    };
    for (const auto& g : all) run(Database().addExpenses(g));

    struct Case {
        const char* what;
        // Both have the same type, so swapping them still compiles; the two-day case would then
        // find nothing.
        QDateTime end, start;
        std::vector<int64_t> expected;
    };
    // In the first case the start, 17:30, is later than the end, 08:00, but both lie on the 5th,
    // so the whole day counts and 2 and 3 are found. In the third the start day, the 5th, follows
    // the end day, the 4th, so the result is empty and even expense 1, made on the 4th, stays out.
    const Case cases[] = {
        {"one day, times play no part", at(5, QTime(8, 0)), at(5, QTime(17, 30)), {2, 3}},
        {"two days", at(6, QTime(0, 0)), at(5, QTime(23, 0)), {2, 3, 4}},
        {"start after end", at(4, QTime(12, 0)), at(5, QTime(12, 0)), {}},
        {"a day with nothing", at(20, QTime(12, 0)), at(20, QTime(12, 0)), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(run(Database().getExpenses(c.end, c.start))), c.expected) << c.what;
    }
}

TEST_F(DatabaseExpensesTest, SyncOnlyReadsAndAnInsertWithAStoredIdReplacesIt) {
    run(Database().addExpenses(gasto(1, at(5, QTime(10, 0)))));
    GastoModel again = gasto(1, at(5, QTime(11, 0)));
    again.titulo = "Corregido";
    run(Database().addExpenses(again));
    run(Database().expensesSync());

    const auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].titulo, "Corregido");
    // Both insertions ran offline, and expensesSync() left the flag as they wrote it.
    EXPECT_FALSE(all[0].esSincronizado);
}

TEST_F(DatabaseExpensesTest, DeleteHasCommittedWhenItEndsAndARefusalReachesTheCaller) {
    run(Database().addExpenses(gasto(1, at(5, QTime(10, 0)))));
    run(Database().addExpenses(gasto(2, at(5, QTime(11, 0)))));
    run(Database().deleteExpenses(1));
    run(Database().deleteExpenses(99));  // nothing to remove
    EXPECT_EQ(ids(stored()), std::vector<int64_t>{2});

    // Created after the deletions above, because it would have refused the one of expense 1 too.
    rawExec("CREATE TRIGGER refuse BEFORE DELETE ON \"GastoModel\" BEGIN SELECT RAISE(ABORT, 'full'); END;");
    EXPECT_ANY_THROW(run(Database().deleteExpenses(2)));
    EXPECT_EQ(ids(stored()), std::vector<int64_t>{2});
}

TEST_F(DatabaseExpensesTest, AnExpenseStoredBeforeTheFlagAndTitleExistedReadsTheirDefaults) {
    rawSql(
        "CREATE TABLE \"GastoModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"cantidad\" INTEGER);"
        "INSERT INTO \"GastoModel\" (id, \"cantidad\") VALUES (8, 30);");
    // Columns the table lacks fall back by kind: the flag reads true, the title empty and the
    // optional fields nullopt, while cantidad keeps the 30 of the row.
    const auto old = onStorageNow([](DbHandle& h) { return gastoModels(h).get(8); });
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->esSincronizado);
    EXPECT_EQ(old->titulo, "");
    EXPECT_EQ(old->nota, std::nullopt);
    EXPECT_EQ(old->hechoEn, std::nullopt);
    EXPECT_EQ(old->cantidad, 30);
}

}  // namespace database_expenses_test
