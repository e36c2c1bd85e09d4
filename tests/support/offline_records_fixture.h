#pragma once

// Every collection on a fresh database, the device offline, and records stored as they wait for
// the next connectivity pass: sales still to submit, customers and products still to register.

#include "model/collections.h"
#include "service/database/database.h"
#include "support/db_fixture.h"
#include "utils/online_flag.h"

namespace kestrova::test {

class OfflineRecordsFixture : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    // Customers and products stored while offline wait for the next pass.
    void SetUp() override {
        DbFixture::SetUp();
        isDeviceConnected().set(false);
    }

    // A sale named `name` in its information; `pending` when it is not submitted yet.
    static void addVenta(const QString& name, bool pending) {
        VentaModel v;
        v.informacion = name;
        v.fechaCreacion = QDateTime::currentDateTime();
        v.esSincronizado = !pending;
        v.tipoPago = "02";
        v.cufe = "NA";
        run(Database().agregarVenta(v));
    }
    static void addCliente(const QString& name) {
        ClienteModel c;
        c.nombre = name;
        c.identificacion = "8-" + name;
        c.estado = "ACT";
        run(Database().agregarCliente(c));
    }
    static void addProducto(const QString& name) {
        ProductoModel p;
        p.descripcion = name;
        p.codigoPrincipal = "P-" + name;
        p.estado = "ACT";
        run(Database().agregarProducto(p));
    }
};

}  // namespace kestrova::test
