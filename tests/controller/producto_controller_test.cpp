/*
 * Checks how the inventory controller's product list follows its inputs: a new search text or page
 * changes the result without a refresh, while a change of the stored products needs refresh() to
 * show. Results come in pages of seven, with totals over all matches. Each test builds its own
 * controller, so no search, page or selection carries over from another one.
 */
#include "controller/producto_controller.h"

#include <gtest/gtest.h>

#include "service/database/database.h"
#include "support/db_fixture.h"

namespace producto_controller_test {

using kestrova::test::run;

// The state is "ACT" unless a test passes "DES" for a product that is not active; the list shows
// both.
ProductoModel producto(const QString& codigo, const QString& descripcion, const QString& estado = "ACT") {
    ProductoModel p;
    p.descripcion = descripcion;
    p.codigoPrincipal = codigo;
    p.estado = estado;
    p.kardex = false;
    return p;
}

// Reduces products to their codes in the given order, so one comparison checks both which products
// came and how they are sorted.
std::vector<QString> codes(const std::vector<ProductoModel>& ps) {
    std::vector<QString> out;
    for (const auto& p : ps) out.push_back(p.codigoPrincipal);
    return out;
}

std::vector<QString> codes(const PagedResult<ProductoModel>& page) {
    return codes(page.items);
}

class ProductoControllerTest : public DbFixture {
  protected:
    // Opens the database with the product collection alone, which is all these tests store.
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&ProductoModel::schema()}; }
};

TEST_F(ProductoControllerTest, StartsEmptyAndLoading) {
    InventoryController c;
    // Has to be checked before result() is waited for, because the first query starts without
    // being asked and ends loading when it is done.
    EXPECT_TRUE(c.productos.isLoading());
    EXPECT_EQ(c.busqueda.value(), std::nullopt);
    EXPECT_EQ(c.productoSeleccionado.value(), std::nullopt);
    EXPECT_EQ(c.archivoImportado.value(), std::nullopt);
    EXPECT_FALSE(c.seleccionarTodos.value());
    EXPECT_TRUE(c.productosSeleccionados.empty());
    EXPECT_TRUE(run(c.productos.result()).items.empty());
    EXPECT_EQ(&productoController(), &productoController());
}

TEST_F(ProductoControllerTest, ProductsFollowTheSearchTextAndRefreshes) {
    run(Database().agregarProductosLista({producto("A-1", "Arroz"), producto("B-2", "Frijol", "DES")}));
    InventoryController c;
    EXPECT_EQ(codes(run(c.productos.result())), (std::vector<QString>{"A-1", "B-2"}));  // active or not

    // Finds "Frijol" although only its first letters are given and in capitals, so case does not
    // matter.
    c.busqueda.set(QString("FRIJ"));
    EXPECT_EQ(codes(run(c.productos.result())), std::vector<QString>{"B-2"});

    // A change of the collection is seen at the next refresh.
    run(Database().agregarProducto(producto("B-3", "Frijol rojo")));
    c.productos.refresh();
    EXPECT_EQ(codes(run(c.productos.result())), (std::vector<QString>{"B-2", "B-3"}));
}

TEST_F(ProductoControllerTest, AFailedQueryBecomesTheErrorState) {
    // A database opened without the product collection cannot answer.
    Database::setSchemasForTesting({&TipoPagoModel::schema()});
    Database::resetForTesting();
    InventoryController c;
    // The failure shows in two ways: whoever waits for the result gets the exception, and the list
    // itself keeps an error with its text.
    EXPECT_THROW(run(c.productos.result()), DatabaseError);
    EXPECT_TRUE(c.productos.hasError());
    EXPECT_FALSE(c.productos.error().isEmpty());
}

TEST_F(ProductoControllerTest, ReadsOnePageAtATimeAndANewSearchStartsAtTheFirst) {
    std::vector<ProductoModel> lista;
    // The numbers are padded to two digits, so P-02 comes before P-10 when the codes are compared
    // as text. Odd numbers get "Impar", which makes nine of the seventeen.
    for (int i = 1; i <= 17; ++i)
        lista.push_back(producto(QString("P-%1").arg(i, 2, 10, QChar('0')), i % 2 ? "Impar" : "Par"));
    run(Database().agregarProductosLista(lista));
    InventoryController c;
    PagedResult<ProductoModel> page = run(c.productos.result());
    // Seventeen products in pages of seven fill two pages and leave three for a third.
    EXPECT_EQ(page.total, 17);
    EXPECT_EQ(page.totalPages, 3);
    EXPECT_EQ(page.items.size(), 7u);

    // Pages count from zero, so page 2 is the third and last one.
    c.irAPagina(2);
    page = run(c.productos.result());
    EXPECT_EQ(page.page, 2);
    EXPECT_EQ(codes(page), (std::vector<QString>{"P-15", "P-16", "P-17"}));

    // Past the end: the last page.
    c.irAPagina(9);
    EXPECT_EQ(run(c.productos.result()).page, 2);

    // Nine odd products: two pages, the search shows the first.
    c.irAPagina(2);
    c.buscar(QString("impar"));
    page = run(c.productos.result());
    // The search itself went back to page 0; nine matches fill only two pages, so page 2 would lie
    // past their end.
    EXPECT_EQ(c.pagina(), 0);
    EXPECT_EQ(page.total, 9);
    EXPECT_EQ(page.totalPages, 2);
    EXPECT_EQ(page.items.front().codigoPrincipal, "P-01");
}

}  // namespace producto_controller_test
