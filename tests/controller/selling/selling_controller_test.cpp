/*
 * Drives the counter's cart through its events and checks the published state against the lines
 * held by the cart service. An event goes through `dispatch`, changes the service's lines and is
 * published as a new cart state; the two must agree after additions, edits and removals. The cart
 * has to be started and loaded first, since item events sent earlier are dropped. Other tests
 * cover the total with discount and ITBMS, recovery after a failed event, the lowering of stock in
 * the database and the saved printer name.
 */
#include "controller/selling/selling_controller.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

#include "controller/producto_controller.h"
#include "model/collections.h"
#include "service/database/database.h"
#include "support/db_fixture.h"

namespace selling_controller_test {

using kestrova::test::run;
using kestrova::test::spinUntil;
using namespace std::chrono_literals;

// A product with a stock of 10 and every property its JSON copy needs, `kardex` among them. The
// quantity for sale, `cantidad`, is left at its default of 1. Passing `std::nullopt` as `itbms`
// gives a product stored without a rate.
ProductoModel producto(int64_t id, const QString& codigo, double precio, std::optional<double> itbms = 0.07) {
    ProductoModel p;
    p.id = id;
    p.descripcion = "Producto " + codigo;
    p.codigoPrincipal = codigo;
    p.cantidadProducto = 10;
    p.precioUnitario = precio;
    p.estado = "ACT";
    p.itbms = itbms;
    p.kardex = true;
    return p;
}

// Comparing the codes as a list checks which lines there are and their order at once.
std::vector<QString> codigos(const std::vector<ProductoModel>& lineas) {
    std::vector<QString> out;
    for (const ProductoModel& p : lineas) out.push_back(p.codigoPrincipal);
    return out;
}

// A controller over its own cart service, whose start-up pause is a few milliseconds.
class SellingControllerTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }

    // The event is not awaited; the test spins the event loop until the loaded state is published.
    // Tests that send item events call this first, because the cart ignores them while it loads.
    void start() {
        [[maybe_unused]] QCoro::Task<void> carga = controller.dispatch(CartStarted{});
        ASSERT_TRUE(spinUntil([&] { return controller.carro().value().isLoaded(); }));
    }
    void send(CartEvent event) { run(controller.dispatch(std::move(event))); }
    const CartState& state() const { return controller.carro().value(); }
    // Needs a loaded cart: after a failed event the state holds no cart, so such tests look at
    // `state()` before they come here.
    const Cart& cart() const { return *state().cart; }
    // Gives a copy, so a line kept by a test stays as it was while later events change the cart.
    ProductoModel line(std::size_t i) const { return cart().items.at(i); }

    // Declared before the controller, which keeps a reference to it: members are destroyed in
    // reverse order, so the service outlives its user.
    CartService service{{}, 1ms};
    SellingController controller{service};
};

TEST_F(SellingControllerTest, StartsWithItsInitialChoicesAndLoadsTheCartLater) {
    EXPECT_TRUE(controller.activo.value());
    EXPECT_EQ(controller.tipoPagoSeleccionado.value(), std::nullopt);
    EXPECT_EQ(controller.clienteSeleccionado.value(), std::nullopt);
    EXPECT_EQ(controller.usuarioSeleccionado.value(), std::nullopt);
    EXPECT_EQ(controller.consumidorFinal.value(), std::nullopt);
    EXPECT_EQ(controller.impresora.value(), "Xprinter XP-T371U");
    EXPECT_TRUE(state().isLoading());
    EXPECT_EQ(&controller.cartService, &service);

    // An item event while the cart loads is lost.
    [[maybe_unused]] QCoro::Task<void> carga = controller.dispatch(CartStarted{});
    send(CartItemAdded{producto(1, "A", 1)});
    EXPECT_TRUE(state().isLoading());
    ASSERT_TRUE(spinUntil([&] { return state().isLoaded(); }));
    EXPECT_TRUE(cart().items.empty());
    EXPECT_TRUE(service.productos().empty());
}

// A second addition finds the line by its code, so A goes to 2 units and stays ahead of B instead
// of moving to the end.
TEST_F(SellingControllerTest, AddingTheSameProductTwiceRaisesItsQuantityInItsPlace) {
    start();
    const ProductoModel a = producto(1, "A", 2.5);
    send(CartItemAdded{a});
    send(CartItemAdded{producto(2, "B", 1.0)});
    // 2.50 + 0.18 and 1.00 + 0.07, each line as the invoice writes it.
    EXPECT_DOUBLE_EQ(cart().precioTotal(), 3.75);
    send(CartItemAdded{a});

    EXPECT_EQ(codigos(cart().items), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(line(0).cantidad, 2);
    EXPECT_EQ(cart().productoTotal(), 3);
    // The tax is rounded on the line, not on the unit: 2 x 2.50 = 5.00 plus 0.35 is 5.35, while
    // doubling the single line's 2.68 would give 5.36.
    EXPECT_DOUBLE_EQ(cart().precioTotal(), 5.35 + 1.07);
    EXPECT_EQ(service.productos(), cart().items);
    EXPECT_EQ(a.cantidad, 1);  // the stored product is not the line
}

// The copy fills what the product lacks: a missing rate becomes 0, so the total is the bare 4.25,
// and missing texts become empty ones. `esSincronizado` does not travel with it: false goes in and
// the line shows true.
TEST_F(SellingControllerTest, ALineIsACopyThroughTheJsonForm) {
    start();
    ProductoModel p = producto(7, "SIN-TASA", 4.25, std::nullopt);
    p.esSincronizado = false;
    send(CartItemAdded{p});

    const ProductoModel l = line(0);
    EXPECT_EQ(l.cantidad, 1);
    EXPECT_EQ(l.itbms, 0.0);
    EXPECT_EQ(l.codigoAuxiliar, QString(""));
    EXPECT_EQ(l.medida, QString(""));
    EXPECT_TRUE(l.esSincronizado);
    EXPECT_EQ(cart().precioTotal(), 4.25);
}

// The cart total is the invoice's total: the unit discount is deducted before ITBMS.
TEST_F(SellingControllerTest, TheCartTotalDeductsTheUnitDiscount) {
    start();
    ProductoModel p = producto(1, "D", 10.0, 0.07);
    p.descuentoUnitario = 1.0;
    send(CartItemAdded{p});
    send(CartItemCantidadActualizada{line(0), 3});

    // 27.00 plus 1.89 of tax. Taking the discount off after the tax would give 32.10 - 3.00 =
    // 29.10.
    EXPECT_NEAR(cart().precioTotal(), 28.89, 1e-9);  // (10 - 1) x 3 x 1.07
    EXPECT_EQ(cart().productoTotal(), 3);
}

TEST_F(SellingControllerTest, EditsReplaceTheLineWithTheSameCodeInTheCartAndTheService) {
    start();
    send(CartItemAdded{producto(1, "A", 1)});
    send(CartItemAdded{producto(2, "B", 2)});
    send(CartItemAdded{producto(3, "C", 3)});
    // The line as it was before the edits, with quantity 1. It is the base of the expected line
    // and, further down, the outdated copy an event carries.
    const ProductoModel antes = line(1);

    send(CartItemCantidadActualizada{antes, 4});
    EXPECT_EQ(line(1).cantidad, 4);
    send(CartItemItbmsActualizado{line(1), 0.15});
    EXPECT_EQ(line(1).itbms, 0.15);
    send(CartItemDescripcionActualizada{line(1), "Bolsa grande"});

    // Built from the earlier copy and the three edits, so the comparison also fails if an edit
    // changes some other field.
    ProductoModel esperada = antes;
    esperada.cantidad = 4;
    esperada.itbms = 0.15;
    esperada.descripcion = "Bolsa grande";
    EXPECT_EQ(line(1), esperada);
    EXPECT_EQ(codigos(cart().items), (std::vector<QString>{"A", "B", "C"}));
    EXPECT_EQ(service.productos(), cart().items);
    // 1 + 4 + 1 units.
    EXPECT_EQ(cart().productoTotal(), 6);
    // An event carrying an older copy of the line still finds it by its code.
    send(CartItemCantidadActualizada{antes, 2});
    EXPECT_EQ(line(1).cantidad, 2);
    // An edit takes only its own field from the event. The outdated copy still has the old
    // description, and that must not come back.
    EXPECT_EQ(line(1).descripcion, "Bolsa grande");
}

TEST_F(SellingControllerTest, AnEditForACodeNotInTheCartPublishesNothing) {
    start();
    send(CartItemAdded{producto(1, "A", 1)});
    // Attached after the addition, so it counts only what the three edits publish.
    QSignalSpy publicado(&controller.carro(), &ObservableBase::changed);
    const ProductoModel ajeno = producto(9, "Z", 1);
    send(CartItemCantidadActualizada{ajeno, 5});
    send(CartItemItbmsActualizado{ajeno, 0.1});
    send(CartItemDescripcionActualizada{ajeno, "otro"});
    EXPECT_EQ(publicado.count(), 0);
    EXPECT_EQ(codigos(cart().items), std::vector<QString>{"A"});
}

TEST_F(SellingControllerTest, RemovingTakesOutThatLineOnly) {
    start();
    send(CartItemAdded{producto(1, "A", 1)});
    send(CartItemAdded{producto(2, "B", 2)});
    send(CartItemRemoved{line(0)});
    EXPECT_EQ(codigos(cart().items), std::vector<QString>{"B"});
    EXPECT_EQ(codigos(service.productos()), std::vector<QString>{"B"});

    // A line that is not (or no longer) in the cart removes nothing.
    ProductoModel viejo = line(0);
    viejo.cantidad = 9;
    send(CartItemRemoved{viejo});
    EXPECT_EQ(codigos(cart().items), std::vector<QString>{"B"});
    EXPECT_EQ(service.productos().size(), 1u);
}

// The product was deleted and entered again under the same code while its line was in the cart.
TEST_F(SellingControllerTest, AProductEnteredAgainUnderTheSameCodeJoinsItsLine) {
    start();
    send(CartItemAdded{producto(1, "A", 1)});
    send(CartItemAdded{producto(5, "A", 1)});
    ASSERT_EQ(cart().items.size(), 1u);
    EXPECT_EQ(line(0).cantidad, 2);
    // The line is matched by code and takes over the id of the product entered last, so it no
    // longer points at the deleted record.
    EXPECT_EQ(line(0).id, 5);
}

// A failed event replaces the whole cart by an error, including the line A that was fine. Further
// additions are dropped in that state. Paying starts over with an empty cart, an empty service and
// the customer's name let go.
TEST_F(SellingControllerTest, AFailedEventFailsTheCartUntilItIsPaid) {
    start();
    send(CartItemAdded{producto(1, "A", 1)});
    controller.consumidorFinal.set(QString("Ana"));
    ProductoModel sinKardex = producto(2, "K", 1);
    sinKardex.kardex = std::nullopt;  // a record stored without the property: its JSON copy fails
    send(CartItemAdded{sinKardex});
    ASSERT_TRUE(state().hasError());
    EXPECT_FALSE(state().cart);
    EXPECT_TRUE(state().failure);
    EXPECT_FALSE(state().error.isEmpty());

    send(CartItemAdded{producto(3, "B", 1)});  // dropped
    EXPECT_TRUE(state().hasError());

    // Created after the failure, so only the states published by `CartPaid` are counted.
    QSignalSpy publicado(&controller.carro(), &ObservableBase::changed);
    send(CartPaid{});
    EXPECT_EQ(publicado.count(), 2);  // loading, then the empty cart
    ASSERT_TRUE(state().isLoaded());
    EXPECT_TRUE(cart().items.empty());
    EXPECT_TRUE(service.productos().empty());
    EXPECT_EQ(controller.consumidorFinal.value(), std::nullopt);
}

TEST_F(SellingControllerTest, UpdateBatchLowersTheStockOfEachSoldProduct) {
    ProductoModel a = producto(100, "A", 1);
    a.cantidadProducto = 3;
    ProductoModel b = producto(200, "B", 1);
    b.cantidadProducto = 10;
    run(Database().agregarProductosLista({a, b}));

    ProductoModel lineaA = a;
    // More than the 3 in stock: the result is not held at zero but goes to 3 - 5 = -2.
    lineaA.cantidad = 5;
    // Never stored, and placed between the two others to show that an absent product is passed
    // over, is not created, and does not stop the line after it.
    ProductoModel borrado = producto(300, "GONE", 1);
    ProductoModel lineaB = b;
    lineaB.cantidad = 2;
    run(controller.updateBatch({lineaA, borrado, lineaB}));

    const std::optional<ProductoModel> storedA = run(Database().obtenerProductoPorId(100));
    const std::optional<ProductoModel> storedB = run(Database().obtenerProductoPorId(200));
    ASSERT_TRUE(storedA && storedB);
    EXPECT_EQ(storedA->cantidadProducto, -2);
    // Only the stock is written back. The 5 units of the sold line must not end up as the stored
    // product's own quantity.
    EXPECT_EQ(storedA->cantidad, 1);
    EXPECT_EQ(storedB->cantidadProducto, 8);
    EXPECT_FALSE(run(Database().obtenerProductoPorId(300)));

    // The product list is read again shortly after.
    InventoryController& productos = productoController();
    // The read runs in the background, so the list may still be loading or hold older data; the -2
    // shows that it was read after the stock was lowered.
    EXPECT_TRUE(spinUntil([&] {
        const auto& lista = productos.productos.value();
        return !productos.productos.isLoading() && lista && lista->items.size() == 2 &&
               lista->items.at(0).cantidadProducto == -2;
    }));
}

TEST_F(SellingControllerTest, TheSavedPrinterNameIsTakenTrimmedWhenItHasOne) {
    struct Case {
        const char* name;
        bool withStore;
        std::optional<QString> saved;
        QString expected;
    };
    const Case cases[] = {
        {"no store", false, std::nullopt, "Xprinter XP-T371U"},
        {"no printer saved", true, std::nullopt, "Xprinter XP-T371U"},
        {"only blanks", true, QString("   "), "Xprinter XP-T371U"},
        {"a name", true, QString("  EPSON TM-T20  "), "EPSON TM-T20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the store of the previous case has to go before the
        // next one is set up.
        onStorageNow([](DbHandle& h) { h.writeTxnSync([&] { tiendaModels(h).clear(); }); });
        if (c.withStore) {
            TiendaModel t;
            t.id = 1;
            t.vimpresora = c.saved;
            run(Database().agregarTienda(t));
        }
        // A new controller for each case starts from the default printer name; a shared one would
        // still show the name taken by an earlier case.
        SellingController fresh;
        run(fresh.cargarImpresoraGuardada());
        EXPECT_EQ(fresh.impresora.value(), c.expected);
    }
}

// Starting again (a new visit to the counter) shows the lines the service still holds and keeps them.
TEST_F(SellingControllerTest, ARestartedCartKeepsTheLinesOfItsService) {
    start();
    send(CartItemAdded{producto(1, "A", 1)});
    // The second start loads from the same service, so the line must appear once, neither lost nor
    // doubled.
    start();
    ASSERT_EQ(codigos(cart().items), std::vector<QString>{"A"});
    EXPECT_EQ(codigos(service.productos()), std::vector<QString>{"A"});
}

}  // namespace selling_controller_test
