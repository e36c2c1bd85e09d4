/*
 * Checks the expenses page: its date window, the side sheet that adds an expense and the button
 * that deletes one. The window is held by a controller that outlives each test, so SetUp sets it
 * again and reloads the list before the page opens. openPage() and openForm() lead from the list
 * to the form in the sheet; a save that succeeds closes the sheet and the list takes up the new
 * expense, while a refused one leaves the form as typed. What was written is read from storage
 * with stored(), apart from what the table shows.
 */
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "controller/expenses_controller.h"
#include "pages/back_office_page_fixture.h"
#include "pages/components/date_window_bar.h"
#include "pages/components/title_menu.h"
#include "pages/components/toast.h"
#include "pages/expenses/expanses.h"
#include "pages/expenses/expenses_form.h"
#include "utils/date_utils.h"

namespace expenses_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

// Column positions in the table, in the order of the headers checked in the first test.
enum { cId, cTitle, cAmount, cNote, cDate, cOption };

// A fixed day, so that the tests of the window's edges do not depend on today's date.
const QDate kLastDay(2025, 3, 20);

// hechoEn may be null; an expense without a date falls in no window and is not listed.
GastoModel gasto(int64_t id, const QString& titulo, int64_t cantidad, std::optional<QDateTime> hechoEn,
                 std::optional<QString> nota = std::nullopt) {
    GastoModel g;
    g.id = id;
    g.titulo = titulo;
    g.cantidad = cantidad;
    g.hechoEn = std::move(hechoEn);
    g.nota = std::move(nota);
    return g;
}

class ExpensesPageTest : public BackOfficePageFixture {
  protected:
    void SetUp() override {
        BackOfficePageFixture::SetUp();
        const QDateTime now = QDateTime::currentDateTime();
        // 2678400 seconds is 31 days. The window is set before the reload, so the list is loaded
        // for it, and expenses dated today or a few days back fall inside it.
        expensesController().dateRange.replaceAll({now.addSecs(-2678400), now});
        // The controller outlives each test's database: nothing of the last one may show.
        expensesController().expenses.refresh();
        run(expensesController().expenses.result());
    }

    Expanses* openPage() {
        openRouter("/expenses");
        Expanses* page = current<Expanses>();
        EXPECT_NE(page, nullptr);
        return page;
    }
    // Null both when no sheet has opened and when the sheet holds something else, so the tests
    // assert on the result before they use it.
    ExpensesForm* openForm(Expanses* page) {
        probe::click(page->addButton());
        SideSheet* sheet = openSheet();
        EXPECT_NE(sheet, nullptr);
        return sheet ? qobject_cast<ExpensesForm*>(sheet->content()) : nullptr;
    }
    // Works on a QLineEdit only; the note is another kind of widget and is typed into directly.
    static void type(QWidget* form, const QString& name, const QString& text) {
        auto* edit = probe::named<QLineEdit>(form, name);
        ASSERT_NE(edit, nullptr);
        edit->clear();
        probe::typeText(edit, text);
    }
    // An empty string stands for a hidden label as well as for a missing one.
    static QString shownError(QWidget* form, const QString& name) {
        auto* l = form->findChild<QLabel*>(name);
        return l && l->isVisibleTo(form) ? l->text() : QString();
    }
    static std::vector<GastoModel> stored() {
        return onStorageNow([](DbHandle& h) { return gastoModels(h).findAll(); });
    }
};

TEST_F(ExpensesPageTest, ListsTheExpensesOfTheWholeDaysOfTheWindow) {
    // The times inside the window are narrower than its days: it runs from 18:00 on 19 March to
    // 9:00 on 20 March. Expense 2, at 0:00 on the 19th, and expense 3, in the last millisecond of
    // the 20th, are listed all the same. Expense 1, one millisecond before the 19th, and expense
    // 4, at 0:00 on the 21st, are not.
    expensesController().dateRange.replaceAll(
        {QDateTime(kLastDay.addDays(-1), QTime(18, 0)), QDateTime(kLastDay, QTime(9, 0))});
    for (const GastoModel& g : {
             gasto(1, "Antes", 5, QDateTime(kLastDay.addDays(-2), QTime(23, 59, 59, 999))),
             gasto(2, "Uang makan", 1500, QDateTime(kLastDay.addDays(-1), QTime(0, 0)), QString("kurir jne")),
             gasto(3, "Bensin", 25000, QDateTime(kLastDay, QTime(23, 59, 59, 999))),
             gasto(4, "Después", 7, QDateTime(kLastDay.addDays(1), QTime(0, 0))),
             gasto(5, "Sin fecha", 9, std::nullopt),
         })
        run(Database().addExpenses(g));

    Expanses* page = openPage();
    EXPECT_EQ(page->title(), "Expanses");
    waitFor(page->listState(), ListState::State::content);
    QTableWidget* t = page->table();
    EXPECT_EQ(probe::headers(t), QStringList({"ID", "Title", "Amount", "Note", "Date", "Option"}));
    EXPECT_EQ(probe::rows(t), (std::vector<QStringList>{
                                  {"2", "Uang makan", "$1,500.00", "kurir jne",
                                   dateWithTime().format(QDateTime(kLastDay.addDays(-1), QTime(0, 0))), ""},
                                  {"3", "Bensin", "$25,000.00", "",
                                   dateWithTime().format(QDateTime(kLastDay, QTime(23, 59, 59, 999))), ""},
                              }));
    // The last column holds a button, so its cell text is empty in the rows above and the label is
    // read from the button.
    EXPECT_EQ(cellButton(t, 0, cOption)->text(), "Eliminar");

    // At 10:00 it is past the window's end time of 9:00 but still on its last day, so it has to
    // appear.
    run(Database().addExpenses(gasto(6, "Parkir", 2000, QDateTime(kLastDay, QTime(10, 0)))));
    menuEntry(page->menu(), "sync")->trigger();
    SPIN_UNTIL(column(t, cId) == QStringList({"2", "3", "6"}));

    probe::click(page->windowBar()->rangeButton());
    // Two dates, because this picker takes a range; no expense is stored for these days.
    pickInDialog({QDate(2024, 6, 1), QDate(2024, 6, 2)});
    waitFor(page->listState(), ListState::State::empty);
    EXPECT_TRUE(probe::showsText(page, "There is no Data"));

    probe::click(page->windowBar()->resetButton());
    const auto& range = expensesController().dateRange;
    // 2592000 seconds is 30 days, so a reset gives the page's own default and not the 31 days that
    // SetUp chose.
    EXPECT_EQ(range.at(0).secsTo(range.at(1)), 2592000);
    EXPECT_LE(std::abs(range.at(1).secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(ExpensesPageTest, AnExpenseWithoutAPickedDateIsDatedTodayAndListed) {
    Expanses* page = openPage();
    waitFor(page->listState(), ListState::State::empty);
    ExpensesForm* form = openForm(page);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->dateButton()->text(), "Pick Date");
    type(form, "title", "Uang makan");
    // Leading zeros are accepted and dropped: "007" is stored as 7.
    type(form, "amount", "007");
    // Taken before the click, since the sheet goes away after a save that succeeds; a QPointer
    // turns null when its object is destroyed, where a plain pointer would dangle.
    QPointer<SideSheet> sheet = openSheet();
    probe::click(form->saveButton());
    SPIN_UNTIL(sheetGone(sheet));

    const auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].titulo, "Uang makan");
    EXPECT_EQ(all[0].cantidad, 7);
    // A note left blank is stored as an empty string, not as null.
    EXPECT_EQ(all[0].nota, QString(""));
    EXPECT_EQ(all[0].hechoEn, QDate::currentDate().startOfDay());
    // The test does not reload here: the list takes up the saved expense by itself.
    waitFor(page->listState(), ListState::State::content);
    EXPECT_EQ(column(page->table(), cAmount), QStringList({"$7.00"}));
    EXPECT_EQ(column(page->table(), cNote), QStringList({""}));
}

TEST_F(ExpensesPageTest, APickedDateIsKeptWhenThePickerIsDismissedAndStoredAtMidnight) {
    Expanses* page = openPage();
    ExpensesForm* form = openForm(page);
    ASSERT_NE(form, nullptr);
    // Three days back differs from the default of today, yet lies inside the window, so the saved
    // expense can be seen in the list.
    const QDate day = QDate::currentDate().addDays(-3);
    probe::click(form->dateButton());
    pickInDialog({day});
    SPIN_UNTIL(form->dateButton()->text() == dateWithoutTime().format(day.startOfDay()));
    probe::click(form->dateButton());
    // An empty list of dates dismisses the picker; the day picked before has to remain.
    pickInDialog({});
    kestrova::test::settle();
    EXPECT_EQ(form->dateButton()->text(), dateWithoutTime().format(day.startOfDay()));

    type(form, "title", "Bensin");
    type(form, "amount", "25000");
    // The note is a QPlainTextEdit, which the type() helper would not find.
    probe::typeText(form->findChild<QPlainTextEdit*>("note"), "isi penuh");
    probe::click(form->saveButton());
    SPIN_UNTIL(stored().size() == 1u);
    EXPECT_EQ(stored()[0].hechoEn, day.startOfDay());
    EXPECT_EQ(stored()[0].nota, QString("isi penuh"));
    SPIN_UNTIL(column(page->table(), cTitle) == QStringList({"Bensin"}));
}

TEST_F(ExpensesPageTest, RefusedTitleOrAmountShowsUnderItsFieldAndStoresNothing) {
    Expanses* page = openPage();
    ExpensesForm* form = openForm(page);
    ASSERT_NE(form, nullptr);
    probe::click(form->saveButton());
    EXPECT_EQ(shownError(form, "titleError"), "Title is required");
    EXPECT_EQ(shownError(form, "amountError"), "Amount is required");

    // What is typed stays as typed: the rule shows under the field at once, and saving refuses it.
    type(form, "amount", "12.50");
    EXPECT_EQ(probe::named<QLineEdit>(form, "amount")->text(), "12.50");
    EXPECT_EQ(shownError(form, "amountError"), "Solo números enteros");
    type(form, "title", "  ");  // blanks are a title
    probe::click(form->saveButton());
    EXPECT_EQ(shownError(form, "amountError"), "Solo números enteros");
    EXPECT_EQ(probe::named<QLineEdit>(form, "amount")->text(), "12.50");
    EXPECT_TRUE(stored().empty());

    // The order matters: the last case is valid and ends the form's work, so nothing may follow
    // it. A null message marks it.
    struct Case {
        const char* amount;  // set as a paste past the key filter would leave it
        const char* message;
    };
    // Only the digits 0 to 9 count, so the Arabic-Indic three is refused like a blank or a letter.
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold. The last amount
    // has more digits than that but is worth 12, so the value is what is limited, not the length.
    for (const Case& c : {Case{"", "Amount is required"}, Case{"12 3", "Solo números enteros"},
                          Case{"٣", "Solo números enteros"}, Case{"12a-3", "Solo números enteros"},
                          Case{"9223372036854775808", "Amount is too large"},
                          Case{"00000000000000000000000000012", nullptr}}) {
        SCOPED_TRACE(c.amount);
        probe::named<QLineEdit>(form, "amount")->setText(QString::fromUtf8(c.amount));
        probe::click(form->saveButton());
        EXPECT_EQ(shownError(form, "titleError"), "");
        // The valid amount is being saved now, so the checks for a message and an empty store no
        // longer apply.
        if (!c.message) break;
        EXPECT_EQ(shownError(form, "amountError"), c.message);
        EXPECT_TRUE(stored().empty());
    }
    SPIN_UNTIL(stored().size() == 1u);
    EXPECT_EQ(stored()[0].cantidad, 12);
    // The two blanks are stored as typed, without trimming.
    EXPECT_EQ(stored()[0].titulo, "  ");
}

TEST_F(ExpensesPageTest, AnExpenseTheDatabaseRefusesIsSaidSoInRedAndTheSheetKeepsWhatWasTyped) {
    Expanses* page = openPage();
    waitFor(page->listState(), ListState::State::empty);
    ExpensesForm* form = openForm(page);
    ASSERT_NE(form, nullptr);
    // Set once the list has loaded and the form is open, so that the save is the write that fails.
    refuseWrites("GastoModel");
    type(form, "title", "Uang makan");
    type(form, "amount", "25000");
    QPointer<SideSheet> sheet = openSheet();
    probe::click(form->saveButton());
    SPIN_UNTIL(form->saveError()->isVisibleTo(form));
    EXPECT_TRUE(form->saveError()->text().contains("disk full")) << form->saveError()->text().toStdString();
    EXPECT_TRUE(form->saveError()->styleSheet().contains(toneColor(Tone::error).name()));
    EXPECT_FALSE(sheetGone(sheet));
    EXPECT_EQ(probe::named<QLineEdit>(form, "title")->text(), "Uang makan");
    EXPECT_EQ(probe::named<QLineEdit>(form, "amount")->text(), "25000");
    // The button works again after the failure, so the user can retry without typing anything
    // anew.
    EXPECT_TRUE(form->saveButton()->isEnabled());
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(page->listState()->state(), ListState::State::empty);
}

TEST_F(ExpensesPageTest, EliminarAsksFirstAndThenDeletesTheExpense) {
    // Midnight today is inside the window that SetUp leaves, so both expenses are listed.
    const QDateTime today = QDate::currentDate().startOfDay();
    run(Database().addExpenses(gasto(1, "Uang makan", 1500, today)));
    run(Database().addExpenses(gasto(2, "Bensin", 25000, today)));
    Expanses* page = openPage();
    waitFor(page->listState(), ListState::State::content);
    QTableWidget* t = page->table();
    ASSERT_EQ(t->rowCount(), 2);

    probe::click(cellButton(t, 0, cOption));
    answerDialog("Cancel");
    // Lets a deletion started by mistake finish before the records are counted.
    kestrova::test::settle();
    EXPECT_EQ(stored().size(), 2u);

    probe::click(cellButton(t, 0, cOption));
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    EXPECT_EQ(Dialog::current()->title(), "Delete this expense?");
    EXPECT_TRUE(Dialog::current()->text().contains("Uang makan"));
    answerDialog("Delete");
    // Waits for the table itself: the row has to go without a reload by the test.
    SPIN_UNTIL(column(t, cId) == QStringList({"2"}));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].id, 2);

    refuseWrites("GastoModel");
    // Row 0 is now expense 2, since the first one has been deleted.
    probe::click(cellButton(t, 0, cOption));
    answerDialog("Delete");
    // No sheet is open to carry an error label here, so the failure is told by a toast on the
    // page, and the row stays in the table.
    SPIN_UNTIL(Toast::find(page, "The expense was not deleted") != nullptr);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(column(t, cId), QStringList({"2"}));
}

}  // namespace expenses_test
