/*
 * Joins the database fixture to a running HTTP back-end simulator, so that tests can exercise the
 * real clients end to end. SetUp starts the simulator before it writes the settings file, since
 * the file needs the address that the simulator is listening on. Login state, time-outs, log level
 * and the connection flag outlive a single test, so TearDown puts them back. A test scripts the
 * simulator, calls a client, then reads the recorded requests and the captured log lines.
 */
#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>

#include "backend_sim/backend_simulator.h"
#include "backend_sim/endpoint_names.h"
#include "main.h"
#include "model/collections.h"
#include "service/api/admin_auth_service.h"
#include "service/api/backend_timeouts.h"
#include "support/db_fixture.h"
#include "utils/installation_settings.h"
#include "utils/logger.h"

namespace kestrova::test {

namespace endpoint = sim::endpoint;
using sim::Behaviour;
using sim::Json;
using sim::RecordedRequest;
using sim::SimConfig;

inline SimConfig companyConfig(const QString& ruc = QStringLiteral("155-1-2024")) {
    SimConfig config = SimConfig::withRandomSecrets();
    config.companyRuc = ruc;
    return config;
}

// A simulated back-end on a free loopback port, installation settings that point at it with its
// service account, a fresh login state, short time-outs, every collection of the application, and
// every log record captured as it was made (before the log writer's masking).
class BackendTest : public DbFixture {
  protected:
    explicit BackendTest(SimConfig config = companyConfig()) : sim(std::move(config)) {}

    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }

    void SetUp() override {
        DbFixture::SetUp();
        sim.start();
        pointSettingsAt(sim.baseUrl().toString(), sim.config());
        AdminAuthService::resetForTesting();
        BackendTimeouts& timeouts = BackendTimeouts::current();
        timeouts.login = timeouts.recovery = timeouts.admin = timeouts.enrolment =
            std::chrono::milliseconds(3000);
        timeouts.retryPause = std::chrono::milliseconds(50);
        isDeviceConnected().set(true);
        Logger::setRootLevel(LogLevel::ALL);
        // The callback holds this fixture and appends to logged, so TearDown must unsubscribe
        // before the fixture goes away. Each entry starts with its level and a space, which
        // loggedAt depends on.
        _subscription = Logger::subscribe([this](const LogRecord& r) {
            logged << logLevelName(r.level) + QStringLiteral(" ") + r.message +
                          (r.error ? QStringLiteral(" | ") + *r.error : QString());
        });
    }

    void TearDown() override {
        Logger::unsubscribe(_subscription);
        Logger::setRootLevel(LogLevel::WARNING);
        BackendTimeouts::resetForTesting();
        AdminAuthService::resetForTesting();
        isDeviceConnected().set(false);
        DbFixture::TearDown();
    }

    // Each call writes a file of its own: Qt caches a settings file by size and modification time.
    void pointSettingsAt(const QString& baseUrl, const SimConfig& account) {
        const QString path = _settingsDir.path() + QStringLiteral("/kestrova-%1.ini").arg(++_settingsFiles);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One arg call with all four values fills the placeholders in a single pass, so a random
        // password that happens to contain %4 is not expanded again.
        file.write(QStringLiteral("[general]\nprofile=production\n[backend]\nbaseUrl=%1\nserviceUser=%2\n"
                                  "servicePassword=%3\nserviceSystemCode=%4\n")
                       .arg(baseUrl, account.serviceUser, account.servicePassword, account.serviceSystemCode)
                       .toUtf8());
        // Closing flushes the text to disk before reloadForTesting reads the file.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        InstallationSettings::reloadForTesting(path);
    }

    qsizetype logins() const { return sim.requestsTo(endpoint::kLogin).size(); }
    QStringList loggedAt(const QString& level) const {
        // The anchor and the trailing space select by level alone: a WARNING whose text mentions
        // INFO is not returned for INFO.
        return logged.filter(QRegularExpression("^" + level + " "));
    }

    sim::BackendSimulator sim;
    QStringList logged;

  private:
    QTemporaryDir _settingsDir;
    int _settingsFiles = 0;
    int _subscription = 0;
};

}  // namespace kestrova::test
