#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "controller/rent_controller.h"
#include "model/rent_rules.h"
#include "pages/account_page_fixture.h"
#include "pages/components/dialog.h"
#include "pages/components/icons.h"
#include "pages/components/keyboard_wedge_listener.h"
#include "pages/components/snack_bar.h"
#include "pages/components/toast.h"
#include "pages/rent/rent_form.h"
#include "pages/rent/rent_item_form.h"
#include "pages/rent/rent_page.h"
#include "support/back_office_db.h"
#include "utils/constant.h"
#include "utils/loop_pause.h"

namespace rent_pages_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

constexpr qint64 kHour = 3600;

RentItemModel item(int64_t id, const QString& name, int64_t three, int64_t week, int64_t month) {
    RentItemModel i;
    i.id = id;
    i.name = name;
    i.code = "C" + QString::number(id);
    i.rentThreeDay = three;
    i.rentOneWeek = week;
    i.rentOneMonth = month;
    i.createdAt = QDateTime::currentDateTime();
    return i;
}

// A rental of `days` whose due date lies `hoursPastDue` hours behind now (ahead when negative).
RentModel rental(int64_t id, int64_t itemId, const QString& renter, int64_t days, int64_t amount,
                 double hoursPastDue) {
    RentModel r;
    r.id = id;
    r.name = renter;
    r.item = itemId;
    r.amount = amount;
    r.howManyDay = days;
    r.rentDate = QDateTime::currentDateTime().addSecs(qint64(-hoursPastDue * kHour));
    r.createdAt = r.rentDate.addDays(-days);
    return r;
}

class RentPagesTest : public AccountPageFixture {
  protected:
    void SetUp() override {
        AccountPageFixture::SetUp();
        rentController().selectedRentItem.set(std::nullopt);
    }
    void TearDown() override {
        rentController().selectedRentItem.set(std::nullopt);
        AccountPageFixture::TearDown();
    }

    static void store(const RentItemModel& i) { run(Database().addRentItem(i)); }
    static void store(const RentModel& r) { run(Database().addRent(r)); }
    static std::vector<RentModel> rents() { return run(Database().getRent()); }
    static std::optional<RentModel> rentById(int64_t id) {
        for (const RentModel& r : rents())
            if (r.id == id) return r;
        return std::nullopt;
    }

    Rent* openRent() {
        openRouter("/rent");
        Rent* page = current<Rent>();
        EXPECT_TRUE(page);
        // The refresh that the page starts at the loop's next turn has run when both lists are drawn
        // anew.
        run(yieldToLoop());
        EXPECT_TRUE(spinUntil(
            [] { return !rentController().rents.isLoading() && !rentController().rentItems.isLoading(); }));
        return page;
    }
    static std::vector<RentListRow*> rows(QWidget* page, const QString& name) {
        std::vector<RentListRow*> out;
        for (RentListRow* r : page->findChildren<RentListRow*>(name))
            if (r->isVisibleTo(page)) out.push_back(r);
        return out;
    }
    static RentListRow* row(QWidget* page, const QString& name, const QString& title) {
        for (RentListRow* r : rows(page, name))
            if (r->titleLabel()->text() == title) return r;
        return nullptr;
    }
    static void tap(RentListRow* r) {
        ASSERT_TRUE(r);
        // Away from the leading edit button.
        QTest::mouseClick(r, Qt::LeftButton, Qt::NoModifier, QPoint(r->width() - 30, r->height() / 2));
    }
    static RentForm* waitForRentForm(Rent* page) {
        EXPECT_TRUE(spinUntil([&] { return page->openForm() != nullptr; }));
        return page->openForm();
    }
    static void choosePeriod(RentForm* form, int days) {
        auto* option = form->findChild<QRadioButton*>(QString("period%1").arg(days));
        ASSERT_TRUE(option);
        QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(4, option->height() / 2));
    }
    static QList<int> checkedPeriods(RentForm* form) {
        QList<int> out;
        for (int d : {3, 7, 30})
            if (form->findChild<QRadioButton*>(QString("period%1").arg(d))->isChecked()) out << d;
        return out;
    }
    template <class W>
    W* waitForCurrent() {
        EXPECT_TRUE(spinUntil([&] { return current<W>() != nullptr; }));
        return current<W>();
    }
};

// The rows' day count and mark, and the penalty the form charges, around the due date: one count,
// whole days of 24 hours since the due time cut toward zero, for the row and for the form.
TEST_F(RentPagesTest, DayCountsMarksAndPenaltiesFollowTheDueDate) {
    struct Case {
        const char* renter;
        double hoursPastDue;
        int64_t days;
        bool expired;
        int64_t penalty;
    };
    const Case cases[] = {
        {"Ana", -53, -2, false, 0},    // two days and five hours ahead
        {"Beto", -23, 0, true, 0},     // within the last day before the due time
        {"Caro", 0.01, 0, true, 0},    // just past the due time, no whole day yet
        {"Dani", 20, 0, true, 0},      // 20 hours late
        {"Eva", 30, 1, true, 8000},    // one whole day late
        {"Fito", 53, 2, true, 16000},  // two days and five hours late
        {"Gabi", 24 * 9 + 1, 9, true, 72000},
    };
    store(item(1, "Tenda", 30000, 80000, 1200000));
    int64_t id = 100;
    for (const Case& c : cases) store(rental(++id, 1, c.renter, 3, 30000, c.hoursPastDue));

    Rent* page = openRent();
    ASSERT_TRUE(page);
    ASSERT_TRUE(spinUntil([&] {
        return row(page, "rentRow", "Gabi") &&
               row(page, "rentRow", "Gabi")->subtitleLabel()->text().startsWith("Tenda");
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renter);
        RentListRow* r = row(page, "rentRow", c.renter);
        ASSERT_TRUE(r);
        const QString subtitle = r->subtitleLabel()->text();
        EXPECT_TRUE(subtitle.startsWith(QString("Tenda - Expired on %1 days - ").arg(c.days)))
            << subtitle.toStdString();
        EXPECT_EQ(r->markLabel()->property("expired").toBool(), c.expired);
        // A green check-circle while the count is negative, a red cross from 0 on.
        EXPECT_EQ(r->markLabel()->property(kIconNameProperty).toString(),
                  c.expired ? "close" : "check-circle");
        EXPECT_FALSE(r->markLabel()->pixmap().isNull());

        tap(r);
        RentForm* form = waitForRentForm(page);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->penaltyAmount(), c.penalty);
        EXPECT_EQ(text(form, "pinalty"), currency().format(double(c.penalty)));
        EXPECT_EQ(text(form, "hargaTotal"), currency().format(double(30000 + c.penalty)));
        clickIn(form, "Close");
        ASSERT_TRUE(spinUntil([&] { return page->openForm() == nullptr; }));
    }

    // Paying the two-days-late rental stores its price with the penalty, and the row is struck through.
    tap(row(page, "rentRow", "Fito"));
    RentForm* form = waitForRentForm(page);
    clickIn(form, "Customer Pay");
    ASSERT_TRUE(spinUntil([&] { return rentById(106)->paid; }));
    EXPECT_EQ(rentById(106)->amount, 30000 + 16000);
    EXPECT_EQ(rentById(106)->howManyDay, 3);
    ASSERT_TRUE(spinUntil([&] {
        return row(page, "rentRow", "Fito") && row(page, "rentRow", "Fito")->titleLabel()->font().strikeOut();
    }));
    EXPECT_TRUE(row(page, "rentRow", "Fito")->markLabel()->text().isEmpty());
}

// The period stored is the one chosen, also where two periods share a price.
TEST_F(RentPagesTest, ThePeriodIsTheOneChosenEvenWithEqualPrices) {
    struct Case {
        const char* what;
        RentItemModel item;
        int choose;  // 0: nothing chosen
        int64_t days;
        int64_t amount;
    };
    const Case cases[] = {
        {"week priced as three days", item(1, "Sepeda", 5000, 5000, 20000), 7, 7, 5000},
        {"three days priced as the week", item(2, "Tikar", 5000, 5000, 20000), 3, 3, 5000},
        {"month priced as the week", item(3, "Kamera", 3000, 9000, 9000), 30, 30, 9000},
        {"nothing chosen", item(4, "Meja", 3000, 9000, 15000), 0, 3, 0},
    };
    for (const Case& c : cases) store(c.item);
    Rent* page = openRent();
    ASSERT_TRUE(page);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = rents().size();
        ASSERT_TRUE(spinUntil([&] { return row(page, "rentItemRow", c.item.name) != nullptr; }));
        tap(row(page, "rentItemRow", c.item.name));
        RentForm* form = waitForRentForm(page);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->findChild<QLineEdit*>("namaBarang")->text(), c.item.name);
        type(form, "peminjam", "Budi");
        if (c.choose) {
            choosePeriod(form, c.choose);
            EXPECT_EQ(checkedPeriods(form), QList<int>{c.choose});
        }
        const QDateTime saved = QDateTime::currentDateTime();
        clickIn(form, "Save changes");
        ASSERT_TRUE(spinUntil([&] { return rents().size() == before + 1; }));
        const RentModel r = rents().back();
        EXPECT_EQ(r.item, c.item.id);
        EXPECT_EQ(r.howManyDay, c.days);
        EXPECT_EQ(r.amount, c.amount);
        EXPECT_FALSE(r.paid);
        EXPECT_LE(std::abs(r.createdAt->secsTo(r.rentDate) - c.days * 24 * kHour), 1);
        EXPECT_LE(std::abs(saved.secsTo(*r.createdAt)), 2);
        ASSERT_TRUE(spinUntil([&] { return page->openForm() == nullptr; }));
    }
}

// An open rental's row counts whole days of 24 hours since its due time, cut toward zero.
TEST(RentRowTest, TheRowCountsWholeDaysSinceTheDueTime) {
    const QDateTime due(QDate(2026, 12, 16), QTime(18, 0));
    constexpr qint64 kMinute = 60;
    constexpr qint64 kDay = 24 * 60 * kMinute;
    struct Case {
        const char* what;
        qint64 secondsPastDue;
        const char* subtitle;
    } cases[] = {
        {"two days and five hours before", -(2 * kDay + 5 * 60 * kMinute),
         "Tenda - Expired on -2 days - 16/12/2026"},
        {"exactly a day before", -kDay, "Tenda - Expired on -1 days - 16/12/2026"},
        {"a minute less than a day before", -kDay + kMinute, "Tenda - Expired on 0 days - 16/12/2026"},
        {"at the due time", 0, "Tenda - Expired on 0 days - 16/12/2026"},
        {"a minute less than a day after", kDay - kMinute, "Tenda - Expired on 0 days - 16/12/2026"},
        {"a day after", kDay, "Tenda - Expired on 1 days - 16/12/2026"},
        {"two days and five hours after", 2 * kDay + 5 * 60 * kMinute,
         "Tenda - Expired on 2 days - 16/12/2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RentModel r;
        r.howManyDay = 3;
        r.rentDate = due;
        EXPECT_EQ(Rent::openRentalSubtitle("Tenda", r, due.addSecs(c.secondsPastDue)), c.subtitle);
    }
}

// "Update" with another option changes the price only: the period and the due date stay, and so does
// the penalty counted when the form opened.
TEST_F(RentPagesTest, UpdateChangesThePriceButNeverThePeriodOrTheDueDate) {
    store(item(1, "Proyektor", 30000, 80000, 1200000));
    const RentModel r = rental(50, 1, "Sari", 3, 30000, 30);
    store(r);
    Rent* page = openRent();
    ASSERT_TRUE(spinUntil([&] { return row(page, "rentRow", "Sari") != nullptr; }));
    tap(row(page, "rentRow", "Sari"));
    RentForm* form = waitForRentForm(page);
    ASSERT_TRUE(form);
    EXPECT_EQ(checkedPeriods(form), QList<int>{3});
    EXPECT_EQ(form->penaltyAmount(), 8000);
    choosePeriod(form, 7);
    EXPECT_EQ(text(form, "harga"), currency().format(80000.0));
    EXPECT_EQ(form->penaltyAmount(), 8000);
    EXPECT_EQ(text(form, "hargaTotal"), currency().format(88000.0));
    clickIn(form, "Update");
    ASSERT_TRUE(spinUntil([&] { return rentById(50)->amount == 80000; }));
    const RentModel updated = *rentById(50);
    EXPECT_EQ(updated.howManyDay, 3);
    EXPECT_EQ(updated.rentDate, r.rentDate);
    EXPECT_EQ(updated.createdAt, r.createdAt);
    EXPECT_FALSE(updated.paid);
    EXPECT_TRUE(updated.updatedAt.has_value());
    EXPECT_TRUE(updated.isSynced);

    // Opened again, the option at the price charged shows as chosen; paying keeps the period too.
    // The row of the rental as it was stays on screen until the list is read again: wait for the update.
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<std::vector<RentModel>>& rents = rentController().rents.value();
        const bool relisted = rents && std::any_of(rents->begin(), rents->end(), [](const RentModel& x) {
                                  return x.id == 50 && x.amount == 80000;
                              });
        return relisted && page->openForm() == nullptr && row(page, "rentRow", "Sari");
    }));
    tap(row(page, "rentRow", "Sari"));
    form = waitForRentForm(page);
    ASSERT_TRUE(form);
    EXPECT_EQ(checkedPeriods(form), QList<int>{7});
    clickIn(form, "Customer Pay");
    ASSERT_TRUE(spinUntil([&] { return rentById(50)->paid; }));
    EXPECT_EQ(rentById(50)->amount, 80000 + 8000);
    EXPECT_EQ(rentById(50)->howManyDay, 3);
    EXPECT_EQ(rentById(50)->rentDate, r.rentDate);
}

// A rental whose item was deleted shows no item name and can still be settled.
TEST_F(RentPagesTest, ARentalOfADeletedItemCanStillBeSettled) {
    store(rental(60, 999, "Tono", 7, 80000, 30));
    Rent* page = openRent();
    ASSERT_TRUE(spinUntil([&] { return row(page, "rentRow", "Tono") != nullptr; }));
    // Thirty hours past its due time: one whole day.
    EXPECT_TRUE(row(page, "rentRow", "Tono")->subtitleLabel()->text().startsWith(" - Expired on 1 days - "))
        << row(page, "rentRow", "Tono")->subtitleLabel()->text().toStdString();
    tap(row(page, "rentRow", "Tono"));
    RentForm* form = waitForRentForm(page);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->findChild<QLineEdit*>("namaBarang")->text(), RentForm::kDeletedItemName);
    EXPECT_FALSE(form->findChild<QRadioButton*>("period7")->isEnabled());
    clickIn(form, "Customer Pay");
    ASSERT_TRUE(spinUntil([&] { return rentById(60)->paid; }));
    EXPECT_EQ(rentById(60)->amount, 80000 + 8000);
    EXPECT_EQ(rentById(60)->howManyDay, 7);
}

// A payment the database refuses is said so and the form stays: the rental is not taken as settled.
TEST_F(RentPagesTest, APaymentTheDatabaseRefusesLeavesTheRentalOpen) {
    store(item(1, "Tenda", 30000, 80000, 1200000));
    store(rental(80, 1, "Rina", 3, 30000, 30));
    Rent* page = openRent();
    ASSERT_TRUE(spinUntil([&] { return row(page, "rentRow", "Rina") != nullptr; }));
    refuseWrites("RentModel");
    tap(row(page, "rentRow", "Rina"));
    RentForm* form = waitForRentForm(page);
    ASSERT_TRUE(form);
    clickIn(form, "Customer Pay");
    ASSERT_TRUE(spinUntil([&] { return Toast::find(form, "Error") != nullptr; }));
    EXPECT_EQ(Toast::find(form, "Error")->description(), "The rental was not changed.");
    EXPECT_EQ(page->openForm(), form);
    EXPECT_FALSE(rentById(80)->paid);
    EXPECT_EQ(rentById(80)->amount, 30000);
}

TEST_F(RentPagesTest, ARentalNeedsARenter) {
    store(item(1, "Tenda", 1, 2, 3));
    Rent* page = openRent();
    ASSERT_TRUE(spinUntil([&] { return row(page, "rentItemRow", "Tenda") != nullptr; }));
    tap(row(page, "rentItemRow", "Tenda"));
    RentForm* form = waitForRentForm(page);
    ASSERT_TRUE(form);
    clickIn(form, "Save changes");
    EXPECT_EQ(label(form, "peminjamError"), "Customer is required");
    EXPECT_TRUE(rents().empty());
    EXPECT_EQ(page->openForm(), form);
}

TEST_F(RentPagesTest, TheItemsCardShowsThePricesOfEachPeriod) {
    store(item(1, "Tenda", 30000, 80000, 1200000));
    Rent* page = openRent();
    ASSERT_TRUE(spinUntil([&] { return row(page, "rentItemRow", "Tenda") != nullptr; }));
    EXPECT_EQ(row(page, "rentItemRow", "Tenda")->subtitleLabel()->text(),
              "$1,200,000.00/Month\n$80,000.00/Week\n$30,000.00/3 Days");
}

// A new item through the rentals page's add button; the name's commas become blanks.
TEST_F(RentPagesTest, ANewItemIsStoredFromTheForm) {
    Rent* page = openRent();
    click(page->findChild<QPushButton*>("add"));
    auto* form = waitForCurrent<RentItemForm>();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->editing());
    EXPECT_EQ(router->location(), "/rent/form");
    type(form, "namaBarang", "Kamera,Canon");
    type(form, "code", "HP-1");
    type(form, "rentThreeDay", "30000");
    type(form, "rentOneWeek", "80000");
    type(form, "rentOneMonth", "1200000");
    clickIn(form, "Save changes");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/rent"; }));
    const auto items = run(Database().getRentItem());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Kamera Canon");
    EXPECT_EQ(items[0].code, "HP-1");
    EXPECT_EQ(items[0].jumlahBarang, 0);
    EXPECT_EQ(items[0].rentThreeDay, 30000);
    EXPECT_EQ(items[0].rentOneWeek, 80000);
    EXPECT_EQ(items[0].rentOneMonth, 1200000);
    ASSERT_TRUE(spinUntil([&] { return row(page, "rentItemRow", "Kamera Canon") != nullptr; }));
}

TEST_F(RentPagesTest, PricesMustBePresentWholeAndFit) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "Amount is required"},
        {"12.50", "Solo números enteros"},
        {"-5", "Solo números enteros"},
        {"99999999999999999999", "Amount must be a whole number that fits, without signs or separators"},
    };
    openRouter("/rent/form");
    auto* form = current<RentItemForm>();
    ASSERT_TRUE(form);
    type(form, "namaBarang", "Tenda");
    type(form, "rentThreeDay", "1");
    type(form, "rentOneWeek", "2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        type(form, "rentOneMonth", c.text);
        clickIn(form, "Save changes");
        EXPECT_EQ(label(form, "rentOneMonthError"), c.message);
        EXPECT_EQ(label(form, "rentThreeDayError"), "");
        EXPECT_TRUE(run(Database().getRentItem()).empty());
    }
    // Separators are not dropped (1.200 is not silently 1200): the rule shows at once.
    type(form, "rentOneMonth", "1.200,-");
    EXPECT_EQ(form->findChild<QLineEdit*>("rentOneMonth")->text(), "1.200,-");
    EXPECT_EQ(label(form, "rentOneMonthError"), "Solo números enteros");
    type(form, "rentOneMonth", "1200");
    EXPECT_EQ(label(form, "rentOneMonthError"), "");
}

// "Delete" asks first, naming the open rentals, and leaves no selection behind for "Add".
TEST_F(RentPagesTest, DeleteAsksNamingOpenRentalsAndClearsTheSelection) {
    store(item(1, "Tenda", 1, 2, 3));
    store(rental(70, 1, "Wati", 3, 1, -10));
    RentModel paid = rental(71, 1, "Yudi", 3, 1, -10);
    paid.paid = true;
    store(paid);
    Rent* page = openRent();
    ASSERT_TRUE(spinUntil([&] { return row(page, "rentItemRow", "Tenda") != nullptr; }));

    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        ASSERT_TRUE(spinUntil([&] { return row(page, "rentItemRow", "Tenda") != nullptr; }));
        QTest::mouseClick(row(page, "rentItemRow", "Tenda")->findChild<QToolButton*>("editItem"),
                          Qt::LeftButton);
        auto* form = waitForCurrent<RentItemForm>();
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->editing());
        EXPECT_EQ(form->findChild<QLineEdit*>("namaBarang")->text(), "Tenda");
        clickIn(form, "Delete");
        // The newest unanswered question: the one cancelled before may not have been deleted yet.
        ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
        Dialog* ask = Dialog::current();
        EXPECT_TRUE(ask->text().contains("1 open rental(s): Wati")) << ask->text().toStdString();
        EXPECT_FALSE(ask->text().contains("Yudi"));
        ask->choose(confirm ? "Delete" : "Cancel");
        if (!confirm) {
            kestrova::test::settle();
            EXPECT_EQ(run(Database().getRentItem()).size(), 1u);
            EXPECT_EQ(router->location(), "/rent/form");
            clickIn(form, "Close");
            ASSERT_TRUE(spinUntil([&] { return router->location() == "/rent"; }));
            continue;
        }
        ASSERT_TRUE(spinUntil([&] { return router->location() == "/rent"; }));
        EXPECT_TRUE(run(Database().getRentItem()).empty());
        EXPECT_EQ(rents().size(), 2u);  // the rentals stay
        ASSERT_TRUE(spinUntil([&] { return SnackBar::current(router) != nullptr; }));
        EXPECT_EQ(SnackBar::current(router)->text(), "Please refresh data to see changes");
        EXPECT_EQ(SnackBar::current(router)->kind(), Tone::info);
    }
    EXPECT_FALSE(rentController().selectedRentItem.value().has_value());
    // "Add" now opens an empty form, and saving it makes a new item, never the deleted one again.
    click(page->findChild<QPushButton*>("add"));
    auto* fresh = waitForCurrent<RentItemForm>();
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->editing());
    EXPECT_TRUE(fresh->findChild<QLineEdit*>("namaBarang")->text().isEmpty());
}

// Closing an edit, or saving it, leaves "Add" opening an empty form.
TEST_F(RentPagesTest, SavingAnEditKeepsTheIdAndEmptiesTheSelection) {
    store(item(1, "Tenda", 1, 2, 3));
    Rent* page = openRent();
    ASSERT_TRUE(spinUntil([&] { return row(page, "rentItemRow", "Tenda") != nullptr; }));
    QTest::mouseClick(row(page, "rentItemRow", "Tenda")->findChild<QToolButton*>("editItem"), Qt::LeftButton);
    auto* form = waitForCurrent<RentItemForm>();
    ASSERT_TRUE(form);
    type(form, "rentOneWeek", "7");
    clickIn(form, "Save changes");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/rent"; }));
    ASSERT_TRUE(spinUntil([] { return run(Database().getRentItem()).at(0).rentOneWeek == 7; }));
    EXPECT_EQ(run(Database().getRentItem()).size(), 1u);
    EXPECT_EQ(run(Database().getRentItem()).at(0).id, 1);
    EXPECT_FALSE(rentController().selectedRentItem.value().has_value());
}

// The scanner's code replaces "Code", with "½" turned back into "-"; typing in a field is no scan.
TEST_F(RentPagesTest, AScannedCodeReplacesTheCode) {
    openRouter("/rent/form");
    auto* form = current<RentItemForm>();
    ASSERT_TRUE(form);
    type(form, "code", "VIEJO");
    QWidget* target = form->findChild<QPlainTextEdit*>("catatan");
    target->setFocus();
    QCoreApplication::processEvents();
    for (QChar ch : QString("HP½08")) {
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QTest::sendKeyEvent(QTest::Press, target, Qt::Key_Return, "\r", Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, target, Qt::Key_Return, "\r", Qt::NoModifier);
    EXPECT_EQ(form->findChild<QLineEdit*>("code")->text(), "HP-08");

    // A person typing a name and pressing Enter, however quickly, types slower than a scanner.
    QLineEdit* name = form->findChild<QLineEdit*>("namaBarang");
    name->setFocus();
    for (QChar ch : QString("Tenda")) {
        QTest::keyClick(name, ch.toLatin1());
        // Slower than a scanner's keys, well within the buffer time: one burst, taken for typing.
        run(pauseFor(KeyboardWedgeListener::kScannerKeyInterval * 7 / 4));
    }
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(name->text(), "Tenda");
    EXPECT_EQ(form->findChild<QLineEdit*>("code")->text(), "HP-08");
}

}  // namespace rent_pages_test
