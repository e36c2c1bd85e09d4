#include "pages/register/register.h"

#include <stdexcept>

#include "pages/account_page_fixture.h"
#include "support/hosted_db_env.h"
#include "utils/logger.h"

namespace {

struct SignUps {
    std::vector<std::pair<QString, QString>> calls;
    std::optional<QString> refusal;
};

SignUps& signUps() {
    static SignUps s;
    return s;
}

QCoro::Task<void> recordSignUp(QString email, QString password) {
    signUps().calls.emplace_back(email, password);
    if (signUps().refusal) throw std::runtime_error(signUps().refusal->toStdString());
    co_return;
}

}  // namespace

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
        Register::setSignUp({});
        AccountPageFixture::TearDown();
    }
    void registro(const QString& correo, const QString& password) {
        type(page, "email", correo);
        type(page, "password", password);
        click("Registro");
    }
    Register* page = nullptr;
};

TEST_F(RegisterTest, APasswordNeedsFiveCharacters) {
    registro("ana@x.pa", "1234");
    EXPECT_EQ(label(page, "passwordError"), "Debe contener al menos 5 caracteres");
    QCoreApplication::processEvents();
    EXPECT_TRUE(signUps().calls.empty());

    QTest::keyClicks(field(page, "password"), "5");
    EXPECT_EQ(label(page, "passwordError"), "");
    click("Registro");
    ASSERT_TRUE(waitForToast("Registro exitoso"));
    EXPECT_EQ(signUps().calls, (std::vector<std::pair<QString, QString>>{{"ana@x.pa", "12345"}}));
    EXPECT_EQ(router->locations(), QStringList{"/login"});
}

TEST_F(RegisterTest, ARefusalIsShownAndLoggedWithoutThePassword) {
    signUps().refusal = "La cuenta ya existe";
    std::vector<LogRecord> records;
    const int subscription = Logger::subscribe([&](const LogRecord& r) { records.push_back(r); });
    registro("ana@x.pa", "secreto-largo");
    const std::optional<ShownToast> refused = waitForToast("Error de registro");
    Logger::unsubscribe(subscription);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->success);
    EXPECT_EQ(refused->description, "La cuenta ya existe");
    EXPECT_EQ(router->locations(), QStringList{"/register"});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].error && records[0].error->contains("La cuenta ya existe"));
    EXPECT_FALSE(records[0].message.contains("secreto-largo") || records[0].error->contains("secreto-largo"));
}

TEST_F(RegisterTest, WithoutAHostedDatabaseEveryRegistrationIsRefused) {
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
    KESTROVA_REQUIRE_PG_SERVER(server, "KESTROVA_TEST_PG_PORT");
    const QString database = kestrova::test::ownDatabase(*server);
    kestrova::test::pgQuery(*server, database, "DROP TABLE IF EXISTS accounts");
    kestrova::test::useHostedDb(*server, database);
    Register::setSignUp({});

    registro("ana@x.pa", "Clave-segura-1");
    ASSERT_TRUE(waitForToast("Registro exitoso"));
    EXPECT_EQ(router->locations(), QStringList{"/login"});
    EXPECT_EQ(kestrova::test::pgQuery(*server, database, "SELECT email FROM accounts"),
              QStringList{"ana@x.pa"});

    openRouter("/register");
    page = current<Register>();
    std::vector<LogRecord> records;
    const int subscription = Logger::subscribe([&](const LogRecord& r) { records.push_back(r); });
    registro("Ana@X.pa", "Clave-segura-2");
    const std::optional<ShownToast> refused = waitForToast("Error de registro");
    Logger::unsubscribe(subscription);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->description, "Ya existe una cuenta con el correo Ana@X.pa.");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].message.contains("Clave-segura-2") ||
                 records[0].error->contains("Clave-segura-2"));
    EXPECT_EQ(kestrova::test::pgQuery(*server, database, "SELECT count(*) FROM accounts"), QStringList{"1"});
}

TEST_F(RegisterTest, TheLoginLinkGoesToTheLoginPage) {
    click(" Login");
    EXPECT_EQ(router->locations(), QStringList{"/login"});
}
