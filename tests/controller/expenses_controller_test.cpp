/*
 * Checks that the expenses list is filtered by the controller's date range and is read again when
 * the range changes, whereas a new record appears only after a refresh.
 */
#include "controller/expenses_controller.h"

#include "support/back_office_db.h"

namespace expenses_controller_test {

using kestrova::test::run;

GastoModel gasto(int64_t id, QDateTime hechoEn) {
    GastoModel g;
    g.id = id;
    g.titulo = "Gasto";
    g.cantidad = 1;
    g.hechoEn = hechoEn;
    return g;
}

std::vector<int64_t> ids(const std::vector<GastoModel>& gastos) {
    std::vector<int64_t> out;
    for (const auto& g : gastos) out.push_back(g.id);
    return out;
}

class ExpensesControllerTest : public BackOfficeDbTest {};

TEST_F(ExpensesControllerTest, StartsOnTheLast31DaysAndFollowsItsWindow) {
    const QDateTime now = QDateTime::currentDateTime();
    ExpensesController& c = expensesController();
    EXPECT_EQ(&c, &expensesController());
    ASSERT_EQ(c.dateRange.size(), 2u);
    // 31 days of 86400 seconds make 2678400.
    EXPECT_EQ(c.dateRange.at(0).secsTo(c.dateRange.at(1)), 2678400);
    EXPECT_LE(std::abs(c.dateRange.at(1).secsTo(now)), 60);

    // Expense 1, 40 days old, falls outside the starting window; expense 2 falls inside.
    run(Database().addExpenses(gasto(1, now.addDays(-40))));
    run(Database().addExpenses(gasto(2, now)));
    c.expenses.refresh();
    EXPECT_EQ(ids(run(c.expenses.result())), std::vector<int64_t>{2});

    // Moving the window reverses the result without a refresh, because the list depends on the
    // range.
    c.dateRange.replaceAll({now.addDays(-41), now.addDays(-39)});
    EXPECT_EQ(ids(run(c.expenses.result())), std::vector<int64_t>{1});

    // With no start and end to read, the list reports an error instead of coming back empty.
    c.dateRange.clear();
    EXPECT_THROW(run(c.expenses.result()), std::invalid_argument);
    EXPECT_TRUE(c.expenses.hasError());
}

}  // namespace expenses_controller_test
