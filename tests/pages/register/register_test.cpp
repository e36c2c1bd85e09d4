/*
 * Checks the registration page, first with a sign-up function that only records its calls and then
 * with the one that writes to a hosted PostgreSQL database. The fixture installs the recorder
 * before opening the page; a test that wants the real path clears it and points the settings at
 * its own database. Pressing "Registro" ends either in a rule shown under the password field, with
 * no sign-up, or in a toast with the result. The tests also check that the page stays open
 * afterwards and that a refused password does not reach the log.
 */
#include "pages/register/register.h"

#include <stdexcept>

#include "pages/account_page_fixture.h"
#include "service/backend/supabase_helper.h"
#include "support/hosted_db_env.h"
#include "utils/logger.h"

namespace register_test {

// What the recording sign-up was given, and how it should answer: with a refusal set it fails with
// that text, otherwise it succeeds.
struct SignUps {
    std::vector<std::pair<QString, QString>> calls;
    std::optional<QString> refusal;
};

// Shared through a function because the recorder is a free function with no object to hold its
// state. It lives on between tests, so SetUp empties it.
SignUps& signUps() {
    static SignUps s;
    return s;
}

// Taken by value, so the coroutine owns its strings and does not depend on the caller's.
QCoro::Task<void> recordSignUp(QString email, QString password) {
    signUps().calls.emplace_back(email, password);
    // The call is already recorded when this throws. In a coroutine the exception is kept in the
    // task and reaches the page when it awaits the result.
    if (signUps().refusal) throw std::runtime_error(signUps().refusal->toStdString());
    // Makes the function a coroutine although it waits for nothing.
    co_return;
}

class RegisterTest : public AccountPageFixture {
  protected:
    void SetUp() override {
        AccountPageFixture::SetUp();
        signUps() = {};
        Register::setSignUp(&recordSignUp);
        openRouter("/register");
        page = current<Register>();
        ASSERT_TRUE(page);
    }
    void TearDown() override {
        // An empty function removes the recorder. The later tests use the same call to get the
        // page's real sign-up.
        Register::setSignUp({});
        AccountPageFixture::TearDown();
    }
    // Only fills in the form and presses the button. The outcome comes later, so callers wait for
    // the toast themselves.
    void registro(const QString& correo, const QString& password) {
        type(page, "email", correo);
        type(page, "password", password);
        click("Registro");
    }
    Register* page = nullptr;
};

// The form checks the hosted service's own rule, so a password the service refuses never leaves it.
TEST_F(RegisterTest, ThePasswordMeetsTheHostedServicesRuleBeforeAnySignUp) {
    const struct {
        const char* password;
        std::optional<QString> refusal;
    } cases[] = {
        {"abc123", SupabaseHelper::passwordRefusal("ana@x.pa", "abc123")},
        {"abcdefgh", SupabaseHelper::passwordRefusal("ana@x.pa", "abcdefgh")},
        {"ana12345", SupabaseHelper::passwordRefusal("ana@x.pa", "ana12345")},
    };
    for (const auto& c : cases) {
        // Makes sure the rule does refuse this password before its text is read below.
        ASSERT_TRUE(c.refusal) << c.password;
        field(page, "password")->clear();
        registro("ana@x.pa", c.password);
        // The expected text comes from the service's own helper, so the form and the service
        // cannot drift apart unnoticed.
        EXPECT_EQ(label(page, "passwordError"), *c.refusal) << c.password;
    }
    // Seven characters, one below the minimum of eight.
    EXPECT_EQ(Register::passwordRule("ana@x.pa", "1234567"),
              QString("La contraseña es débil: debe tener al menos 8 caracteres."));
    // Runs queued events first, so a sign-up started late would already be recorded.
    QCoreApplication::processEvents();
    EXPECT_TRUE(signUps().calls.empty());

    // Simulated keys add to what the field holds, so the last refused password has to go first.
    field(page, "password")->clear();
    QTest::keyClicks(field(page, "password"), "Cafe2024");
    // The message goes away while typing, before the button is pressed.
    EXPECT_EQ(label(page, "passwordError"), "");
    click("Registro");
    const std::optional<ShownToast> done = waitForToast("Registro exitoso");
    ASSERT_TRUE(done);
    // Exactly one call in the whole test, with the address and password as typed.
    EXPECT_EQ(signUps().calls, (std::vector<std::pair<QString, QString>>{{"ana@x.pa", "Cafe2024"}}));
    // The account is the hosted service's: the page says so and stays, instead of opening a login
    // that checks this application's own users.
    EXPECT_EQ(router->locations(), QStringList{"/register"});
    EXPECT_TRUE(page->result().contains("no un usuario de esta aplicación")) << page->result().toStdString();
    EXPECT_TRUE(page->result().contains("notas de solicitud"));
    EXPECT_EQ(done->description, page->result());
}

TEST_F(RegisterTest, ASuccessKeepsTheFieldsAndShowsTheWholeResult) {
    // A fixed size, so a change in width can come only from the result text and not from the
    // window.
    router->resize(800, 600);
    kestrova::test::settle();
    const int emailWidth = field(page, "email")->width();
    const int passwordWidth = field(page, "password")->width();
    // Guards the comparison below: two collapsed fields would also have equal widths.
    ASSERT_GT(emailWidth, 200);
    registro("ana@x.pa", "Cafe2024");
    ASSERT_TRUE(waitForToast("Registro exitoso"));
    kestrova::test::settle();
    EXPECT_EQ(field(page, "email")->width(), emailWidth);
    EXPECT_EQ(field(page, "password")->width(), passwordWidth);
    EXPECT_GE(field(page, "email")->height(), field(page, "email")->minimumSizeHint().height());
    auto* result = page->findChild<QLabel*>("result");
    ASSERT_TRUE(result);
    // heightForWidth() gives the height the wrapped text needs at the label's present width. A
    // smaller label would cut off its last lines.
    EXPECT_GE(result->height(), result->heightForWidth(result->width())) << "the text is cut";
}

TEST_F(RegisterTest, AtrasGoesBackToThePageThatOpenedIt) {
    openRouter("/sync");
    click("Crear cuenta");
    // The registration page is stacked on the one that opened it, which is why "Atrás" has
    // somewhere to return to.
    EXPECT_EQ(router->locations(), (QStringList{"/sync", "/register"}));
    click("Atrás");
    EXPECT_EQ(router->locations(), QStringList{"/sync"});
}

TEST_F(RegisterTest, ARefusalIsShownAndLoggedWithoutThePassword) {
    signUps().refusal = "La cuenta ya existe";
    std::vector<LogRecord> records;
    const int subscription = Logger::subscribe([&](const LogRecord& r) { records.push_back(r); });
    registro("ana@x.pa", "secreto-largo-9");
    const std::optional<ShownToast> refused = waitForToast("Error de registro");
    // Ends before the first ASSERT, which may leave the test early while the subscriber still
    // refers to the local vector.
    Logger::unsubscribe(subscription);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->success);
    EXPECT_EQ(refused->description, "La cuenta ya existe");
    EXPECT_EQ(router->locations(), QStringList{"/register"});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].error && records[0].error->contains("La cuenta ya existe"));
    EXPECT_FALSE(records[0].message.contains("secreto-largo-9") ||
                 records[0].error->contains("secreto-largo-9"));
}

TEST_F(RegisterTest, WithoutAHostedDatabaseEveryRegistrationIsRefused) {
    // Takes the recorder away, so the page has to look for a hosted database, and the settings
    // below name none.
    Register::setSignUp({});
    kestrova::test::useInstallationSettings("[general]\nprofile=production\n");
    registro("ana@x.pa", "Clave-segura-1");
    const std::optional<ShownToast> refused = waitForToast("Error de registro");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->success);
    EXPECT_TRUE(refused->description.startsWith("La base de datos alojada no está configurada"));
    EXPECT_EQ(router->locations(), QStringList{"/register"});
}

// The page signs up on the hosted database of the installation: once, then the e-mail is taken.
TEST_F(RegisterTest, SignsUpOnTheHostedDatabaseAndRefusesATakenEmail) {
    const auto server = kestrova::test::testPgServer();
    // Must come before the server is dereferenced in the lines below.
    KESTROVA_REQUIRE_PG_SERVER(server, "KESTROVA_TEST_PG_PORT");
    const QString database = kestrova::test::ownDatabase(*server);
    // Starts without the table, so an account left by an earlier run cannot make the first sign-up
    // fail.
    kestrova::test::pgQuery(*server, database, "DROP TABLE IF EXISTS accounts");
    kestrova::test::useHostedDb(*server, database);
    Register::setSignUp({});

    registro("ana@x.pa", "Clave-segura-1");
    ASSERT_TRUE(waitForToast("Registro exitoso"));
    EXPECT_EQ(router->locations(), QStringList{"/register"});
    EXPECT_TRUE(page->result().contains(
        QString("(%1@%2:%3/%4)").arg(server->user, server->host).arg(server->port).arg(database)))
        << page->result().toStdString();
    EXPECT_EQ(kestrova::test::pgQuery(*server, database, "SELECT email FROM accounts"),
              QStringList{"ana@x.pa"});

    openRouter("/register");
    // The router has opened a new page, and registro() types into whatever this member points to.
    page = current<Register>();
    std::vector<LogRecord> records;
    const int subscription = Logger::subscribe([&](const LogRecord& r) { records.push_back(r); });
    registro("Ana@X.pa", "Clave-segura-2");
    const std::optional<ShownToast> refused = waitForToast("Error de registro");
    Logger::unsubscribe(subscription);
    ASSERT_TRUE(refused);
    // The address differs from the stored one only in upper and lower case. It counts as taken,
    // and the message quotes it as typed.
    EXPECT_EQ(refused->description, "Ya existe una cuenta con el correo Ana@X.pa.");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].message.contains("Clave-segura-2") ||
                 records[0].error->contains("Clave-segura-2"));
    EXPECT_EQ(kestrova::test::pgQuery(*server, database, "SELECT count(*) FROM accounts"), QStringList{"1"});
}

// The sign-up follows the local users' rules: a look-alike address with a zero-width space is the
// address already taken, and an over-long password never reaches the service.
TEST_F(RegisterTest, AZeroWidthLookAlikeIsTheTakenAddressAndAnOverLongPasswordIsRefused) {
    const auto server = kestrova::test::testPgServer();
    KESTROVA_REQUIRE_PG_SERVER(server, "KESTROVA_TEST_PG_PORT");
    const QString database = kestrova::test::ownDatabase(*server);
    kestrova::test::pgQuery(*server, database, "DROP TABLE IF EXISTS accounts");
    kestrova::test::useHostedDb(*server, database);
    Register::setSignUp({});

    registro("ana@x.example", "Clave-segura-1");
    ASSERT_TRUE(waitForToast("Registro exitoso"));

    struct Caso {
        const char* what;
        QString correo;
        QString clave;
        QString refusal;
    };
    // The first two addresses reduce to the one already registered, and their messages show them
    // without the zero-width space and in plain letters. The other two cross a limit: 1025 letters
    // and a digit make 1026 characters against 1024, and 65 letters stand before the @ against 64.
    const Caso casos[] = {
        {"zero-width look-alike", QStringLiteral("ANA@X.EXAMPLE") + QChar(0x200B), "Clave-segura-2",
         "Ya existe una cuenta con el correo ANA@X.EXAMPLE."},
        {"compatibility form", QStringLiteral("ａｎａ@x.example"), "Clave-segura-3",
         "Ya existe una cuenta con el correo ana@x.example."},
        {"over-long password", "beto@x.example", QString(1025, u'a') + "1",
         "La contraseña admite hasta 1024 caracteres."},
        {"over-long local part", QString(65, u'b') + "@x.example", "Clave-segura-4",
         "La parte del correo antes de la @ admite hasta 64 caracteres."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.what);
        openRouter("/register");
        page = current<Register>();
        // Set directly instead of typed, as the texts include characters that are not on plain
        // keys and a password of 1026 characters.
        field(page, "email")->setText(c.correo);
        field(page, "password")->setText(c.clave);
        click("Registro");
        // This refusal comes from the form itself, so there is no toast to wait for.
        if (c.refusal.startsWith("La contraseña")) {
            // The form holds it back with the rule under the field.
            EXPECT_EQ(label(page, "passwordError"), c.refusal);
        } else {
            const std::optional<ShownToast> refused = waitForToast("Error de registro");
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->description, c.refusal);
        }
        EXPECT_EQ(router->locations(), QStringList{"/register"});
    }
    // Only the first address is stored, so none of the four cases added an account.
    EXPECT_EQ(kestrova::test::pgQuery(*server, database, "SELECT email FROM accounts"),
              QStringList{"ana@x.example"});
}

TEST_F(RegisterTest, TheLoginLinkGoesToTheLoginPage) {
    // The leading blank is part of the link's text.
    click(" Login");
    // The login page replaces this one instead of being stacked on it, so only one location is
    // left.
    EXPECT_EQ(router->locations(), QStringList{"/login"});
}

}  // namespace register_test
