/*
 * Checks the range the shared salary controller starts on, and that a slip added straight to the
 * database is listed after a refresh.
 */
#include "controller/salary_controller.h"

#include "support/back_office_db.h"

namespace salary_controller_test {

using kestrova::test::run;

class SalaryControllerTest : public BackOfficeDbTest {};

TEST_F(SalaryControllerTest, ListsSlipsOnRefreshAndStartsOnTheLast31Days) {
    const QDateTime now = QDateTime::currentDateTime();
    SalaryController& c = salaryController();
    ASSERT_EQ(c.dateRange.size(), 2u);
    // 31 days of 86400 seconds.
    EXPECT_EQ(c.dateRange.at(0).secsTo(c.dateRange.at(1)), 2678400);
    // The controller reads the clock at its own creation, so its end and now may differ a little;
    // a minute is allowed.
    EXPECT_LE(std::abs(c.dateRange.at(1).secsTo(now)), 60);
    EXPECT_TRUE(run(c.salaries.result()).empty());

    SalaryModel s;
    s.id = 1;
    s.items = {ItemSalary{1, QString("Sueldo"), QString("500")}};
    run(Database().addSalary(s));
    c.salaries.refresh();
    const auto shown = run(c.salaries.result());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].items, s.items);
}

}  // namespace salary_controller_test
