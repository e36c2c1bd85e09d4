// A walk through the application's router over the hosted database, as a new shop meets it: the
// drawer leads to "/sync" and the request notes, an account is signed up, a note is created, renamed
// and deleted; then the server stops in the middle of a save. The longest stall of the event loop
// during each hosted step is printed (not asserted: it depends on the machine).

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "pages/account_page_fixture.h"
#include "pages/admin_page_probe.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/dialog.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/register/register.h"
#include "pages/request/request_card.h"
#include "pages/request/request_form.h"
#include "pages/request/request_page.h"
#include "pages/request/rich_text_editor.h"
#include "pages/sync/sync_page.h"
#include "service/backend/supabase_helper.h"
#include "support/hosted_db_env.h"
#include "support/loop_gap_probe.h"
#include "support/tcp_relay.h"

namespace hosted_walk_test {

using kestrova::test::spinUntil;

// The longest stall of the event loop during one step, printed.
class StallMeter {
  public:
    void start() {
        // The reset keeps the stall of an earlier step out of this one's figure.
        _probe.reset();
        _probe.start();
    }
    void report(const char* step) {
        _probe.stop();
        std::printf("[  stall   ] %s: longest event-loop stall %.1f ms\n", step, _probe.worstMs());
        // Flushed at once, so the figure stands beside its step in the log even if the test dies
        // later.
        std::fflush(stdout);
    }

  private:
    kestrova::test::LoopGapProbe _probe;
};

class HostedWalkTest : public AccountPageFixture {
  protected:
    void TearDown() override {
        // The time-outs and the user provider are static and would outlive the test, so both go
        // back to their defaults before the fixture is taken down.
        SupabaseHelper::setTimeouts({});
        SupabaseHelper::setCurrentUserProvider({});
        AccountPageFixture::TearDown();
    }

    // Goes to a page as a user would, by the drawer tile, and returns once the router is there.
    // Its ASSERTs leave this helper only, so a caller must check the page it expects afterwards.
    void viaDrawer(const QString& tile, const QString& path) {
        auto* scaffold = qobject_cast<AppScaffold*>(router->currentPage());
        ASSERT_TRUE(scaffold);
        scaffold->openDrawer();
        auto* drawer = qobject_cast<NavDrawer*>(scaffold->drawer());
        ASSERT_TRUE(drawer);
        ASSERT_TRUE(drawer->tile(tile)) << tile.toStdString();
        drawer->tile(tile)->click();
        ASSERT_TRUE(spinUntil([&] { return router->location() == path; })) << path.toStdString();
    }
    static QPushButton* buttonIn(QWidget* root, const QString& text) {
        // Buttons with the right text that are hidden are passed over; with no visible match the
        // result is null.
        for (QPushButton* b : root->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible()) return b;
        return nullptr;
    }
    // Gives null unless exactly one card is shown, so a wait on it also waits out a moment with no
    // card or two. isVisibleTo looks at hiding below the page, not at whether the page itself is
    // on screen.
    static RequestCard* onlyCard(QWidget* page) {
        const auto all = page->findChildren<RequestCard*>();
        RequestCard* found = nullptr;
        int shown = 0;
        for (RequestCard* c : all)
            if (c->isVisibleTo(page)) {
                found = c;
                ++shown;
            }
        return shown == 1 ? found : nullptr;
    }
    RequestForm* openNewNote(Request* list) {
        click(list->findChild<QPushButton*>("add"));
        // EXPECT, because ASSERT cannot be used in a function that returns a value; callers have
        // to check the pointer for null.
        EXPECT_TRUE(spinUntil([&] { return current<RequestForm>() && current<RequestForm>()->loaded(); }));
        return current<RequestForm>();
    }
    static void writeInEditor(RequestForm* form, const QString& words) {
        auto* edit = form->editor()->edit();
        edit->setFocus();
        // The words go after whatever the editor already holds, which is why the later check uses
        // endsWith and not equality.
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, words);
    }

    StallMeter stall;
};

TEST_F(HostedWalkTest, ANewShopSignsUpKeepsNotesAndLosesNothingWhenTheServerStops) {
    const auto server = kestrova::test::testPgServer();
    // Has to come before the first use of *server below.
    KESTROVA_REQUIRE_PG_SERVER(server, "KESTROVA_TEST_PG_PORT");
    const QString database = kestrova::test::ownDatabase(*server);
    // Tables left by an earlier run are dropped, so the row counts further down start from
    // nothing.
    kestrova::test::pgQuery(*server, database, "DROP TABLE IF EXISTS request_notes");
    kestrova::test::pgQuery(*server, database, "DROP TABLE IF EXISTS accounts");
    // The application reaches the database through the relay, while pgQuery goes straight to the
    // server. The test can therefore cut the application off and still read the tables.
    kestrova::test::TcpRelay relay(server->host, quint16(server->port));
    kestrova::test::PgServer viaRelay = *server;
    viaRelay.port = relay.port();
    kestrova::test::useHostedDb(viaRelay, database);

    const UsuarioModel admin = registrar(1, "Ana", "Admin");
    ASSERT_TRUE(
        kestrova::test::run(authController().iniciarSesion(*admin.correo, hashPassword("clave-Ana"))));
    // The session is read again and waited for, so the pages opened next find Ana signed in.
    authController().sesion.refresh();
    kestrova::test::run(authController().sesion.result());
    SupabaseHelper::setCurrentUserProvider([] { return std::optional<QString>("Ana"); });
    openRouter("/report");

    stall.start();
    viaDrawer("Base de datos alojada", "/sync");
    auto* sync = current<Sync>();
    ASSERT_TRUE(sync);
    ASSERT_TRUE(spinUntil([&] { return sync->reach() == Sync::Reach::reachable; }));
    stall.report("/sync check");

    click(buttonIn(sync, "Crear cuenta"));
    auto* signUp = current<Register>();
    ASSERT_TRUE(signUp);
    type(signUp, "email", "tienda@correo.pa");
    type(signUp, "password", "Mostrador-2026");
    stall.start();
    click(buttonIn(signUp, "Registro"));
    ASSERT_TRUE(waitForToast("Registro exitoso"));
    stall.report("sign-up (the password's salted hash is made on this thread)");
    EXPECT_EQ(router->location(), "/register");
    // Asked from the server directly, so a success toast without a stored account would be caught.
    EXPECT_EQ(kestrova::test::pgQuery(*server, database, "SELECT email FROM accounts"),
              QStringList{"tienda@correo.pa"});
    click(buttonIn(signUp, "Atrás"));
    ASSERT_EQ(router->location(), "/sync");

    stall.start();
    viaDrawer("Notas de solicitud", "/request");
    auto* list = current<Request>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(spinUntil([&] { return probe::showsText(list, "There is no Data"); }));
    RequestForm* form = openNewNote(list);
    ASSERT_TRUE(form);
    writeInEditor(form, " para el lunes");
    click(buttonIn(form, "Guardar"));
    // Leaving the form and the list showing the new note need not happen in the same turn, so both
    // are awaited.
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/request" && onlyCard(list); }));
    stall.report("create a note");

    stall.start();
    RequestCard* card = onlyCard(list);
    card->findChild<QToolButton*>("renameButton")->click();
    card->findChild<QLineEdit*>("renameTitle")->setText("Pedido de cajas");
    click(buttonIn(card, "Save"));
    // The card is looked up anew on each turn, since the list may show the renamed note in another
    // widget; the old pointer is not used after the save.
    ASSERT_TRUE(spinUntil([&] { return onlyCard(list) && onlyCard(list)->title() == "Pedido de cajas"; }));
    stall.report("rename the note");

    stall.start();
    click(buttonIn(onlyCard(list), "See Detail"));
    ASSERT_TRUE(spinUntil([&] { return list->openForm() && list->openForm()->loaded(); }));
    click(buttonIn(list->openForm(), "Delete"));
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    Dialog::current()->choose("Delete");
    ASSERT_TRUE(spinUntil([&] { return probe::showsText(list, "There is no Data"); }));
    stall.report("delete the note");
    EXPECT_EQ(kestrova::test::pgQuery(*server, database, "SELECT count(*) FROM request_notes"),
              QStringList{"0"});

    // The server stops answering in the middle of a save, then goes away.
    form = openNewNote(list);
    ASSERT_TRUE(form);
    writeInEditor(form, " que no debe perderse");
    // Held before the click, so the save's bytes stop in the relay; heldBytes above 0 then proves
    // that the save has left the application.
    relay.hold();
    stall.start();
    click(buttonIn(form, "Guardar"));
    ASSERT_TRUE(spinUntil([&] { return relay.heldBytes() > 0; }));
    // The window still answers while the save waits on the server.
    bool answered = false;
    // A zero timer fires on the next turn of the loop, so the flag could not be set if the save
    // blocked this thread.
    QTimer::singleShot(0, [&] { answered = true; });
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_EQ(router->location(), "/request/form");
    // The hold keeps the save undecided and the form open; cutting the connection is what makes it
    // fail.
    relay.stop();
    const std::optional<ShownToast> failed = waitForToast("Error");
    stall.report("a save while the server stops");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->success);
    EXPECT_TRUE(failed->description.startsWith("No se pudo conectar con la base de datos alojada: "))
        << failed->description.toStdString();
    EXPECT_EQ(router->location(), "/request/form");
    // The words must survive the failure and the button be enabled again, so that the user can
    // retry without typing anew.
    EXPECT_TRUE(form->editor()->document()->toPlainText().endsWith("que no debe perderse"));
    EXPECT_TRUE(buttonIn(form, "Guardar")->isEnabled());
    // The first note was deleted and the held save never reached the table, hence 0. The query
    // still works because it does not pass through the stopped relay.
    EXPECT_EQ(kestrova::test::pgQuery(*server, database, "SELECT count(*) FROM request_notes"),
              QStringList{"0"});
}

// A server that takes the connection and then never answers ends in a time-out, not a frozen window.
TEST_F(HostedWalkTest, AServerThatNeverAnswersEndsInATimeOut) {
    const auto server = kestrova::test::testPgServer();
    KESTROVA_REQUIRE_PG_SERVER(server, "KESTROVA_TEST_PG_PORT");
    kestrova::test::TcpRelay relay(server->host, quint16(server->port));
    // Held before the page opens, so that even its first check gets no answer.
    relay.hold();
    kestrova::test::PgServer viaRelay = *server;
    viaRelay.port = relay.port();
    kestrova::test::useHostedDb(viaRelay, server->database);
    // The expected text below names the same 300 ms, so the two have to change together.
    SupabaseHelper::setTimeouts({std::chrono::milliseconds(300), std::chrono::milliseconds(300)});

    openRouter("/sync");
    auto* sync = current<Sync>();
    ASSERT_TRUE(sync);
    stall.start();
    ASSERT_TRUE(spinUntil([&] { return sync->reach() == Sync::Reach::unreachable; }));
    stall.report("/sync check of a server that never answers");
    // Held bytes show that a connection was made and used: the page waited for an answer and was
    // not simply refused.
    EXPECT_GT(relay.heldBytes(), 0);
    EXPECT_EQ(sync->findChild<QLabel*>("reach")->text(),
              "Estado: no responde. No se pudo conectar con la base de datos alojada: el servidor no "
              "respondió en 300 ms");
}

}  // namespace hosted_walk_test
