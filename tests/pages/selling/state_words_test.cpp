/*
 * Stores four products and four customers whose state texts differ in letter case or by a leading
 * blank, then visits the inventory list, the counter and the customer picker in turn. What each
 * place shows or offers is gathered into maps and sets keyed by product code or customer id, so
 * row order doesn't matter. The last loop compares them all with one table of expectations.
 */
#include <QTableWidget>

#include "controller/producto_controller.h"
#include "pages/components/side_sheet.h"
#include "pages/customer_sheet/customer_sheet.h"
#include "pages/selling/selling_fixture.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "utils/loop_pause.h"

namespace state_words_test {

using namespace selling_test;

// A stored state reads as the word its comparison means: the products list and the counter, the
// customer picker and its word agree, whatever letter case or blanks the text was stored with.
class StateWordsTest : public SellingFixture {};

TEST_F(StateWordsTest, TheWordShownIsTheOneTheCounterAndThePickerGoBy) {
    struct Caso {
        const char* stored;
        const char* word;
        bool sold;
        bool picked;
    };
    // Only the exact texts "ACT" and "DES" become words; the rest show as stored. The counter
    // sells exact "ACT" alone, while the picker leaves out exact "DES" alone, so "act" and " DES"
    // can be picked but not sold.
    const Caso casos[] = {
        {"ACT", "Activo", true, true},
        {"act", "act", false, true},
        {" DES", " DES", false, true},
        {"DES", "Desactivado", false, false},
    };
    std::vector<ProductoModel> productos;
    std::vector<ClienteModel> clientes;
    for (int i = 0; i < 4; ++i) {
        // Codes and ids end in the index of the case, which lets the last loop rebuild them: case
        // 2 is EST-2 and 8-300-2. Every product name holds "Estado", so one search finds all four.
        ProductoModel p =
            producto(200 + i, QStringLiteral("EST-%1").arg(i), QStringLiteral("Estado %1").arg(i), 1, 5);
        p.estado = QString::fromUtf8(casos[i].stored);
        productos.push_back(p);
        clientes.push_back(cliente(300 + i, QStringLiteral("Cliente estado %1").arg(i),
                                   QStringLiteral("8-300-%1").arg(i), QString::fromUtf8(casos[i].stored)));
    }
    run(Database().agregarProductosLista(productos));
    run(Database().agregarClientesLista(clientes));

    AppRouter* router = show(new AppRouter(appRoutes(), "/inventory"));
    productoController().buscar("Estado");
    ASSERT_TRUE(spinUntil([] {
        const auto& v = productoController().productos.value();
        return !productoController().productos.isLoading() && v && v->total == 4;
    }));
    auto* lista = router->currentPage()->findChild<QTableWidget*>("tabla");
    ASSERT_TRUE(lista);
    // The controller having its result doesn't mean the table is filled, so the rows are waited
    // for separately.
    ASSERT_TRUE(spinUntil([&] { return lista->rowCount() == 4; }));
    QHash<QString, QString> palabraDeProducto;
    for (int r = 0; r < lista->rowCount(); ++r)
        palabraDeProducto[lista->item(r, 0)->text()] = lista->item(r, 6)->text();

    router->go("/selling");
    SellingLeft* left = nullptr;
    // The panel is looked up afresh on each turn, because it need not exist yet when the route
    // changes.
    ASSERT_TRUE(spinUntil(
        [&] { return (left = router->currentPage()->findChild<SellingLeft*>()) && left->isVisible(); }));
    // The spy has to exist before the text is set, since it records only signals emitted after its
    // creation.
    QSignalSpy shown(left, &SellingLeft::suggestionsShown);
    left->findChild<QLineEdit*>("busqueda")->setText("Estado");
    ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty(); }));
    QSet<QString> vendibles;
    for (const ProductoModel& p : left->suggestions()) vendibles.insert(p.codigoPrincipal);

    clienteController().clientes.refresh();
    QPointer<SideSheet> side = CustomerSheet::open(window.get());
    auto* hoja = qobject_cast<CustomerSheet*>(side->content());
    auto* tabla = hoja->findChild<QTableWidget*>("clientes");
    ASSERT_TRUE(spinUntil([&] { return tabla->rowCount() == 4 && !tabla->isHidden(); }));
    QHash<QString, QString> palabraDeCliente;
    QSet<QString> elegibles;
    for (int r = 0; r < tabla->rowCount(); ++r) {
        const QString id = tabla->item(r, 0)->text();
        palabraDeCliente[id] = tabla->item(r, 4)->text();
        // A row that can be chosen is known by the widget in its column 5.
        if (tabla->cellWidget(r, 5)) elegibles.insert(id);
    }

    for (int i = 0; i < 4; ++i) {
        const Caso& c = casos[i];
        SCOPED_TRACE(std::string("stored \"") + c.stored + "\"");
        const QString codigo = QStringLiteral("EST-%1").arg(i);
        const QString id = QStringLiteral("8-300-%1").arg(i);
        EXPECT_EQ(palabraDeProducto.value(codigo), QString::fromUtf8(c.word));
        EXPECT_EQ(vendibles.contains(codigo), c.sold);
        EXPECT_EQ(palabraDeCliente.value(id), QString::fromUtf8(c.word));
        EXPECT_EQ(elegibles.contains(id), c.picked);
    }
    side->close();
    // Clears the search this test left in the controller.
    productoController().busqueda.set(std::nullopt);
}

}  // namespace state_words_test
