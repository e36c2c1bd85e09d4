#include "pages/selling/selling_left.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>

#include "invoice/totales.h"
#include "pages/components/tone.h"
#include "pages/selling/cart_line_view.h"
#include "pages/selling/selling.h"
#include "pages/selling/selling_fixture.h"
#include "pages/selling/suggestion_list.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "utils/constant.h"

namespace selling_left_test {

using namespace selling_test;
using kestrova::test::settle;

void release(QWidget* target, Qt::Key key, const QString& text) {
    QTest::sendKeyEvent(QTest::Press, target, key, text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, target, key, text, Qt::NoModifier);
}

// What the scanner types: its characters, then Enter.
void scan(QWidget* target, const QString& code) {
    for (QChar ch : code) release(target, Qt::Key_unknown, QString(ch));
    release(target, Qt::Key_Return, QStringLiteral("\r"));
}

class SellingLeftTest : public SellingFixture {
  protected:
    void SetUp() override {
        SellingFixture::SetUp();
        left = show(new SellingLeft());
    }

    template <typename T = QWidget>
    T* child(const QString& name) const {
        return left->findChild<T*>(name);
    }
    CartLineView* line(const QString& codigo) const { return child<CartLineView>("cartLine:" + codigo); }
    QWidget* scannerTarget() const { return child<QLineEdit>("escaneo"); }
    // A pause of the scanner's keys longer than one burst may last.
    static void pauseBetweenBursts() {
        QTest::qWait(int(2 * SellingLeft::timing().scannerBufferTime.count()));
    }

    void switchToScanner() {
        QTest::mouseClick(child<QPushButton>("scannerButton"), Qt::LeftButton);
        ASSERT_FALSE(controller().activo.value());
        ASSERT_TRUE(child<QLineEdit>("escaneo")->isVisible());
        ASSERT_FALSE(child<QLineEdit>("busqueda")->isVisible());
    }

    // Types into the search field and waits for the answer of the last text.
    void search(const QString& text) {
        QLineEdit* field = child<QLineEdit>("busqueda");
        field->clear();
        QSignalSpy shown(left, &SellingLeft::suggestionsShown);
        QTest::keyClicks(field, text);
        ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty(); }));
    }

    void add(const ProductoModel& p) { run(controller().dispatch(CartItemAdded{p})); }

    SellingLeft* left = nullptr;
};

TEST_F(SellingLeftTest, ScannedCodesAddTheirProduct) {
    switchToScanner();
    QSignalSpy handled(left, &SellingLeft::scanHandled);

    // The minus key arrives as "½"; a part of a longer code finds it too.
    scan(scannerTarget(), QStringLiteral("ab½1"));
    ASSERT_TRUE(spinUntil([&] { return handled.size() == 1; }));
    ASSERT_EQ(cart().items.size(), 1u);
    EXPECT_EQ(cart().items[0].codigoPrincipal, "AB-12");
    EXPECT_EQ(child<QLineEdit>("escaneo")->text(), "ab-1");

    // A slow scan: only what follows the last pause is the code.
    for (QChar ch : QStringLiteral("999")) release(scannerTarget(), Qt::Key_unknown, QString(ch));
    pauseBetweenBursts();
    scan(scannerTarget(), QStringLiteral("EF-56"));
    ASSERT_TRUE(spinUntil([&] { return handled.size() == 2; }));
    EXPECT_EQ(handled.at(1).at(0).toString(), "EF-56");
    ASSERT_EQ(cart().items.size(), 2u);

    // The same product again raises the quantity of its line; no stock test applies.
    scan(scannerTarget(), QStringLiteral("AB-12"));
    ASSERT_TRUE(spinUntil([&] { return handled.size() == 3; }));
    EXPECT_EQ(cart().items[0].cantidad, 2);
}

TEST_F(SellingLeftTest, AnUnknownCodeIsToldAndAnEmptyCodeIgnored) {
    switchToScanner();
    QSignalSpy handled(left, &SellingLeft::scanHandled);
    scan(scannerTarget(), QStringLiteral("NO-EXISTE"));
    ASSERT_TRUE(spinUntil([&] { return handled.size() == 1; }));
    Toast* notFound = toast("Producto no encontrado");
    ASSERT_NE(notFound, nullptr);
    EXPECT_EQ(notFound->description(), "Puedes añadir en Productos");
    EXPECT_EQ(notFound->kind(), ToastKind::error);
    EXPECT_EQ(notFound->actionText(), "Ok");
    EXPECT_TRUE(cart().items.empty());

    // Enter long after the last key hands over an empty code: nothing is looked up or added.
    pauseBetweenBursts();
    release(scannerTarget(), Qt::Key_Return, QStringLiteral("\r"));
    settle();
    EXPECT_EQ(handled.size(), 1);
    EXPECT_TRUE(cart().items.empty());
    EXPECT_EQ(child<QLineEdit>("escaneo")->text(), "Escanear código ...");
}

TEST_F(SellingLeftTest, SearchSuggestsActiveProductsAndTapsRespectTheStock) {
    search("caf");
    ASSERT_EQ(left->suggestions().size(), 2u);
    auto* lista = child<QListView>("sugerencias");
    EXPECT_TRUE(lista->isVisible());
    auto row = [&](int r) { return lista->model()->index(r, 0); };
    EXPECT_EQ(row(0).data().toString(), "Café molido");
    EXPECT_EQ(row(0).data(SuggestionModel::DetailRole).toString(), "$10.00 - AB-12");
    EXPECT_EQ(lista->model()->rowCount(), 2);

    search("morena");
    ASSERT_EQ(left->suggestions().size(), 1u);
    EXPECT_EQ(row(0).data(SuggestionModel::StockRole).toString(), "0");
    EXPECT_EQ(Tone(row(0).data(SuggestionModel::StockToneRole).toInt()), Tone::error);
    // A tracked product without stock cannot be tapped in.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(row(0)).center());
    EXPECT_TRUE(cart().items.empty());
    // Enter adds the highlighted suggestion without that test, and empties the field.
    QTest::keyClick(child<QLineEdit>("busqueda"), Qt::Key_Return);
    ASSERT_EQ(cart().items.size(), 1u);
    EXPECT_EQ(cart().items[0].codigoPrincipal, "CD-34");
    EXPECT_TRUE(child<QLineEdit>("busqueda")->text().isEmpty());
    EXPECT_TRUE(left->suggestions().empty());

    search("caf");
    QTest::keyClick(child<QLineEdit>("busqueda"), Qt::Key_Down);
    QTest::keyClick(child<QLineEdit>("busqueda"), Qt::Key_Return);
    ASSERT_EQ(cart().items.size(), 2u);
    EXPECT_EQ(cart().items[1].codigoPrincipal, "EF-56");
    search("caf");
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(row(0)).center());
    EXPECT_EQ(cart().items.size(), 3u);
}

// A product without an ITBMS rate (a CSV import, a product brought by a refresh) sells at 0 %, from
// the search and from the scanner; a rate set later is the one it sells at.
TEST_F(SellingLeftTest, AProductWithoutAnItbmsRateSellsAtZeroUntilItHasOne) {
    ProductoModel te = producto(104, "GH-78", "Té verde", 3.0, 10, false, std::nullopt);
    run(Database().agregarProducto(te));
    search("verde");
    ASSERT_EQ(left->suggestions().size(), 1u);
    QTest::keyClick(child<QLineEdit>("busqueda"), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return cart().items.size() == 1u; }));
    EXPECT_EQ(cart().items[0].itbms, std::optional<double>(0.0));
    EXPECT_DOUBLE_EQ(cart().precioTotal(), 3.0);
    EXPECT_EQ(Toast::shownOn(left).size(), 0);
    ASSERT_TRUE(spinUntil([&] { return line("GH-78") != nullptr; }));
    EXPECT_EQ(line("GH-78")->findChild<QComboBox*>("itbms")->currentText(), "0%");

    switchToScanner();
    QSignalSpy handled(left, &SellingLeft::scanHandled);
    scan(scannerTarget(), QStringLiteral("GH-78"));
    ASSERT_TRUE(spinUntil([&] { return handled.size() == 1; }));
    EXPECT_TRUE(handled.at(0).at(1).toBool());
    ASSERT_EQ(cart().items.size(), 1u);
    EXPECT_EQ(cart().items[0].cantidad, 2);
    EXPECT_EQ(cart().items[0].itbms, std::optional<double>(0.0));

    // Once the product has its rate, a new line sells at that rate.
    run(controller().dispatch(CartPaid{}));
    te.itbms = 0.07;
    run(Database().actualizarProducto(te));
    scan(scannerTarget(), QStringLiteral("GH-78"));
    ASSERT_TRUE(spinUntil([&] { return handled.size() == 2; }));
    ASSERT_EQ(cart().items.size(), 1u);
    EXPECT_EQ(cart().items[0].itbms, 0.07);
}

TEST_F(SellingLeftTest, SuggestionsIgnoreAccentsAsTheyIgnoreCase) {
    run(Database().agregarProducto(producto(104, "QP-78", "Queso Peña Blanca", 4.0, 3)));
    auto* lista = child<QListView>("sugerencias");
    QSignalSpy resets(lista->model(), &QAbstractItemModel::modelReset);
    const struct {
        const char* typed;
        QStringList shown;
    } cases[] = {
        {"cafe", {"Café molido", "Café en grano"}},
        {"CAFÉ", {"Café molido", "Café en grano"}},
        {"azucar", {"Azúcar morena"}},
        {"pena", {"Queso Peña Blanca"}},
        {"PEÑA", {"Queso Peña Blanca"}},
        {"é", {"Café molido", "Azúcar morena", "Café en grano", "Queso Peña Blanca"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Set whole: the test's key clicks know ASCII only.
        QSignalSpy answered(left, &SellingLeft::suggestionsShown);
        child<QLineEdit>("busqueda")->setText(QString::fromUtf8(c.typed));
        ASSERT_TRUE(spinUntil([&] { return !answered.isEmpty(); }));
        QStringList shown;
        for (int r = 0; r < lista->model()->rowCount(); ++r)
            shown << lista->model()->index(r, 0).data().toString();
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(lista->isVisible());
    }
    // The rows shown take each new answer in place.
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(SellingLeftTest, ABurstOfTypingRunsOneSearchAndBlanksSuggestNothing) {
    SellingLeft::timing().searchDebounce = 150ms;
    window.reset();
    left = show(new SellingLeft());
    QSignalSpy shown(left, &SellingLeft::suggestionsShown);
    QTest::keyClicks(child<QLineEdit>("busqueda"), "caf");
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 1; }));
    // Past another debounce interval no second search has run.
    QTest::qWait(int(2 * SellingLeft::timing().searchDebounce.count()));
    settle();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(left->suggestions().size(), 2u);

    child<QLineEdit>("busqueda")->setText("   ");
    EXPECT_TRUE(left->suggestions().empty());
    EXPECT_FALSE(child<QListView>("sugerencias")->isVisible());
}

// The line shows the unit price it charges: after its unit discount, as the total takes it.
TEST_F(SellingLeftTest, ADiscountedLineShowsThePriceItCharges) {
    ProductoModel rebajado = producto(102, "GA-01", "Galletas", 1.85, 40, true, 0.0);
    rebajado.descuentoUnitario = 0.10;
    add(rebajado);
    CartLineView* view = line("GA-01");
    ASSERT_NE(view, nullptr);
    auto* precio = view->findChild<QLabel*>("precio");
    EXPECT_EQ(precio->text(), "$1.75");
    EXPECT_TRUE(precio->toolTip().contains("$1.85")) << precio->toolTip().toStdString();
    EXPECT_EQ(currency().format(totalesCarro(cart().items).total()), "$1.75");
}

TEST_F(SellingLeftTest, LineFieldsSendTheirEvents) {
    add(producto(101, "AB-12", "Café molido", 10.0, 5));
    CartLineView* view = line("AB-12");
    ASSERT_NE(view, nullptr);
    auto* cantidad = view->findChild<QLineEdit*>("cantidad");
    EXPECT_EQ(cantidad->text(), "1");
    EXPECT_EQ(view->findChild<QLabel*>("precio")->text(), "$10.00");
    EXPECT_EQ(view->findChild<QComboBox*>("itbms")->currentText(), "7%");

    struct Case {
        QString typed;
        int64_t expected;
    } cases[] = {{"3", 3}, {"0", 3}, {"-2", 3}, {"abc", 3}, {"12", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        cantidad->selectAll();
        QTest::keyClicks(cantidad, c.typed);
        EXPECT_EQ(cart().items[0].cantidad, c.expected);
    }
    // Above the stock of a tracked product: the warning, the sale not blocked.
    auto* agotado = view->findChild<QLabel*>("agotado");
    EXPECT_FALSE(agotado->isHidden());
    EXPECT_EQ(agotado->text(), "¡Agotado! Disponible 5");

    auto* itbms = view->findChild<QComboBox*>("itbms");
    EXPECT_EQ(itbms->count(), 4);
    EXPECT_EQ(itbms->itemText(2), "10%");
    itbms->activated(3);
    EXPECT_DOUBLE_EQ(cart().items[0].itbms.value_or(-1), 0.15);

    auto* descripcion = view->findChild<QLineEdit*>("descripcion");
    descripcion->selectAll();
    QTest::keyClick(descripcion, Qt::Key_Backspace);
    EXPECT_EQ(cart().items[0].descripcion, "");
    QTest::keyClicks(descripcion, "Cafe de altura");
    EXPECT_EQ(cart().items[0].descripcion, "Cafe de altura");
    // The block is the same one all along: the field kept its focus.
    EXPECT_EQ(line("AB-12"), view);
    EXPECT_EQ(descripcion->text(), "Cafe de altura");

    // A second addition raises the quantity, and the field follows it.
    add(producto(101, "AB-12", "Café molido", 10.0, 5));
    EXPECT_EQ(cantidad->text(), "13");
}

TEST_F(SellingLeftTest, RemovalOnlyAfterConfirmation) {
    add(producto(101, "AB-12", "Café molido", 10.0, 5));
    add(producto(103, "EF-56", "Café en grano", 12.0, 8, false, std::nullopt));
    for (const char* answer : {"Cancelar", "Continuar"}) {
        SCOPED_TRACE(answer);
        QTest::mouseClick(line("AB-12")->findChild<QPushButton*>("eliminar"), Qt::LeftButton);
        Dialog* dialog = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (dialog = Dialog::current()) != nullptr; }));
        EXPECT_EQ(dialog->title(), "¿Estás seguro que deseas eliminarlo?");
        EXPECT_EQ(dialog->text(), "Esta acción no se puede deshacer, los datos se eliminarán de la lista.");
        ASSERT_TRUE(dialog->choose(answer));
        settle();
    }
    ASSERT_TRUE(spinUntil([] { return cart().items.size() == 1u; }));
    EXPECT_EQ(cart().items[0].codigoPrincipal, "EF-56");
    EXPECT_EQ(line("AB-12"), nullptr);
    EXPECT_NE(line("EF-56"), nullptr);
}

TEST_F(SellingLeftTest, TheCartStateShowsInPlaceOfTheLines) {
    run(controller().dispatch(CartPaid{}));
    EXPECT_FALSE(child<QLabel>("estadoCarro")->isVisible());
    [[maybe_unused]] QCoro::Task<void> again = controller().dispatch(CartStarted{});
    EXPECT_EQ(child<QLabel>("estadoCarro")->text(), "Cargando");
    ASSERT_TRUE(spinUntil([] { return controller().carro().value().isLoaded(); }));
}

// Enter while the search of the typed text has not run yet (or not answered yet), on the sales
// counter reached through the router.
class SellingLeftEnterTest : public SellingFixture {
  protected:
    SellingLeft* open() {
        SellingLeft::timing().searchDebounce = 400ms;
        auto* router = show(new AppRouter(appRoutes(), "/selling"));
        auto* page = qobject_cast<Selling*>(router->currentPage());
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        EXPECT_TRUE(spinUntil([&] { return page->left() != nullptr; }));
        return page->left();
    }
};

TEST_F(SellingLeftEnterTest, EnterWithinTheDebounceAddsTheFirstMatchOfTheTypedText) {
    SellingLeft* panel = open();
    ASSERT_NE(panel, nullptr);
    auto* field = panel->findChild<QLineEdit*>("busqueda");
    QSignalSpy shown(panel, &SellingLeft::suggestionsShown);
    QTest::keyClicks(field, "morena");
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 1; }));
    ASSERT_EQ(panel->suggestions().front().codigoPrincipal, "CD-34");

    // The suggestions on screen are still those of "morena" when Enter comes.
    field->clear();
    QTest::keyClicks(field, "en grano");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !cart().items.empty(); }));
    ASSERT_EQ(cart().items.size(), 1u);
    EXPECT_EQ(cart().items[0].codigoPrincipal, "EF-56");
    EXPECT_TRUE(field->text().isEmpty());

    // A text that matches nothing adds nothing, not the suggestion of the text before it.
    QTest::keyClicks(field, "molido");
    ASSERT_TRUE(spinUntil([&] { return !panel->suggestions().empty(); }));
    field->clear();
    shown.clear();
    QTest::keyClicks(field, "zzz");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty(); }));
    settle();
    EXPECT_EQ(cart().items.size(), 1u);
    EXPECT_TRUE(panel->suggestions().empty());
    EXPECT_EQ(field->text(), "zzz");
}

}  // namespace selling_left_test
