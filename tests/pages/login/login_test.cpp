/*
 * Drives the login page through its fields and buttons and checks what each attempt leaves on the
 * screen, in the router's stack and in storage. SetUp puts the page over home, and a test
 * registers its accounts, submits the form and waits for a toast. The sign-in ends some time after
 * the click, so the toast has to arrive before the stack, the session or the tables are read. An
 * accepted sign-in is judged by its session and log rows, a refused one by their absence.
 */
#include "pages/login/login.h"

#include "pages/account_page_fixture.h"
#include "pages/home/home.h"

namespace login_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

class LoginTest : public AccountPageFixture {
  protected:
    // Returns right after the click, without waiting for the outcome; the caller waits for a toast
    // or reads the form's error.
    void entrar(const QString& correo, const QString& password) {
        type(page, "email", correo);
        type(page, "password", password);
        click("Login");
    }
    void SetUp() override {
        AccountPageFixture::SetUp();
        openLogin();
    }
    // The login page pushed over the home page, as the home page's "Login" does.
    void openLogin() {
        // Starts from a new stack on each call, so a test can call this again to begin a further
        // attempt at {"/", "/login"}.
        openRouter("/");
        router->push("/login");
        page = current<Login>();
        ASSERT_TRUE(page);
    }
    // Set by openLogin() alone: a test that calls openRouter() itself has to look its page up
    // again.
    Login* page = nullptr;
};

TEST_F(LoginTest, TheRightPasswordSignsInMakesTheSellerAndGoesHome) {
    const UsuarioModel ana = registrar(1, "Ana");
    entrar("ana@x.pa", "clave-Ana");
    const std::optional<ShownToast> ok = waitForToast("Login exitoso");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    EXPECT_EQ(ok->description, "Bienvenido");
    EXPECT_EQ(router->locations(), QStringList{"/"});
    EXPECT_TRUE(current<Home>());
    EXPECT_EQ(authController().usuarioEnSesion(), ana);
    EXPECT_EQ(seller().value(), ana);
    // One accepted sign-in leaves one session row and one login log row.
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return authModels(h).count(); }), 1);
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return userLogModels(h).count(); }), 1);
}

TEST_F(LoginTest, RefusedCredentialsAllGiveTheSameRedToastAndWriteNothing) {
    registrar(1, "Ana");
    registrar(2, "Des", "Admin", "DES");
    struct Case {
        const char* name;
        QString correo;
        QString password;
    };
    // The first case differs from the right password in the case of one letter, "clave-ana" for
    // "clave-Ana", so the comparison has to be exact.
    const Case cases[] = {
        {"wrong password", "ana@x.pa", "clave-ana"},
        {"unknown e-mail", "nadie@x.pa", "clave-Ana"},
        {"e-mail in other letter case", "Ana@x.pa", "clave-Ana"},
        {"e-mail with a blank", "ana@x.pa ", "clave-Ana"},
        // A deactivated account is not revealed: the same toast as a wrong password.
        {"deactivated user, right password", "des@x.pa", "clave-Des"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openLogin();
        entrar(c.correo, c.password);
        const std::optional<ShownToast> refused = waitForToast("Error de login");
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->success);
        EXPECT_EQ(refused->description, "Usuario o contraseña incorrectos");
        EXPECT_EQ(router->locations(), (QStringList{"/", "/login"}));
        EXPECT_EQ(onStorageNow([](DbHandle& h) { return authModels(h).count(); }), 0);
        EXPECT_EQ(onStorageNow([](DbHandle& h) { return userLogModels(h).count(); }), 0);
        EXPECT_EQ(seller().value(), std::nullopt);
    }
}

TEST_F(LoginTest, TheEmailNeedsTwoCharactersBeforeAnyLookUp) {
    registrar(1, "Ana");
    entrar("a", "clave-Ana");
    EXPECT_EQ(label(page, "emailError"), "Correo no válido");
    // Gives a queued toast the chance to appear, so that the count of zero means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(toastCount(), 0);
    // From the first submit on, the form checks again on every change.
    QTest::keyClicks(field(page, "email"), "b");
    // "a" and "b" make "ab", which meets the minimum of two, so the next click gets as far as the
    // look-up and its refusal.
    EXPECT_EQ(label(page, "emailError"), "");
    click("Login");
    EXPECT_TRUE(waitForToast("Error de login"));
}

TEST_F(LoginTest, ThePasswordStartsHiddenAndTheEyeShowsIt) {
    QLineEdit* password = field(page, "password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QAction* eye = password->findChild<QAction*>("togglePassword");
    ASSERT_TRUE(eye);
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
}

TEST_F(LoginTest, SigningInOverAnotherSessionClosesItsLoginLogFirst) {
    registrar(1, "Ana");
    const UsuarioModel beto = registrar(2, "Beto");
    // Ana signs in through the controller, which takes the hash of the password, so her session is
    // already open when the form submits Beto.
    ASSERT_TRUE(run(authController().iniciarSesion("ana@x.pa", hashPassword("clave-Ana"))));
    entrar("beto@x.pa", "clave-Beto");
    ASSERT_TRUE(waitForToast("Login exitoso"));
    const auto logs = onStorageNow([](DbHandle& h) { return userLogModels(h).findAll(); });
    ASSERT_EQ(logs.size(), 2u);
    // The first row has its logout time and the second is still open.
    EXPECT_TRUE(logs[0].fechaLogOut);
    EXPECT_FALSE(logs[1].fechaLogOut);
    EXPECT_EQ(seller().value(), beto);
}

TEST_F(LoginTest, BackReturnsToThePageBelowOrElseGoesHome) {
    openRouter("/report");
    router->push("/login");
    click("Atrás");
    EXPECT_EQ(router->locations(), QStringList{"/report"});

    // Here the login page is the whole stack, so there is nothing below to return to.
    openRouter("/login");
    click("Atrás");
    EXPECT_EQ(router->locations(), QStringList{"/"});
    EXPECT_TRUE(current<Home>());
}

}  // namespace login_test
