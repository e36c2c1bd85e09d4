#pragma once

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>

#include "backend_sim/backend_simulator.h"
#include "backend_sim/endpoint_names.h"
#include "model/collections.h"
#include "model/tienda_model.h"
#include "service/backend/api/admin_auth_service.h"
#include "service/backend/api/backend_timeouts.h"
#include "support/db_fixture.h"
#include "utils/installation_settings.h"
#include "utils/logger.h"
#include "utils/online_flag.h"

namespace kestrova::test {

namespace endpoint = sim::endpoint;
using sim::Behaviour;
using sim::Json;
using sim::RecordedRequest;
using sim::SimConfig;

// Makes an owner-only installation settings file of the production profile holding `backend`
// (lines of its [backend] section) the settings of this process. Each call writes a file of its
// own: Qt's settings cache would not notice a same-size rewrite.
inline void useBackendSettings(const QByteArray& backend) {
    static QTemporaryDir dir;
    static int written = 0;
    const QString path = dir.path() + QStringLiteral("/backend-%1.ini").arg(++written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner));
    file.write("[general]\nprofile=production\n[backend]\n" + backend);
    file.close();
    InstallationSettings::reloadForTesting(path);
}

// The back-end base address of the installation settings becomes `base`.
inline void useBackendAt(const QUrl& base) {
    useBackendSettings("baseUrl=" + base.toEncoded() + "\n");
}

// The back-end base address `baseUrl` with the service account of `account`.
inline void useBackendWithAccount(const QString& baseUrl, const SimConfig& account) {
    useBackendSettings(
        QStringLiteral("baseUrl=%1\nserviceUser=%2\nservicePassword=%3\nserviceSystemCode=%4\n")
            .arg(baseUrl, account.serviceUser, account.servicePassword, account.serviceSystemCode)
            .toUtf8());
}

// A simulator whose store key is "primaria;secundaria", so the provider's calls must carry "primaria".
inline SimConfig providerConfig() {
    SimConfig config = SimConfig::withRandomSecrets();
    config.subscriptionKey = QStringLiteral("primaria;secundaria");
    return config;
}

inline SimConfig companyConfig(const QString& ruc = QStringLiteral("155-1-2024")) {
    SimConfig config = SimConfig::withRandomSecrets();
    config.companyRuc = ruc;
    return config;
}

// A store under the tax number `ruc`, the simulator's company: what the sending of a new customer or
// product and the company's enrolment need.
inline TiendaModel companyStore(const QString& ruc, const QString& secuencial) {
    TiendaModel t;
    t.id = 1;
    t.identificacion = ruc;
    t.secuencial = secuencial;
    return t;
}

// The store that issues in the provider's tests, stored: store 0001, point 002, its next number 46,
// under the tax number `ruc` with the store key `key`.
inline void storeIssuingStore(const QString& ruc = QStringLiteral("155596713-2-2015"),
                              const QString& key = QStringLiteral("primaria;secundaria")) {
    TiendaModel tienda;
    tienda.id = 1;
    tienda.razonSocial = QStringLiteral("Tienda Kestrova S.A.");
    tienda.identificacion = ruc;
    tienda.secuencial = QStringLiteral("0001-002-46");
    tienda.subscriptionKey = key;
    run(Database().agregarTienda(tienda));
}

// A simulator on a free loopback port, made the installation's back-end for each test.
class BackendSimFixture {
  protected:
    explicit BackendSimFixture(SimConfig config = providerConfig()) : sim(std::move(config)) {
        sim.start();
        useBackendAt(sim.baseUrl());
    }

    sim::BackendSimulator sim;
};

// The simulator with the installation's service account pointing at it, a fresh login state, short
// time-outs, every collection of the application, and every log record captured as it was made
// (before the log writer's masking) and as the log writer writes it (`written`).
class BackendTest : public DbFixture, public BackendSimFixture {
  protected:
    explicit BackendTest(SimConfig config = companyConfig()) : BackendSimFixture(std::move(config)) {}

    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }

    void SetUp() override {
        DbFixture::SetUp();
        pointSettingsAt(sim.baseUrl().toString(), sim.config());
        AdminAuthService::resetForTesting();
        BackendTimeouts& timeouts = BackendTimeouts::current();
        timeouts.login = timeouts.recovery = timeouts.admin = timeouts.enrolment =
            std::chrono::milliseconds(3000);
        timeouts.retryPause = std::chrono::milliseconds(50);
        isDeviceConnected().set(true);
        Logger::setRootLevel(LogLevel::ALL);
        _subscription = Logger::subscribe([this](const LogRecord& r) {
            logged << logLevelName(r.level) + QStringLiteral(" ") + r.message +
                          (r.error ? QStringLiteral(" | ") + *r.error : QString());
            written << AppLogger::formatLine(r);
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

    void pointSettingsAt(const QString& baseUrl, const SimConfig& account) {
        useBackendWithAccount(baseUrl, account);
    }

    qsizetype logins() const { return sim.requestsTo(endpoint::kLogin).size(); }
    QStringList loggedAt(const QString& level) const {
        return logged.filter(QRegularExpression("^" + level + " "));
    }

    QStringList logged;
    QStringList written;

  private:
    int _subscription = 0;
};

}  // namespace kestrova::test
