/*
 * Drives the salary form and list through the router and compares what they show with what the
 * database holds. The fixture stores sales and employees directly, opens the form with the list's
 * Add button and reads the sales line once its query has settled. Employees are registered before
 * the form opens, because registering one also signs it in for the actions that follow. The tests
 * cover the bonus, a fresh form, a saved slip, refused amounts and missing choices.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "controller/auth_controller.h"
#include "controller/salary_controller.h"
#include "controller/usuario_controller.h"
#include "model/salary_rules.h"
#include "pages/account_page_fixture.h"
#include "pages/components/select.h"
#include "pages/salaries/salaries_form.h"
#include "pages/salaries/salaries_page.h"
#include "service/fiscal/estado_documento.h"

namespace salaries_pages_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

class SalariesPagesTest : public AccountPageFixture {
  protected:
    // The base set-up runs first; then the user search and the chosen employee are cleared, so
    // that no test begins with a user picked elsewhere.
    void SetUp() override {
        AccountPageFixture::SetUp();
        usuarioController().busqueda.set(std::nullopt);
        salaryController().selectedUser.set(std::nullopt);
    }

    static void sale(int64_t seller, double total, int64_t estado = almacenado(EstadoDocumento::autorizada),
                     std::optional<QString> tipoDocumento = std::nullopt) {
        VentaModel v;
        v.usuario = seller;
        v.precioTotal = total;
        v.fechaCreacion = QDateTime::currentDateTime().addSecs(-60);
        v.tipoPago = "01";
        v.cufe = "NA";
        v.estado = estado;
        v.tipoDocumento = std::move(tipoDocumento);
        run(Database().agregarVenta(v));
    }
    // A stored employee; the latest one runs the page's actions, as a signed-in administrator: the
    // salary operations check the profile when they run.
    static UsuarioModel employee(int64_t id, const QString& name) {
        UsuarioModel u = usuario(id, name, "Admin");
        EXPECT_TRUE(run(Database().registrarUsuarioConClaveInicial(u, hashPassword("clave-" + name))));
        AuthModel sesion;
        sesion.user.set(u);
        authController().setSesion(sesion);
        return u;
    }

    // Goes through the list page as a user would, then waits for the form and for its employee
    // selector, which may become visible later. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    SalariesForm* openForm() {
        openRouter("/salaries");
        click(button("Add"));
        EXPECT_TRUE(spinUntil([&] { return current<SalariesForm>() != nullptr; }));
        SalariesForm* form = current<SalariesForm>();
        EXPECT_TRUE(form);
        EXPECT_TRUE(spinUntil([&] { return form->findChild<Select*>("user")->isVisible(); }));
        return form;
    }
    static void chooseUser(SalariesForm* form, const QString& name) {
        ASSERT_TRUE(form->findChild<Select*>("user")->pickLabel(name)) << name.toStdString();
    }
    // Waits for the query to finish and for the label to leave its placeholder. The result of the
    // wait is ignored: after a timeout the text on show is returned, and the caller's comparison
    // reports it.
    static QString salesLine(SalariesForm* form) {
        auto* l = form->findChild<QLabel*>("salesLine");
        spinUntil([&] { return !salaryController().userSales.isLoading() && l->text() != "…"; });
        return l->text();
    }
    static QString countText(SalariesForm* form) { return form->findChild<QPushButton*>("count")->text(); }
};

// The bonus is 1 % of the employee's documents, each written total cut to a whole number before
// adding; refused and cancelled documents earn nothing and a credit note takes back from its seller.
TEST_F(SalariesPagesTest, TheSalesBonusIsOnePercentOfEachDocumentCutToWholeUnits) {
    struct Case {
        const char* name;
        std::vector<double> sales;
        const char* line;
    };
    // The cut happens per document, not on the sum: 10.99 and 5.50 count as 10 + 5 = 15, giving
    // 0.15, and three sales of 0.99 count as 0, where cutting their sum of 2.97 would give 2. The
    // bonus itself keeps its cents, as 1 % of 123456 is 1234.56.
    const Case cases[] = {
        {"Ana", {10.99, 5.50}, "Hitungan $15.00 >> Bonus : $0.15"},
        {"Beto", {0.99, 0.99, 0.99}, "Hitungan $0.00 >> Bonus : $0.00"},
        {"Caro", {123456.0}, "Hitungan $123,456.00 >> Bonus : $1,234.56"},
        {"Dani", {}, "Hitungan $0.00 >> Bonus : $0.00"},
    };
    int64_t id = 10;
    for (const Case& c : cases) {
        employee(++id, c.name);
        for (double total : c.sales) sale(id, total);
    }
    // A mixed day: 14.24 and 2.50 awaiting its cancellation count, a note of 3.10 against them, a
    // cancelled and a refused one do not: 14 + 2 - 3 = 13.
    employee(++id, "Eva");
    sale(id, 14.24);
    sale(id, 2.50, almacenado(EstadoDocumento::anulacionPorConfirmar));
    sale(id, 3.10, almacenado(EstadoDocumento::autorizada), VentaModel::kTipoNotaCredito);
    sale(id, 5.00, almacenado(EstadoDocumento::anulada));
    sale(id, 7.00, almacenado(EstadoDocumento::rechazada));
    sale(0, 7.0);  // a sale of nobody: what the line sums while no employee is chosen
    SalariesForm* form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(salesLine(form), "Hitungan $7.00 >> Bonus : $0.07");
    // One form serves all rows, so each choice must replace the line of the one before, down to
    // zero for an employee without sales.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooseUser(form, c.name);
        EXPECT_EQ(salesLine(form), c.line);
    }
    chooseUser(form, "Eva");
    EXPECT_EQ(salesLine(form), "Hitungan $13.00 >> Bonus : $0.13");
}

// The employee of an earlier opening is not carried into the next one.
TEST_F(SalariesPagesTest, OpeningTheFormClearsTheChosenEmployee) {
    const UsuarioModel ana = employee(11, "Ana");
    sale(11, 50.0);
    // Stands for a choice left from an earlier opening; the form has to drop it by itself, as
    // nothing else in this test clears it.
    salaryController().selectedUser.set(ana);
    SalariesForm* form = openForm();
    ASSERT_TRUE(form);
    EXPECT_FALSE(salaryController().selectedUser.value().has_value());
    // With nobody chosen, the sale of 50 belongs to an employee and is left out, and no sale with
    // seller 0 exists here, hence zero.
    EXPECT_EQ(salesLine(form), "Hitungan $0.00 >> Bonus : $0.00");
    EXPECT_FALSE(form->findChild<Select*>("user")->hasValue());
    EXPECT_EQ(form->earningRows(), 1);
    EXPECT_EQ(form->deductionRows(), 0);
}

TEST_F(SalariesPagesTest, ASlipIsSavedWithItsLinesInRowOrder) {
    employee(11, "Ana");
    SalariesForm* form = openForm();
    ASSERT_TRUE(form);
    chooseUser(form, "Ana");
    ASSERT_TRUE(form->findChild<Select*>("status")->pickLabel("Paid"));
    type(form, "periode", "Mei 2024");
    // The amount first, then the description: one line all the same.
    type(form, "earningAmount1", "2000");
    type(form, "earningDescription1", "Sueldo");
    clickIn(form, "Agregar");
    type(form, "earningDescription2", "Bono");
    type(form, "earningAmount2", "500");
    for (int i = 0; i < 3; ++i) clickIn(form, "Agregar decuccion");
    type(form, "deductionDescription1", "Seguro");
    type(form, "deductionAmount1", "100");
    type(form, "deductionDescription2", "Quitar");
    type(form, "deductionAmount2", "999");
    type(form, "deductionDescription3", "Cuota");
    type(form, "deductionAmount3", "200");
    // The middle row is taken out to show that its 999 is neither counted nor saved and that the
    // rows around it close up.
    click(form->findChild<QWidget*>("deductionRow2")->findChild<QPushButton*>("removeRow"));
    // Carries out pending deleteLater calls now, so the removed row is gone before the rows are
    // counted and read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(form->deductionRows(), 2);

    clickIn(form, "Count Total: ");
    // 2000 + 500 - 100 - 200 = 2200, without the removed 999.
    EXPECT_EQ(countText(form), "Count Total: 2200");
    EXPECT_TRUE(form->findChild<QLineEdit*>("total")->text().isEmpty());  // the count does not fill it
    type(form, "total", "2200");
    type(form, "management", "RRHH");
    clickIn(form, "Save");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/salaries"; }));

    const auto slips = run(Database().getSalary());
    ASSERT_EQ(slips.size(), 1u);
    const SalaryModel& s = slips[0];
    EXPECT_EQ(s.userId, 11);
    EXPECT_EQ(s.status, "Paid");
    EXPECT_EQ(s.periode, "Mei 2024");
    EXPECT_EQ(s.items, (std::vector<ItemSalary>{{1, QString("Sueldo"), QString("2000")},
                                                {2, QString("Bono"), QString("500")}}));
    // The third deduction is stored as number 2: numbering follows the rows that remain, not the
    // field names used while typing.
    EXPECT_EQ(s.deductions, (std::vector<ItemSalary>{{1, QString("Seguro"), QString("100")},
                                                     {2, QString("Cuota"), QString("200")}}));
    EXPECT_EQ(s.total, 2200);
    EXPECT_EQ(s.management, QString("RRHH"));
    EXPECT_EQ(s.note, QString(""));
    // The list shows it.
    auto* table = current<Salaries>()->findChild<QTableWidget*>("tabla");
    // The rows may arrive after the page is shown, so both the row and its first cell are awaited
    // before the cell is read.
    ASSERT_TRUE(spinUntil([&] { return table->rowCount() == 1 && table->item(0, 0); }));
    EXPECT_EQ(table->item(0, 0)->text(), "Ana");
    EXPECT_EQ(table->item(0, 3)->text(), "$2,200.00");
}

// An amount that is not a plain whole number, or too long, gets a message under its field.
TEST_F(SalariesPagesTest, FormattedOrOverlongAmountsAreRefusedAndNothingIsSaved) {
    struct Case {
        const char* amount;
        const char* total;
        QString amountMessage;
        QString totalMessage;
    };
    // Only the field at fault gets a message; the other expects an empty one. The amount with 19
    // digits would still fit a signed 64-bit integer, so the refusal comes from its length, and a
    // single digit is refused as too short. The second row spells its message out instead of using
    // a constant, which pins the wording.
    const Case cases[] = {
        {"Rp 10.000.000,-", "10000", salary_rules::kNotWhole, ""},
        {"12.50", "12.50", "Solo números enteros", "Solo números enteros"},
        {"10,000", "10000", salary_rules::kNotWhole, ""},
        {"1234567890123456789", "10000", salary_rules::kTooLong, ""},
        {"10000", "99999999999999999999", "", salary_rules::kTooLong},
        {"5", "1", salary_rules::kTooShort, salary_rules::kTooShort},
    };
    employee(11, "Ana");
    SalariesForm* form = openForm();
    ASSERT_TRUE(form);
    // The other fields are filled in correctly, so only the amount and the total can hold the slip
    // back.
    chooseUser(form, "Ana");
    ASSERT_TRUE(form->findChild<Select*>("status")->pickLabel("Draf"));
    type(form, "periode", "Mei 2024");
    type(form, "earningDescription1", "Sueldo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        type(form, "earningAmount1", c.amount);
        type(form, "total", c.total);
        // Nothing typed is dropped.
        EXPECT_EQ(form->findChild<QLineEdit*>("earningAmount1")->text(), QString::fromUtf8(c.amount));
        EXPECT_EQ(form->findChild<QLineEdit*>("total")->text(), QString::fromUtf8(c.total));
        // The form is checked when the button is pressed, before anything is awaited.
        clickIn(form, "Save");
        EXPECT_EQ(label(form, "earningAmountError1"), c.amountMessage);
        EXPECT_EQ(label(form, "totalError"), c.totalMessage);
        EXPECT_TRUE(run(Database().getSalary()).empty());
        EXPECT_EQ(router->location(), "/salaries/form");
    }
    // The earning field still holds the 5 of the last row, which is refused as too short, so the
    // count shows a dash instead of a number.
    clickIn(form, "Count Total: ");
    EXPECT_EQ(countText(form), "Count Total: -");
}

TEST_F(SalariesPagesTest, SavingNeedsAnEmployeeAndAStatus) {
    employee(11, "Ana");
    SalariesForm* form = openForm();
    ASSERT_TRUE(form);
    // One press on an untouched form reports the employee, the status and the period together, not
    // only the first fault.
    clickIn(form, "Save");
    EXPECT_EQ(label(form, "userError"), "Please select an user to display");
    EXPECT_EQ(label(form, "statusError"), "Please select an status to display");
    EXPECT_EQ(label(form, "periodeError"), "Must be at least 2 characters.");
    // Once validated, a change validates again.
    chooseUser(form, "Ana");
    // The message goes without a second press of Save; status and period are still missing, so
    // nothing is stored.
    EXPECT_EQ(label(form, "userError"), "");
    EXPECT_TRUE(run(Database().getSalary()).empty());
}

}  // namespace salaries_pages_test
