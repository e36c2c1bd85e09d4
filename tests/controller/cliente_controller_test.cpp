#include "controller/cliente_controller.h"

#include <gtest/gtest.h>

#include "service/database.h"
#include "support/db_fixture.h"

namespace {

using kestrova::test::run;

ClienteModel cliente(const QString& identificacion, const QString& nombre) {
    ClienteModel c;
    c.nombre = nombre;
    c.identificacion = identificacion;
    c.estado = "ACT";
    c.tipoReceptor = "02";
    return c;
}

std::vector<QString> ids(const std::vector<ClienteModel>& cs) {
    std::vector<QString> out;
    for (const auto& c : cs) out.push_back(c.identificacion);
    return out;
}

}  // namespace

class ClienteControllerTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&ClienteModel::schema()}; }
};

TEST_F(ClienteControllerTest, CustomersFollowTheSearchTextAndRefreshes) {
    ClienteController c;
    EXPECT_TRUE(c.clientes.isLoading());
    EXPECT_EQ(c.busqueda.value(), std::nullopt);
    EXPECT_EQ(c.clienteSeleccionado.value(), std::nullopt);
    EXPECT_TRUE(run(c.clientes.result()).empty());

    run(Database().agregarClientesLista({cliente("8-1-1", "Ana Ríos"), cliente("E-9-9", "Beto Ruiz")}));
    c.clientes.refresh();
    EXPECT_EQ(ids(run(c.clientes.result())), (std::vector<QString>{"8-1-1", "E-9-9"}));

    c.busqueda.set(QString("RÍOS"));
    EXPECT_EQ(ids(run(c.clientes.result())), std::vector<QString>{"8-1-1"});
    c.busqueda.set(QString("e-9"));
    EXPECT_EQ(ids(run(c.clientes.result())), std::vector<QString>{"E-9-9"});
    c.busqueda.set(std::nullopt);
    EXPECT_EQ(run(c.clientes.result()).size(), 2u);
    EXPECT_EQ(&clienteController(), &clienteController());
}
