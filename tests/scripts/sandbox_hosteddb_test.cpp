// The run command's sandbox set-up under a fresh HOME: the settings script writes owner-only settings
// with random secrets, and the hosted database script starts a PostgreSQL server of its own that the
// application reaches with those settings alone, through a socket and never over TCP.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "service/backend/supabase_helper.h"
#include "support/hosted_db_env.h"
#include "support/test_env.h"
#include "utils/installation_settings.h"

namespace sandbox_hosteddb_test {

using kestrova::test::run;

constexpr char kInitdb[] = "/usr/lib/postgresql/15/bin/initdb";

// Runs a script of scripts/ with HOME set to `home`; gives its exit code and prints its output when
// it fails.
int script(const QString& home, const QString& name, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.remove("XDG_DATA_HOME");
    environment.remove("XDG_CONFIG_HOME");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("bash", QStringList{QStringLiteral(KESTROVA_SOURCE_DIR "/scripts/") + name} + arguments);
    if (!process.waitForFinished(180'000)) return -1;
    if (process.exitCode() != 0)
        ADD_FAILURE() << name.toStdString() << ": " << process.readAll().toStdString();
    return process.exitCode();
}

std::string errorOf(QCoro::Task<void> task) {
    try {
        run(std::move(task));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The folders from `path`'s parent up to "/".
QStringList foldersAbove(const QString& path) {
    QStringList folders;
    QString folder = QFileInfo(path).absolutePath();
    for (; folder != u'/'; folder = QFileInfo(folder).absolutePath()) folders << folder;
    folders << folder;
    return folders;
}

// The mode, owner and access control list of each folder, as getfacl prints them.
std::string permissionsOf(const QStringList& existing) {
    QProcess getfacl;
    getfacl.setProcessChannelMode(QProcess::MergedChannels);
    getfacl.start("getfacl", QStringList{"-p", "-n"} + existing);
    if (!getfacl.waitForFinished(60'000)) return "getfacl did not finish";
    QString listing = QString::fromUtf8(getfacl.readAll());
    for (const QString& folder : existing)
        listing += folder + u' ' + QString::number(QFileInfo(folder).permissions().toInt()) + u'\n';
    return listing.toStdString();
}

class SandboxHostedDbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QFileInfo::exists(kInitdb)) {
            if (kestrova::test::inCi()) FAIL() << kInitdb << " is missing";
            GTEST_SKIP() << kInitdb << " is missing";
        }
        settings = home.filePath(".config/Kestrova/kestrova/kestrova.ini");
        secrets = home.filePath(".config/Kestrova/kestrova/sandbox-simulator.env");
        hosted = home.filePath(".local/share/Kestrova/kestrova/hosteddb");
    }
    void TearDown() override {
        // Run as root, the server's folder lies outside the temporary home: removed with it.
        if (QFileInfo::exists(hosted)) script(home.path(), "sandbox-hosteddb.sh", {"remove", hosted});
        SupabaseHelper::setCurrentUserProvider({});
    }

    QTemporaryDir home;
    QString settings, secrets, hosted;
};

TEST_F(SandboxHostedDbTest, AFreshHomeGetsAHostedServerThatTheSettingsAloneReach) {
    ASSERT_EQ(script(home.path(), "sandbox-settings.sh", {settings, secrets, hosted}), 0);
    for (const QString& file : {settings, secrets})
        EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther), 0) << file.toStdString();
    InstallationSettings::reloadForTesting(settings);
    const InstallationSettings& s = InstallationSettings::instance();
    EXPECT_TRUE(s.isSandbox());
    // The sale-deletion password is six decimal digits, as the report's delete dialog asks for.
    ASSERT_TRUE(s.saleDeletePassword());
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(*s.saleDeletePassword()).hasMatch())
        << s.saleDeletePassword()->toStdString();
    ASSERT_TRUE(s.hostedDbPassword());
    EXPECT_EQ(s.hostedDbPassword()->size(), 32);
    EXPECT_EQ(s.hostedDbHost(), hosted + "/run");

    QStringList above;
    for (const QString& folder : foldersAbove(hosted))
        if (QFileInfo::exists(folder)) above << folder;
    const std::string permissionsBefore = permissionsOf(above);
    ASSERT_EQ(script(home.path(), "sandbox-hosteddb.sh", {"start", settings, hosted}), 0);
    // No folder outside the application's data folder was opened to the server's user.
    EXPECT_EQ(permissionsOf(above), permissionsBefore);
    // Started again while it runs: nothing changes, nothing fails.
    ASSERT_EQ(script(home.path(), "sandbox-hosteddb.sh", {"start", settings, hosted}), 0);

    run(SupabaseHelper().ping());
    SupabaseHelper::setCurrentUserProvider([] { return std::optional<QString>("ana"); });
    RequestModel note;
    note.id = 1;
    note.note = QStringLiteral("{}");
    note.status = QStringLiteral("Draf");
    run(SupabaseHelper().addRequest(note.toJson()));
    EXPECT_EQ(run(SupabaseHelper().getRequests()).size(), 1u);
    run(SupabaseHelper().signUp("tienda@correo.pa", "Mostrador-2026"));

    kestrova::test::PgServer socket{*s.hostedDbHost(), 5432, "kestrova", *s.hostedDbUser(),
                                    *s.hostedDbPassword()};
    EXPECT_EQ(kestrova::test::pgQuery(socket, "kestrova", "SHOW listen_addresses"), QStringList{""});
    // The application's role owns its database and is no superuser.
    EXPECT_EQ(kestrova::test::pgQuery(socket, "kestrova",
                                      "SELECT rolsuper::text FROM pg_roles WHERE rolname = current_user"),
              QStringList{"false"});
    kestrova::test::PgServer wrong = socket;
    wrong.password = "otra";
    EXPECT_TRUE(kestrova::test::pgQuery(wrong, "kestrova", "SELECT 1").value(0).startsWith("ERROR: "));

    ASSERT_EQ(script(home.path(), "sandbox-hosteddb.sh", {"stop", hosted}), 0);
    const std::string stopped = errorOf(SupabaseHelper().ping());
    EXPECT_EQ(stopped.rfind("No se pudo conectar con la base de datos alojada: ", 0), 0u) << stopped;

    // Started again, it keeps what was stored.
    ASSERT_EQ(script(home.path(), "sandbox-hosteddb.sh", {"start", settings, hosted}), 0);
    EXPECT_EQ(run(SupabaseHelper().getRequests()).size(), 1u);
}

// A sandbox file made before (here by the application itself, with its commented keys) is completed
// once; the application then reads the added keys, and a second completion changes nothing.
TEST_F(SandboxHostedDbTest, AnEarlierSandboxFileIsCompletedOnceAndKeepsWhatItHeld) {
    QDir().mkpath(QFileInfo(settings).path());
    { const InstallationSettings made(settings); }
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n[backend]\nserviceUser=propio\n");
    file.close();

    ASSERT_EQ(script(home.path(), "sandbox-settings.sh", {"--complete", settings, hosted}), 0);
    InstallationSettings::reloadForTesting(settings);
    const InstallationSettings& s = InstallationSettings::instance();
    EXPECT_TRUE(s.isSandbox());
    EXPECT_EQ(s.serviceUser(), QString("propio"));
    EXPECT_EQ(s.hostedDbHost(), hosted + "/run");
    EXPECT_EQ(s.hostedDbUser(), QString("kestrova"));
    ASSERT_TRUE(s.hostedDbPassword());
    EXPECT_EQ(s.hostedDbPassword()->size(), 32);
    ASSERT_TRUE(s.saleDeletePassword());
    EXPECT_EQ(QFile::permissions(settings) & (QFile::ReadGroup | QFile::ReadOther), 0);

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray completed = file.readAll();
    file.close();
    ASSERT_EQ(script(home.path(), "sandbox-settings.sh", {"--complete", settings, hosted}), 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), completed);
}

}  // namespace sandbox_hosteddb_test
