// The counter's sale on the real road: what refuses it before anything is sent (the cart untouched),
// one sale at a time, and what its outcome does to the cart, the stock and the choices.

#include "controller/selling/cart_sale.h"
#include "invoice/issuing_fixture.h"

namespace cart_sale_test {

using namespace issuing_test;
using R = DocumentIssuer::Resultado;

class CartSaleTest : public IssuingFixture {};

// The cases run one after another on the same cart, database and simulator, so each pass first
// clears what the last one left. Refusals made before sending must leave cart, choices and stock
// alone. Once the request has gone out the cart is emptied even when the answer is a refusal, but
// the stock falls only for the authorised sale.
TEST_F(CartSaleTest, TheCountersSaleChecksItsCartAndSellerAndEmptiesTheCartOnceOver) {
    const UsuarioModel inactivo = vendedorInactivo();
    UsuarioModel desconocido = selling_test::vendedor();
    desconocido.id = 99;
    const ProductoModel cafe = selling_test::producto(101, "AB-12", "Café molido", 10.0, 5);
    // The name is blanks only, and the sale treats that like a missing name. The sound line before
    // it in the cart does not save the sale: the whole cart is refused.
    ProductoModel sinNombre = selling_test::producto(103, "EF-56", "  ", 12.0, 8, false);

    struct Case {
        const char* name;
        std::vector<ProductoModel> carro;
        std::optional<UsuarioModel> vendedor;
        bool conTipoPago;
        Behaviour behaviour;
        R resultado;
        bool sent;      // a request went out
        bool pagado;    // the cart is emptied and the choices let go
        int64_t stock;  // the stock of product 101 afterwards
    } cases[] = {
        {"empty cart",
         {},
         selling_test::vendedor(),
         true,
         Behaviour::normal(),
         R::sinLineas,
         false,
         false,
         5},
        {"a line without a name",
         {cafe, sinNombre},
         selling_test::vendedor(),
         true,
         Behaviour::normal(),
         R::nombreRequerido,
         false,
         false,
         5},
        {"nobody signed in", {cafe}, std::nullopt, true, Behaviour::normal(), R::sinUsuario, false, false, 5},
        {"a deactivated seller", {cafe}, inactivo, true, Behaviour::normal(), R::sinUsuario, false, false, 5},
        {"a seller no longer stored",
         {cafe},
         desconocido,
         true,
         Behaviour::normal(),
         R::sinUsuario,
         false,
         false,
         5},
        {"no payment type",
         {cafe},
         selling_test::vendedor(),
         false,
         Behaviour::normal(),
         R::sinTipoPago,
         false,
         false,
         5},
        {"refused",
         {cafe},
         selling_test::vendedor(),
         true,
         Behaviour::refuse({"RUC del receptor inválido"}),
         R::rechazada,
         true,
         true,
         5},
        {"authorised",
         {cafe},
         selling_test::vendedor(),
         true,
         Behaviour::normal(),
         R::autorizada,
         true,
         true,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case refused before sending leaves its lines in the cart. Without this, the next case
        // would add the coffee to a line already there and raise its quantity to 2 instead of
        // starting with one unit.
        run(controller().dispatch(CartPaid{}));
        for (const ProductoModel& p : c.carro) run(controller().dispatch(CartItemAdded{p}));
        // This choice is set in every case only to see whether the sale lets it go. The sale takes
        // its payment type from `venta.tipoPago`: the case without one is refused although the
        // controller still holds "02" here.
        TipoPagoModel efectivo;
        efectivo.codigo = QStringLiteral("02");
        controller().tipoPagoSeleccionado.set(efectivo);
        sim.clearRequests();
        sim.resetScripts();
        sim.script(endpoint::kAutorizar, c.behaviour, 1);
        // Documents pile up over the cases, so the check below compares with the count before this
        // sale, not with a fixed number.
        const size_t stored = documentos().size();
        // A copy taken before the sale, because a paid cart is empty afterwards and the document's
        // line still has to be compared with the line that was sold.
        const std::vector<ProductoModel> enCarro = cart().items;

        DocumentIssuer::Venta venta;
        venta.vendedor = c.vendedor;
        if (c.conTipoPago) venta.tipoPago = QStringLiteral("02");
        venta.informacion = QStringLiteral("mostrador");
        const DocumentIssuer::ResultadoEmision r = run(venderCarro(venta));

        EXPECT_EQ(r.resultado, c.resultado) << r.texto.toStdString();
        EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), c.sent ? 1 : 0);
        EXPECT_EQ(r.carroPagado, c.pagado);
        EXPECT_TRUE(r.falloStock.isEmpty());
        EXPECT_TRUE(r.falloCarro.isEmpty());
        // The products of a case have different codes, so the cart holds one line for each of them
        // and an untouched cart has the size of `carro`.
        EXPECT_EQ(cart().items.size(), c.pagado ? 0u : c.carro.size());
        EXPECT_EQ(controller().tipoPagoSeleccionado.value().has_value(), !c.pagado);
        EXPECT_EQ(documentos().size(), stored + (r.almacenado() ? 1 : 0));
        // The authorised case sells one unit of a stock of 5, which leaves 4.
        EXPECT_EQ(run(Database().obtenerProductoPorId(101))->cantidadProducto, c.stock);
        if (r.almacenado()) {
            const VentaModel& v = *r.documento;
            EXPECT_EQ(v.usuario, 7);
            EXPECT_EQ(v.tipoPago, QString("02"));
            EXPECT_EQ(v.informacion, QString("mostrador"));
            ASSERT_EQ(v.items.size(), 1u);
            EXPECT_EQ(v.items[0],
                      DocumentIssuer::lineaVendida(enCarro[0], DocumentIssuer::OrigenLinea::carro));
            // The stock goes back for the next case.
            run(Database().agregarProductosLista({cafe}));
        }
    }
}

TEST_F(CartSaleTest, ASecondSaleOfTheCounterWhileOneIsIssuedIsRefused) {
    run(controller().dispatch(CartItemAdded{selling_test::producto(101, "AB-12", "Café molido", 10.0, 5)}));
    // The delayed answer keeps the first sale open long enough for the second to meet it.
    sim.script(endpoint::kAutorizar, Behaviour::normal().after(200), 1);
    DocumentIssuer::Venta venta;
    venta.vendedor = selling_test::vendedor();
    venta.tipoPago = QStringLiteral("02");
    // The coroutine starts running at the call, before anything awaits it, so the sale already
    // counts as under way on the next line. The task is kept to collect its outcome after the
    // second sale was refused.
    QCoro::Task<DocumentIssuer::ResultadoEmision> primera = venderCarro(venta);
    EXPECT_TRUE(ventaEnCurso());
    EXPECT_EQ(run(venderCarro(venta)).resultado, R::enCurso);
    EXPECT_EQ(run(std::move(primera)).resultado, R::autorizada);
    EXPECT_FALSE(ventaEnCurso());
    // The refused second sale sent nothing; the one request belongs to the first.
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
}

TEST_F(CartSaleTest, ASaleWhoseStockCannotBeLoweredIsStillASaleAndEmptiesTheCart) {
    run(controller().dispatch(CartItemAdded{selling_test::producto(101, "AB-12", "Café molido", 10.0, 5)}));
    // Both kinds of write are blocked, so the test does not depend on which statement lowers the
    // stock. The message raised by the trigger is what `falloStock` has to carry.
    for (const char* cuando : {"UPDATE", "INSERT"})
        rawExec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON \"ProductoModel\" BEGIN "
                               "SELECT RAISE(ABORT, 'disco lleno'); END;")
                    .arg(QString::fromLatin1(cuando)));
    DocumentIssuer::Venta venta;
    venta.vendedor = selling_test::vendedor();
    venta.tipoPago = QStringLiteral("02");
    const auto r = run(venderCarro(venta));
    EXPECT_EQ(r.resultado, R::autorizada) << r.texto.toStdString();
    EXPECT_TRUE(r.almacenado());
    EXPECT_TRUE(r.falloStock.contains("disco lleno")) << r.falloStock.toStdString();
    EXPECT_TRUE(r.falloCarro.isEmpty());
    EXPECT_TRUE(r.carroPagado);
    EXPECT_TRUE(cart().items.empty());
    // The stock write was aborted, so the 5 units stand although the sale was authorised and
    // stored.
    EXPECT_EQ(run(Database().obtenerProductoPorId(101))->cantidadProducto, 5);
}

}  // namespace cart_sale_test
