#pragma once

#include <chrono>

#include "support/backend_sim_env.h"

namespace kestrova::test {

// The password recovery against the simulated back-end over loopback: a company whose tax number is
// kRuc, the installation settings pointing at it with its service account, short time-outs, and the
// recovery service's login forgotten before and after.
class RecoveryBackend {
  public:
    static inline const QString kRuc = QStringLiteral("155-1-2024");

    void start() {
        sim.start();
        useBackendWithAccount(sim.baseUrl().toString(), sim.config());
        AdminAuthService::resetForTesting();
        BackendTimeouts::current().login = BackendTimeouts::current().recovery =
            std::chrono::milliseconds(2000);
    }
    void stop() {
        BackendTimeouts::resetForTesting();
        AdminAuthService::resetForTesting();
    }
    // The store holding this tax number, as stored locally.
    static void tienda(const QString& ruc) {
        TiendaModel t;
        t.id = 1;
        t.identificacion = ruc;
        t.secuencial = "001-001-1";
        run(Database().agregarTienda(t));
    }

    sim::BackendSimulator sim{company()};

  private:
    static SimConfig company() {
        SimConfig config = SimConfig::withRandomSecrets();
        config.companyRuc = kRuc;
        return config;
    }
};

}  // namespace kestrova::test
