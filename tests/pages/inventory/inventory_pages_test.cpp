/*
 * Drives the product list, the product form, the CSV preview and the workbook buttons through an
 * AppRouter, and checks both what the widgets show and what the database holds. A test acts by
 * mouse, key or menu choice, waits with spinUntil for the asynchronous outcome, then reads the
 * stored products afresh. Search, page, selection and import file live in a controller that
 * outlives the test, so SetUp puts them back. File dialogs are replaced by functions that return a
 * path, and a test can script the simulator's answer for an endpoint.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <set>

#include "controller/producto_controller.h"
#include "pages/components/file_dialogs.h"
#include "pages/components/keyboard_wedge_listener.h"
#include "pages/components/list_state.h"
#include "pages/components/paginator.h"
#include "pages/components/select.h"
#include "pages/components/snack_bar.h"
#include "pages/inventory/csv_preview.h"
#include "pages/inventory/inventory.h"
#include "pages/inventory/inventory_form.h"
#include "pages/selling/selling_fixture.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "service/backend/api/admin_auth_service.h"
#include "service/workbook/producto_csv.h"
#include "service/workbook/producto_workbook.h"
#include "support/backend_sim_env.h"
#include "support/owner_thread_now.h"
#include "utils/loop_pause.h"
#include "utils/workbook/workbook_writer.h"

namespace inventory_pages_test {

using namespace selling_test;
using namespace kestrova::test;

// The products pages through the application's router, on the sales counter's database (three
// products: AB-12, CD-34, EF-56), with the back-end simulator as the back-end.
class InventoryPagesTest : public SellingFixture {
  protected:
    // Built from the identification of the fixture's shop, so that the simulated company and the
    // shop agree.
    InventoryPagesTest() : sim(companyConfig(tienda().identificacion)) {}

    void SetUp() override {
        SellingFixture::SetUp();
        // Started first, because the next call hands its address to the application.
        sim.start();
        useBackendWithAccount(sim.baseUrl().toString(), sim.config());
        AdminAuthService::resetForTesting();
        BackendTimeouts& t = BackendTimeouts::current();
        // Three seconds bound a request that gets no answer, and the 20 ms pause keeps repeated
        // tries short. These values are shared, so TearDown has to reset them.
        t.login = t.admin = t.lookup = 3000ms;
        t.retryPause = 20ms;
        isDeviceConnected().set(true);
        InventoryController& c = productoController();
        // A search, page or selection left by an earlier test would change which rows this one's
        // list shows.
        c.busqueda.set(std::nullopt);
        c.irAPagina(0);
        c.productoSeleccionado.set(std::nullopt);
        c.productosSeleccionados.clear();
        c.seleccionarTodos.set(false);
        c.archivoImportado.set(std::nullopt);
    }
    void TearDown() override {
        // Some tests install pickers that capture their local variables by reference, so the
        // pickers must not outlive the test.
        FileDialogs::setForTesting({}, {});
        BackendTimeouts::resetForTesting();
        AdminAuthService::resetForTesting();
        isDeviceConnected().set(false);
        SellingFixture::TearDown();
    }

    AppRouter* open(const QString& path) {
        // From here the helpers look at the new router's current page; widget pointers fetched
        // before the call belong to an earlier page and must be looked up again.
        router = show(new AppRouter(appRoutes(), path));
        settle();
        return router;
    }
    // Lets the list's read that a page starts on its first turn of the event loop end.
    static void settle() {
        // The read starts only after the loop has turned, so asking isLoading at once could find
        // nothing loading and return too early.
        run(yieldToLoop());
        ASSERT_TRUE(spinUntil([] { return !productoController().productos.isLoading(); }));
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        // Searches below the current page alone and gives null when nothing there has that name
        // and type.
        return router->currentPage()->findChild<T*>(name);
    }
    // Null while another page is current, so a test can also use the result to wait for its page
    // to arrive.
    Inventory* inventory() const { return qobject_cast<Inventory*>(router->currentPage()); }
    InventoryForm* form() const { return qobject_cast<InventoryForm*>(router->currentPage()); }
    QStringList column(int c) const {
        QStringList out;
        auto* table = find<QTableWidget>("tabla");
        // Meant for columns that hold text items: item() is null for a cell that has none, as may
        // be the case where a widget fills the cell.
        for (int r = 0; r < table->rowCount(); ++r) out << table->item(r, c)->text();
        return out;
    }
    // The one shown: a paginator the list replaced is hidden at once and deleted later.
    Paginator* paginator() const {
        for (Paginator* p : router->currentPage()->findChildren<Paginator*>())
            if (!p->isHidden()) return p;
        return nullptr;
    }
    QString snack() const {
        SnackBar* s = nullptr;
        // The wait's result is not checked: if no snack bar comes within 3 s, the text returned is
        // empty and the caller's comparison fails.
        spinUntil([&] { return (s = SnackBar::current(router)) != nullptr; }, 3s);
        return s ? s->text() : QString();
    }
    void type(const QString& field, const QString& text) {
        auto* edit = find<QLineEdit>(field);
        edit->setFocus();
        // Selecting the old text makes the keys replace it. With an empty string nothing is typed
        // and the old text would stay, so emptying a field needs setText or clear.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void press(const QString& button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    // A keyboard-wedge scanner typing into the focused widget: a key every few milliseconds.
    static void scan(QWidget* target, const QString& code) {
        const auto key = [target](Qt::Key k, const QString& text) {
            QTest::sendKeyEvent(QTest::Press, target, k, text, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, k, text, Qt::NoModifier);
        };
        // The character travels as the event's text under an unknown key, so one like "½", which
        // has no ASCII key, still arrives; Return ends the code.
        for (QChar ch : code) key(Qt::Key_unknown, QString(ch));
        key(Qt::Key_Return, QStringLiteral("\r"));
    }
    // Read from the database, not from the controller, whose value holds one page of the search in
    // force.
    static std::vector<ProductoModel> stored() { return run(Database().obtenerProductos()); }
    static std::optional<ProductoModel> storedCode(const QString& code) {
        // Returns a copy of the first match as stored at this moment, so a test waiting for a
        // change has to call it again.
        for (const ProductoModel& p : stored())
            if (p.codigoPrincipal == code) return p;
        return std::nullopt;
    }

    kestrova::sim::BackendSimulator sim;
    AppRouter* router = nullptr;
};

TEST_F(InventoryPagesTest, TheListPagesBySevenAndASearchShowsItsFirstPage) {
    struct Case {
        int products;
        bool empty;
        int rows;
        bool pager;
    };
    // A page holds seven rows: 7 products fit without a pager, 8 fill the seven rows and bring the
    // next button, and 0 shows the empty text.
    const Case cases[] = {{0, true, 0, false}, {7, false, 7, false}, {8, false, 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.products);
        run(Database().limpiarProducto());
        std::vector<ProductoModel> lista;
        for (int i = 1; i <= c.products; ++i)
            lista.push_back(
                producto(200 + i, QString("P-%1").arg(i), QString("Producto %1").arg(i), 5, i, true));
        run(Database().agregarProductosLista(lista));
        open("/inventory");
        auto* state = inventory()->list()->listState();
        // The page's first read may start a few turns after it opens on a loaded machine: wait for
        // what it shows, not for the loop to go quiet.
        spinUntil([&] {
            auto* tabla = find<QTableWidget>("tabla");
            // The three conditions must hold in the same turn. The wait's own result is dropped,
            // so after a time-out the checks below tell which of them differs.
            return (state->state() == ListState::State::empty) == c.empty &&
                   (c.empty || (tabla && tabla->rowCount() == c.rows)) &&
                   (paginator() && paginator()->nextButton()) == c.pager;
        });
        EXPECT_EQ(state->state() == ListState::State::empty, c.empty);
        if (c.empty) {
            EXPECT_EQ(state->emptyText(), "No hay información");
        } else {
            EXPECT_EQ(find<QTableWidget>("tabla")->rowCount(), c.rows);
        }
        EXPECT_EQ(paginator() && paginator()->nextButton(), c.pager);
    }
    // Eight products: the second page holds one; a search from there shows page 1 of its matches.
    ASSERT_NE(paginator(), nullptr);
    QTest::mouseClick(paginator()->nextButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(column(0), QStringList{"P-8"});
    // Pages count from 0, so the second page is 1; it holds 8 - 7 = 1 row.
    EXPECT_EQ(paginator()->page(), 1);
    EXPECT_EQ(column(3), QStringList{"5.0"});
    EXPECT_EQ(column(1), QStringList{"-"});  // no auxiliary code
    // Typed from the second page. The only match is P-1, so keeping page 1 would show an empty
    // page; the search has to go back to page 0.
    type("buscar", "producto 1");
    settle();
    EXPECT_EQ(column(0), QStringList{"P-1"});
    EXPECT_EQ(productoController().pagina(), 0);
}

TEST_F(InventoryPagesTest, ASearchIgnoresAccentsAndRefillsTheRowsShown) {
    run(Database().limpiarProducto());
    std::vector<ProductoModel> lista;
    for (int i = 1; i <= 8; ++i)
        lista.push_back(producto(200 + i, QString("P-%1").arg(i), QString("Producto %1").arg(i), 5, i, true));
    lista.push_back(producto(301, "CAF-1", "Café molido 500g", 4.5, 3, true));
    lista.push_back(producto(302, "QP-2", "Queso Peña Blanca", 3.0, 2, true));
    lista.push_back(producto(303, "ÑA-3", "ÑAME criollo", 1.0, 9, true));
    run(Database().agregarProductosLista(lista));
    open("/inventory");
    auto* table = find<QTableWidget>("tabla");
    ASSERT_EQ(table->rowCount(), 7);
    // Remembered as a pointer, to show after the searches that the row's widget was refilled and
    // not built again.
    QWidget* firstButton = table->cellWidget(0, 7);
    // "na" has to stay last. It matches both "Peña" and "ÑAME" once the tilde is ignored, and the
    // checks after the loop rely on its two rows, QP-2 and then ÑA-3.
    const struct {
        const char* typed;
        QStringList codes;
    } cases[] = {
        {"cafe", {"CAF-1"}}, {"CAFÉ", {"CAF-1"}}, {"café molido 5", {"CAF-1"}}, {"pena", {"QP-2"}},
        {"Peña", {"QP-2"}},  {"name", {"ÑA-3"}},  {"na", {"QP-2", "ÑA-3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Set whole: the test's key clicks know ASCII only.
        find<QLineEdit>("buscar")->setText(QString::fromUtf8(c.typed));
        settle();
        EXPECT_EQ(column(0), c.codes);
    }
    // The rows shown took each answer in place, and each button edits its own row's product.
    EXPECT_EQ(table->cellWidget(0, 7), firstButton);
    // The button's name carries the product's code, so the same widget now has to be named after
    // the product its row took last.
    EXPECT_EQ(firstButton->objectName(), "editar:QP-2");
    QTest::mouseClick(qobject_cast<QToolButton*>(table->cellWidget(1, 7)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return form() != nullptr; }));
    ASSERT_TRUE(productoController().productoSeleccionado.value().has_value());
    EXPECT_EQ(productoController().productoSeleccionado.value()->codigoPrincipal, "ÑA-3");
}

// The outcome of the send lands on the product the form stored: a refused send leaves it unsent, so
// the next pass sends it again.
TEST_F(InventoryPagesTest, AProductMadeOnTheFormWhoseSendIsRefusedStaysUnsent) {
    sim.script(endpoint::kRegistroProducto, Behaviour::errorStatus(500, {{"message", "caído"}}));
    open("/inventory");
    QTest::mouseClick(find<QToolButton>("agregar"), Qt::LeftButton);
    // The CPBS list arrives after the form opens, and chooseCpbs below can pick an entry only once
    // it is there.
    ASSERT_TRUE(spinUntil([&] { return form()->cpbs().size() == 5; }));
    type("codigoPrincipal", "7501-66");
    type("descripcion", "Arroz");
    type("precioUnitario", "2.5");
    type("cantidad", "3");
    ASSERT_TRUE(form()->chooseCpbs("Bebidas / 5020"));
    press("guardar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/inventory"; }));
    // At least one and not exactly one, since a refused send may be tried again.
    ASSERT_TRUE(spinUntil([&] { return sim.requestsTo(endpoint::kRegistroProducto).size() >= 1; }));
    std::optional<ProductoModel> p;
    ASSERT_TRUE(spinUntil([&] { return (p = storedCode("7501-66")) && !p->esSincronizado; }));
}

TEST_F(InventoryPagesTest, AProductMadeOnTheFormWithAScannedCodeIsSentAndSoldAtTheCounter) {
    open("/inventory");
    QTest::mouseClick(find<QToolButton>("agregar"), Qt::LeftButton);
    ASSERT_EQ(router->location(), "/inventory/form");
    ASSERT_TRUE(spinUntil([&] { return form()->cpbs().size() == 5; }));

    // The scanner types while the description has the focus: the code lands in its own field only.
    type("descripcion", "Leche, entera");
    // A pause longer than the listener's buffer time: the scan is a burst of its own.
    run(pauseFor(KeyboardWedgeListener::kBufferTime * 5 / 4));
    // The scanner delivers "½" where the code has a hyphen, so "7501½55" has to come out as
    // "7501-55". The focused description must end up without any of it.
    scan(find<QLineEdit>("descripcion"), "7501½55");
    EXPECT_EQ(find<QLineEdit>("codigoPrincipal")->text(), "7501-55");
    EXPECT_EQ(find<QLineEdit>("descripcion")->text(), "Leche, entera");
    type("precioUnitario", "1.25");
    type("cantidad", "12");
    ASSERT_TRUE(form()->chooseCpbs("Bebidas / 5020"));
    press("guardar");

    ASSERT_TRUE(spinUntil([&] { return router->location() == "/inventory"; }));
    // Exactly one request: the scan's closing Return and the click on the button must not send the
    // product twice.
    ASSERT_TRUE(spinUntil([&] { return sim.requestsTo(endpoint::kRegistroProducto).size() == 1; }));
    std::optional<ProductoModel> p;
    // The row is stored before the answer to the send arrives, so it is read again until it is
    // marked as sent.
    ASSERT_TRUE(spinUntil([&] { return (p = storedCode("7501-55")) && p->esSincronizado; }));
    // The comma is replaced by a space and the space after it stays, which is why there are two:
    // "Leche, entera" becomes "Leche  entera".
    EXPECT_EQ(p->descripcion, "Leche  entera");
    EXPECT_EQ(p->precioUnitario, 1.25);
    EXPECT_EQ(p->cantidadProducto, 12);
    EXPECT_EQ(p->estado, "ACT");
    // No rate was chosen on the form, and a product made there gets a stored 0, not a missing
    // rate.
    EXPECT_EQ(p->itbms, std::optional<double>(0));
    EXPECT_EQ(p->codigoCPBS, QString("5020"));
    EXPECT_EQ(p->idCPBS, std::optional<int64_t>(1));

    // At the sales counter the scanner finds it.
    router->go("/selling");
    SellingLeft* left = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        left = router->currentPage()->findChild<SellingLeft*>();
        return left && left->isVisible();
    }));
    QTest::mouseClick(left->findChild<QPushButton*>("scannerButton"), Qt::LeftButton);
    ASSERT_TRUE(left->findChild<QLineEdit*>("escaneo")->isVisible());
    // Attached before the scan, so the signal cannot be missed; the cart is looked at only after
    // the scan was handled.
    QSignalSpy handled(left, &SellingLeft::scanHandled);
    scan(left->findChild<QLineEdit*>("escaneo"), "7501½55");
    ASSERT_TRUE(spinUntil([&] { return handled.size() == 1; }));
    ASSERT_EQ(cart().items.size(), 1u);
    EXPECT_EQ(cart().items[0].codigoPrincipal, "7501-55");
}

TEST_F(InventoryPagesTest, TheFormRulesRefuseBadPricesAndStoreNothing) {
    struct Case {
        const char* price;
        const char* discount;
        const char* field;
        const char* message;
    };
    // Price and discount are tried at their edges: a price of 0 is refused, and so is a discount
    // equal to the price, as in 5 and 5. An empty price and a lone point get messages of their
    // own.
    const Case cases[] = {
        {"0", "0", "errorPrecio", "El valor debe ser mayor que cero"},
        {"", "0", "errorPrecio", "Precio Unitario es requerido"},
        {".", "0", "errorPrecio", "Ingrese un número válido"},
        {"5", "5", "errorDescuento", "El descuento no puede ser mayor o igual al precio unitario"},
    };
    open("/inventory/form");
    type("descripcion", "Pan");
    type("codigoPrincipal", "PAN-1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Set whole, because typing an empty string would leave the previous case's price in the
        // field.
        find<QLineEdit>("precioUnitario")->setText(c.price);
        find<QLineEdit>("descuentoUnitario")->setText(c.discount);
        press("guardar");
        EXPECT_TRUE(find<QLabel>(c.field)->isVisible());
        EXPECT_EQ(find<QLabel>(c.field)->text(), c.message);
    }
    // Typing a seventh decimal, a second point or a letter empties the field.
    for (const char* typed : {"1.1234567", "1.2.", "1a"}) {
        find<QLineEdit>("precioUnitario")->clear();
        // The offending character is the last one in each string, so nothing typed after it can
        // refill the emptied field.
        type("precioUnitario", typed);
        EXPECT_EQ(find<QLineEdit>("precioUnitario")->text(), "") << typed;
    }
    // An emptied discount is saved as 0; an empty description is refused.
    find<QLineEdit>("precioUnitario")->setText("3");
    find<QLineEdit>("descuentoUnitario")->setText("");
    find<QLineEdit>("descripcion")->setText("");
    press("guardar");
    EXPECT_EQ(find<QLabel>("errorDescripcion")->text(), "Descripción es requerida");
    // The discount is rewritten to 0 even though this save is refused for its description.
    EXPECT_EQ(find<QLineEdit>("descuentoUnitario")->text(), "0");
    EXPECT_EQ(router->location(), "/inventory/form");
    // Asked once for the whole test: none of the refused saves above may have left a row.
    EXPECT_FALSE(storedCode("PAN-1"));
}

TEST_F(InventoryPagesTest, ARefusedDuplicateKeepsTheFormOpenAndIsNotSent) {
    open("/inventory/form");
    type("descripcion", "Otro cafe");
    // This code already belongs to one of the three products the fixture stores.
    type("codigoPrincipal", "AB-12");
    type("precioUnitario", "4");
    QSignalSpy done(form(), &InventoryForm::saveFinished);
    press("guardar");
    // The signal also comes after a refusal, which gives the test something to wait for while the
    // page does not change.
    ASSERT_TRUE(spinUntil([&] { return done.size() == 1; }));
    EXPECT_EQ(snack(), "Ya existe un producto con el código principal AB-12");
    EXPECT_EQ(router->location(), "/inventory/form");
    // A product the database refuses must not reach the back-end, or the two would hold different
    // products under one code.
    EXPECT_TRUE(sim.requestsTo(endpoint::kRegistroProducto).isEmpty());
    EXPECT_EQ(storedCode("AB-12")->descripcion, "Café molido");
}

TEST_F(InventoryPagesTest, AnEditKeepsANeverSentProductUnsentAndADeleteAsksFirst) {
    // Stored while offline: never sent.
    isDeviceConnected().set(false);
    run(Database().agregarProducto(producto(300, "NS-1", "Sin enviar", 2, 4)));
    // Connected again before the edit, so the product that stays unsent below does so by the
    // edit's own rule and not for want of a connection.
    isDeviceConnected().set(true);
    ASSERT_FALSE(storedCode("NS-1")->esSincronizado);
    open("/inventory");
    type("buscar", "NS-1");
    settle();
    QTest::mouseClick(find<QToolButton>("editar:NS-1"), Qt::LeftButton);
    ASSERT_EQ(router->location(), "/inventory/form");
    EXPECT_EQ(find<QLineEdit>("precioUnitario")->text(), "2.0");
    type("descripcion", "Editado");
    press("guardar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/inventory"; }));
    std::optional<ProductoModel> p = storedCode("NS-1");
    EXPECT_EQ(p->descripcion, "Editado");
    EXPECT_FALSE(p->esSincronizado);
    // Saving has to let go of the selected product, which the list sets when an edit button is
    // pressed.
    EXPECT_EQ(productoController().productoSeleccionado.value(), std::nullopt);

    settle();
    QTest::mouseClick(find<QToolButton>("editar:NS-1"), Qt::LeftButton);
    press("borrar");
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    Dialog::current()->choose("Cancelar");
    // A turn of the loop passes before the look at the table, so that a deletion wrongly started
    // by "Cancelar" has a chance to run.
    run(yieldToLoop());
    EXPECT_TRUE(storedCode("NS-1"));
    QSignalSpy deleted(form(), &InventoryForm::deleteFinished);
    press("borrar");
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    Dialog::current()->choose("Eliminar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/inventory"; }));
    EXPECT_FALSE(storedCode("NS-1"));
    settle();
    // The search for NS-1 is still in force, so the list is empty for lack of a match, although
    // the fixture's three products remain stored.
    EXPECT_EQ(inventory()->list()->listState()->state(), ListState::State::empty);
}

TEST_F(InventoryPagesTest, EmptyingTheCatalogueAsksFirstThenShowsHome) {
    open("/inventory");
    inventory()->choose("clear");
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    EXPECT_EQ(Dialog::current()->title(), "¿Estás seguro?");
    Dialog::current()->choose("Cancelar");
    // The loop gets a turn after the refusal, so that the count below would notice a clearing
    // started in spite of it.
    run(yieldToLoop());
    EXPECT_EQ(stored().size(), 3u);
    inventory()->choose("clear");
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    Dialog::current()->choose("Continuar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/"; }));
    EXPECT_TRUE(stored().empty());
    // The controller's page has to be read again as well: the emptied table alone would leave the
    // old rows in its value.
    ASSERT_TRUE(productoController().productos.value());
    EXPECT_EQ(productoController().productos.value()->total, 0);
}

TEST_F(InventoryPagesTest, RefreshingFromTheBackEndTellsItsCountsOrItsFailure) {
    open("/inventory");
    // One spy serves both refreshes, because the signal comes after a success and after a failure;
    // its size therefore goes from 1 to 2.
    QSignalSpy finished(inventory(), &Inventory::operationFinished);
    press("titleButton:Refrescar");
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 1; }));
    EXPECT_TRUE(snack().startsWith("Productos actualizados: ")) << snack().toStdString();

    sim.script(endpoint::kListarProductos, Behaviour::errorStatus(500, {{"message", "caído"}}));
    press("titleButton:Refrescar");
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 2; }));
    EXPECT_TRUE(snack().startsWith("No se pudo actualizar desde el servidor: ")) << snack().toStdString();
    // A refresh that fails must not take away the products already stored.
    EXPECT_EQ(stored().size(), 3u);
}

TEST_F(InventoryPagesTest, TheCpbsLookUpFallsBackWithoutBlockingTheForm) {
    struct Case {
        const char* name;
        std::optional<Behaviour> behaviour;
        std::vector<CodigoCpbs> table;
    };
    // The placeholder entry, which the form offers as "Error / Error".
    const std::vector<CodigoCpbs> error{{QString(), "Error", "Error"}};
    // A status of 500 leaves the list empty, while a body that is no list and a missing answer
    // both give the placeholder.
    const Case cases[] = {
        {"an error status", Behaviour::errorStatus(500, {{"message", "x"}}), {}},
        {"a body that is not a list", Behaviour::custom(200, R"({"a":1})"), error},
        {"no answer in time", Behaviour::hang(), error},
    };
    // Cut from the 3 s of SetUp, so that the hanging answer ends well inside the 3 s wait below.
    BackendTimeouts::current().lookup = 300ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.script(endpoint::kBienesServicios, *c.behaviour);
        open("/inventory/form");
        // Waits for the look-up to end in whatever way. The size of the list would not do, since
        // one of the cases ends with no entries.
        ASSERT_TRUE(spinUntil([&] { return form()->cpbsAnswered(); }, 3s));
        EXPECT_EQ(form()->cpbs(), c.table);
    }
    // Without a connection, choosing the placeholder stores "Error" and no id.
    type("descripcion", "Sin red");
    type("codigoPrincipal", "SR-1");
    type("precioUnitario", "2");
    // The form still open is that of the last case, whose list holds the placeholder; after the
    // first case there would be nothing to choose.
    ASSERT_TRUE(form()->chooseCpbs("Error / Error"));
    press("guardar");
    std::optional<ProductoModel> p;
    ASSERT_TRUE(spinUntil([&] { return (p = storedCode("SR-1")).has_value(); }));
    EXPECT_EQ(p->codigoCPBS, QString("Error"));
    EXPECT_EQ(p->idCPBS, std::nullopt);
}

TEST_F(InventoryPagesTest, TheWorkbookButtonsExportAndImportTheCatalogue) {
    QTemporaryDir dir;
    const QString path = dir.filePath("productos.xlsx");
    std::optional<QString> chosen;
    // Both pickers read the same variable by reference, so setting it between clicks decides the
    // next answer: nullopt is a cancelled dialog, then comes the database's path, then the
    // workbook's.
    FileDialogs::setForTesting([&](const QString&) { return chosen; },
                               [&](const QString&) { return chosen; });
    open("/inventory");
    QSignalSpy finished(inventory(), &Inventory::operationFinished);
    QTest::mouseClick(find<QToolButton>("cargarExcel"), Qt::LeftButton);  // dialog cancelled
    // The signal comes for a cancelled pick too, so the test can tell that the operation is over
    // before it checks that no message appeared.
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(SnackBar::current(router), nullptr) << "a cancelled pick says nothing";

    // Aimed at the database, the export writes nothing there and says why; the catalogue stays.
    const QString base = Database::documentsFolder() + "/default.sqlite";
    chosen = base;
    QTest::mouseClick(find<QToolButton>("exportarExcel"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(snack(), "No se guardó nada: \"" + base +
                           "\" es la base de datos de la tienda. Elija otro nombre u otra carpeta.");
    EXPECT_EQ(stored().size(), 3u);

    chosen = path;
    QTest::mouseClick(find<QToolButton>("exportarExcel"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 3; }));
    EXPECT_EQ(snack(), "Productos exportados.");
    // Emptied after the export, so the three products counted below can only have come from the
    // workbook.
    run(Database().limpiarProducto());
    QTest::mouseClick(find<QToolButton>("cargarExcel"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 4; }));
    EXPECT_EQ(snack(), "Productos cargados desde Excel.");
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_FALSE(inventory()->progressBar()->isVisible());
    settle();
    EXPECT_EQ(productoController().productos.value()->total, 3);
}

TEST_F(InventoryPagesTest, ALongListOfRefusedRowsScrollsAndLeavesTheTableItsRoom) {
    // Forty rows are twice the 20 that the report names, so some are left to be counted and the
    // text is too long for its frame.
    std::vector<ProductoModel> muchos;
    for (int i = 0; i < 40; ++i)
        muchos.push_back(producto(600 + i, QString("R-%1").arg(i), "Repetido", 1, 1));
    run(Database().agregarProductosLista(muchos));
    open("/inventory");
    QSignalSpy exported(inventory()->list(), &InventoryList::csvExported);
    inventory()->list()->choose("download");
    ASSERT_TRUE(spinUntil([&] { return exported.size() == 1; }));
    // The signal's first argument is the path of the file written.
    const QString path = exported.at(0).at(0).toString();
    // Read back while every code is still stored: every row is refused.
    FileDialogs::setForTesting([path](const QString&) { return std::optional<QString>(path); }, {});
    inventory()->list()->choose("upload");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/csv-preview"; }));
    auto* preview = qobject_cast<CsvPreview*>(router->currentPage());
    ASSERT_TRUE(spinUntil([&] { return !preview->isLoading() && preview->report()->isVisibleTo(preview); }));
    // Qualified, because the plain name would call the fixture's own settle, which waits for the
    // product list. This one runs before the sizes are measured.
    kestrova::test::settle();
    // The first rows are named, the rest counted.
    EXPECT_EQ(preview->report()->text().count("El código principal ya existe"), 20);
    EXPECT_TRUE(preview->report()->text().endsWith(" filas más")) << preview->report()->text().toStdString();
    auto* marco = preview->findChild<QScrollArea*>("informeScroll");
    ASSERT_TRUE(marco);
    // The frame stops at eight lines while the label inside keeps its full height; that difference
    // makes it scroll and leaves the table room for at least four rows.
    EXPECT_LE(marco->height(), preview->report()->fontMetrics().lineSpacing() * 8);
    EXPECT_GT(preview->report()->height(), marco->height()) << "the rest of the list scrolls";
    auto* tabla = preview->findChild<QTableView*>();
    ASSERT_TRUE(tabla);
    EXPECT_GE(tabla->height(), 4 * tabla->verticalHeader()->defaultSectionSize());
}

TEST_F(InventoryPagesTest, TheCsvExportReadsBackInThePreviewWhichReportsRefusedRows) {
    // A description that starts with "=" and holds a comma and quotes, so one product tries the
    // file's escaping in several ways.
    ProductoModel formula = producto(104, "=F1", "=1+1, dice \"sí\"", 3, 2);
    run(Database().agregarProducto(formula));
    open("/inventory");
    QSignalSpy exported(inventory()->list(), &InventoryList::csvExported);
    inventory()->list()->choose("download");
    ASSERT_TRUE(spinUntil([&] { return exported.size() == 1; }));
    const QString path = exported.at(0).at(0).toString();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("brivolo-"));
    EXPECT_EQ(QFileInfo(path).absolutePath(),
              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // An apostrophe goes before the "=", so that a spreadsheet takes the field as text, and the
    // quotes inside are doubled; the last one closes the field. Reading back has to undo both.
    EXPECT_TRUE(bytes.contains("'=1+1, dice \"\"sí\"\"\"")) << bytes.toStdString();
    // Both copies are readable by their owner only.
    const QString documentos =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/brivolo.csv");
    // Qt reports the current user's rights beside the owner's, so the user bits are masked out;
    // what remains must be the owner's read and write, with nothing for the group or others.
    for (const QString& copia : {path, documentos})
        EXPECT_EQ(QFile::permissions(copia) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            << copia.toStdString();

    // Read back: the four products. The row already stored is named before anything is stored; a
    // selection holding it stores nothing; left out, the others go in.
    run(Database().limpiarProducto());
    // The same code as an exported row but another description, so the checks below can tell
    // whether the stored product was overwritten.
    run(Database().agregarProducto(producto(500, "AB-12", "Ya estaba", 1, 1)));
    FileDialogs::setForTesting([path](const QString&) { return std::optional<QString>(path); }, {});
    inventory()->list()->choose("upload");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/csv-preview"; }));
    auto* preview = qobject_cast<CsvPreview*>(router->currentPage());
    ASSERT_TRUE(spinUntil([&] { return !preview->isLoading(); }));
    ASSERT_EQ(preview->rows().size(), 4u);
    EXPECT_EQ(preview->rows().back().descripcion, "=1+1, dice \"sí\"");
    // The row is looked up and not assumed. The index counts from 0 and the report from 1, so
    // index 0 is named "fila 1".
    int ab = -1;
    for (int r = 0; r < 4; ++r)
        if (preview->rows()[size_t(r)].codigoPrincipal == "AB-12") ab = r;
    ASSERT_GE(ab, 0);
    EXPECT_TRUE(preview->report()->isVisibleTo(preview));
    EXPECT_TRUE(preview->report()->text().contains(
        QString("fila %1 (código AB-12): El código principal ya existe").arg(ab + 1)))
        << preview->report()->text().toStdString();
    EXPECT_TRUE(preview->model()->data(preview->model()->index(ab, 1), Qt::ToolTipRole).isValid());
    EXPECT_EQ(stored().size(), 1u);

    preview->selectAll()->click();
    EXPECT_EQ(productoController().productosSeleccionados.size(), 4u);
    // Picks row 1, or row 2 if AB-12 is in row 1. It is thus never AB-12 itself nor row 3, the
    // formula product, which has to be imported later.
    const int cd = ab == 1 ? 2 : 1;
    const QString leftOut = preview->rows()[size_t(cd)].codigoPrincipal;
    preview->toggleRow(cd);
    EXPECT_EQ(productoController().productosSeleccionados.size(), 3u);
    QSignalSpy imported(preview, &CsvPreview::importFinished);
    press("titleButton:Exportar");
    ASSERT_TRUE(spinUntil([&] { return imported.size() == 1; }));
    EXPECT_EQ(router->location(), "/csv-preview");
    // One refused row stops the whole selection: two of the three chosen rows were good and were
    // still not stored.
    EXPECT_TRUE(preview->report()->text().startsWith("No se guardó ningún producto. Rechazados: 1."))
        << preview->report()->text().toStdString();
    EXPECT_TRUE(preview->report()->text().contains("código AB-12"));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(storedCode("AB-12")->descripcion, "Ya estaba");
    EXPECT_EQ(productoController().productosSeleccionados.size(), 3u);  // kept, to leave the row out

    preview->toggleRow(ab);
    press("titleButton:Exportar");
    ASSERT_TRUE(spinUntil([&] { return imported.size() == 2; }));
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/inventory"; }));
    EXPECT_TRUE(storedCode("=F1"));
    EXPECT_EQ(storedCode("AB-12")->descripcion, "Ya estaba");
    EXPECT_FALSE(storedCode(leftOut));  // not chosen
    // Of the four rows in the file, AB-12 and the one left out were not chosen; the two others
    // join the AB-12 already stored, which makes 3.
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_TRUE(productoController().productosSeleccionados.empty());
}

// A shop's own CSV carries no ITBMS rate: the preview says what its products sell at, the list and the
// form name them as without a rate, and the counter sells them at 0 %.
TEST_F(InventoryPagesTest, ACsvImportedProductSellsAtZeroAndTheScreensSayItHasNoRate) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tienda.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "n,descripcion,codigo,auxiliar,precio,medida,stock,estado\r\n"
        "1,Arroz grano largo,7702,,2.5,kg,10,ACT\r\n");
    file.close();
    // The path is put where the preview looks for it, so no file dialog is needed.
    productoController().archivoImportado.set(path);
    // The list is opened first and the preview pushed over it, so there is a page to return to
    // after the import.
    open("/inventory");
    router->push("/csv-preview");
    auto* preview = qobject_cast<CsvPreview*>(router->currentPage());
    ASSERT_TRUE(preview);
    ASSERT_TRUE(spinUntil([&] { return !preview->isLoading(); }));
    ASSERT_EQ(preview->rows().size(), 1u);
    auto* aviso = find<QLabel>("sinTasa");
    ASSERT_TRUE(aviso);
    EXPECT_TRUE(aviso->isVisibleTo(preview));
    EXPECT_TRUE(aviso->text().contains("sin tasa: 0 %")) << aviso->text().toStdString();
    preview->selectAll()->click();
    QSignalSpy imported(preview, &CsvPreview::importFinished);
    press("titleButton:Exportar");
    ASSERT_TRUE(spinUntil([&] { return imported.size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/inventory"; }));
    const std::optional<ProductoModel> arroz = storedCode("7702");
    ASSERT_TRUE(arroz);
    EXPECT_EQ(arroz->itbms, std::nullopt);

    // The list names it beside the products that have a rate.
    productoController().buscar("Arroz");
    settle();
    EXPECT_EQ(column(2), QStringList{"Arroz grano largo (sin tasa: 0 %)"});
    productoController().buscar("Café");
    settle();
    for (const QString& descripcion : column(2)) EXPECT_FALSE(descripcion.contains("sin tasa"));

    // The form says so, and saving it untouched keeps the product without a rate.
    productoController().buscar("Arroz");
    settle();
    find<QToolButton>("editar:7702")->click();
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/inventory/form"; }));
    auto* tasa = find<Select>("itbms");
    ASSERT_TRUE(tasa);
    EXPECT_EQ(tasa->shownText(), "sin tasa: 0 %");
    press("guardar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/inventory"; }));
    // A missing rate and a rate of 0 are different values: the form shows "sin tasa: 0 %" but must
    // not turn the first into the second when it saves.
    EXPECT_EQ(storedCode("7702")->itbms, std::nullopt);

    // At the counter it sells at 0 %: the line's rate, its select and the cart's total.
    router->go("/selling");
    SellingLeft* left = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        left = router->currentPage()->findChild<SellingLeft*>();
        return left && left->isVisible();
    }));
    auto* busqueda = left->findChild<QLineEdit*>("busqueda");
    QSignalSpy shown(left, &SellingLeft::suggestionsShown);
    busqueda->setText("Arroz");
    // Both conditions are needed: suggestions may have been announced once while still empty, and
    // Return has nothing to take until there is one.
    ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty() && !left->suggestions().empty(); }));
    QTest::keyClick(busqueda, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return cart().items.size() == 1u; }));
    EXPECT_EQ(cart().items[0].codigoPrincipal, "7702");
    // The cart's line holds a real 0.0 where the stored product has no rate, so one unit at 2.5
    // adds up to 2.5.
    EXPECT_EQ(cart().items[0].itbms, std::optional<double>(0.0));
    EXPECT_DOUBLE_EQ(cart().precioTotal(), 2.5);
    EXPECT_EQ(Toast::shownOn(router).size(), 0);
    // The line's rate box appears some turns after the item enters the cart, so it is awaited
    // before its text is read.
    ASSERT_TRUE(spinUntil([&] { return left->findChild<QComboBox*>("itbms") != nullptr; }));
    EXPECT_EQ(left->findChild<QComboBox*>("itbms")->currentText(), "0%");
}

// The preview is pushed over the products list; "Atrás" and Escape both lead back to it.
TEST_F(InventoryPagesTest, ThePreviewGoesBackWithAtrasOrEscape) {
    QTemporaryDir dir;
    const QString path = dir.filePath("vacio.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A heading and no products: the way back is what is tried here, not the rows.
    file.write("h\r\n");
    file.close();
    productoController().archivoImportado.set(path);
    for (const char* way : {"Atrás", "Escape"}) {
        SCOPED_TRACE(way);
        open("/inventory");
        router->push("/csv-preview");
        auto* preview = qobject_cast<CsvPreview*>(router->currentPage());
        ASSERT_TRUE(preview);
        ASSERT_TRUE(spinUntil([&] { return !preview->isLoading(); }));
        if (QString(way) == "Escape") {
            QTest::keyClick(preview, Qt::Key_Escape);
        } else {
            QPushButton* back = preview->titleButton("Atrás");
            ASSERT_TRUE(back);
            back->click();
        }
        ASSERT_TRUE(spinUntil([&] { return router->location() == "/inventory"; }));
        // A depth of 1 shows that the preview was taken off the stack, and not that a second list
        // was pushed over it.
        EXPECT_EQ(router->depth(), 1);
    }
}

TEST_F(InventoryPagesTest, ThePreviewTellsWhyAFileCannotBeRead) {
    QTemporaryDir dir;
    // Record numbers count the heading as the first, so the file's only product is "registro 2",
    // and its description is field 2. The 10 MB text is far over the limit of 32767 characters.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"a stock that is not whole", "h\n1,Arroz,001,,1,kg,dos,ACT\n", "No hay información La cantidad"},
        {"a 10 MB description", "h\r\n1," + QByteArray(10 << 20, 'a') + ",001,,1,kg,2,ACT\r\n",
         "No hay información El campo 2 del registro 2 tiene más de 32767 caracteres"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("roto.csv");
        QFile file(path);
        // Opening for writing cuts the file to nothing, so the second case may reuse the name of
        // the first.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        productoController().archivoImportado.set(path);
        open("/csv-preview");
        auto* preview = qobject_cast<CsvPreview*>(router->currentPage());
        ASSERT_TRUE(spinUntil([&] { return !preview->isLoading(); }));
        EXPECT_TRUE(preview->message()->text().startsWith(QString::fromUtf8(c.says)))
            << preview->message()->text().toStdString();
        // A file that cannot be read in full offers no rows, so none of it can be chosen for an
        // import.
        EXPECT_TRUE(preview->rows().empty());
    }
}

// Every row of a long file may be refused (a file imported twice): the report names the first rows
// and counts the rest, and each refused row is drawn as one.
TEST_F(InventoryPagesTest, ThePreviewNamesTheFirstRefusedRowsAndCountsTheRest) {
    std::vector<ProductoModel> repetidos;
    for (int i = 0; i < 250; ++i)
        repetidos.push_back(producto(2000 + i, QString("REP-%1").arg(i), "Repetido", 2, 1));
    // The same products are stored and then written to the file, so each of the 250 rows meets its
    // own code in the database.
    run(Database().importarProductos(repetidos));
    QTemporaryDir dir;
    const QString path = dir.filePath("repetidos.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(producto_csv::exportar(repetidos));
    file.close();
    productoController().archivoImportado.set(path);
    open("/csv-preview");
    auto* preview = qobject_cast<CsvPreview*>(router->currentPage());
    ASSERT_TRUE(spinUntil([&] { return !preview->isLoading(); }));
    ASSERT_EQ(preview->rows().size(), 250u);
    const QStringList lineas = preview->report()->text().split(u'\n');
    ASSERT_EQ(lineas.size(), 1 + 20 + 1) << "the intro, 20 rows, and the count of the rest";
    EXPECT_EQ(lineas[1], "fila 1 (código REP-0): El código principal ya existe");
    EXPECT_EQ(lineas.back(), "y 230 filas más");
    QAbstractItemModel* model = preview->table()->model();
    // Row 249 is far beyond the 20 named in the report, yet it still carries its reason as a tool
    // tip.
    EXPECT_TRUE(model->data(model->index(249, 1), Qt::ToolTipRole).isValid());
}

TEST_F(InventoryPagesTest, ALargeCsvStoresWhileTheBarMovesAndSurvivesThePageClosing) {
    std::vector<ProductoModel> muchos;
    for (int i = 0; i < 2500; ++i)
        muchos.push_back(producto(1000 + i, QString("LOTE-%1").arg(i), "Lote", 2, 1));
    QTemporaryDir dir;
    const QString path = dir.filePath("lote.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(producto_csv::exportar(muchos));
    file.close();
    FileDialogs::setForTesting([path](const QString&) { return std::optional<QString>(path); }, {});

    // Twice: the page stays open to the end, then it is closed while the rows are being written.
    for (const bool cerrar : {false, true}) {
        SCOPED_TRACE(cerrar ? "page closed" : "page open");
        // The first pass leaves these same codes stored, and without the clearing the second would
        // have its rows refused.
        run(Database().limpiarProducto());
        open("/inventory");
        inventory()->list()->choose("upload");
        ASSERT_TRUE(spinUntil([&] { return router->location() == "/csv-preview"; }));
        // A QPointer, since the second pass deletes the page while the test still asks about it.
        QPointer<CsvPreview> preview = qobject_cast<CsvPreview*>(router->currentPage());
        ASSERT_TRUE(spinUntil([&] { return !preview->isLoading(); }));
        ASSERT_EQ(preview->rows().size(), 2500u);
        // The flag lives in the controller and may still be on from the first pass; it has to be
        // off for the click below to select rows and not clear them.
        productoController().seleccionarTodos.set(false);
        preview->selectAll()->click();
        ASSERT_EQ(productoController().productosSeleccionados.size(), 2500u);
        QSignalSpy imported(preview, &CsvPreview::importFinished);
        const Database::Handle h = DbFixture::handle();
        // Seen from a timer of the window: the loop turns while the rows are written, the bar moves.
        std::vector<int> valores;
        bool cerrada = false;
        QTimer reloj;
        reloj.setInterval(0);
        QObject::connect(&reloj, &QTimer::timeout, [&] {
            // Turns before and after the store are passed over, so a value recorded here proves
            // that the loop ran while the rows were being written.
            if (!importOpen(h)) return;
            if (preview) valores.push_back(preview->progressBar()->value());
            // Goes back once only. Without the flag, a page not yet deleted could be asked to go
            // back again on the next turn.
            if (cerrar && preview && !cerrada) {
                cerrada = true;
                AppRouter::back(preview);
            }
        });
        reloj.start();
        press("titleButton:Exportar");
        // The closed page can no longer tell that it has finished, so that pass waits for its
        // deletion and then, below, for the store to end without it.
        ASSERT_TRUE(spinUntil([&] { return cerrar ? !preview : imported.size() == 1; }, 20s));
        ASSERT_TRUE(spinUntil([&] { return !importOpen(h); }, 20s));
        reloj.stop();
        // The count is the same in both passes: closing the page does not stop or undo a CSV
        // import that is already being written.
        EXPECT_EQ(stored().size(), 2500u);
        EXPECT_FALSE(valores.empty());
        if (!cerrar) {
            // Two different values show that the bar moved, and the sorted order that it never
            // went back.
            EXPECT_GE(std::set<int>(valores.begin(), valores.end()).size(), 2u);
            EXPECT_TRUE(std::is_sorted(valores.begin(), valores.end()));
        }
        EXPECT_EQ(router->location(), "/inventory");
        // The list is read again after the commit: it counts every stored row.
        ASSERT_TRUE(spinUntil([] {
            const auto& page = productoController().productos.value();
            return !productoController().productos.isLoading() && page && page->total == 2500;
        }));
        EXPECT_TRUE(productoController().productosSeleccionados.empty());
    }
}

TEST_F(InventoryPagesTest, ALargeCsvFillsThePreviewWhileTheLoopRunsAndItsRowsCanBeChosen) {
    std::vector<ProductoModel> muchos;
    for (int i = 0; i < 10'000; ++i)
        muchos.push_back(producto(1000 + i, QString("VISTA-%1").arg(i), QString("Vista %1").arg(i), 2, 1));
    QTemporaryDir dir;
    const QString path = dir.filePath("vista.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(producto_csv::exportar(muchos));
    file.close();
    productoController().archivoImportado.set(path);

    // Closed while the file is read: the read stops, nothing is chosen or stored.
    open("/inventory");
    router->push("/csv-preview");
    QPointer<CsvPreview> preview = qobject_cast<CsvPreview*>(router->currentPage());
    ASSERT_TRUE(preview);
    // Loading still goes on straight after the push, so the page can be closed in the middle of
    // the read.
    ASSERT_TRUE(preview->isLoading());
    EXPECT_TRUE(preview->progressBar()->isVisibleTo(preview));
    QTimer::singleShot(0, preview, [&] { AppRouter::back(preview); });  // from the loop, as a tap would
    ASSERT_TRUE(spinUntil([&] { return !preview; }));
    // The read stops at its next piece, which the loop runs.
    kestrova::test::settle();
    EXPECT_TRUE(productoController().productosSeleccionados.empty());
    // These are the fixture's own three products.
    EXPECT_EQ(stored().size(), 3u);

    // Open to the end: a timer keeps firing while the rows are read.
    router->push("/csv-preview");
    preview = qobject_cast<CsvPreview*>(router->currentPage());
    int turns = 0;
    QTimer reloj;
    reloj.setInterval(0);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        // Counts the loop's turns during the read. If the file were read in one piece, the count
        // could not grow past the few turns around it.
        if (preview && preview->isLoading()) ++turns;
    });
    reloj.start();
    // Attaching the spy after the push is early enough, because the loop does not run between the
    // two.
    QSignalSpy loaded(preview.data(), &CsvPreview::loaded);
    ASSERT_TRUE(spinUntil([&] { return loaded.size() == 1; }, 20s));
    reloj.stop();
    EXPECT_GT(turns, 3);
    EXPECT_FALSE(preview->progressBar()->isVisibleTo(preview));
    ASSERT_EQ(preview->rows().size(), 10'000u);
    QAbstractItemModel* model = preview->table()->model();
    ASSERT_EQ(model->rowCount(), 10'000);
    // Rows count from 0 and column 0 is the check box, so this is the code of the last of the
    // 10,000 products.
    EXPECT_EQ(model->data(model->index(9'999, 2)).toString(), "VISTA-9999");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Descrición");

    // Rows are chosen through their check boxes in the view, or all at once.
    ASSERT_TRUE(model->setData(model->index(9'999, 0), Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(productoController().productosSeleccionados.size(), 1u);
    // The selection holds row indices of the file, not codes or ids, so ticking the last row
    // stores 9,999.
    EXPECT_EQ(productoController().productosSeleccionados.indices(), std::vector<uint32_t>{9'999});
    EXPECT_EQ(model->data(model->index(9'999, 0), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    preview->selectAll()->click();
    // The row ticked by hand is not counted twice: choosing the whole file gives 10,000, not
    // 10,001.
    EXPECT_EQ(productoController().productosSeleccionados.size(), 10'000u);
    EXPECT_TRUE(preview->isRowChecked(0));
    preview->toggleRow(0);
    EXPECT_FALSE(preview->isRowChecked(0));
    EXPECT_EQ(productoController().productosSeleccionados.size(), 9'999u);
}

TEST_F(InventoryPagesTest, AWorkbookImportStopsWhenThePageClosesDuringTheRead) {
    std::vector<ProductoModel> muchos;
    for (int i = 0; i < 10'000; ++i)
        muchos.push_back(producto(1000 + i, QString("LIBRO-%1").arg(i), QString("Libro %1").arg(i), 2, 1));
    QTemporaryDir dir;
    const QString path = dir.filePath("libro.xlsx");
    WorkbookWriter::saveAtomically(path, ProductoWorkbook::encode(muchos));
    FileDialogs::setForTesting([&](const QString&) { return std::optional<QString>(path); }, {});
    // Home is opened below the list, so that going back from the list has a page to return to.
    open("/");
    router->push("/inventory");
    settle();
    QPointer<Inventory> page = inventory();
    const Database::Handle h = DbFixture::handle();
    // The page is closed at the first turn that shows its bar. On a loaded machine the read may be
    // over, and the store begun, by then: that close is no longer during the read, and only what it
    // leaves stored is checked.
    bool closed = false;
    bool duranteLaLectura = false;
    bool storingBefore = false;
    bool storingAfter = false;
    QTimer reloj;
    reloj.setInterval(0);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        (closed ? storingAfter : storingBefore) |= importOpen(h);
        if (page && !closed && page->progressBar()->isVisible()) {
            closed = true;
            // This turn's look at the store was taken just above, so the flag is true only if no
            // store had been seen by the time of the close.
            duranteLaLectura = !storingBefore;
            AppRouter::back(page);
        }
    });
    // The import's end, stopped or not, reads the list again.
    int relecturas = 0;
    // The timer serves as the connection's context: the controller outlives the test, and the link
    // to these local variables has to end with them.
    QObject::connect(&productoController().productos, &ObservableBase::changed, &reloj, [&] {
        // Counts the moments when the list starts to load after the close, so reads from before it
        // do not end the wait below.
        if (closed && productoController().productos.isLoading()) ++relecturas;
    });
    reloj.start();
    QTest::mouseClick(find<QToolButton>("cargarExcel"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return closed && !page; }, 20s));
    ASSERT_TRUE(
        spinUntil([&] { return relecturas > 0 && !productoController().productos.isLoading(); }, 20s));
    reloj.stop();
    if (duranteLaLectura) {
        EXPECT_FALSE(storingAfter);
    }
    // Three in either case: whether the close fell in the read or in the store, none of the 10,000
    // rows may stay behind. A CSV import differs here, as it is written to its end after the page
    // closes.
    EXPECT_EQ(stored().size(), 3u);
}

}  // namespace inventory_pages_test
