/*
 * Checks the two customer lists of ClienteController, which share one search text but follow it
 * differently. The picker's list, clientes, is read again only on refresh and is cut at a limit,
 * with hayMas telling that more match. The page, paginaClientes, follows the search and the page
 * number by itself. Customers are written straight to the database, so a list already read needs a
 * refresh to show them.
 */
#include "controller/cliente_controller.h"

#include <gtest/gtest.h>

#include "service/database/database.h"
#include "support/db_fixture.h"

namespace cliente_controller_test {

using kestrova::test::run;

ClienteModel cliente(const QString& identificacion, const QString& nombre) {
    ClienteModel c;
    c.nombre = nombre;
    c.identificacion = identificacion;
    c.estado = "ACT";
    c.tipoReceptor = "02";
    return c;
}

// Keeps the order of the list, so comparing the result checks the order as well as the members.
std::vector<QString> ids(const std::vector<ClienteModel>& cs) {
    std::vector<QString> out;
    for (const auto& c : cs) out.push_back(c.identificacion);
    return out;
}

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
    EXPECT_EQ(ids(run(c.clientes.result()).items), (std::vector<QString>{"8-1-1", "E-9-9"}));

    // The whole list is read only when asked for: typing on the customers page reads pages alone.
    c.busqueda.set(QString("RÍOS"));
    EXPECT_FALSE(c.clientes.isLoading());
    c.clientes.refresh();
    EXPECT_EQ(ids(run(c.clientes.result()).items), std::vector<QString>{"8-1-1"});
    // The search also looks at the identification, again whatever the case: "e-9" finds E-9-9.
    c.busqueda.set(QString("e-9"));
    c.clientes.refresh();
    EXPECT_EQ(ids(run(c.clientes.result()).items), std::vector<QString>{"E-9-9"});
    c.busqueda.set(std::nullopt);
    c.clientes.refresh();
    EXPECT_EQ(run(c.clientes.result()).items.size(), 2u);
    // Each call gives the same controller, unlike the local one used above.
    EXPECT_EQ(&clienteController(), &clienteController());
}

// The picker reads a bounded list, whatever the customers are, and knows when more match.
TEST_F(ClienteControllerTest, ThePickerReadsAtMostItsLimitAndTellsWhenMoreMatch) {
    const int64_t limite = ClienteController::kClientesEnSelector;
    std::vector<ClienteModel> muchos;
    for (int64_t i = 1; i <= limite; ++i)
        muchos.push_back(cliente(QString("8-%1").arg(i), QString("Cliente %1").arg(i)));
    // These two bring the total to the limit plus two, so the unfiltered read is cut. Neither
    // contains "cliente", so that search matches exactly the limit, the edge where hayMas must
    // turn false.
    muchos.push_back(cliente("9-1", "Proveedor Uno"));
    muchos.push_back(cliente("E-1-1", "Otra Señora"));
    run(Database().agregarClientesLista(muchos));
    ClienteController c;
    ClientesDelSelector todos = run(c.clientes.result());
    EXPECT_EQ(int64_t(todos.items.size()), limite);
    EXPECT_TRUE(todos.hayMas);

    // Exactly the limit matches: all shown, nothing more to tell.
    c.busqueda.set(QString("cliente"));
    c.clientes.refresh();
    ClientesDelSelector justos = run(c.clientes.result());
    EXPECT_EQ(int64_t(justos.items.size()), limite);
    EXPECT_FALSE(justos.hayMas);
    c.busqueda.set(QString("Otra"));
    c.clientes.refresh();
    ClientesDelSelector una = run(c.clientes.result());
    EXPECT_EQ(ids(una.items), std::vector<QString>{"E-1-1"});
    EXPECT_FALSE(una.hayMas);
}

TEST_F(ClienteControllerTest, ThePageFollowsTheSearchAndAPageAskedFor) {
    std::vector<ClienteModel> muchos;
    for (int i = 1; i <= 9; ++i)
        muchos.push_back(cliente(QString("8-%1").arg(i), QString("Cliente %1").arg(i)));
    muchos.push_back(cliente("E-1-1", "Otra Señora"));
    run(Database().agregarClientesLista(muchos));
    ClienteController c;

    PagedResult<ClienteModel> pagina = run(c.paginaClientes.result());
    EXPECT_EQ(pagina.total, 10);
    EXPECT_EQ(pagina.totalPages, 2);
    // Ten customers at seven to a page make two pages, the second holding the remaining three.
    EXPECT_EQ(pagina.items.size(), 7u);

    // Pages count from zero, so this is the second and last one; asking for page 5 below also ends
    // at 1.
    c.irAPagina(1);
    pagina = run(c.paginaClientes.result());
    EXPECT_EQ(ids(pagina.items), (std::vector<QString>{"8-8", "8-9", "E-1-1"}));
    c.irAPagina(5);  // past the end: the last page
    EXPECT_EQ(run(c.paginaClientes.result()).page, 1);

    // A new search starts again at the first page, also when typed in the picker.
    c.buscar(QString("SEÑORA"));
    pagina = run(c.paginaClientes.result());
    EXPECT_EQ(c.pagina(), 0);
    EXPECT_EQ(pagina.total, 1);
    EXPECT_EQ(ids(pagina.items), std::vector<QString>{"E-1-1"});
    // Set directly, without buscar or a refresh, and the page still follows: "8-" matches the nine
    // numbered customers and leaves out E-1-1.
    c.busqueda.set(QString("8-"));
    EXPECT_EQ(run(c.paginaClientes.result()).total, 9);
}

}  // namespace cliente_controller_test
