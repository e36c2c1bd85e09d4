/*
 * Drives saving, deleting and importing products, with a simulated back-end that receives what is
 * sent. The operations work on the local database and on the shared product controller: a saved
 * edit clears the selection, a deletion has the list read again, and an accepted import empties
 * the chosen rows. Of the products saved one by one only a new one is sent, and its answer may
 * arrive after the save has returned, so the test waits for it before counting requests.
 */
#include "controller/product_operations.h"

#include <cmath>

#include "controller/producto_controller.h"
#include "controller/store_backend_fixture.h"

namespace product_operations_test {

using namespace kestrova::test;
using kestrova::test::run;
using R = GuardadoDeProducto::Resultado;

// A product as typed in the form. The default price of 2.5 without a discount passes the field
// rules, so a case only states the values it is about.
ProductoModel tecleado(const QString& codigo, const QString& descripcion, double precio = 2.5,
                       double descuento = 0) {
    ProductoModel p;
    p.codigoPrincipal = codigo;
    p.descripcion = descripcion;
    p.precioUnitario = precio;
    p.descuentoUnitario = descuento;
    return p;
}

class ProductOperationsTest : public StoreBackendTest {
  protected:
    void SetUp() override {
        StoreBackendTest::SetUp();
        // The controller is shared between tests, so the search, page and selections an earlier
        // test may have left are put back first.
        InventoryController& c = productoController();
        c.busqueda.set(std::nullopt);
        c.irAPagina(0);
        c.productoSeleccionado.set(std::nullopt);
        c.productosSeleccionados.clear();
    }
    void TearDown() override {
        settle();
        // The list may still be loading when a test ends. Its query gets up to two seconds to
        // finish before the fixture takes the database down.
        spinUntil([] { return !productoController().productos.isLoading(); }, std::chrono::seconds(2));
        productoController().productosSeleccionados.clear();
        StoreBackendTest::TearDown();
    }
    // Searches all stored products, so the answer does not depend on the controller's search text
    // or page.
    static std::optional<ProductoModel> storedCode(const QString& code) {
        for (const ProductoModel& p : run(Database().obtenerProductos()))
            if (p.codigoPrincipal == code) return p;
        return std::nullopt;
    }
    // The total counts the products of all pages, not only the rows of the page shown.
    static int64_t listed() { return run(productoController().productos.result()).total; }
};

TEST_F(ProductOperationsTest, TheFieldRulesOnTheValues) {
    const double nan = std::nan("");
    // The discount must be strictly below the price: 1.99 on 2 passes, 2 on 2 does not, and a
    // price of 0 breaks both rules because a discount of 0 is not below it. A price that is not a
    // number is reported only at the price, without a second message at the discount.
    const struct {
        ProductoModel producto;
        // The messages stand in the order description, main code, price, discount; an empty one
        // means the field is right.
        ErroresDeProducto esperados;
    } casos[] = {
        {tecleado("A-1", "Arroz"), {}},
        {tecleado("", ""), {"Descripción es requerida", "Código Principal es requerido", "", ""}},
        {tecleado("A-1", "Arroz", 0),
         {"", "", "El valor debe ser mayor que cero",
          "El descuento no puede ser mayor o igual al precio unitario"}},
        {tecleado("A-1", "Arroz", nan), {"", "", "Ingrese un número válido", ""}},
        {tecleado("A-1", "Arroz", 2, nan), {"", "", "", "Ingrese un número válido"}},
        {tecleado("A-1", "Arroz", 2, -1), {"", "", "", "El valor no puede ser negativo"}},
        {tecleado("A-1", "Arroz", 2, 2),
         {"", "", "", "El descuento no puede ser mayor o igual al precio unitario"}},
        {tecleado("A-1", "Arroz", 2, 1.99), {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.producto.precioUnitario);
        const ErroresDeProducto e = erroresDeProducto(c.producto);
        EXPECT_EQ(e.descripcion, c.esperados.descripcion);
        EXPECT_EQ(e.codigoPrincipal, c.esperados.codigoPrincipal);
        EXPECT_EQ(e.precio, c.esperados.precio);
        EXPECT_EQ(e.descuento, c.esperados.descuento);
        EXPECT_EQ(e.ninguno(), c.esperados.ninguno());
    }
}

TEST_F(ProductOperationsTest, SavingGivesEachOutcomeAndSendsOnlyANewProduct) {
    // Both products are stored while the device counts as offline, so the one request counted at
    // the end belongs to the saves below.
    isDeviceConnected().set(false);
    run(Database().agregarProductosLista({tecleado("AB-12", "Café"), tecleado("NS-1", "Sin enviar")}));
    isDeviceConnected().set(true);
    const ProductoModel sinEnviar = *storedCode("NS-1");
    // The back-end answers the registration with an error, so the new product has to stay stored
    // and marked as not synchronized.
    sim.script(endpoint::kRegistroProducto, Behaviour::errorStatus(500, {{"message", "caído"}}));
    ProductoModel editado = sinEnviar;
    editado.descripcion = "Editado";
    // Keeps the id of NS-1 but takes the code of AB-12, which another stored product holds.
    ProductoModel ajeno = editado;
    ajeno.codigoPrincipal = "AB-12";

    struct Caso {
        const char* nombre;
        ProductoModel producto;
        std::optional<ProductoModel> editado;
        R esperado;
    };
    const std::vector<Caso> casos{
        {"a field breaks its rule", tecleado("P-0", "Gratis", 0), std::nullopt, R::invalido},
        {"a new one with a stored code", tecleado("AB-12", "Otro"), std::nullopt, R::codigoRepetido},
        {"an edit taking another's code", ajeno, sinEnviar, R::codigoRepetido},
        {"an edit", editado, sinEnviar, R::guardado},
        {"a new one", tecleado("7501-55", "Leche"), std::nullopt, R::guardado},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        productoController().productoSeleccionado.set(c.editado);
        const GuardadoDeProducto guardado = run(guardarProducto(c.producto, c.editado));
        EXPECT_EQ(guardado.resultado, c.esperado);
        // The detail carries the text of a database failure; a broken field rule or a repeated
        // code leaves it empty.
        EXPECT_TRUE(guardado.detalle.isEmpty());
        // A saved edit is no longer selected; a refusal leaves the selection as it was.
        EXPECT_EQ(productoController().productoSeleccionado.value().has_value(),
                  c.editado && c.esperado != R::guardado);
    }
    // The refused send's answer lands on the stored product: the end of the sending.
    std::optional<ProductoModel> nuevo;
    ASSERT_TRUE(spinUntil([&] { return (nuevo = storedCode("7501-55")) && !nuevo->esSincronizado; }));
    // Five saves lead to one request: three were refused before storing anything, and the edit was
    // stored without being sent.
    EXPECT_EQ(sim.requestsTo(endpoint::kRegistroProducto).size(), 1);
    EXPECT_TRUE(nuevo->id.has_value());
    EXPECT_TRUE(nuevo->fechaCreacion.has_value());
    EXPECT_EQ(storedCode("NS-1")->descripcion, "Editado");
    EXPECT_FALSE(storedCode("NS-1")->esSincronizado);
    EXPECT_EQ(storedCode("AB-12")->descripcion, "Café");
    EXPECT_FALSE(storedCode("P-0"));
    // AB-12, the edited NS-1 and the new 7501-55 make three; the refused products added nothing.
    EXPECT_EQ(listed(), 3);
}

TEST_F(ProductOperationsTest, DeletingOneOrAllReadsTheListAgain) {
    run(Database().agregarProductosLista({tecleado("A-1", "Uno"), tecleado("B-2", "Dos")}));
    using B = BorradoDeProductos::Resultado;
    EXPECT_EQ(run(eliminarProducto(*storedCode("A-1")->id)).resultado, B::borrado);
    EXPECT_FALSE(storedCode("A-1"));
    // The value is looked at directly, without waiting for the query here, so the deletion must
    // not return before the list has been read again.
    ASSERT_TRUE(productoController().productos.value());
    EXPECT_FALSE(productoController().productos.isLoading());
    EXPECT_EQ(productoController().productos.value()->total, 1);

    // Page 3 is set on purpose: emptying the products has to bring the controller back to page 0
    // as well.
    productoController().irAPagina(3);
    EXPECT_EQ(run(limpiarProducto()).resultado, B::borrado);
    EXPECT_TRUE(run(Database().obtenerProductos()).empty());
    EXPECT_EQ(productoController().pagina(), 0);
    EXPECT_FALSE(productoController().productos.isLoading());
    EXPECT_EQ(productoController().productos.value()->total, 0);
}

TEST_F(ProductOperationsTest, ImportingTheChoiceIsAllOrNothingAndKeepsARefusedChoice) {
    // This stored code collides with one of the two imported rows, and a single collision is
    // enough to keep the other row, N-1, out too.
    run(Database().agregarProducto(tecleado("AB-12", "Ya estaba")));
    using I = ImportacionDeSeleccion::Resultado;
    SeleccionDeFilas& seleccion = productoController().productosSeleccionados;
    // The preview's road: the shared rows and the chosen ones handed over.
    seleccion.mostrar(FilasDeImportacion::agrupar({tecleado("N-1", "Nuevo"), tecleado("AB-12", "Otra vez")}));
    seleccion.elegirTodas(true);
    std::vector<size_t> avance;
    const ImportacionDeSeleccion rechazada = run(importarSeleccion(
        seleccion.filas(), seleccion.indices(), [&](size_t hechos, size_t) { avance.push_back(hechos); }));
    EXPECT_EQ(rechazada.resultado, I::rechazada);
    ASSERT_EQ(rechazada.rechazados.size(), 1u);
    EXPECT_EQ(rechazada.rechazados[0].codigoPrincipal, "AB-12");
    EXPECT_EQ(rechazada.guardados, 0);
    EXPECT_FALSE(storedCode("N-1"));
    // Both rows are still chosen, whereas the accepted import further down empties the choice.
    EXPECT_EQ(seleccion.size(), 2u);

    // Only the chosen rows go in.
    seleccion.mostrar(FilasDeImportacion::agrupar(
        {tecleado("N-1", "Nuevo"), tecleado("AB-12", "Otra vez"), tecleado("N-2", "Otro")}));
    // Rows are toggled by their position from zero, so 0 and 2 are N-1 and N-2 and the taken code
    // in row 1 stays out. Showing new rows has dropped the earlier choice; otherwise toggling row
    // 0 would take it out of the choice.
    seleccion.alternar(0);
    seleccion.alternar(2);
    const ImportacionDeSeleccion guardada = run(importarSeleccion(seleccion.filas(), seleccion.indices()));
    EXPECT_EQ(guardada.resultado, I::guardada);
    EXPECT_EQ(guardada.guardados, 2);
    EXPECT_TRUE(seleccion.empty());
    EXPECT_EQ(storedCode("AB-12")->descripcion, "Ya estaba");
    // AB-12 from the start plus the two imported products.
    EXPECT_EQ(listed(), 3);
    // Only the refused import was given the callback, so progress is reported even when nothing
    // ends up stored.
    EXPECT_FALSE(avance.empty());
}

// A database that cannot answer: the write tells its failure with its text, nothing is sent.
TEST_F(ProductOperationsTest, ADatabaseFailureIsToldWithItsDetail) {
    // The list of schemas leaves out the products, and the reset makes the database open again
    // with that list. The order matters: the schemas have to be set before the reset.
    Database::setSchemasForTesting({&TipoPagoModel::schema()});
    Database::resetForTesting();
    const GuardadoDeProducto guardado = run(guardarProducto(tecleado("A-1", "Arroz"), std::nullopt));
    EXPECT_EQ(guardado.resultado, R::fallido);
    EXPECT_FALSE(guardado.detalle.isEmpty());
    const BorradoDeProductos vaciado = run(limpiarProducto());
    EXPECT_EQ(vaciado.resultado, BorradoDeProductos::Resultado::fallido);
    EXPECT_FALSE(vaciado.detalle.isEmpty());
    settle();
    EXPECT_TRUE(sim.requestsTo(endpoint::kRegistroProducto).isEmpty());
}

}  // namespace product_operations_test
