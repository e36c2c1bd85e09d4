/*
 * Stores pay slips and reads them back, checking that text, order and the difference between
 * absent and empty survive. Slips go in through addSalary and come back through getSalary; the
 * last test builds a narrower table in raw SQL and reads it through the collection. The connected
 * flag has to be set before addSalary, because the stored isSynced depends on it.
 */
#include "model/salary_model.h"

#include "support/back_office_db.h"

namespace database_salary_test {

using kestrova::test::run;

SalaryModel slip(int64_t id) {
    SalaryModel s;
    s.id = id;
    s.userId = 4;
    s.status = "Draf";
    s.periode = "Marzo 2024";
    return s;
}

class DatabaseSalaryTest : public BackOfficeDbTest {};

TEST_F(DatabaseSalaryTest, NothingStoredGivesAnEmptyList) {
    EXPECT_TRUE(run(Database().getSalary()).empty());
}

TEST_F(DatabaseSalaryTest, LinesAndDeductionsSurviveStorageUnchangedInOrder) {
    SalaryModel s = slip(20);
    // Amounts are text, so " 0075 " must keep its spaces and zeros, and an empty string must stay
    // distinct from nullopt.
    s.items = {ItemSalary{1, QString("Sueldo base"), QString("600")},
               ItemSalary{2, QString("Bono de ventas"), QString(" 0075 ")},
               ItemSalary{std::nullopt, std::nullopt, std::nullopt},
               ItemSalary{4, QString(""), QString("1.5e3")}};
    s.deductions =
        std::vector<ItemSalary>{ItemSalary{1, QString("Seguro social"), QString("-58")},
                                ItemSalary{2, QString::fromUtf8("Préstamo \"abril\""), QString("00")}};
    s.total = 617;
    s.note = "pagar el viernes";
    s.management = "aprobado";
    s.createdAt = QDateTime(QDate(2024, 3, 31), QTime(18, 0, 0, 42), Qt::LocalTime);
    isDeviceConnected().set(true);
    s.isSynced = false;
    run(Database().addSalary(s));

    const auto all = run(Database().getSalary());
    ASSERT_EQ(all.size(), 1u);
    // The slip went in with false; stored while connected, it is expected back as synced.
    s.isSynced = true;
    EXPECT_EQ(all[0], s);
}

TEST_F(DatabaseSalaryTest, NoDeductionsAndAnEmptyListStayApart) {
    SalaryModel none = slip(1);
    SalaryModel empty = slip(2);
    empty.deductions = std::vector<ItemSalary>{};
    run(Database().addSalary(empty));
    run(Database().addSalary(none));  // offline

    const auto all = run(Database().getSalary());
    ASSERT_EQ(all.size(), 2u);
    // Slip 2 was stored first, yet slip 1 leads: the list follows the ids, not the order of
    // insertion.
    EXPECT_EQ(all[0].id, 1);
    EXPECT_TRUE(all[0].items.empty());
    EXPECT_EQ(all[0].deductions, std::nullopt);
    EXPECT_FALSE(all[0].isSynced);
    ASSERT_TRUE(all[1].deductions);
    EXPECT_TRUE(all[1].deductions->empty());
}

TEST_F(DatabaseSalaryTest, ASlipStoredWithoutItsLinesReadsAnEmptyList) {
    // The table has no columns for items, deductions, total, isSynced or userId, so the checks
    // below fix what an absent column reads as.
    rawSql(
        "CREATE TABLE \"SalaryModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"periode\" TEXT);"
        "INSERT INTO \"SalaryModel\" (id, \"periode\") VALUES (5, 'Enero');");
    const auto old = onStorageNow([](DbHandle& h) { return salaryModels(h).get(5); });
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->items.empty());
    EXPECT_EQ(old->deductions, std::nullopt);
    EXPECT_EQ(old->total, std::nullopt);
    EXPECT_TRUE(old->isSynced);
    // An absent userId reads as the lowest int64, while an absent total reads as nullopt.
    EXPECT_EQ(old->userId, std::numeric_limits<int64_t>::min());
}

}  // namespace database_salary_test
