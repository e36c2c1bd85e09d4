/*
 * Drives the presence page and its "Add" sheet by clicks and typing, then compares what they show
 * with the records in the test database. The fixture sets the controller's date window and rereads
 * the presences and users before each test, since the page draws on those shared controllers. A
 * test stores its users, opens the page and, where it saves, opens the sheet, picks a user and a
 * status and presses save. Lists, names and save messages arrive asynchronously, so the checks on
 * them wait with a spin, while checks that nothing happened read the storage directly.
 */
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

#include "controller/auth_controller.h"
#include "controller/presence_controller.h"
#include "controller/usuario_controller.h"
#include "pages/back_office_page_fixture.h"
#include "pages/components/date_window_bar.h"
#include "pages/components/title_menu.h"
#include "pages/presence/presence.h"
#include "pages/presence/presence_form.h"
#include "utils/date_utils.h"

namespace presence_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

// Column positions counted from 0, in the order of the headers checked in the first test. Moving a
// table column means moving its entry here too.
enum { cId, cStatus, cName, cNote, cDateTime };

// A fixed day keeps the listing test independent of today: the window set up from it runs from 18
// to 20 March 2025.
const QDate kLastDay(2025, 3, 20);

// Local time, because the window is compared with startOfDay(), which is local midnight. Another
// time spec would shift the records placed at the edges of a day.
QDateTime at(const QDate& day, QTime time) {
    return QDateTime(day, time, Qt::LocalTime);
}

// Leaving out the note gives a record with no note at all, which the table shows as an empty cell.
// That differs from a stored empty string.
PresenceModel presence(int64_t id, int64_t user, const char* status, QDateTime when,
                       std::optional<QString> note = std::nullopt) {
    PresenceModel p;
    p.id = id;
    p.user = user;
    p.status = status;
    p.note = std::move(note);
    p.createdAt = std::move(when);
    return p;
}

class PresencePageTest : public BackOfficePageFixture {
  protected:
    void SetUp() override {
        BackOfficePageFixture::SetUp();
        usuarioController().busqueda.set(std::nullopt);
        // The hours are uneven on purpose: the window starts at 15:00 and ends at 08:00, yet
        // records at 00:00 of the first day and 23:59:59 of the last must be listed. This shows
        // that whole days count, not the times of the two ends.
        presenceController().dateRange.replaceAll(
            {at(kLastDay.addDays(-2), QTime(15, 0)), at(kLastDay, QTime(8, 0))});
        // The controllers outlive each test's database: nothing of the last one may show.
        presenceController().presences.refresh();
        run(presenceController().presences.result());
        // Read again for the same reason as the presences, and waited for, so that no reading from
        // the set-up is still under way when the test body starts.
        usuarioController().usuarios.refresh();
        run(usuarioController().usuarios.result());
    }

    void TearDown() override {
        // The session sits in a controller that lives on after the test, so it is cleared here.
        // Otherwise the next test would begin signed in as this one's user.
        authController().setSesion(std::nullopt);
        BackOfficePageFixture::TearDown();
    }
    // A stored user; the latest one runs the page's actions, as a signed-in administrator: the
    // presence operations check the profile when they run.
    static void storeUser(int64_t id, const QString& name) {
        const UsuarioModel u = usuario(id, name, "Admin");
        // A failed ASSERT in a helper returns from the helper only, so the calling test would go
        // on without this user's session.
        ASSERT_TRUE(run(Database().registrarUsuarioConClave(u)));
        AuthModel sesion;
        sesion.user.set(u);
        authController().setSesion(sesion);
    }

    // Uses EXPECT because ASSERT needs a void function. A page of another type comes back as null.
    Presence* openPage() {
        openRouter("/presence");
        Presence* page = current<Presence>();
        EXPECT_NE(page, nullptr);
        return page;
    }
    // Reads the records from storage and not through the controller, so a stale list on the page
    // cannot hide or fake a stored record.
    static std::vector<PresenceModel> stored() {
        return onStorageNow([](DbHandle& h) { return presenceModels(h).findAll(); });
    }

    // Opens the sheet through "Add" and waits for its users.
    PresenceForm* openForm(Presence* page) {
        probe::click(page->addButton());
        SideSheet* sheet = openSheet();
        EXPECT_NE(sheet, nullptr);
        // Callers must check for null before they use the form.
        if (!sheet) return nullptr;
        auto* form = qobject_cast<PresenceForm*>(sheet->content());
        // The users are read again when the sheet opens.
        const auto count = run(Database().obtenerUsersPorCampo(std::nullopt)).size();
        // Waits for both conditions: the table has to be showing and hold one row for each user
        // the database returns. Choosing a user earlier could miss the button of a row not yet
        // filled in.
        EXPECT_TRUE(spinUntil([&] {
            return form->usersTable()->isVisibleTo(form) &&
                   form->usersTable()->rowCount() == static_cast<int>(count);
        }));
        return form;
    }
    static void chooseUser(PresenceForm* form, int64_t id) {
        probe::click(form->findChild<QPushButton*>("select:" + QString::number(id)));
        // Looks the button up again on each turn instead of keeping the first pointer, so the
        // check holds even if choosing a user rebuilds the row.
        ASSERT_TRUE(spinUntil([&] {
            auto* b = form->findChild<QPushButton*>("select:" + QString::number(id));
            return b && b->text() == "Selected";
        }));
    }
    // A click on the option's round mark: a radio button takes clicks on its mark and text only.
    static void chooseStatus(PresenceForm* form, AbsenseEnum status) {
        auto* option = form->findChild<QRadioButton*>("absense:" + name(status));
        ASSERT_NE(option, nullptr);
        // Eight pixels from the left at half height lands on the round mark, whatever the width of
        // the option.
        QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(8, option->height() / 2));
        ASSERT_TRUE(option->isChecked());
        ASSERT_EQ(form->chosenStatus(), status);
    }
};

TEST_F(PresencePageTest, ListsTheWholeDaysOfTheWindowWithBadgesNamesAndNotes) {
    storeUser(1, "Ana");
    // Four records sit on the edges of the window. Record 10 is one millisecond before 18 March
    // and record 13 is the first instant of 21 March, so only 11 and 12 belong in the list.
    for (const PresenceModel& p : {
             presence(10, 1, "checkin", at(kLastDay.addDays(-3), QTime(23, 59, 59, 999))),  // day before
             presence(11, 1, "checkin", at(kLastDay.addDays(-2), QTime(0, 0)), QString("Telat karena hujan")),
             presence(12, 77, "checkout", at(kLastDay, QTime(23, 59, 59))),      // user no longer stored
             presence(13, 1, "checkout", at(kLastDay.addDays(1), QTime(0, 0))),  // day after
         })
        run(Database().addPresense(p));

    Presence* page = openPage();
    waitFor(page->listState(), ListState::State::content);
    QTableWidget* t = page->table();
    EXPECT_EQ(probe::headers(t), QStringList({"ID", "Status", "Name", "Note", "Date Time"}));
    EXPECT_EQ(column(t, cId), QStringList({"11", "12"}));
    // Names are waited for apart from the rows. Record 12 belongs to user 77, who is not stored,
    // and its row shows "Admin".
    SPIN_UNTIL(column(t, cName) == QStringList({"Ana", "Admin"}));
    EXPECT_EQ(column(t, cNote), QStringList({"Telat karena hujan", ""}));
    EXPECT_EQ(column(t, cDateTime), QStringList({dateWithTime().format(at(kLastDay.addDays(-2), QTime(0, 0))),
                                                 dateWithTime().format(at(kLastDay, QTime(23, 59, 59)))}));
    // Both badges must exist before the lines below dereference them.
    ASSERT_TRUE(badgeAt(t, 0, cStatus) && badgeAt(t, 1, cStatus));
    EXPECT_EQ(badgeAt(t, 0, cStatus)->text(), "CHECKIN");
    EXPECT_EQ(badgeAt(t, 0, cStatus)->tone(), Tone::neutral);
    EXPECT_EQ(badgeAt(t, 1, cStatus)->text(), "CHECKOUT");
    EXPECT_EQ(badgeAt(t, 1, cStatus)->tone(), Tone::error);

    // Stored behind the page's back: shown after "Sync" (which sends nothing) and after "Refrescar".
    run(Database().addPresense(presence(14, 1, "checkin", at(kLastDay, QTime(12, 0)))));
    menuEntry(page->menu(), "sync")->trigger();
    SPIN_UNTIL(column(t, cId) == QStringList({"11", "12", "14"}));
    run(Database().addPresense(presence(15, 1, "checkin", at(kLastDay, QTime(12, 30)))));
    probe::click(page->titleButton("Refrescar"));
    SPIN_UNTIL(column(t, cId) == QStringList({"11", "12", "14", "15"}));

    // A window picked on the button: the day after alone.
    DateWindowBar* bar = page->windowBar();
    EXPECT_EQ(bar->rangeButton()->text(), "Filter Date: 18-03-2025 - 20-03-2025");
    probe::click(bar->rangeButton());
    pickInDialog({kLastDay.addDays(1)});
    // Picking a single day sets both ends to the same midnight. Record 13, at exactly that time,
    // is still found because the window covers the whole day.
    EXPECT_EQ(presenceController().dateRange.items(),
              (std::vector<QDateTime>{kLastDay.addDays(1).startOfDay(), kLastDay.addDays(1).startOfDay()}));
    SPIN_UNTIL(column(t, cId) == QStringList({"13"}));
    EXPECT_EQ(bar->rangeButton()->text(), "Filter Date: 21-03-2025 - 21-03-2025");

    // A window with nothing in it; dismissing the picker keeps it.
    probe::click(bar->rangeButton());
    pickInDialog({QDate(2024, 1, 1), QDate(2024, 1, 5)});
    waitFor(page->listState(), ListState::State::empty);
    EXPECT_TRUE(probe::showsText(page, "There is no Data"));
    probe::click(bar->rangeButton());
    pickInDialog({});
    EXPECT_EQ(presenceController().dateRange.at(0), QDate(2024, 1, 1).startOfDay());

    // "Reset": the 30 days up to the press, not the 31 of the start.
    probe::click(bar->resetButton());
    const auto& range = presenceController().dateRange;
    // 30 days of 86400 seconds make 2592000. The difference is taken in elapsed seconds, so a
    // clock change inside the period does not alter it.
    EXPECT_EQ(range.at(0).secsTo(range.at(1)), 2592000);
    // Allows five seconds between the press and this check.
    EXPECT_LE(std::abs(range.at(1).secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(PresencePageTest, SaveNeedsAStatusAndAUserAndKeepsTheSheetForTheNextRecord) {
    // The window covers today because a saved record is expected in the list straight away. The
    // fixture's window in March 2025 would leave it out.
    presenceController().dateRange.replaceAll({QDateTime::currentDateTime(), QDateTime::currentDateTime()});
    storeUser(1, "Ana");
    storeUser(2, "Beto");
    Presence* page = openPage();
    PresenceForm* form = openForm(page);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(probe::rows(form->usersTable()),
              (std::vector<QStringList>{{"1", "Ana", ""}, {"2", "Beto", ""}}));

    // A user but no status: the rule's message, nothing stored.
    chooseUser(form, 2);
    probe::click(form->saveButton());
    EXPECT_TRUE(probe::showsText(form, "You need to select a status type."));
    EXPECT_TRUE(stored().empty());

    // User 2 is still chosen after the refused press, so only the status and the note are added
    // before trying again.
    chooseStatus(form, AbsenseEnum::checkin);
    probe::typeText(form->findChild<QPlainTextEdit*>("note"), "Telat karena macet");
    probe::click(form->saveButton());
    SPIN_UNTIL(stored().size() == 1u);
    EXPECT_FALSE(probe::showsText(form, "You need to select a status type."));
    // Stored and committed: said so, and the list has read it back.
    SPIN_UNTIL(form->saveMessage()->isVisibleTo(form) && form->saveMessage()->text().startsWith("Saved"));
    SPIN_UNTIL(column(page->table(), cNote) == QStringList({"Telat karena macet"}));

    // The sheet stays with its choices: a second press stores a second record.
    QPointer<SideSheet> sheet = openSheet();
    // Checked before the second press, which needs the same sheet still open.
    ASSERT_FALSE(sheetGone(sheet));
    probe::click(form->saveButton());
    SPIN_UNTIL(stored().size() == 2u);
    const auto records = stored();
    // The second press has to create a record of its own and not overwrite the first.
    EXPECT_NE(records[0].id, records[1].id);
    for (const PresenceModel& p : records) {
        EXPECT_EQ(p.user, 2);
        EXPECT_EQ(p.status, "checkin");
        EXPECT_EQ(p.note, QString("Telat karena macet"));
        EXPECT_FALSE(p.isSynced);  // offline when stored
    }
    SPIN_UNTIL(page->table()->rowCount() == 2);
}

TEST_F(PresencePageTest, WithoutAChosenUserNothingIsStoredAndAnEmptyNoteStaysEmpty) {
    presenceController().dateRange.replaceAll({QDateTime::currentDateTime(), QDateTime::currentDateTime()});
    storeUser(1, "Ana");
    Presence* page = openPage();
    PresenceForm* form = openForm(page);
    ASSERT_NE(form, nullptr);
    chooseStatus(form, AbsenseEnum::checkout);
    probe::click(form->saveButton());
    // Lets pending work finish first, so a record stored late would be caught by the next check.
    kestrova::test::settle();
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(form->saveMessage()->isVisibleTo(form));

    chooseUser(form, 1);
    probe::click(form->saveButton());
    SPIN_UNTIL(stored().size() == 1u);
    // A note field left untouched is stored as an empty string, not as a missing note.
    EXPECT_EQ(stored()[0].note, QString(""));
    EXPECT_EQ(stored()[0].status, "checkout");
    SPIN_UNTIL(page->table()->rowCount() == 1);
    EXPECT_EQ(column(page->table(), cNote), QStringList({""}));
    EXPECT_EQ(badgeAt(page->table(), 0, cStatus)->tone(), Tone::error);
}

TEST_F(PresencePageTest, ACheckInTheDatabaseRefusesIsSaidSoInRedAndNotCountedAsSaved) {
    presenceController().dateRange.replaceAll({QDateTime::currentDateTime(), QDateTime::currentDateTime()});
    storeUser(1, "Ana");
    Presence* page = openPage();
    // Waits for the empty list first, so that the same state at the end shows the refused record
    // never reached it.
    waitFor(page->listState(), ListState::State::empty);
    PresenceForm* form = openForm(page);
    ASSERT_NE(form, nullptr);
    // Switched on only after the user is stored and the sheet has its users, and limited to
    // presence records, so the save is the step that fails.
    refuseWrites("PresenceModel");
    chooseUser(form, 1);
    chooseStatus(form, AbsenseEnum::checkin);
    probe::click(form->saveButton());
    SPIN_UNTIL(form->saveMessage()->isVisibleTo(form));
    EXPECT_TRUE(form->saveMessage()->text().startsWith("Not saved: "))
        << form->saveMessage()->text().toStdString();
    EXPECT_TRUE(form->saveMessage()->text().contains("disk full"));
    // The colour is checked through the style sheet, which must contain the error tone's hex name.
    EXPECT_TRUE(form->saveMessage()->styleSheet().contains(toneColor(Tone::error).name()));
    EXPECT_FALSE(sheetGone(openSheet()));
    // The chosen user and the enabled button mean the save can be pressed again without filling in
    // the sheet anew.
    EXPECT_EQ(form->chosenUser(), 1);
    EXPECT_TRUE(form->saveButton()->isEnabled());
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(page->listState()->state(), ListState::State::empty);
}

}  // namespace presence_test
