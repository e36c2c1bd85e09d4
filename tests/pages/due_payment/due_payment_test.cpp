/*
 * Takes the due payment page and its form through listing, adding, editing and deleting, and
 * checks both what is shown and what is stored. A test seeds records where it needs them, opens
 * the list with openPage(), and reaches the form with more() for an existing record or add() for a
 * new one. A save or delete that succeeds routes back to the list; one that fails stays on the
 * form with an error. The list and the selected payment live in a controller that outlives each
 * test, so SetUp resets both.
 */
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "controller/metodo_pago_controller.h"
#include "pages/back_office_page_fixture.h"
#include "pages/components/select.h"
#include "pages/components/snack_bar.h"
#include "pages/components/title_menu.h"
#include "pages/due_payment/due_payment.h"
#include "pages/due_payment/due_payment_form.h"
#include "utils/date_utils.h"

namespace due_payment_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

// Column positions in the table, in the order of the headers that the first test checks; a new
// column has to be added at the same place in both.
enum { cId, cName, cItem, cHarga, cStatus, cNote, cMasuk, cTempo, cMore };

// The amount is in whole units, so 1500 shows as $1,500.00. The due date is three days after the
// entry date, and both carry a time of 9:30, which lets a test tell a kept date from a picked one.
MetodoPagoModel payment(int64_t id, const QString& nombre, const QString& estado, int64_t cantidad) {
    MetodoPagoModel m;
    m.id = id;
    m.nombre = nombre;
    m.factura = "KLI" + QString::number(id);
    m.itemNombre = "Bambi";
    m.itemCantidad = 4;
    m.cantidad = cantidad;
    m.estado = estado;
    m.nota = "titip barang";
    m.fechaIngreso = QDateTime(QDate(2025, 3, 1), QTime(9, 30));
    m.fechaVencimiento = QDateTime(QDate(2025, 3, 4), QTime(9, 30));
    m.fechaCreacion = QDateTime(QDate(2025, 3, 1), QTime(9, 31));
    return m;
}

class DuePaymentPageTest : public BackOfficePageFixture {
  protected:
    void SetUp() override {
        BackOfficePageFixture::SetUp();
        // A payment left selected by an earlier test must not reach the form of the next.
        duePaymentController().metodoPagoSeleccionado.set(std::nullopt);
        // The controller outlives each test's database: nothing of the last one may show.
        duePaymentController().metodosPago.refresh();
        // Waits for the reload to end, so that a test does not start with one still under way.
        run(duePaymentController().metodosPago.result());
    }

    // Uses EXPECT because an ASSERT can only stand in a function that returns void; on failure the
    // caller gets null.
    DuePayment* openPage() {
        openRouter("/due-payment");
        DuePayment* page = current<DuePayment>();
        EXPECT_NE(page, nullptr);
        return page;
    }
    // Null unless the router is on the form's route, so a non-null result also proves that the
    // navigation took place.
    DuePaymentForm* form() const {
        return router->location() == "/due-payment/form" ? current<DuePaymentForm>() : nullptr;
    }
    // "More" on the row of that due payment; the form it opens.
    DuePaymentForm* more(DuePayment* page, int64_t id) {
        // The button belongs to a row, so the list has to be loaded first. At least one record
        // must be stored, or the content state is not reached.
        waitFor(page->listState(), ListState::State::content);
        probe::click(page->findChild<QToolButton*>("more:" + QString::number(id)));
        EXPECT_NE(form(), nullptr);
        return form();
    }
    // Does not wait for the list, so it works on an empty one too.
    DuePaymentForm* add(DuePayment* page) {
        probe::click(page->addButton());
        EXPECT_NE(form(), nullptr);
        return form();
    }
    static QLineEdit* field(QWidget* f, const QString& name) { return probe::named<QLineEdit>(f, name); }
    // Sends keystrokes instead of setting the text, so the field's own key handling takes part. A
    // failed ASSERT leaves only this helper; the test itself goes on.
    static void type(QWidget* f, const QString& name, const QString& text) {
        QLineEdit* e = field(f, name);
        ASSERT_NE(e, nullptr);
        e->clear();
        probe::typeText(e, text);
    }
    // A missing label and a hidden one both give an empty string, so comparing with "" means that
    // no error is shown.
    static QString shownError(QWidget* f, const QString& name) {
        auto* l = f->findChild<QLabel*>(name);
        return l && l->isVisibleTo(f) ? l->text() : QString();
    }
    // The form has this button only for an existing record, so the tests use it to tell an edit
    // from a new entry.
    static bool hasDelete(QWidget* f) { return f->findChild<QPushButton*>("delete") != nullptr; }
    static void press(QWidget* f, const QString& name) { probe::click(probe::named<QPushButton>(f, name)); }
    // Reads the collection itself, not the page's list, so a check does not depend on the list
    // having been reloaded.
    static std::vector<MetodoPagoModel> stored() {
        return onStorageNow([](DbHandle& h) { return metodoPagoModels(h).findAll(); });
    }
};

TEST_F(DuePaymentPageTest, ListsEveryDuePaymentWithItsBadgeAmountAndDates) {
    DuePayment* page = openPage();
    EXPECT_EQ(page->title(), "Due Payment");
    waitFor(page->listState(), ListState::State::empty);
    EXPECT_TRUE(probe::showsText(page, "There is no Data"));

    run(Database().addDuePayment(payment(1, "PT Alfa", "dept", 1500)));
    MetodoPagoModel paid = payment(2, "PT Beta", "paid", 250);
    // With both optional texts null, the name cell keeps its line break and an empty second line,
    // and the note cell is blank.
    paid.factura.reset();
    paid.nota.reset();
    run(Database().addDuePayment(paid));
    // The records were written past the page, so the list is reloaded by its button here and by
    // the "sync" menu entry further down.
    probe::click(page->titleButton("Refrescar"));
    waitFor(page->listState(), ListState::State::content);
    QTableWidget* t = page->table();
    EXPECT_EQ(probe::headers(t),
              QStringList({"ID", "Name", "Item", "Harga", "Status", "Note", "Masuk", "Tempo", "More"}));
    EXPECT_EQ(probe::rows(t),
              (std::vector<QStringList>{
                  {"1", "PT Alfa\nKLI1", "Bambi\n4 Items", "$1,500.00", "", "titip barang", "01-03-2025",
                   "04-03-2025", ""},
                  {"2", "PT Beta\n", "Bambi\n4 Items", "$250.00", "", "", "01-03-2025", "04-03-2025", ""},
              }));
    // The status is drawn by a badge, not by the cell's text, which is why the rows above have an
    // empty string in that column.
    EXPECT_EQ(badgeAt(t, 0, cStatus)->text(), "DEPT");
    EXPECT_EQ(badgeAt(t, 0, cStatus)->tone(), Tone::error);
    EXPECT_EQ(badgeAt(t, 1, cStatus)->text(), "PAID");
    EXPECT_EQ(badgeAt(t, 1, cStatus)->tone(), Tone::success);

    run(Database().addDuePayment(payment(3, "PT Gama", "dept", 1)));
    menuEntry(page->menu(), "sync")->trigger();
    SPIN_UNTIL(column(t, cId) == QStringList({"1", "2", "3"}));
}

TEST_F(DuePaymentPageTest, ANewDuePaymentTakesTheDefaultsAndClosesOnceStored) {
    isDeviceConnected().set(true);
    DuePayment* page = openPage();
    DuePaymentForm* f = add(page);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(hasDelete(f));
    EXPECT_TRUE(f->onlineDot()->property("online").toBool());
    // The dot is read right after the change, with no wait: it follows the connection while the
    // form is open.
    isDeviceConnected().set(false);
    EXPECT_FALSE(f->onlineDot()->property("online").toBool());
    // Kept to compare with the stored dates later, which must match it exactly and not just within
    // the 5 seconds allowed here.
    const QDateTime opened = f->fechaIngreso();
    EXPECT_LE(std::abs(opened.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(f->ingresoButton()->text(), dateWithoutTime().format(opened));
    // 259200 seconds is 3 × 24 × 3600, so the due date defaults to three days after the entry
    // date.
    EXPECT_EQ(f->vencimientoButton()->text(), dateWithoutTime().format(opened.addSecs(259200)));
    // Both selects are left alone and still show their placeholders; the record is then stored
    // with 0 items and the status "dept".
    EXPECT_EQ(probe::named<Select>(f, "itemCantidad")->shownText(), "Jumlah Barang");
    EXPECT_EQ(probe::named<Select>(f, "estado")->shownText(), "Status");

    type(f, "nombre", "Alfa, S.A.");
    type(f, "itemNombre", "Bambi");
    type(f, "cantidad", "1500");
    press(f, "save");
    SPIN_UNTIL(router->location() == "/due-payment");
    // The same page object as before: the form was opened over the list, so the pointer stays good
    // after the return.
    EXPECT_EQ(router->currentPage(), page);

    const auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    const MetodoPagoModel& m = all[0];
    // The comma is replaced by a blank, which together with the one already there makes two.
    EXPECT_EQ(m.nombre, "Alfa  S.A.");
    // An invoice number left blank is stored as an empty string, not as null.
    EXPECT_EQ(m.factura, QString(""));
    EXPECT_EQ(m.itemCantidad, 0);
    EXPECT_EQ(m.cantidad, 1500);
    EXPECT_EQ(m.estado, "dept");
    EXPECT_EQ(m.fechaIngreso, opened);
    EXPECT_EQ(m.fechaVencimiento, opened.addSecs(259200));
    ASSERT_TRUE(m.fechaCreacion);
    // The device was set offline before the save, so the record is stored as not yet synchronized.
    EXPECT_FALSE(m.esSincronizado);
    waitFor(page->listState(), ListState::State::content);
    EXPECT_EQ(column(page->table(), cHarga), QStringList({"$1,500.00"}));
}

TEST_F(DuePaymentPageTest, RefusedFieldsShowUnderThemAndStoreNothing) {
    DuePayment* page = openPage();
    DuePaymentForm* f = add(page);
    ASSERT_NE(f, nullptr);
    // Saving the untouched form reports all three required fields at once, not just the first.
    press(f, "save");
    EXPECT_EQ(shownError(f, "nombreError"), "Name is required");
    EXPECT_EQ(shownError(f, "itemNombreError"), "Nama Barang is required");
    EXPECT_EQ(shownError(f, "cantidadError"), "Total Tagihan is required");

    type(f, "nombre", " ");  // blanks are a name
    type(f, "itemNombre", "Bambi");
    // What is typed stays as typed: the rule shows under the field at once.
    type(f, "cantidad", "12.50");
    EXPECT_EQ(field(f, "cantidad")->text(), "12.50");
    EXPECT_EQ(shownError(f, "cantidadError"), "Solo números enteros");
    // The digits are checked before the size. "12.50" is refused and not cut to 12, and the minus
    // of "-5" counts as a character that is no digit. Twenty nines are all digits, but exceed the
    // 19-digit maximum of a 64-bit integer, so they get the message about size.
    struct Case {
        const char* amount;
        const char* message;
    };
    for (const Case& c : {Case{"", "Total Tagihan is required"}, Case{"12.50", "Solo números enteros"},
                          Case{"1x5", "Solo números enteros"}, Case{"-5", "Solo números enteros"},
                          Case{"99999999999999999999", "Total Tagihan is too large"}}) {
        SCOPED_TRACE(c.amount);
        field(f, "cantidad")->setText(c.amount);
        press(f, "save");
        // Typing a name and an item has cleared their errors from the first save; they must stay
        // clear while the amount is refused.
        EXPECT_EQ(shownError(f, "nombreError"), "");
        EXPECT_EQ(shownError(f, "itemNombreError"), "");
        EXPECT_EQ(shownError(f, "cantidadError"), c.message);
        EXPECT_EQ(router->location(), "/due-payment/form");
        EXPECT_TRUE(stored().empty());
    }
    // The largest signed 64-bit value, 2^63 - 1, is itself accepted: the limit is inclusive.
    field(f, "cantidad")->setText("9223372036854775807");
    press(f, "save");
    // The write ends after the click has returned, so the test has to wait for it.
    SPIN_UNTIL(stored().size() == 1u);
    EXPECT_EQ(stored()[0].cantidad, 9223372036854775807LL);
}

TEST_F(DuePaymentPageTest, AnEditKeepsIdCreationAndUnsentFlagAndTakesThePickedDay) {
    MetodoPagoModel m = payment(1, "PT Alfa", "dept", 1500);
    run(Database().addDuePayment(m));  // offline: never sent
    DuePayment* page = openPage();
    DuePaymentForm* f = more(page, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(hasDelete(f));
    EXPECT_EQ(field(f, "nombre")->text(), "PT Alfa");
    EXPECT_EQ(field(f, "factura")->text(), "KLI1");
    EXPECT_EQ(field(f, "cantidad")->text(), "1500");
    EXPECT_EQ(probe::named<QPlainTextEdit>(f, "nota")->toPlainText(), "titip barang");
    EXPECT_EQ(probe::named<Select>(f, "itemCantidad")->shownText(), "4");
    EXPECT_EQ(probe::named<Select>(f, "estado")->shownText(), "Dept");

    ASSERT_TRUE(probe::named<Select>(f, "estado")->pickLabel("Paid"));
    probe::click(f->vencimientoButton());
    // Only the day is picked, so the 9:30 of the old due date is lost and midnight is stored.
    pickInDialog({QDate(2025, 4, 10)});
    SPIN_UNTIL(f->vencimientoButton()->text() == "10-04-2025");
    probe::click(f->ingresoButton());
    pickInDialog({});  // dismissed: the entry date stays
    type(f, "cantidad", "1750");
    press(f, "save");
    SPIN_UNTIL(router->location() == "/due-payment");

    const auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    // One record with the old id: the save replaced it and did not add a second.
    EXPECT_EQ(all[0].id, 1);
    EXPECT_EQ(all[0].estado, "paid");
    EXPECT_EQ(all[0].cantidad, 1750);
    EXPECT_EQ(all[0].fechaVencimiento, QDate(2025, 4, 10).startOfDay());
    // The dismissed picker leaves the whole value alone, including its time of 9:30.
    EXPECT_EQ(all[0].fechaIngreso, m.fechaIngreso);
    EXPECT_EQ(all[0].fechaCreacion, m.fechaCreacion);
    EXPECT_FALSE(all[0].esSincronizado);
    EXPECT_EQ(duePaymentController().metodoPagoSeleccionado.value(), std::nullopt);
    // A row may have no badge while the table is being rebuilt, hence the null check before its
    // text is read.
    SPIN_UNTIL(badgeAt(page->table(), 0, cStatus) && badgeAt(page->table(), 0, cStatus)->text() == "PAID");
}

TEST_F(DuePaymentPageTest, AddAlwaysStartsANewRecordAndDeleteAsksAndClearsTheSelection) {
    run(Database().addDuePayment(payment(1, "PT Alfa", "dept", 1500)));
    run(Database().addDuePayment(payment(2, "PT Beta", "paid", 300)));
    DuePayment* page = openPage();

    // "More", "Close", then "Add": an empty form.
    ASSERT_NE(more(page, 1), nullptr);
    press(form(), "close");
    ASSERT_EQ(router->location(), "/due-payment");
    DuePaymentForm* f = add(page);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(hasDelete(f));
    EXPECT_EQ(field(f, "nombre")->text(), "");
    press(f, "close");

    // "More" then straight back by the router, then "Add": still a new record, not the opened one.
    ASSERT_NE(more(page, 2), nullptr);
    // Leaves without the form's "close" button, so whatever that button clears is not cleared
    // here. "Add" has to drop the selection by itself.
    router->pop();
    f = add(page);
    EXPECT_FALSE(hasDelete(f));
    EXPECT_EQ(f->edited(), std::nullopt);
    press(f, "close");

    // "Delete" asks first; cancelling keeps the record and the form.
    f = more(page, 1);
    press(f, "delete");
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    EXPECT_EQ(Dialog::current()->title(), "Delete this due payment?");
    answerDialog("Cancel");
    // Gives a deletion started by mistake the time to finish before the records are counted.
    kestrova::test::settle();
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(router->location(), "/due-payment/form");

    press(f, "delete");
    answerDialog("Delete");
    SPIN_UNTIL(router->location() == "/due-payment");
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].id, 2);
    EXPECT_EQ(duePaymentController().metodoPagoSeleccionado.value(), std::nullopt);
    // The row leaves the list without a reload by the test, although the bar below still offers
    // one.
    SPIN_UNTIL(column(page->table(), cId) == QStringList({"2"}));
    SnackBar* bar = SnackBar::current(router);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "Please refresh data to see changes");
    EXPECT_EQ(bar->kind(), Tone::info);
    EXPECT_EQ(bar->actionText(), "Refresh");

    // "Add" after the deletion: a new record, and saving it does not bring the deleted one back.
    f = add(page);
    EXPECT_FALSE(hasDelete(f));
    type(f, "nombre", "PT Gama");
    type(f, "itemNombre", "Kardus");
    type(f, "cantidad", "80");
    press(f, "save");
    SPIN_UNTIL(router->location() == "/due-payment");
    const auto all = stored();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, 2);
    EXPECT_EQ(all[0].nombre, "PT Beta");
    EXPECT_EQ(all[1].nombre, "PT Gama");
    // Above 2, so the new record has not taken over the id 1 of the deleted one.
    EXPECT_GT(all[1].id, 2);
}

TEST_F(DuePaymentPageTest, AWriteTheDatabaseRefusesIsSaidSoInRedAndTheFormStays) {
    run(Database().addDuePayment(payment(1, "PT Alfa", "dept", 1500)));
    DuePayment* page = openPage();
    // Comes after the seeding, which would be refused as well. It holds for the rest of the test,
    // so the edit, the delete and the new record all fail.
    refuseWrites("MetodoPagoModel");

    DuePaymentForm* f = more(page, 1);
    ASSERT_NE(f, nullptr);
    type(f, "cantidad", "99");
    press(f, "save");
    SPIN_UNTIL(f->saveError()->isVisibleTo(f));
    EXPECT_TRUE(f->saveError()->text().contains("disk full")) << f->saveError()->text().toStdString();
    EXPECT_TRUE(f->saveError()->styleSheet().contains(toneColor(Tone::error).name()));
    EXPECT_EQ(router->location(), "/due-payment/form");
    EXPECT_EQ(field(f, "cantidad")->text(), "99");

    press(f, "delete");
    answerDialog("Delete");
    // The error label is already visible from the failed save, so only its text can show that the
    // delete has failed too.
    SPIN_UNTIL(f->saveError()->text().contains("not deleted"));
    EXPECT_EQ(router->location(), "/due-payment/form");
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].cantidad, 1500);
    // The selection is cleared only by a delete that succeeds; here the form is still editing the
    // record.
    EXPECT_TRUE(duePaymentController().metodoPagoSeleccionado.value().has_value());

    press(f, "close");
    f = add(page);
    type(f, "nombre", "PT Beta");
    type(f, "itemNombre", "Bambi");
    type(f, "cantidad", "5");
    press(f, "save");
    // This is the label of the newly opened form, so its visibility is enough to tell that this
    // save has failed.
    SPIN_UNTIL(f->saveError()->isVisibleTo(f));
    EXPECT_EQ(router->location(), "/due-payment/form");
    EXPECT_EQ(stored().size(), 1u);
}

}  // namespace due_payment_test
