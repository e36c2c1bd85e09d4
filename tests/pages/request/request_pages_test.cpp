/*
 * Drives the request notes pages against a PostgreSQL test database and compares what the widgets
 * show with the rows stored. Notes are either typed into the rich text form or seeded through
 * SupabaseHelper, then read back through the same helper. The form is reached in two ways: as a
 * routed page of its own, found with current<RequestForm>(), or from a card's detail button, found
 * with openForm() on the list page. Loading and saving finish on later event loop turns, so the
 * tests poll with spinUntil before they touch a form, a card or a stored row.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include "controller/request_controller.h"
#include "pages/account_page_fixture.h"
#include "pages/admin_page_probe.h"
#include "pages/components/dialog.h"
#include "pages/components/select.h"
#include "pages/request/request_card.h"
#include "pages/request/request_form.h"
#include "pages/request/request_page.h"
#include "pages/request/rich_text_editor.h"
#include "pages/request/rich_text_json.h"
#include "service/backend/supabase_helper.h"
#include "support/hosted_db_env.h"

namespace request_pages_test {

using kestrova::test::run;
using kestrova::test::settle;
using kestrova::test::spinUntil;

// Gives each test a notes table with nothing in it and a fixed user, plus helpers that find
// widgets by visible text or note id. The server and database name are kept as members because the
// whole setup is built from them.
class RequestPagesTest : public AccountPageFixture {
  protected:
    void SetUp() override {
        AccountPageFixture::SetUp();
        _server = kestrova::test::testPgServer();
        // Has to stand before the first use of *_server, which is an optional and may hold no
        // server.
        KESTROVA_REQUIRE_PG_SERVER(_server, "KESTROVA_TEST_PG_PORT");
        _database = kestrova::test::ownDatabase(*_server);
        // Leftover notes would break the empty list the first test expects and clash with the
        // fixed ids 1000 and 2000 that other tests store.
        kestrova::test::pgQuery(*_server, _database, "DROP TABLE IF EXISTS request_notes");
        kestrova::test::useHostedDb(*_server, _database);
        SupabaseHelper::setCurrentUserProvider([] { return std::optional<QString>("ana"); });
    }
    void TearDown() override {
        // The provider is static state of the helper, so it is cleared here to keep "ana" out of
        // later tests.
        SupabaseHelper::setCurrentUserProvider({});
        AccountPageFixture::TearDown();
    }

    // Reads the database and not the controller's list, so a check on it proves what was stored.
    // Tests index the result by position and expect id 1000 ahead of 2000.
    static std::vector<RequestModel> notes() { return run(SupabaseHelper().getRequests()); }
    // Leaves the title unset, which is the state the rename test starts from.
    static void store(int64_t id, const QString& note, const QString& status = "Draf") {
        RequestModel r;
        r.id = id;
        r.note = note;
        r.status = status;
        r.createdAt = QDateTime::currentDateTime();
        run(SupabaseHelper().addRequest(r.toJson()));
    }

    Request* openList() {
        openRouter("/request");
        Request* page = current<Request>();
        // EXPECT is used because ASSERT cannot appear in a function that returns a value; callers
        // that need the page must check it themselves.
        EXPECT_TRUE(page);
        EXPECT_TRUE(spinUntil([] { return !requestController().requests.isLoading(); }));
        settle();
        // Waits a second time because the turns run by settle may start another load after the
        // first one has ended.
        EXPECT_TRUE(spinUntil([] { return !requestController().requests.isLoading(); }));
        return page;
    }
    static std::vector<RequestCard*> cards(QWidget* page) {
        std::vector<RequestCard*> out;
        // isVisibleTo asks whether the card would show if the page did, so cards hidden on their
        // own are left out even when the page itself is not on screen.
        for (RequestCard* c : page->findChildren<RequestCard*>())
            if (c->isVisibleTo(page)) out.push_back(c);
        return out;
    }
    // Returns null until a card for that id is drawn, so callers poll it after anything that
    // reloads the list.
    static RequestCard* card(QWidget* page, int64_t id) {
        for (RequestCard* c : cards(page))
            if (c->request().id == id) return c;
        return nullptr;
    }
    static QPushButton* buttonIn(QWidget* root, const QString& buttonText) {
        for (QPushButton* b : root->findChildren<QPushButton*>())
            if (b->text() == buttonText) return b;
        return nullptr;
    }
    static void writeInEditor(RequestForm* form, const QString& words) {
        auto* edit = form->editor()->edit();
        edit->setFocus();
        // Moving the cursor to the end makes the words append: "uno" followed by " y dos" becomes
        // "uno y dos". Real key events are sent, so the editor sees typing and not a replaced
        // document.
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, words);
    }

    std::optional<kestrova::test::PgServer> _server;
    QString _database;
};

// A new note starts from the example document and is stored with the chosen status.
TEST_F(RequestPagesTest, ANewNoteIsStoredAndShownOnItsCard) {
    Request* page = openList();
    ASSERT_TRUE(page);
    EXPECT_TRUE(probe::showsText(page, "There is no Data"));

    click(page->findChild<QPushButton*>("add"));
    // The form is looked up anew in each round because it does not exist until the router has
    // shown it; its editor is used only once loaded.
    ASSERT_TRUE(spinUntil([&] { return current<RequestForm>() && current<RequestForm>()->loaded(); }));
    RequestForm* form = current<RequestForm>();
    EXPECT_EQ(form->editor()->document()->begin().text(), "Nueva solicitud");
    ASSERT_TRUE(form->findChild<Select*>("status")->pickLabel("Hold"));
    writeInEditor(form, " Cafe para la tienda");
    clickIn(form, "Guardar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/request"; }));

    const auto stored = notes();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].status, QString("Hold"));
    EXPECT_EQ(stored[0].title, std::nullopt);
    QTextDocument back;
    // The stored JSON is turned back into a document, so the check covers the text and does not
    // depend on how the JSON is laid out.
    rich_text_json::fromText(back, *stored[0].note);
    EXPECT_TRUE(back.toPlainText().endsWith("Cafe para la tienda")) << back.toPlainText().toStdString();

    ASSERT_TRUE(spinUntil([&] { return card(page, stored[0].id) != nullptr; }));
    RequestCard* c = card(page, stored[0].id);
    EXPECT_EQ(c->title(), "Created");
    EXPECT_EQ(text(c, "status"), "Status: Hold");
    // The size shown is the length of the stored JSON text in QString units, not the length of the
    // words typed.
    EXPECT_EQ(text(c, "documentSize"), QString("Document Size: %1").arg(stored[0].note->size()));
}

// A rename changes the title only: the note and its document stay.
TEST_F(RequestPagesTest, ARenameKeepsTheNote) {
    store(1000,
          R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"uno"}]}]})");
    store(2000, R"({"type":"doc","content":[]})");
    Request* page = openList();
    ASSERT_TRUE(spinUntil([&] { return cards(page).size() == 2; }));
    RequestCard* c = card(page, 1000);
    c->findChild<QToolButton*>("renameButton")->click();
    ASSERT_TRUE(c->renameOpen());
    // An empty title does nothing.
    clickIn(c, "Save");
    // Lets pending work run first; otherwise a save started by mistake could still be on its way
    // when the title is checked.
    settle();
    EXPECT_TRUE(c->renameOpen());
    EXPECT_EQ(notes()[0].title, std::nullopt);

    c->findChild<QLineEdit*>("renameTitle")->setText("Pedido de café");
    clickIn(c, "Save");
    ASSERT_TRUE(spinUntil([&] { return notes()[0].title == QString("Pedido de café"); }));
    const auto after = notes();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].id, 1000);
    EXPECT_EQ(
        after[0].note,
        QString(
            R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"uno"}]}]})"));
    // The card is searched by id again, since the pointer taken before the rename need not survive
    // a reload of the list.
    ASSERT_TRUE(spinUntil([&] { return card(page, 1000) && card(page, 1000)->title() == "Pedido de café"; }));
}

// "See Detail" opens the note; saving changes that note in place, deleting removes it only.
TEST_F(RequestPagesTest, ANoteIsEditedInPlaceAndDeletedByItsId) {
    store(1000, R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"uno"}]}]})",
          "Process");
    store(2000, R"({"type":"doc","content":[]})");
    // The title is given beforehand so the test can show that saving the form, which changes note
    // and status, leaves it alone.
    run(SupabaseHelper().renameRequest(1000, "Pedido"));
    Request* page = openList();
    ASSERT_TRUE(spinUntil([&] { return card(page, 1000) != nullptr; }));
    clickIn(card(page, 1000), "See Detail");
    ASSERT_TRUE(spinUntil([&] { return page->openForm() && page->openForm()->loaded(); }));
    RequestForm* form = page->openForm();
    EXPECT_EQ(form->findChild<Select*>("status")->value(), "Process");
    EXPECT_EQ(form->editor()->document()->toPlainText(), "uno");
    writeInEditor(form, " y dos");
    ASSERT_TRUE(form->findChild<Select*>("status")->pickLabel("Finish"));
    clickIn(form, "Guardar");
    // The form closing marks the save as done, so the rows are read only after it.
    ASSERT_TRUE(spinUntil([&] { return page->openForm() == nullptr; }));
    auto after = notes();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].id, 1000);
    EXPECT_EQ(after[0].title, QString("Pedido"));
    EXPECT_EQ(after[0].status, QString("Finish"));
    QTextDocument back;
    rich_text_json::fromText(back, *after[0].note);
    EXPECT_EQ(back.toPlainText(), "uno y dos");

    // Waits for the card to carry the new status, so the next click opens the saved note and not
    // the earlier copy.
    ASSERT_TRUE(
        spinUntil([&] { return card(page, 1000) && card(page, 1000)->request().status == "Finish"; }));
    clickIn(card(page, 1000), "See Detail");
    ASSERT_TRUE(spinUntil([&] { return page->openForm() && page->openForm()->loaded(); }));
    clickIn(page->openForm(), "Delete");
    // Deleting asks for confirmation first: the form's button only opens the dialog, and the row
    // goes after the choice made there.
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    Dialog::current()->choose("Delete");
    ASSERT_TRUE(spinUntil([&] { return notes().size() == 1; }));
    EXPECT_EQ(notes()[0].id, 2000);
}

// A stored note that is no document opens empty with a warning and is not saved over untouched.
TEST_F(RequestPagesTest, AnUnreadableNoteOpensEmptyAndIsNotSavedOverUntilEdited) {
    store(1000, "texto suelto, no un documento");
    Request* page = openList();
    ASSERT_TRUE(spinUntil([&] { return card(page, 1000) != nullptr; }));
    clickIn(card(page, 1000), "See Detail");
    ASSERT_TRUE(spinUntil([&] { return page->openForm() && page->openForm()->loaded(); }));
    RequestForm* form = page->openForm();
    EXPECT_TRUE(form->unreadable());
    EXPECT_TRUE(form->editor()->document()->isEmpty());
    EXPECT_TRUE(label(form, "documentWarning").startsWith("This note is not a readable document"));
    // Saving now would replace the stored text with an empty document, so only deleting is offered
    // until something is typed.
    EXPECT_FALSE(buttonIn(form, "Guardar")->isEnabled());
    EXPECT_TRUE(buttonIn(form, "Delete")->isEnabled());

    writeInEditor(form, "Nuevo");
    // The first edit lifts the unreadable state, and the save that follows replaces the old text
    // entirely: only "Nuevo" is read back.
    EXPECT_FALSE(form->unreadable());
    clickIn(form, "Guardar");
    ASSERT_TRUE(spinUntil([&] { return page->openForm() == nullptr; }));
    QTextDocument back;
    rich_text_json::fromText(back, *notes()[0].note);
    EXPECT_EQ(back.toPlainText(), "Nuevo");
}

// A failure of the hosted database shows a red toast and the page stays with its document.
TEST_F(RequestPagesTest, AFailedSaveShowsARedToastAndKeepsThePage) {
    openRouter("/request/form");
    ASSERT_TRUE(spinUntil([&] { return current<RequestForm>() && current<RequestForm>()->loaded(); }));
    RequestForm* form = current<RequestForm>();
    // The settings are swapped after the form has loaded, so the failure falls on the save and not
    // on opening the page.
    kestrova::test::useInstallationSettings("[general]\nprofile=production\n");
    clickIn(form, "Guardar");
    const std::optional<ShownToast> failed = waitForToast("Error");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->success);
    EXPECT_TRUE(failed->description.startsWith("La base de datos alojada no está configurada"));
    EXPECT_EQ(router->location(), "/request/form");
    // The button must come back after the failure, so the user can try again with the text still
    // in the editor.
    EXPECT_TRUE(buttonIn(form, "Guardar")->isEnabled());
    EXPECT_FALSE(form->editor()->document()->isEmpty());
}

}  // namespace request_pages_test
