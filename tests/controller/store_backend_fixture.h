#pragma once

// The back-end simulator with a stored store whose tax number is the simulator's company: what the
// sending of a new customer or product needs.

#include "model/tienda_model.h"
#include "service/database/database.h"
#include "support/backend_sim_env.h"

namespace store_backend {
// A customer as the form gives it: the rules of every field kept.
inline ClienteModel cliente(const QString& nombre, const QString& identificacion,
                            const QString& tipo = "02") {
    ClienteModel c;
    c.nombre = nombre;
    c.identificacion = identificacion;
    c.tipoReceptor = tipo;
    c.estado = "ACT";
    c.telefono = "022-2222";
    c.correo = "c@x.pa";
    return c;
}
}  // namespace store_backend

class StoreBackendTest : public kestrova::test::BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        TiendaModel t = kestrova::test::companyStore(sim.config().companyRuc, "0001-002-1");
        t.razonSocial = "Tienda";
        kestrova::test::run(Database().agregarTienda(t));
    }
};
