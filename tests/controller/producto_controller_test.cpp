#include "controller/producto_controller.h"

#include <gtest/gtest.h>

#include "service/database.h"
#include "support/db_fixture.h"

namespace {

using kestrova::test::run;

ProductoModel producto(const QString& codigo, const QString& descripcion, const QString& estado = "ACT") {
    ProductoModel p;
    p.descripcion = descripcion;
    p.codigoPrincipal = codigo;
    p.estado = estado;
    p.kardex = false;
    return p;
}

std::vector<QString> codes(const std::vector<ProductoModel>& ps) {
    std::vector<QString> out;
    for (const auto& p : ps) out.push_back(p.codigoPrincipal);
    return out;
}

}  // namespace

class ProductoControllerTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&ProductoModel::schema()}; }
};

TEST_F(ProductoControllerTest, StartsEmptyAndLoading) {
    InventoryController c;
    EXPECT_TRUE(c.productos.isLoading());
    EXPECT_EQ(c.busqueda.value(), std::nullopt);
    EXPECT_EQ(c.productoSeleccionado.value(), std::nullopt);
    EXPECT_EQ(c.archivoImportado.value(), std::nullopt);
    EXPECT_FALSE(c.seleccionarTodos.value());
    EXPECT_TRUE(c.productosSeleccionados.empty());
    EXPECT_TRUE(run(c.productos.result()).empty());
    EXPECT_EQ(&productoController(), &productoController());
}

TEST_F(ProductoControllerTest, ProductsFollowTheSearchTextAndRefreshes) {
    run(Database().agregarProductosLista({producto("A-1", "Arroz"), producto("B-2", "Frijol", "DES")}));
    InventoryController c;
    EXPECT_EQ(codes(run(c.productos.result())), (std::vector<QString>{"A-1", "B-2"}));  // active or not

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
    EXPECT_THROW(run(c.productos.result()), DatabaseError);
    EXPECT_TRUE(c.productos.hasError());
    EXPECT_FALSE(c.productos.error().isEmpty());
}
