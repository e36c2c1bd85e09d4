/*
 * Checks that saving an expense validates the typed text, dates it at the start of a day and
 * brings the controller's list up to date, and that deleting takes it out again. The table's rows
 * share one database, so the expected number of expenses grows with each successful row and must
 * stand still on a failed one.
 */
#include "controller/expense_operations.h"

#include "controller/expenses_controller.h"
#include "model/gasto_model.h"
#include "support/back_office_db.h"

namespace expense_operations_test {

using kestrova::test::run;
using Resultado = RecordWrite::Resultado;

class ExpenseOperationsTest : public BackOfficeDbTest {
  protected:
    void SetUp() override {
        BackOfficeDbTest::SetUp();
        const QDateTime now = QDateTime::currentDateTime();
        // The list shows only this window of the shared controller; ten days back is wide enough
        // for the expense dated three days ago.
        expensesController().dateRange.replaceAll({now.addDays(-10), now});
    }
    static std::vector<GastoModel> stored() {
        return onStorageNow([](DbHandle& h) { return gastoModels(h).findAll(); });
    }
};

TEST_F(ExpenseOperationsTest, AnExpenseIsDatedAtTheStartOfItsDayAndListed) {
    const QDate picked = QDate::currentDate().addDays(-3);
    struct Case {
        const char* what;
        ExpenseInput input;
        bool refused;
        Resultado expected;
        // Left empty in the rows that store nothing, where it is not compared.
        QDateTime hechoEn;
    };
    const Case cases[] = {
        {"no day picked: today",
         {"Uang makan", "007", "", std::nullopt},
         false,
         Resultado::hecho,
         QDate::currentDate().startOfDay()},
        {"a picked day",
         {"Bensin", "25000", "isi penuh", picked},
         false,
         Resultado::hecho,
         picked.startOfDay()},
        {"no title", {"", "5", "", std::nullopt}, false, Resultado::invalido, {}},
        {"a negative amount", {"Parkir", "-5", "", std::nullopt}, false, Resultado::invalido, {}},
        {"the database refuses", {"Parkir", "5", "", std::nullopt}, true, Resultado::fallido, {}},
    };
    size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept for the last row, since writes stay blocked from here on, including for the
        // deletion after the loop.
        if (c.refused) refuseWrites("GastoModel");
        const RecordWrite outcome = run(saveExpense(c.input));
        EXPECT_EQ(outcome.resultado, c.expected);
        if (c.refused) {
            EXPECT_TRUE(outcome.detalle.contains("disk full")) << outcome.detalle.toStdString();
        }
        if (c.expected == Resultado::hecho) ++count;
        const std::vector<GastoModel> all = stored();
        // The count goes 1, 2 and then stays at 2 through the three rows that fail.
        ASSERT_EQ(all.size(), count);
        if (c.expected != Resultado::hecho) continue;
        EXPECT_EQ(all.back().titulo, c.input.titulo);
        // Compared as a number: "007" is stored as 7.
        EXPECT_EQ(all.back().cantidad, c.input.cantidad.toLongLong());
        EXPECT_EQ(all.back().nota, c.input.nota);
        EXPECT_EQ(all.back().hechoEn, c.hechoEn);
        // Both stored days lie inside the window, so the list must be as long as the table.
        EXPECT_EQ(run(expensesController().expenses.result()).size(), count);
    }
    // Still refused: the deletion fails and the expense stays.
    EXPECT_EQ(run(deleteExpense(stored()[0].id)).resultado, Resultado::fallido);
    EXPECT_EQ(stored().size(), count);
}

TEST_F(ExpenseOperationsTest, ADeletionRemovesTheExpenseFromTheList) {
    ASSERT_EQ(run(saveExpense({"Uang makan", "1500", "", std::nullopt})).resultado, Resultado::hecho);
    EXPECT_EQ(run(deleteExpense(stored()[0].id)).resultado, Resultado::hecho);
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(run(expensesController().expenses.result()).empty());
}

}  // namespace expense_operations_test
