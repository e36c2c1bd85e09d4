#pragma once

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "backend_sim/backend_simulator.h"
#include "utils/installation_settings.h"

namespace kestrova::test {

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

// A simulator on a free loopback port, made the installation's back-end for each test; its key is
// "primaria;secundaria", so the provider's calls must carry "primaria".
class BackendSimFixture {
  protected:
    static sim::SimConfig simConfig() {
        sim::SimConfig config = sim::SimConfig::withRandomSecrets();
        config.subscriptionKey = QStringLiteral("primaria;secundaria");
        return config;
    }

    BackendSimFixture() : sim(simConfig()) {
        sim.start();
        useBackendAt(sim.baseUrl());
    }

    sim::BackendSimulator sim;
};

}  // namespace kestrova::test
