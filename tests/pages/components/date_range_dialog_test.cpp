/*
 * Checks the day picker as a dialog and behind the button that opens it. A first pick makes a
 * range of one day and a second completes it, with the earlier day put first; accepting gives the
 * range, while cancelling or closing gives nothing. Answers arrive through the event loop, so
 * tests that use ask() store them with keep() and wait. Single-day mode and the button's own range
 * and signal are checked on the same dialog.
 */
#include "pages/components/date_range_dialog.h"

#include <gtest/gtest.h>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "pages/components/kit_test_helpers.h"
#include "support/test_env.h"

namespace date_range_dialog_test {

using kestrova::test::spinUntil;
using kit_test::keep;

class DateRangeDialogTest : public kit_test::WindowTest {};

const QDate d1(2025, 3, 1), d5(2025, 3, 5), d9(2025, 3, 9), d20(2025, 3, 20);

TEST_F(DateRangeDialogTest, TwoPicksGiveTheirDaysInOrder) {
    struct Case {
        const char* name;
        std::vector<QDate> picks;
        DayRange expected;
    };
    // Picks work in pairs. After 1 and 20 the range is complete, so 9 starts a new one, 9 to 9; a
    // fourth pick of 5 completes that as 5 to 9.
    const Case cases[] = {
        {"in order", {d5, d9}, {d5, d9}},
        {"later day first", {d9, d5}, {d5, d9}},
        {"one day twice", {d5, d5}, {d5, d5}},
        {"a third pick starts anew", {d1, d20, d9}, {d9, d9}},
        {"four picks", {d1, d20, d9, d5}, {d5, d9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outer optional tells whether the dialog has answered, the inner one whether the
        // answer is a range or nothing.
        std::optional<std::optional<DayRange>> picked;
        // The preselected 1 to 20 must leave no trace: the first pick replaces it instead of
        // extending it.
        keep(DateRangeDialog::ask(window.get(), DayRange{d1, d20}), &picked);
        auto* dialog = qobject_cast<DateRangeDialog*>(Dialog::current());
        ASSERT_NE(dialog, nullptr);
        for (const QDate& day : c.picks) dialog->pick(day);
        EXPECT_TRUE(dialog->choose(DateRangeDialog::acceptText));
        // Waiting here also matters for lifetime, as keep() was given the address of a variable
        // that ends with this round.
        ASSERT_TRUE(spinUntil([&] { return picked.has_value(); }));
        EXPECT_EQ(*picked, c.expected);
    }
}

TEST_F(DateRangeDialogTest, ClicksOnTheCalendarPick) {
    auto* dialog = new DateRangeDialog(window.get(), std::nullopt);
    dialog->open();
    EXPECT_FALSE(dialog->button("Aceptar")->isEnabled());  // nothing picked yet
    emit dialog->calendar()->clicked(d20);
    EXPECT_TRUE(dialog->awaitingLast());
    // One pick already makes a full range of that day, even while a last day is still awaited.
    EXPECT_EQ(dialog->range(), (DayRange{d20, d20}));
    emit dialog->calendar()->clicked(d1);
    EXPECT_EQ(dialog->range(), (DayRange{d1, d20}));
    EXPECT_EQ(dialog->findChild<QLabel*>("dateRangeLabel")->text(), "01-03-2025 - 20-03-2025");
    EXPECT_TRUE(dialog->button("Aceptar")->isEnabled());
    dialog->reject();
}

TEST_F(DateRangeDialogTest, CancelOrCloseGivesNothing) {
    for (bool cancel : {true, false}) {
        std::optional<std::optional<DayRange>> picked;
        keep(DateRangeDialog::ask(window.get(), DayRange{d1, d20}), &picked);
        auto* dialog = qobject_cast<DateRangeDialog*>(Dialog::current());
        ASSERT_NE(dialog, nullptr);
        // A pick made before leaving must not reach the answer, whichever way the dialog is left.
        dialog->pick(d5);
        if (cancel) {
            dialog->choose(DateRangeDialog::cancelText);
        } else {
            dialog->close();
        }
        ASSERT_TRUE(spinUntil([&] { return picked.has_value(); }));
        // The answer has arrived and is empty, which is different from no answer yet.
        EXPECT_EQ(*picked, std::nullopt);
    }
}

TEST_F(DateRangeDialogTest, PreselectedWindowIsAcceptedAsItIs) {
    std::optional<std::optional<DayRange>> picked;
    // The ends are put in order even when no day is picked, and a preselected range can be
    // accepted straight away.
    keep(DateRangeDialog::ask(window.get(), DayRange{d20, d5}), &picked);  // given backwards
    Dialog::current()->choose("Aceptar");
    ASSERT_TRUE(spinUntil([&] { return picked.has_value(); }));
    EXPECT_EQ(*picked, (DayRange{d5, d20}));
}

TEST_F(DateRangeDialogTest, SingleModePicksOneDay) {
    std::optional<std::optional<DayRange>> picked;
    keep(DateRangeDialog::ask(window.get(), DayRange{d1, d1}, DatePickMode::single), &picked);
    auto* dialog = qobject_cast<DateRangeDialog*>(Dialog::current());
    dialog->pick(d9);
    // In single mode the second pick replaces the first: 9 then 5 gives 5 alone, not 5 to 9. The
    // result is still a range, with both ends on that day.
    dialog->pick(d5);
    EXPECT_EQ(dialog->rangeText(), "05-03-2025");
    dialog->choose("Aceptar");
    ASSERT_TRUE(spinUntil([&] { return picked.has_value(); }));
    EXPECT_EQ(*picked, (DayRange{d5, d5}));
}

TEST_F(DateRangeDialogTest, ButtonShowsItsWindowAndTakesTheAcceptedOne) {
    auto* button = new DateRangeButton(DayRange{d1, d20}, window.get());
    EXPECT_EQ(button->text(), "01-03-2025 - 20-03-2025");
    std::vector<DayRange> picks;
    QObject::connect(button, &DateRangeButton::rangePicked, [&](const DayRange& r) { picks.push_back(r); });

    button->click();
    // The click has already opened the picker, so this call returns that same dialog; after it is
    // answered, the next call opens a new one.
    DateRangeDialog* picker = button->openPicker();
    ASSERT_EQ(Dialog::current(), picker);  // a second click opens no second picker
    EXPECT_EQ(picker->range(), (DayRange{d1, d20}));
    picker->choose("Cancelar");
    EXPECT_EQ(button->range(), (DayRange{d1, d20}));

    picker = button->openPicker();
    picker->pick(d9);
    picker->pick(d5);
    picker->choose("Aceptar");
    EXPECT_EQ(button->range(), (DayRange{d5, d9}));
    EXPECT_EQ(button->text(), "05-03-2025 - 09-03-2025");
    // One signal for two openings: the cancelled one must not announce a range.
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], (DayRange{d5, d9}));
}

}  // namespace date_range_dialog_test
