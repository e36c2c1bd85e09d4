/*
 * Saves salary slips through saveSalarySlip and checks the outcome, the stored record and the
 * messages of salarySlipErrors. Every case starts from the valid input of slip and spoils one
 * thing, so a refusal can be traced to that one change. Outcomes are compared with the field rules
 * on their own, which separates input that is invalid from a database that refuses to write.
 */
#include "controller/salary_operations.h"

#include "controller/salary_controller.h"
#include "model/salary_rules.h"
#include "support/back_office_db.h"

namespace salary_operations_test {

using kestrova::test::run;
using Resultado = RecordWrite::Resultado;

ItemSalary line(int64_t id, const QString& description, const QString& amount) {
    return {id, description, amount};
}

// The figures agree with each other: 2000 + 500 earned, less 100 deducted, gives the total of
// 2400.
SalarySlipInput slip() {
    return {11,
            "Paid",
            "Mei 2024",
            {line(1, "Sueldo", "2000"), line(2, "Bono", "500")},
            {line(1, "Seguro", "100")},
            "2400",
            "",
            "RRHH"};
}

class SalaryOperationsTest : public BackOfficeDbTest {};

TEST_F(SalaryOperationsTest, ASlipIsStoredWithItsLinesOnlyWhenEveryFieldHolds) {
    struct Case {
        const char* what;
        std::function<void(SalarySlipInput&)> change;
        bool refused;
        Resultado expected;
    };
    // The order matters. The first case stores the only slip, which the later counts of 1 rely on,
    // and the refusing database comes last because the loop never lifts the refusal.
    const Case cases[] = {
        {"every field holds", [](SalarySlipInput&) {}, false, Resultado::hecho},
        {"nobody chosen", [](SalarySlipInput& s) { s.employee.reset(); }, false, Resultado::invalido},
        {"no status", [](SalarySlipInput& s) { s.status.clear(); }, false, Resultado::invalido},
        {"a one-letter line", [](SalarySlipInput& s) { s.deductions[0].description = "S"; }, false,
         Resultado::invalido},
        {"a formatted amount", [](SalarySlipInput& s) { s.earnings[1].amount = "5.000"; }, false,
         Resultado::invalido},
        {"the database refuses", [](SalarySlipInput&) {}, true, Resultado::fallido},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SalarySlipInput input = slip();
        c.change(input);
        if (c.refused) refuseWrites("SalaryModel");
        const RecordWrite outcome = run(saveSalarySlip(input));
        EXPECT_EQ(outcome.resultado, c.expected);
        // When the database refuses, the fields are still in order, so the errors must be empty
        // for fallido just as for hecho.
        EXPECT_EQ(salarySlipErrors(input).ok(), c.expected != Resultado::invalido);
        const std::vector<SalaryModel> all = run(Database().getSalary());
        EXPECT_EQ(all.size(), 1u);  // the first case's
        // The shared list agrees with the table without a refresh from the test, after the save
        // that succeeds and after those that fail.
        EXPECT_EQ(run(salaryController().salaries.result()).size(), 1u);
    }
    const SalaryModel s = run(Database().getSalary()).at(0);
    EXPECT_EQ(s.userId, 11);
    EXPECT_EQ(s.items, slip().earnings);
    EXPECT_EQ(s.deductions, slip().deductions);
    // Typed as the text "2400", stored as a number.
    EXPECT_EQ(s.total, 2400);
    EXPECT_EQ(s.management, QString("RRHH"));
    // The input has no date; saving fills it in.
    EXPECT_TRUE(s.createdAt);
}

// Each line's message stands at its own row, so the form can show it under that row's field.
TEST_F(SalaryOperationsTest, TheErrorsNameTheirLine) {
    SalarySlipInput input = slip();
    input.earnings[1].amount = "5";
    input.deductions[0].description = "";
    const SalarySlipErrors errors = salarySlipErrors(input);
    // Valid lines have an entry too, with no message in it, which keeps the index of an error
    // equal to the row of its line.
    ASSERT_EQ(errors.earnings.size(), 2u);
    ASSERT_EQ(errors.deductions.size(), 1u);
    EXPECT_FALSE(errors.earnings[0].amount);
    EXPECT_EQ(errors.earnings[1].amount, salary_rules::kTooShort);
    EXPECT_EQ(errors.deductions[0].description, salary_rules::kTooShort);
    EXPECT_FALSE(errors.deductions[0].amount);
    EXPECT_FALSE(errors.employee || errors.status || errors.periode || errors.total);
}

}  // namespace salary_operations_test
