/*
 * Checks how InstallationSettings turns an INI file into typed values, defaults, warnings and
 * errors. The profile decides what a missing key means: sandbox fills in local addresses, while
 * production leaves the value empty or throws when it is asked for. Problems surface at two
 * moments: some become warnings while the object is built, others throw from the getter of the key
 * concerned. The fixture gives each test its own temporary directory, but environment variables
 * and the shared instance belong to the whole process, so tests that set a variable also clear it.
 */
#include "utils/installation_settings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <stdexcept>

namespace installation_settings_test {

using Settings = InstallationSettings;

class InstallationSettingsTest : public ::testing::Test {
  protected:
    QString path(const QString& name = "kestrova.ini") const { return _dir.path() + "/" + name; }

    // Each call writes a new file: Qt's settings cache would not notice a same-size rewrite.
    QString write(const QByteArray& text,
                  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
        const QString file = path(QStringLiteral("kestrova-%1.ini").arg(++_written));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        out.close();
        // Set explicitly because the mode of a newly created file depends on the process umask,
        // and the permission tests need a known starting point.
        QFile::setPermissions(file, permissions);
        return file;
    }

    // Returns the message, so a test can compare it as text; a call that does not throw gives "(no
    // error)", which then shows up as a plain mismatch. Exceptions outside std::runtime_error pass
    // through and fail the test.
    static std::string errorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "(no error)";
    }

    QTemporaryDir _dir;
    int _written = 0;
};

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

TEST_F(InstallationSettingsTest, NewFileIsOwnerOnlyAndSandbox) {
    // The directory "sub" does not exist yet, so the constructor has to create it along with the
    // file.
    const QString file = _dir.path() + "/sub/kestrova.ini";
    const Settings settings(file);
    ASSERT_TRUE(QFile::exists(file));
    // On Unix, Qt reports the current user's rights in separate User bits next to the Owner bits.
    // They are masked out so that the comparison is about the owner, group and others.
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), kOwnerOnly);
    EXPECT_EQ(settings.profile(), "sandbox");
    EXPECT_TRUE(settings.warnings().isEmpty());

    // The simulator's addresses stand in for what the installer has not set.
    EXPECT_EQ(settings.backendBaseUrl(), QUrl("http://127.0.0.1:8787"));
    EXPECT_EQ(settings.lookupBaseUrl(), QString("http://127.0.0.1:8787"));
    EXPECT_EQ(settings.hostedDbHost(), QString("127.0.0.1"));
    EXPECT_EQ(settings.hostedDbPort(), 5432);
    EXPECT_EQ(settings.hostedDbDatabase(), QString("kestrova"));
    // No secret has a default.
    EXPECT_EQ(settings.servicePassword(), std::nullopt);
    EXPECT_EQ(settings.saleDeletePassword(), std::nullopt);
    EXPECT_EQ(settings.hostedDbPassword(), std::nullopt);

    // The created file says sandbox, so the next start is sandbox too.
    EXPECT_EQ(Settings(file).profile(), "sandbox");
}

TEST_F(InstallationSettingsTest, ExistingFileWithoutProfileIsProductionWithoutDefaults) {
    // A file that exists but names no profile is production, the opposite of a file that had to be
    // created, so an incomplete installation does not fall back to the simulator.
    const Settings settings(write("[backend]\nserviceUser=abc\n"));
    EXPECT_EQ(settings.profile(), "production");
    EXPECT_EQ(settings.serviceUser(), QString("abc"));
    EXPECT_EQ(settings.lookupBaseUrl(), std::nullopt);
    // The backend address is mandatory and throws, naming the key as section/name, whereas the
    // lookup address above just comes back empty.
    EXPECT_EQ(errorOf([&] { settings.backendBaseUrl(); }),
              "Falta la configuración de instalación: backend/baseUrl");
    EXPECT_EQ(errorOf([&] { settings.require(Settings::kSaleDeletePassword); }),
              "Falta la configuración de instalación: sales/deletePassword");
}

TEST_F(InstallationSettingsTest, ReadsEveryKey) {
    // The password is in quotes because in an INI file read by QSettings a bare comma makes a list
    // and a bare semicolon starts a comment.
    const Settings settings(write(R"([general]
profile=production
[backend]
baseUrl=https://api.example.com/
serviceUser=11111111-2222-3333-4444-555555555555
servicePassword="p,a;ss"
serviceSystemCode=ABCDEFGHIJ0123456789
[lookup]
baseUrl=https://dgi-fep.example.pa/
[sales]
deletePassword=123456
[hosteddb]
host=db.example.com
port=6543
database=notes
user=app
password=secret
sslmode=require
[signer]
runtimeDir=/opt/kestrova/windows/runtime
)"));
    EXPECT_EQ(settings.profile(), "production");
    // The trailing slash in the file is dropped, here and for the lookup address.
    EXPECT_EQ(settings.backendBaseUrl(), QUrl("https://api.example.com"));
    EXPECT_EQ(settings.serviceUser(), QString("11111111-2222-3333-4444-555555555555"));
    EXPECT_EQ(settings.servicePassword(), QString("p,a;ss"));
    EXPECT_EQ(settings.serviceSystemCode(), QString("ABCDEFGHIJ0123456789"));
    EXPECT_EQ(settings.lookupBaseUrl(), QString("https://dgi-fep.example.pa"));
    EXPECT_EQ(settings.saleDeletePassword(), QString("123456"));
    EXPECT_EQ(settings.hostedDbHost(), QString("db.example.com"));
    EXPECT_EQ(settings.hostedDbPort(), 6543);
    EXPECT_EQ(settings.hostedDbDatabase(), QString("notes"));
    EXPECT_EQ(settings.hostedDbUser(), QString("app"));
    EXPECT_EQ(settings.hostedDbPassword(), QString("secret"));
    EXPECT_EQ(settings.hostedDbSslMode(), QString("require"));
    EXPECT_EQ(settings.signerRuntimeDir(), QString("/opt/kestrova/windows/runtime"));
    EXPECT_TRUE(settings.warnings().isEmpty());
}

TEST_F(InstallationSettingsTest, SandboxValuesOverrideDefaults) {
    // Defaults apply key by key: setting the backend address leaves the database port at its
    // default of 5432.
    const Settings settings(write("[general]\nprofile=sandbox\n[backend]\nbaseUrl=http://localhost:9000\n"));
    EXPECT_TRUE(settings.isSandbox());
    EXPECT_EQ(settings.backendBaseUrl(), QUrl("http://localhost:9000"));
    EXPECT_EQ(settings.hostedDbPort(), 5432);
}

// The run command names the simulator's port when 8787 was taken; a file's own address still wins.
TEST_F(InstallationSettingsTest, TheSandboxFollowsTheSimulatorPortTheRunCommandNames) {
    // The variable is visible to the whole process, so it is removed at the end; otherwise tests
    // that expect port 8787 would depend on the order they run in.
    qputenv("KESTROVA_SANDBOX_SIM_PORT", "38123");
    const Settings sandbox(write("[general]\nprofile=sandbox\n"));
    EXPECT_EQ(sandbox.backendBaseUrl(), QUrl("http://127.0.0.1:38123"));
    EXPECT_EQ(sandbox.lookupBaseUrl(), QString("http://127.0.0.1:38123"));
    const Settings own(write("[general]\nprofile=sandbox\n[backend]\nbaseUrl=http://localhost:9000\n"));
    EXPECT_EQ(own.backendBaseUrl(), QUrl("http://localhost:9000"));
    // A value that is not a number is ignored and the default port comes back, with no error.
    qputenv("KESTROVA_SANDBOX_SIM_PORT", "no es un puerto");
    EXPECT_EQ(Settings(write("[general]\nprofile=sandbox\n")).backendBaseUrl(),
              QUrl("http://127.0.0.1:8787"));
    qunsetenv("KESTROVA_SANDBOX_SIM_PORT");
}

TEST_F(InstallationSettingsTest, OpenPermissionsAreTightened) {
    // Group and others may read this file at first. Building the settings must both narrow the
    // mode on disk and leave one warning that names the file.
    const QString file =
        write("[general]\nprofile=production\n", kOwnerOnly | QFile::ReadGroup | QFile::ReadOther);
    const Settings settings(file);
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), kOwnerOnly);
    ASSERT_EQ(settings.warnings().size(), 1);
    EXPECT_TRUE(settings.warnings().first().contains(file));

    EXPECT_TRUE(Settings(file).warnings().isEmpty());  // already owner-only
}

TEST_F(InstallationSettingsTest, BackendAddressMustBeHttpsUnlessLoopback) {
    struct Case {
        const char* address;
        const char* accepted;  // the address given back, or nullptr when refused
    };
    const Case cases[] = {
        {"https://api.example.com", "https://api.example.com"},
        {"https://api.example.com/base/", "https://api.example.com/base"},
        {"http://127.0.0.1", "http://127.0.0.1"},
        {"http://127.0.0.1:8787/", "http://127.0.0.1:8787"},
        {"http://127.5.6.7:80", "http://127.5.6.7:80"},
        {"http://LOCALHOST:9000", "http://localhost:9000"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://example.com", nullptr},
        {"http://10.0.0.1", nullptr},
        {"http://127.0.0.1.example.com", nullptr},
        // Names that only start or end like the loopback name are somebody else's hosts.
        {"http://localhost.example.com", nullptr},
        {"http://localhost.example.com:8787", nullptr},
        {"http://mylocalhost", nullptr},
        {"http://api.localhost.example.com", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"127.0.0.1:8787", nullptr},
        {"https://", nullptr},
        {"not an address", nullptr},
    };
    for (const Case& c : cases) {
        const Settings settings(
            write(QByteArray("[general]\nprofile=production\n[backend]\nbaseUrl=") + c.address + "\n"));
        if (c.accepted) {
            EXPECT_EQ(settings.backendBaseUrl(), QUrl(c.accepted)) << c.address;
        } else {
            // Building the object succeeds even with a refused address; the error comes from the
            // getter and has to name the key to correct.
            const std::string error = errorOf([&] { settings.backendBaseUrl(); });
            EXPECT_NE(error, "(no error)") << c.address;
            EXPECT_NE(error.find("backend/baseUrl"), std::string::npos) << error;
        }
    }
}

TEST_F(InstallationSettingsTest, MalformedValuesGiveClearErrors) {
    // Four different faults in one file: an unknown profile, which counts as production; a
    // password cut at the semicolon; a user that the comma turns into a list; and a port that is
    // not a number.
    const Settings settings(
        write("[general]\nprofile=staging\n[backend]\nservicePassword=firstpart;tailvalue\nserviceUser=a,b\n"
              "[hosteddb]\nport=54x2\n"));
    EXPECT_EQ(settings.profile(), "production");
    EXPECT_NE(errorOf([&] { settings.serviceUser(); }).find("backend/serviceUser"), std::string::npos);
    EXPECT_NE(errorOf([&] { settings.hostedDbPort(); }).find("hosteddb/port"), std::string::npos);

    // An unquoted ";" cuts the value: the warning names the key but never shows the value.
    QStringList warnings = settings.warnings();
    // Two warnings, not four: the bad user and port are reported by their getters instead. The
    // profile is no secret, so its warning may quote the value.
    ASSERT_EQ(warnings.size(), 2) << warnings.join("\n").toStdString();
    EXPECT_EQ(warnings.filter("backend/servicePassword").size(), 1);
    EXPECT_TRUE(warnings.filter("firstpart").isEmpty());
    EXPECT_TRUE(warnings.filter("tailvalue").isEmpty());
    EXPECT_EQ(warnings.filter("\"staging\"").size(), 1);
}

TEST_F(InstallationSettingsTest, InstanceReadsTheChosenPathAndReloads) {
    // The variable overrides the path while it is set, and defaultPath looks it up again on the
    // next call, so clearing it brings back the standard location.
    qputenv("KESTROVA_SETTINGS", path("chosen.ini").toUtf8());
    EXPECT_EQ(Settings::defaultPath(), path("chosen.ini"));
    qunsetenv("KESTROVA_SETTINGS");
    EXPECT_EQ(Settings::defaultPath(),
              QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/kestrova.ini");

    Settings::reloadForTesting(write("[backend]\nbaseUrl=https://one.example.com\n"));
    // A reference taken before a reload must stay valid and show the new values, so reloading has
    // to replace the contents in place and not the object.
    const Settings& held = Settings::instance();
    EXPECT_EQ(held.backendBaseUrl(), QUrl("https://one.example.com"));
    Settings::reloadForTesting(write("[backend]\nbaseUrl=https://two.example.com\n"));
    EXPECT_EQ(&Settings::instance(), &held);
    EXPECT_EQ(held.backendBaseUrl(), QUrl("https://two.example.com"));
}

}  // namespace installation_settings_test
