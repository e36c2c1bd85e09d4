/*
 * Drives the Sync page, opened through the router, against a server that answers, an address that
 * does not, and settings with no hosted database. The page gets its results asynchronously, so
 * each test spins on the reach state or the "configured" label before it reads the other labels by
 * object name. Settings must be in place before the page opens, except where a test changes them
 * on purpose while it runs.
 */
#include "pages/sync/sync_page.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "pages/account_page_fixture.h"
#include "support/hosted_db_env.h"
#include "utils/installation_settings.h"

namespace sync_page_test {

using kestrova::test::spinUntil;

class SyncPageTest : public AccountPageFixture {
  protected:
    Sync* openSync() {
        openRouter("/sync");
        return current<Sync>();
    }
    // The label must exist under that name, because the lookup result is dereferenced directly.
    static QString text(QWidget* root, const QString& name) { return root->findChild<QLabel*>(name)->text(); }
};

TEST_F(SyncPageTest, ShowsTheConfiguredServerWithoutItsPasswordAndThatItAnswers) {
    const auto server = kestrova::test::testPgServer();
    // Has to come before the first use of server, which is dereferenced from here on.
    KESTROVA_REQUIRE_PG_SERVER(server, "KESTROVA_TEST_PG_PORT");
    kestrova::test::useHostedDb(*server, server->database);
    Sync* page = openSync();
    ASSERT_TRUE(page);
    ASSERT_TRUE(spinUntil([&] { return page->reach() == Sync::Reach::reachable; }));
    EXPECT_EQ(text(page, "configured"), "Configurada: sí");
    EXPECT_EQ(text(page, "address"), QString("Servidor: %1@%2:%3/%4")
                                         .arg(server->user, server->host)
                                         .arg(server->port)
                                         .arg(server->database));
    EXPECT_FALSE(text(page, "address").contains(server->password));
    EXPECT_EQ(text(page, "reach"), "Estado: responde");
}

TEST_F(SyncPageTest, AServerThatDoesNotAnswerAndNoServerAtAllAreSaidSo) {
    // Port 1 on the loopback address is expected to have no listener, so the section is complete
    // and the page still gets no connection.
    kestrova::test::useInstallationSettings(
        "[general]\nprofile=production\n[hosteddb]\nhost=127.0.0.1\nport=1\ndatabase=d\nuser=u\npassword="
        "s3creto\n");
    Sync* page = openSync();
    ASSERT_TRUE(page);
    ASSERT_TRUE(spinUntil([&] { return page->reach() == Sync::Reach::unreachable; }));
    EXPECT_EQ(text(page, "address"), "Servidor: u@127.0.0.1:1/d");
    EXPECT_TRUE(text(page, "reach").startsWith("Estado: no responde. No se pudo conectar"));
    // The label carries the reason for the failure, so it is checked for the password as well as
    // the address.
    EXPECT_FALSE(text(page, "reach").contains("s3creto"));

    kestrova::test::useInstallationSettings("[general]\nprofile=production\n");
    page = openSync();
    ASSERT_TRUE(page);
    // The settings are read off the window's thread: the page says so once they are back.
    ASSERT_TRUE(spinUntil([&] { return text(page, "configured") == "Configurada: no"; }));
    EXPECT_EQ(text(page, "address"), "Servidor: -");
}

// The settings are read again at each check: a server named after the page opened is used at once.
TEST_F(SyncPageTest, ASettingChangedWhileTheApplicationRunsIsUsedAtTheNextCheck) {
    const auto server = kestrova::test::testPgServer();
    KESTROVA_REQUIRE_PG_SERVER(server, "KESTROVA_TEST_PG_PORT");
    kestrova::test::useInstallationSettings("[general]\nprofile=production\n");
    Sync* page = openSync();
    ASSERT_TRUE(page);
    ASSERT_TRUE(spinUntil([&] { return text(page, "configured") == "Configurada: no"; }));

    // Written to the same file the application already read, as an installer would edit it.
    const QString path = InstallationSettings::instance().path();
    // Truncating drops the old contents, so the profile line has to be written again beside the
    // new section.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QString("[general]\nprofile=production\n[hosteddb]\nhost=%1\nport=%2\ndatabase=%3\nuser=%4\n"
                       "password=%5\n")
                   .arg(server->host)
                   .arg(server->port)
                   .arg(server->database, server->user, server->password)
                   .toUtf8());
    file.close();

    // The page is not reopened: the same object must move from unconfigured to reachable.
    click("Comprobar");
    ASSERT_TRUE(spinUntil([&] { return page->reach() == Sync::Reach::reachable; }));
    EXPECT_EQ(text(page, "configured"), "Configurada: sí");
    EXPECT_EQ(text(page, "reach"), "Estado: responde");
}

}  // namespace sync_page_test
