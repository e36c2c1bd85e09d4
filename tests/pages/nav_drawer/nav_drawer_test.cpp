/*
 * Runs the navigation drawer inside a window with the application's route table and checks what it
 * offers each profile, where its entries lead and what its administrative actions do to the data.
 * A test signs a user in, opens the drawer on the current page and chooses a tile or menu entry,
 * then waits for a location, a toast or a dialog. The results are checked in the database, the
 * backup file, the document archive or the log as well as on the screen. Controllers, file dialogs
 * and the logger are shared by the whole process, so the fixture sets them up and puts them back
 * around each test.
 */
#include "pages/nav_drawer/nav_drawer.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

#include "controller/auth_controller.h"
#include "controller/controller_fixture.h"
#include "controller/data_maintenance.h"
#include "controller/producto_controller.h"
#include "controller/usuario_controller.h"
#include "helper/password_hash.h"
#include "model/gasto_model.h"
#include "model/venta_model.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/database_upgrade_progress.h"
#include "pages/components/dialog.h"
#include "pages/components/file_dialogs.h"
#include "pages/components/toast.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage/restore_swap.h"
#include "utils/logger.h"

namespace nav_drawer_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

// The lists are compared whole with what the drawer reports, so the order counts as much as the
// entries.
const QStringList kAllTiles = {"Vender",   "Anulaciones", "Notas credito referenciadas",
                               "Reporte",  "Productos",   "Usuarios",
                               "Clientes", "Log",         "Cuenta"};
// The full list without "Usuarios" and "Log", the two restricted tiles of the main group.
const QStringList kUserTiles = {
    "Vender", "Anulaciones", "Notas credito referenciadas", "Reporte", "Productos", "Clientes", "Cuenta"};
// The scrolling test takes the last entry as the lowest tile, and the last test expects one case
// for each entry, so a new entry here needs a case there.
const QStringList kGestion = {"Asistencia",
                              "Gastos",
                              "Pagos pendientes",
                              "Alquileres",
                              "Planillas",
                              "Notas de solicitud",
                              "Base de datos alojada",
                              "Historial de firmas",
                              "Documentos por asentar"};

// A window with the router over the real route table; its pages carry the drawer.
class NavDrawerTest : public ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        // No platform dialog ever opens here: a test that picks a file says which.
        FileDialogs::setForTesting([](const QString&) { return std::optional<QString>(); }, {});
        // Reset comes before init so that the logger starts anew for this test; run() waits until
        // init has finished before a page is made.
        AppLogger::resetForTesting();
        run(AppLogger::init());
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // The window is the parent and deletes the router with itself; the fixture's own pointer
        // does not own it.
        router = new AppRouter(appRoutes(), "/", window.get());
        layout->addWidget(router);
        window->resize(1280, 720);
        window->show();
        // Waits until the session and the user count are known, since the drawer's entries depend
        // on both.
        settle();
    }
    void TearDown() override {
        // A test that stops at a failed assertion can leave a dialog open; it is ended here while
        // its window still exists.
        for (Dialog* d : Dialog::shown()) d->finish({});
        window.reset();
        // Objects released with deleteLater() would otherwise wait for an event loop that may not
        // run again. They are deleted now, while the base fixture is still set up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The controller outlives the test, so a session left open would carry over into the next
        // one.
        run(authController().cerrarSesion());
        // Some tests install a picker that captures local variables by reference; it has to be
        // gone before another test can call it.
        FileDialogs::setForTesting({}, {});
        AppLogger::resetForTesting();
        ControllerFixture::TearDown();
    }

    // The session and the user count as the database has them now.
    static void settle() {
        // refresh() starts the two reads and result() waits for them, so a caller that has just
        // written to the database returns from here with the controllers up to date.
        authController().sesion.refresh();
        usuarioController().existenUsuarios.refresh();
        run(authController().sesion.result());
        run(usuarioController().existenUsuarios.result());
    }
    // Registers user 1 with the password "clave" and opens a session through the controller, then
    // settles so that the drawer sees it. The id is the same on each call: a test that signs in
    // twice gets the same user with another profile, and closes the first session before it does.
    static UsuarioModel signIn(const QString& nombre, const QString& perfil) {
        const UsuarioModel u = usuario(1, nombre, perfil);
        EXPECT_TRUE(run(Database().registrarUsuarioConClaveInicial(u, hashPassword("clave"))));
        EXPECT_TRUE(run(authController().iniciarSesion(*u.correo, hashPassword("clave"))));
        settle();
        return u;
    }

    // Null when the current page is not an AppScaffold; openDrawer() reports that as a failure and
    // hands the null on.
    AppScaffold* page() const { return qobject_cast<AppScaffold*>(router->currentPage()); }
    // Call it again after a navigation, since the drawer belongs to the page on show and a new
    // page brings its own. The result can be null, which is why most tests assert on it first.
    NavDrawer* openDrawer() {
        AppScaffold* scaffold = page();
        EXPECT_NE(scaffold, nullptr);
        if (!scaffold) return nullptr;
        scaffold->openDrawer();
        return qobject_cast<NavDrawer*>(scaffold->drawer());
    }
    Toast* toast(const QString& title) const { return Toast::find(window.get(), title); }
    // Toasts come when the background work behind them ends, so this keeps events running until
    // one with the title is there, or gives up and returns false.
    bool waitForToast(const QString& title) const {
        return spinUntil([&] { return toast(title) != nullptr; });
    }
    // Counted in the database and not on a page, so the result does not depend on what the screen
    // has loaded.
    static int productCount() { return static_cast<int>(run(Database().obtenerProductos()).size()); }
    static void addProduct(const QString& code) {
        ProductoModel p;
        p.descripcion = "Producto " + code;
        p.codigoPrincipal = code;
        p.estado = "ACT";
        run(Database().agregarProducto(p));
    }
    // Lines may still be waiting to be written, so they are flushed before the file is read. A
    // file that cannot be opened reads as empty text.
    static QString logText() {
        AppLogger::flush();
        QFile log(AppLogger::logFilePath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // Owns the router and its pages: once the window is reset in TearDown, the router pointer must
    // not be used.
    std::unique_ptr<QWidget> window;
    AppRouter* router = nullptr;
};

// One starting situation and the entries expected in it. usersExist matters where perfil is empty:
// it tells "nobody signed in" from "no user registered yet".
struct ProfileCase {
    const char* name;
    std::optional<QString> perfil;  // none: nobody signed in
    bool usersExist;
    QStringList tiles;
    QStringList menu;
};

class NavDrawerProfileTest : public NavDrawerTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(NavDrawerProfileTest, ShowsTheEntriesOfTheProfile) {
    const ProfileCase& c = GetParam();
    // Tests whether a profile is given, not what it says: the case with the profile "" also signs
    // in.
    if (c.perfil) {
        signIn("Ana", *c.perfil);
    } else if (c.usersExist) {
        // The account is registered without a session. settle() then makes the controller count
        // it, or the drawer would still follow the first set-up rule.
        EXPECT_TRUE(
            run(Database().registrarUsuarioConClaveInicial(usuario(1, "Ana"), hashPassword("clave"))));
        settle();
    }
    // The home page carries the drawer only while a user is signed in.
    if (!c.perfil) router->go("/report");
    NavDrawer* drawer = openDrawer();
    ASSERT_NE(drawer, nullptr);
    // Both groups are compared with the expected lists, so a missing tile, an extra one or a
    // changed order fails.
    EXPECT_EQ(drawer->tileTexts(), c.tiles);
    // The back-office group follows the rule of the restricted tiles.
    EXPECT_EQ(drawer->gestionTexts(), c.tiles.contains("Usuarios") ? kGestion : QStringList());
    EXPECT_EQ(drawer->menuTexts(), c.menu);
    if (c.perfil) {
        EXPECT_EQ(drawer->accountName(), "Ana - " + *c.perfil);
        EXPECT_EQ(drawer->accountEmail(), "ana@x.pa");
    } else {
        // With nobody signed in, the name and the profile are both blank and just the separator
        // between them is left.
        EXPECT_EQ(drawer->accountName(), " - ");
        EXPECT_EQ(drawer->accountEmail(), "");
    }
}

// A profile the drawer does not know, or an empty one, gets the entries of "User", so an
// unexpected value in the database opens nothing more. The restricted entries show for the two
// administrator profiles and while there are no users.
INSTANTIATE_TEST_SUITE_P(
    Profiles, NavDrawerProfileTest,
    ::testing::Values(
        ProfileCase{"user", "User", true, kUserTiles, {"Tienda", "API Logs", "Logout"}},
        ProfileCase{"admin",
                    "Admin",
                    true,
                    kAllTiles,
                    {"Restaurar", "Backup", "Resetear", "Tienda", "API Logs", "Logout"}},
        ProfileCase{"superAdmin",
                    "Super Admin",
                    true,
                    kAllTiles,
                    {"Restaurar", "Backup", "Resetear", "Tienda", "API Logs", "Logout"}},
        ProfileCase{"unknownProfile", "Cajero", true, kUserTiles, {"Tienda", "API Logs", "Logout"}},
        ProfileCase{"emptyProfile", "", true, kUserTiles, {"Tienda", "API Logs", "Logout"}},
        ProfileCase{"nobodySignedIn", std::nullopt, true, kUserTiles, {"Tienda", "Login"}},
        // First set-up: while no user exists at all, the first administrator must be able to act.
        ProfileCase{"noUserAtAll",
                    std::nullopt,
                    false,
                    kAllTiles,
                    {"Restaurar", "Backup", "Resetear", "Tienda", "Login"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavDrawerTest, TilesGoToTheirPathsAndCloseTheDrawer) {
    signIn("Ana", "Admin");
    const std::vector<std::pair<QString, QString>> tiles = {{"Vender", "/selling"},
                                                            {"Anulaciones", "/devoluciones"},
                                                            {"Notas credito referenciadas", "/notas-credito"},
                                                            {"Reporte", "/report"},
                                                            {"Productos", "/inventory"},
                                                            {"Usuarios", "/users"},
                                                            {"Clientes", "/customer"},
                                                            {"Log", "/userlogs"},
                                                            {"Cuenta", "/"}};
    for (const auto& [text, path] : tiles) {
        SCOPED_TRACE(text.toStdString());
        // Each round starts from the report, so arriving at another path can come only from the
        // click.
        router->go("/report");
        // Kept for the "Reporte" round, where the page stays and its drawer can be looked at
        // afterwards. In the other rounds the page may be gone by then, so it is not touched.
        AppScaffold* from = page();
        NavDrawer* drawer = openDrawer();
        ASSERT_NE(drawer, nullptr);
        drawer->tile(text)->click();
        ASSERT_TRUE(spinUntil([&] { return router->location() == path; }));
        // A tile replaces the stack instead of adding to it: from {"/report"} the depth stays 1.
        EXPECT_EQ(router->depth(), 1);
        // The location was "/report" before the click too, so the closed drawer is what shows that
        // the tile was handled.
        if (path == "/report") {
            EXPECT_FALSE(from->isDrawerOpen());
        }
    }
}

// Every screen of the route table is reached from the drawer, directly or from the page it opens;
// the restricted ones only by the profiles that may use them.
TEST_F(NavDrawerTest, EveryScreenIsReachedFromTheDrawerByTheProfilesAllowedIt) {
    // Each row fills exactly one of tile and menu and leaves the other null; the loop below picks
    // the way to click by that.
    struct Way {
        const char* path;
        const char* tile;  // a tile of the drawer, or null for a menu entry
        const char* menu;
        bool restricted;
    };
    const Way ways[] = {
        {"/selling", "Vender", nullptr, false},
        {"/devoluciones", "Anulaciones", nullptr, false},
        {"/notas-credito", "Notas credito referenciadas", nullptr, false},
        {"/report", "Reporte", nullptr, false},
        {"/inventory", "Productos", nullptr, false},
        {"/users", "Usuarios", nullptr, true},
        {"/customer", "Clientes", nullptr, false},
        {"/userlogs", "Log", nullptr, true},
        {"/", "Cuenta", nullptr, false},
        {"/presence", "Asistencia", nullptr, true},
        {"/expenses", "Gastos", nullptr, true},
        {"/due-payment", "Pagos pendientes", nullptr, true},
        {"/rent", "Alquileres", nullptr, true},
        {"/salaries", "Planillas", nullptr, true},
        {"/request", "Notas de solicitud", nullptr, true},
        {"/sync", "Base de datos alojada", nullptr, true},
        {"/store", nullptr, "store", false},
        {"/apiLogs", nullptr, "apiLogs", false},
    };
    for (const char* perfil : {"Admin", "User"}) {
        SCOPED_TRACE(perfil);
        // signIn() expects to open a session of its own, so the one from the round before is
        // closed first.
        run(authController().cerrarSesion());
        signIn("Ana", perfil);
        const bool allowed = QString(perfil) != "User";
        for (const Way& way : ways) {
            SCOPED_TRACE(way.path);
            router->go("/report");
            NavDrawer* drawer = openDrawer();
            ASSERT_NE(drawer, nullptr);
            if (way.menu) {
                // choose() takes the entry's value, such as "apiLogs", and not the text shown for
                // it, "API Logs".
                ASSERT_TRUE(drawer->choose(way.menu));
            } else if (QPushButton* tile = drawer->tile(way.tile)) {
                ASSERT_TRUE(!way.restricted || allowed) << "shown to a profile that may not use it";
                tile->click();
            } else {
                // tile() gave null, so the drawer does not show the entry. That is right only for
                // a restricted path under a profile without the right to it; any other row fails
                // here.
                EXPECT_TRUE(way.restricted && !allowed) << "not shown";
                // No click has closed the drawer in this branch, so it is closed by hand before
                // the next path.
                page()->closeDrawer();
                continue;
            }
            ASSERT_TRUE(spinUntil([&] { return router->location() == way.path; }));
        }
    }
    // The pages beyond: the sign-up from the hosted database's page, and back.
    router->go("/sync");
    // Found by its text among the page's buttons; it stays null if the page has none, and the
    // assertion catches that.
    QPushButton* signUp = nullptr;
    for (QPushButton* b : page()->findChildren<QPushButton*>())
        if (b->text() == "Crear cuenta") signUp = b;
    ASSERT_NE(signUp, nullptr);
    signUp->click();
    // The sign-up is pushed over the page it came from, which is what lets "Atrás" return there.
    EXPECT_EQ(router->locations(), (QStringList{"/sync", "/register"}));
    for (QPushButton* b : page()->findChildren<QPushButton*>())
        if (b->text() == "Atrás") b->click();
    EXPECT_EQ(router->locations(), QStringList{"/sync"});
}

// A long name and the "Super Admin" profile read whole in the drawer's header: the line wraps
// inside the drawer's width instead of being cut at its edge.
TEST_F(NavDrawerTest, TheHeaderShowsTheWholeNameAndProfile) {
    signIn("María Fernanda Quintero de la Guardia", "Super Admin");
    NavDrawer* drawer = openDrawer();
    ASSERT_NE(drawer, nullptr);
    // Lets the pending layout run; before that the label's width and height are not yet the ones
    // on screen.
    QApplication::processEvents();
    auto* name = drawer->findChild<QLabel*>("drawerAccountName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "María Fernanda Quintero de la Guardia - Super Admin");
    EXPECT_TRUE(name->wordWrap());
    // Maps the label's right edge into the drawer's coordinates, so the margins of the widgets
    // between them are counted in.
    EXPECT_LE(name->mapTo(drawer, QPoint(name->width(), 0)).x(), drawer->width());
    // heightForWidth() gives the height the wrapped text needs at the present width; a smaller
    // label would cut off its last line.
    EXPECT_GE(name->height(), name->heightForWidth(name->width())) << "every wrapped line has its room";
    EXPECT_GT(name->heightForWidth(name->width()), name->fontMetrics().height()) << "it takes two lines";
}

TEST_F(NavDrawerTest, MenuEntriesNavigate) {
    struct Case {
        const char* value;
        QStringList stack;
    };
    signIn("Ana", "User");
    // "store" puts the page over home, giving {"/", "/store"}, while "apiLogs" takes the place of
    // the whole stack.
    for (const Case& c : {Case{"store", {"/", "/store"}}, Case{"apiLogs", {"/apiLogs"}}}) {
        SCOPED_TRACE(c.value);
        router->go("/report");
        ASSERT_TRUE(openDrawer()->choose(c.value));
        EXPECT_EQ(router->locations(), c.stack);
        EXPECT_FALSE(page()->isDrawerOpen());
    }
    // The "login" entry is offered only without a session, so the user is signed out before the
    // last part.
    run(authController().cerrarSesion());
    router->go("/report");
    ASSERT_TRUE(openDrawer()->choose("login"));
    EXPECT_EQ(router->locations(), QStringList({"/report", "/login"})) << "login is pushed";
}

TEST_F(NavDrawerTest, LogoutSignsOutAndStaysOnThePage) {
    signIn("Ana", "Admin");
    router->go("/inventory");
    QWidget* inventory = router->currentPage();
    ASSERT_TRUE(openDrawer()->choose("logout"));
    // The value is two levels deep: the outer one says the session has been read, the inner one
    // holds the user. Both are checked, so a session still being read does not count as signed
    // out.
    ASSERT_TRUE(
        spinUntil([] { return authController().sesion.value() && !*authController().sesion.value(); }));
    // The same widget and not merely the same path: signing out must not build the page again.
    EXPECT_EQ(router->currentPage(), inventory);
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return authModels(h).count(); }), 0);
    // Opened again to see the entries for nobody signed in; the restricted ones of the
    // administrator are gone as well.
    NavDrawer* drawer = openDrawer();
    EXPECT_EQ(drawer->menuTexts(), QStringList({"Tienda", "Login"}));
    EXPECT_EQ(drawer->accountName(), " - ");
}

TEST_F(NavDrawerTest, BackupWritesTheCopyToTheDownloadsFolder) {
    signIn("Ana", "Admin");
    addProduct("P1");
    // A copy left by an earlier run would make the size check at the end pass without any backup.
    QFile::remove(Database::backupPath());
    ASSERT_TRUE(openDrawer()->choose("backup"));
    // The drawer closes as soon as the entry is chosen, without waiting for the copy to be
    // written.
    EXPECT_FALSE(page()->isDrawerOpen());
    ASSERT_TRUE(waitForToast("Backup Existosa!"));
    EXPECT_EQ(toast("Backup Existosa!")->description(), "Todos tus datos en la carpeta de descargas");
    EXPECT_TRUE(QFileInfo(Database::backupPath()).size() > 0);
}

TEST_F(NavDrawerTest, RestorePutsTheBackupBack) {
    signIn("Ana", "Admin");
    addProduct("P1");
    // The backup holds P1 alone. P2 comes after it, so the count of 2 has to fall to 1 if the file
    // really was put back.
    run(Database().createBackUp());
    addProduct("P2");
    ASSERT_EQ(productCount(), 2);
    // Stands in for the user's choice of file: the picker answers at once with the backup's path.
    FileDialogs::setForTesting([](const QString&) { return std::optional<QString>(Database::backupPath()); },
                               {});

    NavDrawer* drawer = openDrawer();
    ASSERT_TRUE(drawer->choose("restore"));
    // Choosing "restore" changes nothing yet; it puts up a toast whose button opens the file
    // picker.
    Toast* ask = toast(NavDrawer::kRestoreTitle);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->description(), "Seleccione el archivo SQLite para restaurar");
    EXPECT_EQ(ask->actionText(), "Seleccionar");
    EXPECT_TRUE(page()->isDrawerOpen()) << "the drawer stays open while the file is chosen";
    // Presses the toast's button, which asks for the file and starts the restore.
    ask->triggerAction();
    ASSERT_TRUE(waitForToast("Restauración Existosa!"));
    EXPECT_EQ(toast("Restauración Existosa!")->description(), "Asegúrese de que se importen todos los datos");
    EXPECT_EQ(productCount(), 1);
}

// While the restore runs (held at its first step here), its progress covers the window; it goes when
// the restore ends.
TEST_F(NavDrawerTest, RestoreShowsItsProgressWhileItRuns) {
    signIn("Ana", "Admin");
    addProduct("P1");
    run(Database().createBackUp());
    FileDialogs::setForTesting([](const QString&) { return std::optional<QString>(Database::backupPath()); },
                               {});
    // Shared with the hook below, so the flag stays valid for as long as either of them needs it.
    // It is atomic because the restore reads it from another thread.
    auto held = std::make_shared<std::atomic<bool>>(true);
    // Keeps the restore at step 1 until the flag is cleared. This works only because the step runs
    // off the interface thread; on it, the wait below could not go on.
    restore_swap::setStepHookForTesting([held](int step) {
        while (step == 1 && held->load()) QThread::yieldCurrentThread();
    });
    // Searches all the widgets of the application, so it makes no assumption about the progress's
    // parent. Null means none is visible.
    const auto progress = [&]() -> DatabaseUpgradeProgress* {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* p = qobject_cast<DatabaseUpgradeProgress*>(w); p && p->isVisible()) return p;
        return nullptr;
    };

    ASSERT_TRUE(openDrawer()->choose("restore"));
    Toast* ask = toast(NavDrawer::kRestoreTitle);
    ASSERT_NE(ask, nullptr);
    ask->triggerAction();
    // The result is kept and the restore released before anything is asserted. An assertion that
    // failed first would leave the test with the restore still spinning in its hook.
    const bool shown = spinUntil([&] { return progress() != nullptr; });
    held->store(false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(progress()->text(), "Restaurando la copia de seguridad…");
    ASSERT_TRUE(waitForToast("Restauración Existosa!"));
    // The hook is global to the restore code and is taken out once this restore has ended.
    restore_swap::setStepHookForTesting({});
    EXPECT_TRUE(spinUntil([&] { return progress() == nullptr; }));
}

// A way for the restore not to happen, with the title of the toast that has to report it.
struct RestoreOutcome {
    const char* name;
    // A function and not a path, because the cases are built before any fixture exists; the file
    // can be made only when the picker runs and the test's folders are there.
    std::function<std::optional<QString>()> picked;
    QString toastTitle;
};

class NavDrawerRestoreTest : public NavDrawerTest, public ::testing::WithParamInterface<RestoreOutcome> {};

TEST_P(NavDrawerRestoreTest, ARestoreThatDidNotHappenIsNotReportedAsOne) {
    signIn("Ana", "Admin");
    addProduct("P1");
    // Static, so the picker needs no capture and what it calls is still alive if it runs after the
    // body of the test has ended.
    static std::function<std::optional<QString>()> picked;
    picked = GetParam().picked;
    FileDialogs::setForTesting([](const QString&) { return picked(); }, {});
    ASSERT_TRUE(openDrawer()->choose("restore"));
    toast(NavDrawer::kRestoreTitle)->triggerAction();
    ASSERT_TRUE(waitForToast(GetParam().toastTitle));
    // The expected toast is up by now, so a success reported beside it would be found here.
    EXPECT_EQ(toast("Restauración Existosa!"), nullptr);
    EXPECT_EQ(productCount(), 1) << "the data stays as it was";
}

// Picking no file counts as cancelled; a file that is not a database counts as failed. The two
// have different titles.
INSTANTIATE_TEST_SUITE_P(Outcomes, NavDrawerRestoreTest,
                         ::testing::Values(RestoreOutcome{"noFilePicked",
                                                          [] { return std::optional<QString>(); },
                                                          "Restauración cancelada"},
                                           RestoreOutcome{"notADatabase",
                                                          [] {
                                                              // Written under the documents folder of the running
                                                              // test, at the moment the picker is called.
                                                              const QString path =
                                                                  Database::documentsFolder() + "/notas.txt";
                                                              QFile file(path);
                                                              file.open(QIODevice::WriteOnly);
                                                              file.write("no es una base de datos");
                                                              // The QFile is closed when the function returns, so
                                                              // the text is on disk before the restore opens the
                                                              // path.
                                                              return std::optional<QString>(path);
                                                          },
                                                          "No se pudo restaurar"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts of the labels at any depth below the widget; empty ones are left out.
QStringList labelTexts(const QWidget* w) {
    QStringList texts;
    for (const QLabel* l : w->findChildren<QLabel*>())
        if (!l->text().isEmpty()) texts << l->text();
    return texts;
}

// Goes through the dialog three times: cancelled, confirmed with a wrong password, and confirmed
// with the right one. The first two must leave the data as it was, because the last pass needs it
// there to show that it is removed.
TEST_F(NavDrawerTest, ResetAsksThePasswordOffersABackupAndStartsAgainAsAFirstStart) {
    signIn("Ana", "Admin");
    addProduct("P1");
    router->go("/inventory");
    // Removed so that a file found after the wrong password, or after the reset, can only have
    // been written by this dialog.
    QFile::remove(Database::backupPath());

    ASSERT_TRUE(openDrawer()->choose("clear"));
    EXPECT_FALSE(page()->isDrawerOpen());
    Dialog* dialog = Dialog::current();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), NavDrawer::kResetTitle);
    EXPECT_EQ(dialog->buttonTexts(), QStringList({"Cancelar", "Continuar"}));
    // Joined with line breaks, so a phrase has to stand within one label and cannot be matched
    // across two.
    const QString texts = labelTexts(dialog).join('\n');
    // What goes, what stays and where: the numbered documents are archived, not removed.
    for (const QString& said :
         {QStringLiteral("Esta acción no se puede deshacer. Eliminará permanentemente sus datos.."),
          QStringLiteral("Se eliminan de esta base de datos los usuarios, la tienda, el certificado, los "
                         "clientes, los productos, las ventas"),
          QStringLiteral("cada factura, nota de crédito y venta numerada"),
          QDir::toNativeSeparators(DocumentArchive::filePath()), QStringLiteral("número más alto emitido"),
          QStringLiteral("configuración de la instalación")})
        EXPECT_TRUE(texts.contains(said)) << said.toStdString() << "\n" << texts.toStdString();
    // This wording would name the sales as lost without limiting that to the present database,
    // which the text above does.
    EXPECT_FALSE(texts.contains("Se eliminan los usuarios, la tienda, el certificado, las ventas"));
    ASSERT_TRUE(dialog->choose("Cancelar"));
    ASSERT_TRUE(spinUntil([] { return Dialog::current() == nullptr; }));
    EXPECT_EQ(productCount(), 1);
    EXPECT_EQ(router->location(), "/inventory");

    // A wrong password removes nothing and leaves the dialog up for another try.
    ASSERT_TRUE(openDrawer()->choose("clear"));
    dialog = Dialog::current();
    // The dialog's fields are found by object name. This is a new dialog; the pointers from the
    // cancelled one are not used again.
    auto* clave = dialog->findChild<QLineEdit*>("resetClave");
    ASSERT_NE(clave, nullptr);
    EXPECT_EQ(clave->echoMode(), QLineEdit::Password);
    auto* backupFirst = dialog->findChild<QCheckBox*>("resetBackup");
    ASSERT_NE(backupFirst, nullptr);
    // The backup is ticked from the start and the test leaves it so, which is why a copy is
    // expected at the end.
    EXPECT_TRUE(backupFirst->isChecked());
    clave->setText("otra");
    ASSERT_TRUE(dialog->choose("Continuar"));
    auto* error = dialog->findChild<QLabel*>("resetError");
    // The password is checked in the background. Waiting for the button as well as the message
    // makes sure that the dialog accepts the second try.
    ASSERT_TRUE(
        spinUntil([&] { return error->isVisibleTo(dialog) && dialog->button("Continuar")->isEnabled(); }));
    EXPECT_TRUE(error->text().contains("contraseña")) << error->text().toStdString();
    EXPECT_EQ(productCount(), 1);
    // The password is checked before the backup: a refused try leaves neither a copy nor a line in
    // the log.
    EXPECT_FALSE(QFileInfo::exists(Database::backupPath()));
    EXPECT_FALSE(logText().contains("****EL USUARIO A RESETEADO LA BASE"));

    // The password that signIn() registers.
    clave->setText("clave");
    ASSERT_TRUE(dialog->choose("Continuar"));
    // Waits for both ends of the reset, the closed dialog and the return to home, before the
    // database is read.
    ASSERT_TRUE(spinUntil([&] { return Dialog::current() == nullptr && router->location() == "/"; }));
    EXPECT_EQ(productCount(), 0);
    EXPECT_EQ(router->depth(), 1);
    // The backup came first and holds what was removed.
    ASSERT_TRUE(QFileInfo(Database::backupPath()).size() > 0);
    // As a first start leaves it: the five payment types, nobody signed in.
    EXPECT_EQ(run(Database().getTiposPago()).size(), 5u);
    EXPECT_FALSE(authController().usuarioEnSesion().has_value());
    // Keeps the log lines that contain the phrase; one is expected, from the confirmed reset and
    // not from the two earlier tries.
    const QStringList warnings = logText().split('\n').filter("****EL USUARIO A RESETEADO LA BASE");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("[WARNING]"));
    // The line ends with the name of the user who did it, though by now no session is open.
    EXPECT_TRUE(warnings[0].endsWith("****EL USUARIO A RESETEADO LA BASE:  | error: Ana"))
        << warnings[0].toStdString();
}

// An authorised invoice dated now, with its number padded to ten digits: numbered(2) has the
// number "0000000002" and the cufe "CUFE-0000000002". The date is the present one so that a report
// for today finds it.
VentaModel numbered(int numero) {
    VentaModel v;
    v.numeroFactura = QString::number(numero).rightJustified(10, u'0');
    v.cufe = "CUFE-" + *v.numeroFactura;
    v.estado = almacenado(EstadoDocumento::autorizada);
    v.precioTotal = 10.7;
    v.fechaCreacion = QDateTime::currentDateTime();
    return v;
}

// The backup holds P1 and a store whose next number is 1. Two invoices and P2 come later. After
// the restore P2 is gone, as in the backup, but the invoices and the count of numbers used must
// have survived.
TEST_F(NavDrawerTest, ARestoreOfAnOlderBackupKeepsTheInvoicesIssuedSinceAndSaysHowMany) {
    signIn("Ana", "Admin");
    addProduct("P1");
    TiendaModel tienda;
    tienda.id = 1;
    tienda.identificacion = "155596713-2-2015";
    tienda.secuencial = "0001-001-1";
    run(Database().agregarTienda(tienda));
    run(Database().createBackUp());
    // Each sale moves the store's sequence on by one: from "0001-001-1" two of them lead to
    // "0001-001-3".
    for (int numero = 1; numero <= 2; ++numero) run(Database().agregarVentaConSecuencial(numbered(numero)));
    addProduct("P2");
    // The inventory page shows the live data.
    router->go("/inventory");
    // Gives -1 while the list loads or has no value. A wait for a total therefore cannot end on an
    // old list that is being replaced.
    const auto shown = [] {
        const auto& productos = productoController().productos;
        return !productos.isLoading() && productos.value() ? productos.value()->total : int64_t(-1);
    };
    // Makes sure the page has really loaded both products, so that the fall to 1 at the end is a
    // new reading.
    ASSERT_TRUE(spinUntil([&] { return shown() == 2; }));
    FileDialogs::setForTesting([](const QString&) { return std::optional<QString>(Database::backupPath()); },
                               {});

    ASSERT_TRUE(openDrawer()->choose("restore"));
    toast(NavDrawer::kRestoreTitle)->triggerAction();
    ASSERT_TRUE(waitForToast("Restauración Existosa!"));
    const QString said = toast("Restauración Existosa!")->description();
    EXPECT_TRUE(said.startsWith("Asegúrese de que se importen todos los datos")) << said.toStdString();
    EXPECT_TRUE(said.contains("Se conservaron 2 documentos")) << said.toStdString();
    EXPECT_EQ(productCount(), 1);
    EXPECT_EQ(
        run(Database().obtenerReportes(QDateTime::currentDateTime(), QDateTime::currentDateTime())).size(),
        2u);
    // The backup itself says 1. Going back to that would issue the numbers 1 and 2 a second time,
    // so the restore has to keep the 3.
    EXPECT_EQ(run(Database().obtenerTienda())->secuencial, "0001-001-3");
    // The screens read the restored data again, without being told.
    EXPECT_TRUE(spinUntil([&] { return shown() == 1; }));
}

// Both stores get id 1 and the same sequence, so the tax number and the name are what tells them
// apart. The branch 0001 and point 001 in the messages below are the first two parts of the
// sequence.
TiendaModel tiendaDe(const QString& ruc, const QString& razonSocial) {
    TiendaModel t;
    t.id = 1;
    t.identificacion = ruc;
    t.razonSocial = razonSocial;
    t.secuencial = "0001-001-1";
    return t;
}

// Another store's backup says whose it is and what it replaces before anything changes; a refusal
// leaves everything; a confirmation restores it and this shop's invoices stay in the archive.
TEST_F(NavDrawerTest, AnotherStoresBackupIsNamedAndReplacesThisShopOnlyWhenConfirmed) {
    signIn("Ana", "Admin");
    // The other store's backup is made in this same database: its store is entered, the backup
    // taken and copied aside, then the store cleared and this shop's own entered. Ana is in both,
    // hence "usuarios 1 → 1".
    run(Database().agregarTienda(tiendaDe("8-NT-1-12345", "Otra Tienda S.A.")));
    run(Database().createBackUp());
    const QString otra = QDir::homePath() + "/otra-tienda.sqlite";
    // QFile::copy() does not overwrite, so a file left by an earlier run would make the copy fail.
    QFile::remove(otra);
    ASSERT_TRUE(QFile::copy(Database::backupPath(), otra));
    onStorageNow([](DbHandle& h) { h.writeTxnSync([&] { tiendaModels(h).clear(); }); });
    run(Database().agregarTienda(tiendaDe("155596713-2-2015", "Kestrova S.A.")));
    // Two invoices and one product exist only on this side, which gives the "documentos emitidos 2
    // → 0" and "productos 1 → 0" of the dialog.
    for (int numero = 1; numero <= 2; ++numero) run(Database().agregarVentaConSecuencial(numbered(numero)));
    addProduct("P1");
    FileDialogs::setForTesting([otra](const QString&) { return std::optional<QString>(otra); }, {});
    const auto documentos = [] { return onStorageNow([](DbHandle& h) { return ventaModels(h).count(); }); };

    // Asked without the user's confirmation, or with one given for other stores, it changes nothing.
    RevisionDeRestauracion deOtras = run(revisarRestauracion(otra));
    ASSERT_TRUE(deOtras.tiendaDeLaCopia);
    deOtras.tiendaDeLaCopia->ruc = "9-9-9";
    for (const std::optional<RevisionDeRestauracion>& confirmada :
         {std::optional<RevisionDeRestauracion>(), std::optional(deOtras)}) {
        // Called directly, without the drawer, to show that the restore itself refuses and does
        // not leave the question to the dialog.
        const RestauracionDeDatos negada = run(restaurarBackup(otra, {}, confirmada));
        EXPECT_EQ(negada.resultado, RestauracionDeDatos::Resultado::fallida);
        EXPECT_EQ(
            negada.detalle,
            "La copia es de Otra Tienda S.A. (RUC 8-NT-1-12345, sucursal 0001, punto 001) y esta instalación "
            "es de Kestrova S.A. (RUC 155596713-2-2015, sucursal 0001, punto 001): restaurarla reemplaza "
            "esta tienda y necesita su confirmación");
        EXPECT_EQ(run(Database().obtenerTienda())->razonSocial, "Kestrova S.A.");
        EXPECT_EQ(documentos(), 2);
    }

    // The order matters: "Cancelar" comes first and must leave everything in place, or the second
    // round would not show the same figures in the dialog.
    for (const QString& choice : {QStringLiteral("Cancelar"), QStringLiteral("Restaurar de todos modos")}) {
        SCOPED_TRACE(choice.toStdString());
        ASSERT_TRUE(openDrawer()->choose("restore"));
        toast(NavDrawer::kRestoreTitle)->triggerAction();
        // The dialog comes after the file has been looked into, so it is waited for and not
        // expected at once.
        ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
        Dialog* ask = Dialog::current();
        EXPECT_EQ(ask->title(), "La copia es de otra tienda");
        for (const char* part :
             {"La copia de seguridad es de Otra Tienda S.A. (RUC 8-NT-1-12345, sucursal 0001, "
              "punto 001); esta instalación es de Kestrova S.A. (RUC 155596713-2-2015, "
              "sucursal 0001, punto 001).",
              "productos 1 → 0", "usuarios 1 → 1", "documentos emitidos 2 → 0",
              "2 documentos emitidos de esta tienda no pasan a la copia: quedan en el archivo"})
            EXPECT_TRUE(ask->text().contains(QString::fromUtf8(part)))
                << part << "\n in: " << ask->text().toStdString();
        ASSERT_TRUE(ask->choose(choice));
        if (choice == "Cancelar") {
            // Part of the loop, so the refusal is fully checked before the next round changes the
            // data.
            ASSERT_TRUE(waitForToast("Restauración cancelada"));
            EXPECT_EQ(toast("Restauración cancelada")->description(),
                      "No se restauró la copia; los datos siguen como estaban.");
            EXPECT_EQ(run(Database().obtenerTienda())->razonSocial, "Kestrova S.A.");
            EXPECT_EQ(documentos(), 2);
            EXPECT_EQ(productCount(), 1);
        }
    }
    ASSERT_TRUE(waitForToast("Restauración Existosa!"));
    const QString said = toast("Restauración Existosa!")->description();
    EXPECT_TRUE(said.contains("2 documentos quedaron en el archivo de documentos de esta instalación"))
        << said.toStdString();
    // "Se conservaron" belongs to a restore of the same store, where the invoices stay in the live
    // data. Here they must not be mixed into the other store's.
    EXPECT_FALSE(said.contains("Se conservaron")) << said.toStdString();
    EXPECT_EQ(run(Database().obtenerTienda())->razonSocial, "Otra Tienda S.A.");
    EXPECT_EQ(documentos(), 0);
    EXPECT_EQ(productCount(), 0);
    const std::shared_ptr<DbHandle> archivo = DocumentArchive::abrirParaLeer();
    ASSERT_TRUE(archivo);
    // The live table counts 0 and the archive 2: the invoices have left the shop's data but not
    // the installation.
    EXPECT_EQ(ventaModels(*archivo).count(), 2);
    archivo->close(false);
    QFile::remove(otra);
}

// An expense entered after the backup is named before the restore drops it, with what the user can
// do; refused, it stays; confirmed, the backup comes back without it.
TEST_F(NavDrawerTest, ARestoreSaysWhichRecordsEnteredSinceTheBackupItDrops) {
    signIn("Ana", "Admin");
    // Taken before the expense is entered, so the expense is the one record the backup lacks.
    run(Database().createBackUp());
    GastoModel gasto;
    gasto.id = 42;
    gasto.titulo = "Luz";
    gasto.cantidad = 40;
    gasto.hechoEn = QDateTime::currentDateTime();
    run(Database().addExpenses(gasto));
    FileDialogs::setForTesting([](const QString&) { return std::optional<QString>(Database::backupPath()); },
                               {});
    // Counts the expenses in storage, which holds 1 after the refusal and 0 after the confirmed
    // restore.
    const auto gastos = [] { return onStorageNow([](DbHandle& h) { return gastoModels(h).count(); }); };
    // Refused first, so that the expense is still there to be named a second time when the restore
    // is confirmed.
    for (const QString& choice : {QStringLiteral("Cancelar"), QStringLiteral("Restaurar de todos modos")}) {
        SCOPED_TRACE(choice.toStdString());
        ASSERT_TRUE(openDrawer()->choose("restore"));
        toast(NavDrawer::kRestoreTitle)->triggerAction();
        ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
        EXPECT_EQ(Dialog::current()->title(), "La restauración quita registros recientes");
        // The whole text is compared, with the number and kind of record, "1 gasto", and the
        // advice to make a backup first.
        EXPECT_EQ(
            Dialog::current()->text(),
            "Se perderán registros ingresados después de la copia, que ella no tiene: 1 gasto. Para "
            "conservarlos, cancele y cree antes un backup de los datos actuales, o anótelos para volver a "
            "ingresarlos después de restaurar.");
        ASSERT_TRUE(Dialog::current()->choose(choice));
        if (choice == "Cancelar") {
            ASSERT_TRUE(waitForToast("Restauración cancelada"));
            EXPECT_EQ(gastos(), 1);
        }
    }
    ASSERT_TRUE(waitForToast("Restauración Existosa!"));
    EXPECT_EQ(gastos(), 0);
}

TEST_F(NavDrawerTest, AdministrativeActionsCheckTheProfileWhenTheyRun) {
    // Kept as a copy that can be changed, since the test later writes it back with another
    // profile.
    UsuarioModel ana = signIn("Ana", "Admin");
    addProduct("P1");
    router->go("/report");
    NavDrawer* drawer = openDrawer();
    ASSERT_TRUE(drawer->menuValues().contains("backup"));
    // Demoted after the drawer was drawn.
    ana.perfil = "User";
    // Written straight to the database, with no refresh of the controllers: the drawer goes on
    // offering what it showed to the administrator.
    run(Database().actualizarUserConfirmado(ana));
    // Waits until the database gives the new profile back, as the actions below have to meet it
    // there.
    ASSERT_TRUE(spinUntil([&] { return run(Database().obtenerUserPorId(ana.id))->perfil == "User"; }));
    QFile::remove(Database::backupPath());

    // Uses the drawer drawn before the change. The entry is still there and can be chosen; the
    // action itself has to refuse.
    ASSERT_TRUE(drawer->choose("backup"));
    ASSERT_TRUE(waitForToast("Acción no permitida"));
    EXPECT_FALSE(QFileInfo::exists(Database::backupPath()));

    ASSERT_TRUE(openDrawer()->choose("clear"));
    // The password is left empty and the backup box untouched; what the test waits for is the
    // refusal over the profile.
    ASSERT_TRUE(Dialog::current()->choose("Continuar"));
    ASSERT_TRUE(spinUntil([] { return Dialog::current() == nullptr; }));
    EXPECT_EQ(productCount(), 1);

    // Counts the refusals on show, each match adding 1. Earlier toasts are still up, so the number
    // grows with each attempt: backup 1, reset 2, the "Usuarios" tile 3, restore 4.
    const auto refusals = [&] {
        int n = 0;
        for (const Toast* t : Toast::shownOn(window.get())) n += t->title() == "Acción no permitida";
        return n;
    };
    ASSERT_TRUE(spinUntil([&] { return refusals() == 2; })) << "the reset was refused too";
    openDrawer()->tile("Usuarios")->click();
    ASSERT_TRUE(spinUntil([&] { return refusals() == 3; }));
    EXPECT_EQ(router->location(), "/report");

    // A restore is refused before any file is asked for.
    bool asked = false;
    // Captures a local by reference; TearDown removes the picker before another test could call
    // it.
    FileDialogs::setForTesting(
        [&](const QString&) {
            asked = true;
            return std::optional<QString>(Database::backupPath());
        },
        {});
    ASSERT_TRUE(openDrawer()->choose("restore"));
    toast(NavDrawer::kRestoreTitle)->triggerAction();
    // Once the fourth refusal is there the action has ended, so the flag can be read: the picker
    // was not called.
    ASSERT_TRUE(spinUntil([&] { return refusals() == 4; }));
    EXPECT_FALSE(asked);
}

// On an 800x600 window the drawer scrolls: "Cuenta" with its menu, the "Gestión" header and its last
// tile come into sight and take a real click.
TEST_F(NavDrawerTest, AtEightHundredBySixHundredEveryTileScrollsIntoReach) {
    // Made small before the drawer is opened, so that it is laid out for this height from the
    // beginning.
    window->resize(800, 600);
    signIn("Ana", "Super Admin");
    router->go("/report");
    NavDrawer* drawer = openDrawer();
    ASSERT_TRUE(drawer);
    kestrova::test::settle();
    auto* scroll = drawer->findChild<QScrollArea*>("drawerScroll");
    ASSERT_TRUE(scroll);
    ASSERT_LE(drawer->height(), 600);
    // Guards the test itself: with nothing to scroll, the checks below would pass without showing
    // anything.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "everything fitted: the case is not shown";
    QWidget* gestion = drawer->findChild<QLabel*>("drawerGroup:Gestión");
    ASSERT_TRUE(gestion);
    for (QWidget* w :
         QList<QWidget*>{drawer->tile("Cuenta"), drawer->findChild<QPushButton*>("accountMenuButton"),
                         gestion, drawer->tile(kGestion.last())}) {
        ASSERT_TRUE(w);
        SCOPED_TRACE(w->objectName().toStdString());
        scroll->ensureWidgetVisible(w);
        kestrova::test::settle();
        // visibleRegion() leaves out what the scroll area clips. Its bounds equal the widget's own
        // size only when the widget is in sight to its edges.
        const QRect shown = w->visibleRegion().boundingRect();
        EXPECT_EQ(shown.size(), w->size()) << "cut off";
    }
    QPushButton* last = drawer->tile(kGestion.last());
    // The loop ended on this tile, but it is brought into view again so that the click does not
    // depend on the loop's order.
    scroll->ensureWidgetVisible(last);
    kestrova::test::settle();
    // Sends a mouse press and release at the tile's centre instead of calling click(), so the tile
    // has to take real mouse input.
    QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
    EXPECT_TRUE(spinUntil([&] { return router->location() == "/por-asentar"; }))
        << router->location().toStdString();
}

// The empty placeholder page stays in the route table and is reached by no tile, whatever the profile.
TEST_F(NavDrawerTest, NoTileLeadsToTheTestingPlaceholder) {
    signIn("Ana", "Super Admin");
    NavDrawer* drawer = openDrawer();
    ASSERT_TRUE(drawer);
    // The texts are copied before the drawer is closed; each round below opens a drawer of its
    // own.
    const QStringList tiles = drawer->tileTexts() + drawer->gestionTexts();
    page()->closeDrawer();
    // Shows that the list includes the back-office group, or the loop would leave those tiles out
    // unnoticed.
    ASSERT_TRUE(tiles.contains("Historial de firmas"));
    for (const QString& text : tiles) {
        SCOPED_TRACE(text.toStdString());
        router->go("/report");
        drawer = openDrawer();
        ASSERT_TRUE(drawer);
        QPushButton* tile = drawer->tile(text);
        ASSERT_TRUE(tile);
        tile->click();
        // "Reporte" leads to the page the round starts from, so its location does not change and
        // the wait is let through.
        ASSERT_TRUE(spinUntil([&] { return router->location() != "/report" || text == "Reporte"; }));
        EXPECT_FALSE(router->locations().contains("/testing"));
        EXPECT_NE(router->currentPage()->windowTitle(), "Testing");
    }
    // The route itself still answers when asked for by its path; it is the drawer that offers no
    // way to it.
    router->go("/testing");
    EXPECT_EQ(router->location(), "/testing");
}

TEST_F(NavDrawerTest, EveryGestionTileHasItsPictureAndLeadsToItsScreen) {
    signIn("Ana", "Admin");
    struct Caso {
        const char* tile;
        QStringList locations;  // after the tap, from the report
    };
    const std::vector<Caso> casos = {
        {"Asistencia", {"/presence"}},
        {"Gastos", {"/expenses"}},
        {"Pagos pendientes", {"/due-payment"}},
        {"Alquileres", {"/rent"}},
        {"Planillas", {"/salaries"}},
        {"Notas de solicitud", {"/request"}},
        {"Base de datos alojada", {"/sync"}},
        {"Historial de firmas", {"/firmas"}},
        {"Documentos por asentar", {"/por-asentar"}},
    };
    // A tile added to kGestion without a case here fails at this point instead of going untested.
    ASSERT_EQ(int(casos.size()), kGestion.size());
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tile);
        router->go("/report");
        NavDrawer* drawer = openDrawer();
        ASSERT_TRUE(drawer);
        QPushButton* tile = drawer->tile(QString::fromUtf8(c.tile));
        ASSERT_TRUE(tile);
        // A picture that could not be loaded leaves the icon null.
        EXPECT_FALSE(tile->icon().isNull());
        tile->click();
        // The whole stack is compared, so a tile that pushed its page over the report would fail
        // although the location is right.
        EXPECT_TRUE(spinUntil([&] { return router->locations() == c.locations; }))
            << router->locations().join(" ").toStdString();
    }
}

}  // namespace nav_drawer_test
