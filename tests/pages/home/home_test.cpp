/*
 * Opens the home page through the application's router and checks which buttons, labels and drawer
 * it shows before the first user exists, with nobody signed in, after a sign-in and after a
 * logout. Users are registered and signed in through the fixture and the controllers, not by
 * filling in pages. The controllers' user check and session are read asynchronously and shared, so
 * a test has to let them settle after a change before it compares widgets.
 */
#include "pages/home/home.h"

#include "pages/account_page_fixture.h"
#include "pages/cambiar_clave/cambiar_clave_sheet.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/side_sheet.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/recuperar_clave/recuperar_clave_dialog.h"

namespace home_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

class HomeTest : public AccountPageFixture {
  protected:
    Home* abrir() {
        openRouter("/");
        settle();
        return current<Home>();
    }
    static void settle() {
        // Both values must have ended loading: with one still open, the buttons could belong to
        // the state before the change.
        spinUntil([] {
            return !usuarioController().existenUsuarios.isLoading() && !authController().sesion.isLoading();
        });
        // One more round of events lets the widgets take up the last change before they are
        // compared.
        QCoreApplication::processEvents();
    }
    static void signIn(const QString& correo, const QString& password) {
        // A failed ASSERT leaves this helper only, so the calling test would go on without a
        // session.
        ASSERT_TRUE(run(authController().iniciarSesion(correo, hashPassword(password))));
        settle();
    }
    static bool visible(Home* home, const QString& name) {
        auto* w = home->findChild<QWidget*>(name);
        // A widget that does not exist counts as not visible, so a false result does not tell a
        // hidden button from a missing one.
        return w && w->isVisible();
    }
    static QPushButton* menu(Home* home) { return home->findChild<QPushButton*>("drawerButton"); }
};

TEST_F(HomeTest, FirstStartOffersOnlyTheFirstRegistration) {
    Home* home = abrir();
    EXPECT_EQ(shownButtons(home), std::vector<QString>{"Registrar Super Admin"});
    EXPECT_FALSE(visible(home, "drawerButton"));
    EXPECT_EQ(label(home, "nombre"), "");
    EXPECT_EQ(label(home, "rol"), "");

    // A selection is planted first, so that the nullopt below shows the button clearing it.
    usuarioController().usuarioSeleccionado.set(usuario(9, "Otro"));
    click("Registrar Super Admin");
    EXPECT_EQ(router->locations(), (QStringList{"/", "/users/form"}));
    EXPECT_EQ(usuarioController().usuarioSeleccionado.value(), std::nullopt);

    // The user form stores the first user; once it is left, home asks again whether users exist.
    registrar(1, "Ana", "Super Admin");
    router->pop();
    ASSERT_EQ(current<Home>(), home);
    settle();
    EXPECT_EQ(shownButtons(home), (std::vector<QString>{"Recuperar contraseña", "Login"}));
}

TEST_F(HomeTest, UsersExistNobodySignedIn) {
    registrar(1, "Ana");
    refreshControllers();
    Home* home = abrir();
    EXPECT_EQ(shownButtons(home), (std::vector<QString>{"Recuperar contraseña", "Login"}));
    EXPECT_FALSE(visible(home, "drawerButton"));
    click("Recuperar contraseña");
    EXPECT_TRUE(qobject_cast<RecuperarClaveDialog*>(Dialog::current()));
    Dialog::current()->finish(QString());
    click("Login");
    EXPECT_EQ(router->locations(), (QStringList{"/", "/login"}));
}

TEST_F(HomeTest, SignedInShowsTheAccountAndItsActions) {
    registrar(1, "Ana", "Super Admin");
    refreshControllers();
    Home* home = abrir();
    signIn("ana@x.pa", "clave-Ana");
    EXPECT_EQ(shownButtons(home), (std::vector<QString>{"Tienda", "Logout", "Cambiar contraseña"}));
    EXPECT_TRUE(visible(home, "drawerButton"));
    EXPECT_EQ(label(home, "nombre"), "Ana");
    EXPECT_EQ(label(home, "rol"), "Super Admin");
    click(menu(home));
    EXPECT_TRUE(home->isDrawerOpen());
    EXPECT_TRUE(qobject_cast<NavDrawer*>(home->drawer()));
    home->closeDrawer();
    // Objects given to deleteLater go away with this event, which processEvents alone does not
    // deliver here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // "Cambiar contraseña" opens the sheet; its "Cancelar" closes it.
    click("Cambiar contraseña");
    ASSERT_EQ(SideSheet::shownOn(home).size(), 1);
    QPointer<SideSheet> sheet = SideSheet::shownOn(home).first();
    ASSERT_TRUE(qobject_cast<CambiarClaveSheet*>(sheet->content()));
    click("Cancelar");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer turns null if the sheet is already deleted, so both a deleted and a merely
    // closed sheet pass.
    EXPECT_TRUE(sheet.isNull() || sheet->isClosed());

    click("Tienda");
    EXPECT_EQ(router->locations(), (QStringList{"/", "/store"}));
}

TEST_F(HomeTest, LogoutEndsTheSessionClearsTheSellerAndStaysHome) {
    registrar(1, "Ana");
    refreshControllers();
    Home* home = abrir();
    signIn("ana@x.pa", "clave-Ana");
    // Without a seller at this point, the nullopt after the logout would prove nothing.
    ASSERT_TRUE(seller().value());
    click("Logout");
    const std::optional<ShownToast> done = waitForToast("Sesión cerrada");
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->success);
    EXPECT_EQ(done->description, "Has cerrado sesión correctamente");
    settle();
    EXPECT_EQ(shownButtons(home), (std::vector<QString>{"Recuperar contraseña", "Login"}));
    EXPECT_EQ(label(home, "nombre"), "");
    EXPECT_EQ(router->locations(), QStringList{"/"});
    EXPECT_EQ(seller().value(), std::nullopt);
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return authModels(h).count(); }), 0);
    EXPECT_TRUE(onStorageNow([](DbHandle& h) { return userLogModels(h).findAll()[0].fechaLogOut; }));
}

TEST_F(HomeTest, AFailedUsersQueryLeavesTheFooterEmpty) {
    registrar(1, "Ana");
    refreshControllers();
    Home* home = abrir();
    signIn("ana@x.pa", "clave-Ana");
    Database::resetForTesting();
    Database::setSchemasForTesting({});  // the users collection is gone: the count fails
    usuarioController().existenUsuarios.refresh();
    settle();
    ASSERT_TRUE(usuarioController().existenUsuarios.hasError());
    // The session was not asked again, so "Tienda" stays while the buttons that need the user
    // count are gone.
    EXPECT_EQ(shownButtons(home), std::vector<QString>{"Tienda"});
}

}  // namespace home_test
