/*
 * Checks the report's list pages and the rows they are built from. Two plain tests feed lines and
 * sales straight to the row builder and to the functions that add up sold products. The page tests
 * store sales or products, open the dashboard through the router, press a button that leads to a
 * full list, and read the labels of its rows by object name. Data has to be stored before the
 * dashboard is opened, because that step sets the five-day range and asks for the lists.
 */
#include "pages/report/report_lists.h"

#include <QFrame>
#include <QLabel>

#include "controller/producto_controller.h"
#include "controller/report_controller.h"
#include "pages/account_page_fixture.h"
#include "pages/components/snack_bar.h"
#include "pages/components/tone.h"
#include "pages/report/report.h"
#include "service/fiscal/estado_documento.h"
#include "support/report_sales.h"
#include "utils/date_utils.h"

namespace report_lists_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

// The id also makes the description and the code, so product 2 reads "Producto 2" and "P2" and the
// rows can be recognised by their text. Without a tax rate the field stays unset, which is not the
// same as a rate of zero.
ProductItemModel lineaDeListas(int64_t producto, int64_t cantidad, std::optional<double> precio = 1.0,
                               std::optional<double> tasa = std::nullopt) {
    ProductItemModel l;
    l.id = producto;
    l.descripcion = QStringLiteral("Producto %1").arg(producto);
    l.codigoPrincipal = QStringLiteral("P%1").arg(producto);
    l.cantidad = cantidad;
    l.precioUnitario = precio;
    l.itbms = tasa;
    return l;
}

// Defaults to an authorized sale with no document type given. productoTotal counts lines and not
// units, so one line with quantity 3 gives 1; it is read from v.items because lineas has been
// moved from by then.
VentaModel ventaDeListas(QDateTime fecha, double total, std::vector<ProductItemModel> lineas = {},
                         int64_t estado = almacenado(EstadoDocumento::autorizada),
                         std::optional<QString> tipo = std::nullopt) {
    VentaModel v = kestrova::test::ventaDeReporte(std::move(fecha), total, estado, std::move(tipo));
    v.items = std::move(lineas);
    v.productoTotal = int64_t(v.items.size());
    return v;
}

void guardarVentaDeListas(VentaModel v) {
    run(Database().agregarVenta(std::move(v)));
}

// Finds a label inside a row by the object names of both. A missing row or label yields a marker
// text instead of a null access, so the comparison fails with a readable message.
QString textoEn(QWidget* root, const QString& fila, const QString& etiqueta) {
    QWidget* w = root->findChild<QWidget*>(fila);
    QLabel* l = w ? w->findChild<QLabel*>(etiqueta) : nullptr;
    return l ? l->text() : QStringLiteral("<ninguno>");
}

TEST(ReportSaleLineRowTest, ShowsQuantityPriceTaxPerUnitAndTotalWithMissingNumbersAsZero) {
    struct Caso {
        ProductItemModel linea;
        QString subtitulo;
        QString total;
    };
    // Only the description is set; quantity, price and tax keep their defaults and have to show as
    // zero.
    ProductItemModel vacia;
    vacia.descripcion = QStringLiteral("Sin datos");
    ProductItemModel conDescuento = lineaDeListas(3, 1, 10.00, 0.07);
    conDescuento.descuentoUnitario = 2.00;
    // The tax in brackets is per unit and after the discount: (10.00 - 2.00) * 0.07 = 0.56, total
    // 8.56. In the last case 2.50 * 0.07 = 0.175 shows as 0.18, but the total comes from the
    // unrounded tax: 3 * 2.675 = 8.025, shown as 8.03. Multiplying the rounded 2.68 would give
    // 8.04.
    const std::vector<Caso> casos = {
        {lineaDeListas(1, 3, 2.00, 0.07), "3 x $2.00 ($0.14)", "$6.42"},
        {lineaDeListas(2, 2, 1.25), "2 x $1.25 ($0.00)", "$2.50"},
        {vacia, "0 x $0.00 ($0.00)", "$0.00"},
        // As invoiced: 10.00 less 2.00 at 7 % is 8.56, not 10.70.
        {conDescuento, "1 x $10.00 - $2.00 ($0.56)", "$8.56"},
        {lineaDeListas(4, 3, 2.50, 0.07), "3 x $2.50 ($0.18)", "$8.03"},
    };
    for (const Caso& c : casos) {
        // The row is built without a parent, so the test has to own it and delete it.
        std::unique_ptr<QWidget> fila(reportSaleLineRow(c.linea));
        EXPECT_EQ(fila->findChild<QLabel*>("subtitulo")->text(), c.subtitulo);
        EXPECT_EQ(fila->findChild<QLabel*>("final")->text(), c.total);
    }
}

TEST(ReportBestSellersTest, SumsQuantitiesPerProductLeavingOutWhatWasNotSold) {
    const QDateTime ahora = QDateTime::currentDateTime();
    // Product 1 adds up to 3 + 4 = 7 over two sales and product 2 has 7 from one. The voided 100,
    // the rejected 5 and the 50 on a credit note must not count; any of them would change the
    // result below.
    const std::vector<VentaModel> ventas = {
        ventaDeListas(ahora, 1, {lineaDeListas(1, 3)}),
        ventaDeListas(ahora, 1, {lineaDeListas(2, 7), lineaDeListas(1, 4)}),
        ventaDeListas(ahora, 1, {lineaDeListas(2, 100)}, almacenado(EstadoDocumento::anulada)),
        ventaDeListas(ahora, 1, {lineaDeListas(3, 5)}, almacenado(EstadoDocumento::rechazada)),
        ventaDeListas(ahora, 1, {lineaDeListas(1, 50)}, almacenado(EstadoDocumento::autorizada),
                      VentaModel::kTipoNotaCredito),
    };
    std::vector<VentaModel> conLineaSinProducto = ventas;
    // A line without a product id cannot be assigned to a product, so its 9 units must not produce
    // a third entry.
    ProductItemModel sinId = lineaDeListas(9, 9);
    sinId.id.reset();
    conLineaSinProducto[0].items.push_back(sinId);

    const std::vector<ProductItemModel> vendidos = productosVendidos(conLineaSinProducto);
    ASSERT_EQ(vendidos.size(), 2u);
    EXPECT_EQ(vendidos[0].id, 1);
    EXPECT_EQ(vendidos[0].cantidad, 7);
    EXPECT_EQ(vendidos[1].id, 2);
    EXPECT_EQ(vendidos[1].cantidad, 7);
    // Equal quantities keep the order in which they were first met.
    const std::vector<ProductItemModel> orden =
        porCantidadVendida({lineaDeListas(4, 1), vendidos[0], vendidos[1]});
    // Product 4 went in first with 1 unit and ends up last, while 1 and 2, tied at 7, stay in the
    // order given.
    EXPECT_EQ(orden[0].id, 1);
    EXPECT_EQ(orden[1].id, 2);
    EXPECT_EQ(orden[2].id, 4);
}

// Fixture for tests that move from the dashboard to a full list and back. Its two helpers belong
// together: the first opens the dashboard, the second presses one of its buttons and returns the
// page that opens.
class ReportListsPageTest : public AccountPageFixture {
  protected:
    // Tests that need data store it before calling this. Out-of-stock products are refreshed on
    // their own, next to the date range that selects the sales. The result is null if the router
    // does not end up on the dashboard, so callers assert on it.
    Report* abrirTableroDeListas() {
        reportController().rangoFechas.replaceAll(
            {QDateTime::currentDateTime().addDays(-5), QDateTime::currentDateTime()});
        reportController().reporteAgotado.refresh();
        openRouter("/report");
        return current<Report>();
    }
    // Presses the named button and waits for a page of the given type. The button is searched for
    // again on each pass because it may appear late or be replaced while the dashboard fills.
    // Returns null if the button is missing or the page does not open, which callers must check.
    template <class Page>
    Page* verTodo(Report* tablero, const QString& nombre) {
        auto* b = tablero->findChild<QPushButton*>(nombre);
        EXPECT_TRUE(spinUntil([&] {
            b = tablero->findChild<QPushButton*>(nombre);
            return b && b->isVisible();
        })) << nombre.toStdString();
        if (!b) return nullptr;
        click(b);
        spinUntil([&] { return current<Page>() != nullptr; });
        return current<Page>();
    }
};

TEST_F(ReportListsPageTest, SalesListsEveryWindowSaleNewestFirstWithSellerAndSyncMark) {
    registrar(7, "Marta");
    const QDateTime ahora = QDateTime::currentDateTime();
    // The dates run from six minutes ago for i = 0 to one minute ago for i = 5. Newest first
    // therefore puts F5 at row 0 and F0 at row 5, with totals from 6.00 down to 1.00.
    for (int i = 0; i < 6; ++i) {
        VentaModel v = ventaDeListas(ahora.addSecs(-60 * (6 - i)), 1.0 + i, {lineaDeListas(1, 1)});
        v.numeroFactura = QStringLiteral("F%1").arg(i);
        v.usuario = i == 5 ? 7 : 99;  // 99: a seller whose record is gone
        v.esSincronizado = i != 5;
        if (i == 4) v.estado = almacenado(EstadoDocumento::anulada);
        guardarVentaDeListas(v);
    }
    guardarVentaDeListas(ventaDeListas(ahora.addDays(-20), 50));  // outside the window

    Report* tablero = abrirTableroDeListas();
    ASSERT_TRUE(tablero);
    auto* pagina = verTodo<ReportSales>(tablero, "verTodo:ventas");
    ASSERT_TRUE(pagina);
    EXPECT_EQ(pagina->title(), "Ventas Totales");
    EXPECT_FALSE(pagina->findChild<QWidget*>("venta:6"));
    // Waited for instead of read once, as the seller's name may be filled in after the row exists.
    EXPECT_TRUE(spinUntil([&] { return textoEn(pagina, "venta:0", "vendedor") == "F5 - Marta"; }))
        << textoEn(pagina, "venta:0", "vendedor").toStdString();
    EXPECT_EQ(textoEn(pagina, "venta:0", "total"), "$6.00 (1)");
    // A voided sale stays in this list with a mark, although the totals and the best sellers leave
    // it out.
    EXPECT_EQ(textoEn(pagina, "venta:1", "total"), "$5.00 (1) · Anulada");
    // The seller with id 99 has no record, and the row falls back to "Admin".
    EXPECT_EQ(textoEn(pagina, "venta:5", "vendedor"), "F0 - Admin");
    // The last sale was the one stored as not synchronised, so only row 0 is expected to differ
    // from the row checked next.
    EXPECT_FALSE(pagina->findChild<QWidget*>("venta:0")
                     ->findChild<QFrame*>("ventaCabecera")
                     ->property("sincronizado")
                     .toBool());
    EXPECT_TRUE(pagina->findChild<QWidget*>("venta:1")
                    ->findChild<QFrame*>("ventaCabecera")
                    ->property("sincronizado")
                    .toBool());
    // This is the total of the sale's line, quantity 1 at the default price of 1.00; the sale's
    // own 6.00 was set separately.
    EXPECT_EQ(textoEn(pagina, "venta:0", "final"), "$1.00");

    // Going back must return to the same dashboard object, not to a newly built one.
    click(pagina->titleButton("Atrás"));
    EXPECT_EQ(current<Report>(), tablero);
}

TEST_F(ReportListsPageTest, VisitorsListsDaysLatestFirstWithExactTakingsAndCreditNotesSubtracted) {
    const QDateTime ahora = QDateTime::currentDateTime();
    const QDateTime hace2 = ahora.addDays(-2), hace1 = ahora.addDays(-1);
    // Yesterday takes 10.99 + 5.50 = 16.49 from two sales, without the rejected 99. Today takes
    // 4.00 - 1.25 = 2.75 and counts one person, since neither the credit note nor the voided 80 is
    // a customer.
    guardarVentaDeListas(ventaDeListas(hace2, 3.00));
    guardarVentaDeListas(ventaDeListas(hace1, 10.99));
    guardarVentaDeListas(ventaDeListas(hace1, 5.50));
    guardarVentaDeListas(ventaDeListas(hace1, 99, {}, almacenado(EstadoDocumento::rechazada)));
    guardarVentaDeListas(ventaDeListas(ahora, 4.00));
    guardarVentaDeListas(ventaDeListas(ahora, 1.25, {}, almacenado(EstadoDocumento::autorizada),
                                       VentaModel::kTipoNotaCredito));
    guardarVentaDeListas(ventaDeListas(ahora, 80, {}, almacenado(EstadoDocumento::anulada)));

    Report* tablero = abrirTableroDeListas();
    ASSERT_TRUE(tablero);
    auto* pagina = verTodo<ReportVisitorAll>(tablero, "verTodo:clientes");
    ASSERT_TRUE(pagina);
    const auto dia = [](const QDateTime& d) { return dateWithoutTime().format(d); };
    EXPECT_EQ(textoEn(pagina, "dia:0", "titulo"), dia(ahora));
    EXPECT_EQ(textoEn(pagina, "dia:0", "subtitulo"), "$2.75 (ventas $4.00, notas de crédito -$1.25)");
    EXPECT_EQ(textoEn(pagina, "dia:0", "final"), "1 Personas");
    EXPECT_EQ(textoEn(pagina, "dia:1", "titulo"), dia(hace1));
    EXPECT_EQ(textoEn(pagina, "dia:1", "subtitulo"), "$16.49");
    EXPECT_EQ(textoEn(pagina, "dia:1", "final"), "2 Personas");
    EXPECT_EQ(textoEn(pagina, "dia:2", "titulo"), dia(hace2));
    // The range spans more days than these three, but days without sales get no row.
    EXPECT_FALSE(pagina->findChild<QWidget*>("dia:3"));
}

TEST_F(ReportListsPageTest, BestSellersOpenFromTheDashboardByQuantity) {
    const QDateTime ahora = QDateTime::currentDateTime();
    // Product 1 sells 3 + 4 = 7 and product 2 sells 9, so product 2 leads although it was stored
    // later. Counting the voided 40 would give 47 and swap the two.
    guardarVentaDeListas(ventaDeListas(ahora, 1, {lineaDeListas(1, 3, 2.5)}));
    guardarVentaDeListas(ventaDeListas(ahora, 1, {lineaDeListas(2, 9)}));
    guardarVentaDeListas(ventaDeListas(ahora, 1, {lineaDeListas(1, 4, 2.5)}));
    guardarVentaDeListas(
        ventaDeListas(ahora, 1, {lineaDeListas(1, 40)}, almacenado(EstadoDocumento::anulada)));

    Report* tablero = abrirTableroDeListas();
    ASSERT_TRUE(tablero);
    auto* pagina = verTodo<ReportBestSellerAll>(tablero, "verTodo:vendidos");
    ASSERT_TRUE(pagina);
    EXPECT_EQ(pagina->title(), "Productos vendidos");
    EXPECT_EQ(textoEn(pagina, "producto:0", "titulo"), "Producto 2");
    EXPECT_EQ(textoEn(pagina, "producto:0", "final"), " 9 Vendidos");
    EXPECT_EQ(textoEn(pagina, "producto:1", "subtitulo"), "$2.50 - P1");
    EXPECT_EQ(textoEn(pagina, "producto:1", "final"), " 7 Vendidos");
    EXPECT_FALSE(pagina->findChild<QWidget*>("producto:2"));
}

// Stores the products in the order given, all priced at 1.5, which the rows show as "$1.50". The
// code is part of the description, so a row's title tells which product it shows.
void productosConStock(const std::vector<std::pair<QString, int64_t>>& existencias) {
    for (auto [codigo, stock] : existencias) {
        ProductoModel p;
        p.descripcion = "Producto " + codigo;
        p.codigoPrincipal = codigo;
        p.cantidadProducto = stock;
        p.precioUnitario = 1.5;
        run(Database().agregarProducto(p));
    }
}

// The dashboard's card shows the first two out of stock, each with its red dot, stock, price and code,
// and the arrow that opens the product form on it.
TEST_F(ReportListsPageTest, OutOfStockCardRowsOpenTheProductForm) {
    // B1 has stock and is left out. Negative stock counts as out of stock, so C-2 takes the second
    // place, and D0 would be third but the card stops at two rows.
    productosConStock({{"A0", 0}, {"B1", 1}, {"C-2", -2}, {"D0", 0}});
    Report* tablero = abrirTableroDeListas();
    ASSERT_TRUE(tablero);
    // Waiting for the second row means the card has been filled before anything is read from it.
    ASSERT_TRUE(spinUntil([&] { return tablero->findChild<QWidget*>("agotado:1") != nullptr; }));
    EXPECT_EQ(textoEn(tablero, "agotado:0", "titulo"), "Producto A0 - 0");
    EXPECT_EQ(textoEn(tablero, "agotado:0", "subtitulo"), "$1.50 - A0");
    EXPECT_EQ(textoEn(tablero, "agotado:1", "titulo"), "Producto C-2 - -2");
    EXPECT_EQ(textoEn(tablero, "agotado:1", "subtitulo"), "$1.50 - C-2");
    EXPECT_FALSE(tablero->findChild<QWidget*>("agotado:2"));
    QWidget* fila = tablero->findChild<QWidget*>("agotado:1");
    auto* punto = fila->findChild<QFrame*>("punto");
    ASSERT_TRUE(punto);
    EXPECT_EQ(punto->size(), QSize(8, 8));
    // (4, 4) lies in the middle of the 8 by 8 dot, away from its blended edges.
    EXPECT_EQ(punto->grab().toImage().pixelColor(4, 4), toneColor(Tone::error));

    click(fila->findChild<QPushButton*>("abrir"));
    EXPECT_EQ(router->location(), "/inventory/form");
    // The form receives its product through the controller, so the selection is checked there as
    // well as the route.
    ASSERT_TRUE(productoController().productoSeleccionado.value());
    EXPECT_EQ(productoController().productoSeleccionado.value()->codigoPrincipal, "C-2");
    // The selection is held by the controller and not by the page, so it is cleared to keep it
    // from carrying over.
    productoController().productoSeleccionado.set(std::nullopt);
}

TEST_F(ReportListsPageTest, OutOfStockArrowEditsThatProduct) {
    productosConStock({{"A0", 0}, {"B1", 1}, {"C-2", -2}});
    Report* tablero = abrirTableroDeListas();
    ASSERT_TRUE(tablero);
    auto* pagina = verTodo<ReportOutOfStock>(tablero, "verTodo:agotado");
    ASSERT_TRUE(pagina);
    // Unlike the dashboard card, the full list keeps the stock out of the title and shows it in
    // its own label at the end of the row.
    EXPECT_EQ(textoEn(pagina, "producto:0", "titulo"), "Producto A0");
    EXPECT_EQ(textoEn(pagina, "producto:1", "titulo"), "Producto C-2");
    EXPECT_EQ(textoEn(pagina, "producto:1", "subtitulo"), "$1.50 - C-2");
    EXPECT_EQ(textoEn(pagina, "producto:1", "final"), " -2");
    EXPECT_FALSE(pagina->findChild<QWidget*>("producto:2"));

    click(pagina->findChild<QWidget*>("producto:1")->findChild<QPushButton*>("abrir"));
    EXPECT_EQ(router->location(), "/inventory/form");
    ASSERT_TRUE(productoController().productoSeleccionado.value());
    EXPECT_EQ(productoController().productoSeleccionado.value()->codigoPrincipal, "C-2");
    productoController().productoSeleccionado.set(std::nullopt);
}

TEST_F(ReportListsPageTest, AFailedReadShowsItsErrorAndOpensNothing) {
    Report* tablero = abrirTableroDeListas();
    ASSERT_TRUE(tablero);
    // The storage is closed only after the dashboard is open, so that the failure hits the read
    // started by the button.
    onStorageNow([](DbHandle& h) { h.close(false); });
    auto* b = tablero->findChild<QPushButton*>("verTodo:ventas");
    ASSERT_TRUE(b);
    click(b);
    ASSERT_TRUE(spinUntil([&] { return SnackBar::current(tablero) != nullptr; }));
    EXPECT_TRUE(SnackBar::current(tablero)->text().startsWith("Error: "))
        << SnackBar::current(tablero)->text().toStdString();
    // The failed read must leave the user on the dashboard, with the button enabled again for
    // another try.
    EXPECT_EQ(current<Report>(), tablero);
    EXPECT_TRUE(b->isEnabled());
}

}  // namespace report_lists_test
