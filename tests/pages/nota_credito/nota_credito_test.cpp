/*
 * Checks how credit notes are issued, from choosing the invoice and editing its lines to what is
 * sent, stored, shared as PDF and shown to the user. Most tests issue an invoice through the
 * issuer, open the page through the router, search the invoice by number and press "Continuar" in
 * the editor, while the simulator is scripted to accept, refuse, delay or garble the answer. The
 * outcome is read back from the database, the simulator's requests, the toasts and the snack bar.
 * Document numbers tie the steps together: the sequence starts at 45, so the first invoice takes
 * 45 and its note 46. Requests are cleared after the invoice is issued wherever a test counts what
 * the note sent.
 */
#include "pages/nota_credito/nota_credito.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStackedWidget>

#include <QToolButton>
#include "backend_sim/behaviour.h"
#include "backend_sim/endpoint_names.h"
#include "invoice/document_issuer.h"
#include "invoice/nota_credito_limites.h"
#include "model/respuesta_model.h"
#include "model/venta_model.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/card.h"
#include "pages/components/dialog.h"
#include "pages/components/snack_bar.h"
#include "pages/nota_credito/anulacion_detalle_page.h"
#include "pages/selling/selling_fixture.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issuing_guard.h"
#include "support/backend_sim_env.h"
#include "support/fake_printing_service.h"
#include "support/issued_documents.h"
#include "utils/constant.h"
#include "utils/decimal_format.h"

namespace nota_credito_test {

using namespace selling_test;
using kestrova::sim::Behaviour;
using kestrova::sim::Json;
using kestrova::test::emitirFactura;
using kestrova::test::FakePrintingService;
namespace endpoint = kestrova::sim::endpoint;

// A sold line with its discount, as the invoices credited here hold them.
ProductItemModel linea(int64_t id, const char* descripcion, double precio, double descuento, int64_t cantidad,
                       double itbms) {
    // The order of arguments changes: here the discount stands before the quantity, while
    // lineaVendida takes it last. The rate is a fraction, so 0.07 means 7%.
    return selling_test::lineaVendida(id, descripcion, precio, cantidad, itbms, descuento);
}

// Gives each test a simulator, a customer, an empty PDF folder and a fake printer, plus helpers
// that go from an invoice to an open editor and through one attempt to issue.
class NotaCreditoTest : public SellingFixture, public kestrova::test::BackendSimFixture {
  protected:
    void SetUp() override {
        SellingFixture::SetUp();
        useSettings(sim.baseUrl().toString());
        // Short, so that the cases without a timely answer end soon. A test that needs a slow but
        // valid answer has to raise it.
        BackendTimeouts::current().invoice = 400ms;
        // Starts from an empty folder, so a PDF found later was written by the test itself.
        QDir(pdfDir.path()).removeRecursively();
        QDir().mkpath(pdfDir.path());
        DocumentIssuer::options().pdfFolder = pdfsInto(pdfDir.path());
        auto fake = std::make_unique<FakePrintingService>();
        // The pointer is taken before the fake is moved into the printing service, which owns it
        // from then on. It serves to look at the jobs and must not be used once TearDown has
        // cleared the service.
        printer = fake.get();
        setPrintingService(std::move(fake));
        // factura() bills customer 11, whose name the editor and the confirmation text must show.
        run(Database().agregarCliente(cliente(11, "Constructora Istmo S.A.", "8-123-456")));
    }
    void TearDown() override {
        setPrintingService(nullptr);
        // The options are shared by the whole process; left alone, they would keep pointing at a
        // folder that is removed with this fixture.
        DocumentIssuer::options() = DocumentIssuer::Options{};
        SellingFixture::TearDown();
    }

    // An authorised invoice of two lines with unit discounts, for the customer.
    VentaModel factura() {
        // First line: (10.00 - 1.00) x 2 = 18.00 plus 7%, 19.26. Second line: 12.50 - 0.35 = 12.15
        // without tax. The invoice comes to 31.41. Each call issues a new invoice and spends the
        // next number.
        const auto r = run(emitirFactura(
            {linea(101, "Café molido", 10.0, 1.0, 2, 0.07), linea(103, "Café en grano", 12.5, 0.35, 1, 0.0)},
            11));
        EXPECT_EQ(r.resultado, DocumentIssuer::Resultado::autorizada);
        return *r.documento;
    }

    // The credit-notes page through the router, its gate open.
    NotaCredito* openPage() {
        router = show(new AppRouter(appRoutes(), "/notas-credito"));
        auto* page = qobject_cast<NotaCredito*>(router->currentPage());
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        // The page is still loading when the router shows it; its search can be used once that
        // ends.
        EXPECT_TRUE(spinUntil([&] { return !page->isLoading(); }));
        return page;
    }
    // Searches by number, chooses the first row and opens the editor with its lines loaded.
    AnulacionDetallePage* openEditor(NotaCredito* page, const QString& numero) {
        // Returns null when a step gives no result, and an EXPECT does not stop the test, so
        // callers check the pointer before using the editor.
        VentaSearch* search = page->eleccion()->search();
        search->clearSearch();
        QTest::keyClicks(search->field(), numero);
        QTest::keyClick(search->field(), Qt::Key_Return);
        // Waits for the results state, since the rows are looked up by sale id right below and
        // exist only once the search has answered.
        EXPECT_TRUE(spinUntil([&] { return search->state() == VentaSearch::State::results; }));
        if (search->ventas().empty()) return nullptr;
        QWidget* row = search->row(*search->ventas()[0].id);
        EXPECT_NE(row, nullptr);
        if (!row) return nullptr;
        QTest::mouseClick(row, Qt::LeftButton);
        EXPECT_TRUE(page->eleccion()->selectedSale().has_value());
        QTest::mouseClick(page->eleccion()->findChild<QPushButton*>("seleccionar"), Qt::LeftButton);
        AnulacionDetallePage* editor = page->editor();
        EXPECT_NE(editor, nullptr);
        if (!editor) return nullptr;
        // The editor appears before its lines are loaded, so both conditions are needed before a
        // quantity is typed or "Continuar" is pressed.
        EXPECT_TRUE(spinUntil([&] { return editor->isVisible() && !editor->isLoading(); }));
        return editor;
    }
    // Presses "Continuar", answers its confirmation with `respuesta` when it asks one, and waits
    // until the attempt is over.
    void pressContinuar(AnulacionDetallePage* editor, std::function<void()> whileRunning = {},
                        const QString& respuesta = QStringLiteral("Emitir")) {
        // Set before the click because an attempt refused early can finish without asking
        // anything.
        QSignalSpy finished(editor, &AnulacionDetallePage::attemptFinished);
        QTest::mouseClick(editor->findChild<QPushButton*>("continuar"), Qt::LeftButton);
        // Either event ends this wait. Waiting for the dialog alone would run into the time limit
        // whenever the attempt is refused before the question, as with a note that has no lines.
        ASSERT_TRUE(spinUntil([&] { return Dialog::current() != nullptr || !finished.isEmpty(); }));
        if (Dialog* pregunta = Dialog::current()) {
            EXPECT_EQ(pregunta->title(), QString::fromUtf8("¿Emitir la nota de crédito?"));
            ultimaConfirmacion = pregunta->text();
            ASSERT_TRUE(pregunta->choose(respuesta));
        }
        // Runs after the question is answered and before the end is awaited, so a test can look at
        // the editor while the attempt is still under way.
        if (whileRunning) whileRunning();
        ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); }, 30s));
    }
    // A text such as "0001-002-47", whose last part is the number the next document will take.
    static QString secuencial() { return run(Database().obtenerTienda())->secuencial; }
    // Collects the stored credit notes whatever their state, so an empty result means that nothing
    // was saved, not even a note awaiting verification.
    static std::vector<VentaModel> notas() {
        std::vector<VentaModel> found;
        for (const VentaModel& v : run(Database().obtenerReportes(QDateTime::currentDateTime().addDays(1),
                                                                  QDateTime::currentDateTime().addDays(-1))))
            if (v.esNotaCredito()) found.push_back(v);
        return found;
    }
    QString snackText() {
        SnackBar* bar = nullptr;
        // Waits up to three seconds for a bar and returns an empty text if none comes. It returns
        // whichever bar is current, so a test that expects a second message dismisses the first
        // one.
        spinUntil([&] { return (bar = SnackBar::current(window.get())) != nullptr; }, 3s);
        return bar ? bar->text() : QString();
    }
    static QString label(QWidget* in, const char* name) {
        auto* l = in->findChild<QLabel*>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }

    QTemporaryDir pdfDir;
    QString ultimaConfirmacion;  // the text of the last confirmation answered by pressContinuar
    // Not owned; it points into the printing service installed by SetUp.
    FakePrintingService* printer = nullptr;
    // Set by openPage; it stays null in the tests that show the editor without the page.
    AppRouter* router = nullptr;
};

// Follows one note from the editor's figures to the request, the stored record and the PDF. The
// editor's own totals are kept in variables and compared at each stage, so a rounding difference
// between any two of them fails the test.
TEST_F(NotaCreditoTest, ACreditNoteWithDiscountsIsAuthorisedStoredAndSharedAsTheEditorShowsIt) {
    const VentaModel invoice = factura();
    ASSERT_EQ(invoice.numeroFactura, QString("0000000045"));
    NotaCredito* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->scaffold()->title(), "Notas de credito");
    AnulacionDetallePage* editor = openEditor(page, "45");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(label(editor, "kv:numero"), "0000000045");
    EXPECT_EQ(label(editor, "kv:cliente"), "Constructora Istmo S.A.");
    EXPECT_EQ(label(editor, "kv:totalOriginal"), currency().format(invoice.precioTotal));
    ASSERT_EQ(editor->lineas().size(), 2u);

    // The first line: (10.00 - 1.00) x 2 = 18.00, ITBMS 1.26.
    QWidget* first = editor->findChild<QWidget*>("linea:0");
    EXPECT_EQ(label(first, "montos"), "Subt.: $18.00   Imp.: $1.26");
    EXPECT_EQ(label(first, "totalLinea"), "$19.26");
    // Edits: quantity 1 on the first line, and a line of the invoice added, then removed again (the
    // invoice sold one of it, already on the second line). The rate is the invoice line's: its
    // selector shows it and cannot be changed.
    auto* cantidad = first->findChild<QLineEdit*>("cantidad");
    // Selecting first makes the typed digit replace the old quantity 2 instead of being added to
    // it.
    cantidad->selectAll();
    QTest::keyClicks(cantidad, "1");
    EXPECT_EQ(editor->lineas()[0].cantidad, 1);
    auto* tasa = editor->findChild<QWidget*>("linea:1")->findChild<QComboBox*>("tasa");
    EXPECT_EQ(tasa->currentText(), "0%");
    EXPECT_FALSE(tasa->isEnabled());
    auto* buscar = editor->findChild<QLineEdit*>("buscarProducto");
    QSignalSpy proposals(editor, &AnulacionDetallePage::proposalsShown);
    // The catalogue is not searched: only the invoice's lines are offered, with what is left of each.
    QTest::keyClicks(buscar, "morena");
    EXPECT_EQ(editor->findChild<QListWidget*>("propuestas")->count(), 0);
    buscar->clear();
    QTest::keyClicks(buscar, "GRANO");
    // "GRANO" finds "Café en grano", so the filter ignores upper and lower case.
    ASSERT_TRUE(spinUntil([&] { return editor->findChild<QListWidget*>("propuestas")->count() == 1; }));
    auto* lista = editor->findChild<QListWidget*>("propuestas");
    // What is left counts credited units, not the lines in the editor: it still says 1 although
    // the second line already holds that unit.
    EXPECT_EQ(label(lista->itemWidget(lista->item(0)), "queda"), "1");
    // The click goes to the viewport because that is the widget that receives the mouse in a Qt
    // item view; the centre of the item's rectangle picks the row.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(lista->item(0)).center());
    // The chosen product becomes a third line of its own and is not merged into the line that
    // already has it.
    ASSERT_EQ(editor->lineas().size(), 3u);
    EXPECT_EQ(buscar->text(), "Café en grano");
    QTest::mouseClick(editor->findChild<QWidget*>("linea:2")->findChild<QToolButton*>("eliminar"),
                      Qt::LeftButton);
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    Dialog::current()->choose("Eliminar");
    // The line goes after the answer has been handled, so the new size is awaited and not read at
    // once.
    ASSERT_TRUE(spinUntil([&] { return editor->lineas().size() == 2u; }));
    // One coffee at 9.00 with 0.63 of ITBMS and the untaxed 12.15 make a subtotal of 21.15, an
    // ITBMS of 0.63 and a total of 21.78.
    const double subtotal = editor->calcularSubtotal();
    const double itbms = editor->calcularItbms();
    const double total = editor->calcularTotal();
    EXPECT_EQ(label(editor, "total"), "Total para anulación: " + currency().format(total));
    EXPECT_EQ(label(editor, "subtotal"), "Subtotal: " + currency().format(subtotal));

    // Asked once, naming the invoice, its customer and the amount; "Cancelar" sends nothing.
    sim.clearRequests();
    // A declined question also ends the attempt with attemptFinished, which is why the helper
    // returns and the same editor can be used again just below.
    pressContinuar(editor, {}, QStringLiteral("Cancelar"));
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    EXPECT_TRUE(notas().empty());
    EXPECT_EQ(ultimaConfirmacion,
              QString::fromUtf8("Se emitirá a la factura 0000000045 de Constructora Istmo S.A. una nota de "
                                "crédito de %1. Una vez emitida no se puede deshacer.")
                  .arg(currency().format(total)));
    pressContinuar(editor);

    const std::vector<VentaModel> stored = notas();
    ASSERT_EQ(stored.size(), 1u);
    // "Continuar" was pressed twice but one request went out, the one from the confirmed press.
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
    const VentaModel& nota = stored[0];
    EXPECT_EQ(nota.tipoDocumento, VentaModel::kTipoNotaCredito);
    EXPECT_EQ(nota.estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(nota.numeroFactura, QString("0000000046"));
    EXPECT_EQ(nota.informacion, QString::fromUtf8("Nota de anulación basada en la factura 0000000045"));
    EXPECT_EQ(nota.cliente, 11);
    EXPECT_EQ(nota.tipoReceptor, QString("01"));
    EXPECT_EQ(nota.productoTotal, 2);
    // The note keeps its link to the invoice twice: by the local id and by the CUFE, which is also
    // what the request carries.
    EXPECT_EQ(nota.facturaId, invoice.id);
    EXPECT_EQ(nota.facturaCufe, invoice.cufe);
    EXPECT_DOUBLE_EQ(nota.precioTotal, total);
    // Index 0 is the invoice from factura() and index 1 the note.
    ASSERT_EQ(sim.authorisedDocuments().size(), 2);
    EXPECT_EQ(nota.cufe, sim.authorisedDocuments()[1].cufe);
    EXPECT_EQ(sim.authorisedDocuments()[1].documentType, "04");
    EXPECT_EQ(secuencial(), "0001-002-47");

    // What was authorised is what the editor showed.
    const auto requests = sim.requestsTo(endpoint::kAutorizar);
    ASSERT_EQ(requests.size(), 1);
    const Json sent = requests[0].json();
    EXPECT_EQ(sent["gdgen"]["idoc"], "04");
    // The reference inside the request must be the invoice's CUFE; its local id would mean nothing
    // to the service.
    EXPECT_EQ(sent["gdgen"]["gdfref"][0]["gdfrefNum"]["gdfrefFE"]["dcuferef"], invoice.cufe.toStdString());
    // The service receives amounts as text with two decimals, so the editor's total is formatted
    // in the same way before comparing.
    EXPECT_EQ(QString::fromStdString(sent["gtot"]["dvtot"]), fixedDecimals(total, 2));
    EXPECT_EQ(QString::fromStdString(sent["gtot"]["dtotNeto"]), fixedDecimals(subtotal, 2));
    EXPECT_EQ(QString::fromStdString(sent["gtot"]["dtotITBMS"]), fixedDecimals(itbms, 2));
    // Unit discount and quantity travel with six decimals. The discount is per unit, 1.00, and
    // does not depend on how many units are credited.
    EXPECT_EQ(sent["gitem"][0]["gprecios"]["dprUnitDesc"], "1.000000");
    EXPECT_EQ(sent["gitem"][0]["dcantCodInt"], "1.000000");

    // Shared under its number, not printed; the stock is not touched.
    const QString pdf = pdfDir.path() + "/0000000046.pdf";
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("0000000046")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Nota de Crédito"))) << text.toStdString();
    // Headed as a credit note, naming the invoice it corrects.
    EXPECT_TRUE(text.contains(QString::fromUtf8("NOTA DE CRÉDITO"))) << text.toStdString();
    EXPECT_TRUE(text.contains("Factura de referencia: 0000000045")) << text.toStdString();
    // The CUFE is long and may be broken over several lines in the PDF, so blanks are removed from
    // the text first. The label is therefore written without spaces as well.
    EXPECT_TRUE(QString(text).remove(QRegularExpression("\\s")).contains("CUFEdereferencia:" + invoice.cufe))
        << text.toStdString();
    EXPECT_TRUE(printer->jobs.empty());
    EXPECT_EQ(run(Database().obtenerProductoPorId(103))->cantidadProducto, 8);

    // Back on the choice with the same invoice chosen; both documents listed by their numbers.
    ASSERT_TRUE(spinUntil([&] { return page->editor() == nullptr; }));
    EXPECT_NE(toast("Nota de crédito generada correctamente."), nullptr);
    // The choice survives the editor, so a second note for the same invoice needs no new search.
    EXPECT_EQ(page->eleccion()->selectedSale()->id, invoice.id);
    // Eight zeros begin both 0000000045 and 0000000046, so the search finds the invoice and its
    // note.
    const BusquedaVentas found = run(Database().buscarVentas(QStringLiteral("00000000")));
    EXPECT_EQ(found.ventas.size(), 2u);
    // A further note starts from what is left to credit: one of the two coffees.
    QTest::mouseClick(page->eleccion()->findChild<QPushButton*>("seleccionar"), Qt::LeftButton);
    ASSERT_NE(page->editor(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return !page->editor()->isLoading(); }));
    // The second product was credited in full, so it gets no line. The first sold two and had one
    // credited, which leaves one.
    ASSERT_EQ(page->editor()->lineas().size(), 1u);
    EXPECT_EQ(page->editor()->lineas()[0].id, 101);
    EXPECT_EQ(page->editor()->lineas()[0].cantidad, 1);
}

// Two kinds of failure that must cost nothing: no usable seller, stopped before sending, and an
// answer that clearly refuses the note. The same editor is used throughout, so each attempt also
// shows that the previous one left it ready to try again.
TEST_F(NotaCreditoTest, FailuresLeaveTheEditorOpenAndStoreNothing) {
    factura();
    NotaCredito* page = openPage();
    AnulacionDetallePage* editor = openEditor(page, "45");
    ASSERT_NE(editor, nullptr);
    struct Case {
        const char* name;
        Behaviour behaviour;
        QString toast;  // description of the red toast; empty: a snack bar instead
        QString snack;  // the start of the snack bar's text
        // How many numbers the attempt uses up. Both cases expect 0, because the service answered
        // and authorised nothing.
        int consumed;
    } cases[] = {
        {"refused",
         Behaviour::refuse({"Monto mayor que el documento"}),
         "Monto mayor que el documento",
         {},
         0},
        {"error status", Behaviour::errorStatus(500, {{"message", "caído"}}), "Error desconocido.", {}, 0},
    };
    // Nobody signed in, or a seller deactivated meanwhile: nothing is sent.
    for (const std::optional<UsuarioModel>& usuario :
         {std::optional<UsuarioModel>(), std::optional(vendedor("DES"))}) {
        // The deactivated seller is also written to the database and read back until the change
        // shows, so the attempt meets the new state. The empty option stands for nobody signed in
        // and needs no record.
        if (usuario) {
            run(Database().actualizarUserConfirmado(*usuario));
            ASSERT_TRUE(spinUntil([] { return run(Database().obtenerUserPorId(7))->estado == "DES"; }));
        }
        controller().usuarioSeleccionado.set(usuario);
        for (Toast* t : Toast::shownOn(window.get())) t->dismiss();
        // Dismissed toasts are deleted later by Qt. Forcing the deferred deletes now keeps toast()
        // from finding one left by the previous round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sim.clearRequests();
        pressContinuar(editor);
        EXPECT_NE(toast("Usuario requerido"), nullptr);
        EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    }
    // Puts the active seller back, in the database and below in the controller. Otherwise the
    // cases that follow would stop at the seller check and not reach the service.
    run(Database().actualizarUserConfirmado(vendedor()));
    ASSERT_TRUE(spinUntil([] { return run(Database().obtenerUserPorId(7))->estado == "ACT"; }));
    controller().usuarioSeleccionado.set(vendedor());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Toast* t : Toast::shownOn(window.get())) t->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Read before each case, so the check compares the change made by this attempt and not a
        // fixed number.
        const int64_t before = Secuencial::parse(secuencial()).numero;
        sim.script(endpoint::kAutorizar, c.behaviour, 1);
        pressContinuar(editor);
        EXPECT_TRUE(notas().empty());
        EXPECT_EQ(Secuencial::parse(secuencial()).numero, before + c.consumed);
        // The same pointer as before: the editor was neither closed nor replaced, and its two
        // lines are still there.
        EXPECT_EQ(page->editor(), editor);
        EXPECT_EQ(editor->lineas().size(), 2u);
        EXPECT_TRUE(editor->findChild<QPushButton*>("continuar")->isEnabled());
        if (!c.toast.isEmpty()) {
            Toast* t = toast("Error al autorizar la Nota De Crédito");
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->description(), c.toast);
        } else {
            EXPECT_TRUE(snackText().startsWith(c.snack)) << snackText().toStdString();
        }
    }
}

// What would refuse the note is said at "Continuar" without first asking "no se puede deshacer";
// the question is asked only of a note that can be issued, and what changes while it is open is
// checked again when it is sent.
TEST_F(NotaCreditoTest, ARefusalKnownBeforeTheQuestionIsShownWithoutAsking) {
    const VentaModel invoice = factura();
    NotaCredito* page = openPage();
    AnulacionDetallePage* editor = openEditor(page, "45");
    ASSERT_NE(editor, nullptr);
    // Presses "Continuar": whether it asked, and the snack bar it ended with.
    const auto press = [&](const std::function<void()>& whileAsked = {}) {
        // Like pressContinuar, but it reports whether the question came up instead of leaving that
        // open, since the tests here turn on exactly that.
        QSignalSpy finished(editor, &AnulacionDetallePage::attemptFinished);
        QTest::mouseClick(editor->findChild<QPushButton*>("continuar"), Qt::LeftButton);
        EXPECT_TRUE(spinUntil([&] { return Dialog::current() != nullptr || !finished.isEmpty(); }));
        // Kept in a variable before answering, because the dialog may be gone once a button has
        // been chosen.
        const bool asked = Dialog::current() != nullptr;
        if (asked) {
            // Runs while the question is open and before it is answered, which lets a test change
            // the invoice between the first check and the sending.
            if (whileAsked) whileAsked();
            Dialog::current()->choose(QStringLiteral("Emitir"));
        }
        EXPECT_TRUE(spinUntil([&] { return !finished.isEmpty(); }, 30s));
        return std::pair{asked, snackText()};
    };
    const QString proceso = QStringLiteral("Error al procesar la nota de credito: ");
    // Reads the invoice again and writes it back with another state, behind the editor's back. The
    // editor still holds the copy it opened with, so a refusal has to come from the stored record.
    const auto setInvoiceState = [&](int64_t estado) {
        VentaModel v = *run(Database().obtenerVentaPorId(*invoice.id));
        v.estado = estado;
        run(Database().actualizarVenta(v));
    };
    sim.clearRequests();

    // More units than were sold.
    auto* cantidad = editor->findChild<QWidget*>("linea:0")->findChild<QLineEdit*>("cantidad");
    cantidad->selectAll();
    QTest::keyClicks(cantidad, "3");
    // The editor accepts 3 although two were sold; the limit is applied at "Continuar", not while
    // typing.
    ASSERT_EQ(editor->lineas()[0].cantidad, 3);
    auto [asked, snack] = press();
    EXPECT_FALSE(asked);
    EXPECT_EQ(snack, proceso + QString::fromUtf8("La nota acredita 3 de «Café molido», pero de la factura "
                                                 "0000000045 quedan 2 por acreditar."));
    // Back to a quantity that can be credited, so the next refusal can come from the invoice's
    // state alone.
    cantidad->selectAll();
    QTest::keyClicks(cantidad, "1");
    // Without this, snackText() could return the bar of the previous press and the next check
    // would look at an old message.
    if (SnackBar* bar = SnackBar::current(window.get())) bar->dismiss();

    // The invoice's cancellation awaits confirmation since the editor opened.
    setInvoiceState(almacenado(EstadoDocumento::anulacionPorConfirmar));
    std::tie(asked, snack) = press();
    EXPECT_FALSE(asked);
    EXPECT_EQ(snack, proceso + QString::fromUtf8("La anulación de la factura 0000000045 está por confirmar; "
                                                 "no se puede acreditar."));
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    EXPECT_TRUE(notas().empty());
    if (SnackBar* bar = SnackBar::current(window.get())) bar->dismiss();

    // Issuable, it is asked; cancelled while the question is open, it is still refused when sent.
    setInvoiceState(almacenado(EstadoDocumento::autorizada));
    // The invoice is authorised when "Continuar" is pressed, so the first check passes and the
    // question opens. It becomes cancelled before "Emitir" is chosen, and the second check refuses
    // the note.
    std::tie(asked, snack) = press([&] { setInvoiceState(almacenado(EstadoDocumento::anulada)); });
    EXPECT_TRUE(asked);
    EXPECT_EQ(snack, proceso + QStringLiteral("La factura 0000000045 está anulada; no se puede acreditar."));
    // Requests were cleared before the first press, so this covers all three attempts: none of
    // them reached the service.
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    EXPECT_TRUE(notas().empty());
    EXPECT_EQ(page->editor(), editor);
}

// When the answer is unreadable, late or lost, the service may hold the note or not. The number
// then counts as spent and the editor closes, so that pressing again cannot send a second note for
// the same lines.
TEST_F(NotaCreditoTest, AnUnknownOutcomeClosesTheEditorNamingTheNumberItConsumed) {
    struct Case {
        const char* name;
        Behaviour behaviour;
    } cases[] = {
        {"unreadable success", Behaviour::garbage()},
        {"answer after the time-out", Behaviour::normal().after(1500)},
        {"connection dropped", Behaviour::drop()},
    };
    // One page serves the three cases, which also shows that the choice can be used again after
    // each closed editor.
    NotaCredito* page = openPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Toast* t : Toast::shownOn(window.get())) t->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A note whose outcome is unknown counts against its invoice: each case credits one of its own.
        const VentaModel invoice = factura();
        // Turning the number into an integer drops its leading zeros, as a user would type it. The
        // invoices take 45, 47 and 49, because the note of each case spends the number in between.
        AnulacionDetallePage* editor = openEditor(page, QString::number(invoice.numeroFactura->toLongLong()));
        ASSERT_NE(editor, nullptr);
        // Read after the invoice is issued, so this is the number the note itself will try to use.
        const int64_t before = Secuencial::parse(secuencial()).numero;
        // Padded with zeros to ten digits, the form shown to the user: 46 becomes 0000000046.
        const QString numero = QStringLiteral("%1").arg(before, 10, 10, QLatin1Char('0'));
        // Drops the invoice's own request, so the count below is that of the note.
        sim.clearRequests();
        sim.script(endpoint::kAutorizar, c.behaviour, 1);
        pressContinuar(editor);
        // One request per press, the number gone, the editor closed: no second note from this press.
        EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
        EXPECT_EQ(Secuencial::parse(secuencial()).numero, before + 1);
        ASSERT_TRUE(spinUntil([&] { return page->editor() == nullptr; }));
        // Nothing is stored locally, as checked below, so this message has to carry the number by
        // which the note can be looked up.
        Toast* t = toast(QStringLiteral("Nota de crédito %1 por verificar").arg(numero));
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->description().contains(numero)) << t->description().toStdString();
        EXPECT_TRUE(notas().empty());
    }
}

// The answer says the note is authorised and gives its CUFE, but the signed XML cannot be read.
// The authorisation counts: the note is stored as authorised, and the trouble with the XML is
// reported beside it.
TEST_F(NotaCreditoTest, AnUnreadableAuthorisedAnswerStillStoresTheNoteUnderItsNumber) {
    factura();
    NotaCredito* page = openPage();
    AnulacionDetallePage* editor = openEditor(page, "45");
    ASSERT_NE(editor, nullptr);
    // The message and the CUFE can be read, while xmlFirmado breaks off with its elements still
    // open.
    const Json answer = {{"message", "AUTORIZADO"},
                         {"cufe", "FE0420000155596713-2-2015-5900012002"},
                         {"xmlFirmado", "<rFE><dId>sin cerrar"},
                         {"rprotFe", "<rProtFe/>"}};
    sim.script(endpoint::kAutorizar, Behaviour::custom(200, QByteArray::fromStdString(answer.dump())), 1);
    pressContinuar(editor);

    const std::vector<VentaModel> stored = notas();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].numeroFactura, QString("0000000046"));
    EXPECT_EQ(stored[0].estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(secuencial(), "0001-002-47");
    // Both messages appear for one attempt: the snack bar tells that the later processing failed,
    // the toast that the note exists.
    EXPECT_TRUE(snackText().startsWith("Error al procesar la nota de credito: "));
    EXPECT_NE(toast("Nota de crédito generada correctamente."), nullptr);
    ASSERT_TRUE(spinUntil([&] { return page->editor() == nullptr; }));
    // What the service said is kept with the note.
    const std::vector<RespuestaModel> kept = run(Database().obtenerApiLogs());
    // One answer is kept in total. The invoice authorised before it left none, so the entry must
    // belong to the note.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].idVenta, stored[0].id);
    // There is no PDF under the note's number, since the signed document could not be read.
    EXPECT_FALSE(QFile::exists(pdfDir.path() + "/0000000046.pdf"));
}

// Here the service does answer with an authorisation but gives no CUFE. Unlike the unknown
// outcomes above, the note is stored, in the state that awaits verification.
TEST_F(NotaCreditoTest, AnAuthorisationThatNamesNoCufeStoresTheNoteForVerificationAndClosesTheEditor) {
    const VentaModel invoice = factura();
    NotaCredito* page = openPage();
    AnulacionDetallePage* editor = openEditor(page, "45");
    ASSERT_NE(editor, nullptr);
    sim.clearRequests();
    sim.script(endpoint::kAutorizar, Behaviour::withoutCufe(), 1);
    pressContinuar(editor);

    const std::vector<VentaModel> stored = notas();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].numeroFactura, QString("0000000046"));
    EXPECT_EQ(stored[0].estado, almacenado(EstadoDocumento::porVerificar));
    EXPECT_EQ(stored[0].facturaId, invoice.id);
    // The number is spent although the note still has to be verified, so the next document cannot
    // take it again.
    EXPECT_EQ(secuencial(), "0001-002-47");
    // The missing CUFE does not make the client send the note a second time.
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
    ASSERT_TRUE(spinUntil([&] { return page->editor() == nullptr; }));
    // The success message must be absent: it would tell the user that the matter is closed. A
    // warning that names the number takes its place.
    EXPECT_EQ(toast("Nota de crédito generada correctamente."), nullptr);
    Toast* t = toast(QStringLiteral("Nota de crédito 0000000046 por verificar"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind(), ToastKind::warning);
    EXPECT_TRUE(t->description().startsWith("La nota de crédito 0000000046 quedó guardada por verificar"))
        << t->description().toStdString();
}

// Two documents compete for the sequence. The issuing guard lets one through at a time, so the
// note waits for the sale's answer and then takes the number after it.
TEST_F(NotaCreditoTest, ACreditNoteStartedWhileASaleIsIssuedWaitsAndTakesTheNextNumber) {
    const VentaModel invoice = factura();
    NotaCredito* page = openPage();
    AnulacionDetallePage* editor = openEditor(page, "45");
    ASSERT_NE(editor, nullptr);
    sim.clearRequests();
    // The sale's answer comes late on purpose; it must still be an answer, not a time-out.
    BackendTimeouts::current().invoice = 5s;
    // The delay equals the fixture's usual time-out of 400 ms, hence the longer limit set above.
    // The script covers one request, which is the sale's because the sale starts first.
    sim.script(endpoint::kAutorizar, Behaviour::normal().after(400), 1);
    // A QCoro task starts running when it is called and continues in the event loop. The sale is
    // therefore under way before "Continuar" is pressed, as the next check confirms.
    QCoro::Task<DocumentIssuer::ResultadoEmision> venta =
        emitirFactura({linea(101, "Café molido", 10.0, 0, 1, 0.07)}, std::nullopt);
    ASSERT_TRUE(IssuingGuard::isIssuing());
    pressContinuar(editor, [&] {
        // One waiting means that the note has been confirmed and is queued behind the sale.
        ASSERT_TRUE(spinUntil([&] { return IssuingGuard::waiting() == 1; }));
        EXPECT_TRUE(editor->isProcessing());
        // At most the sale's request has gone out at this point; a second one would mean that the
        // note did not wait.
        EXPECT_LE(sim.requestsTo(endpoint::kAutorizar).size(), 1);
    });
    // The sale may have ended while the note was being awaited; running the moved task collects
    // its result either way.
    const DocumentIssuer::ResultadoEmision sale = run(std::move(venta));
    EXPECT_EQ(sale.resultado, DocumentIssuer::Resultado::autorizada);
    EXPECT_EQ(sale.numero, "0000000046");
    ASSERT_EQ(notas().size(), 1u);
    EXPECT_EQ(notas()[0].numeroFactura, QString("0000000047"));
    EXPECT_EQ(secuencial(), "0001-002-48");
    const auto requests = sim.requestsTo(endpoint::kAutorizar);
    // The order of the requests shows the order of issue: the sale with 46 first, then the note
    // with 47.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].json()["gdgen"]["dnroDF"], "0000000046");
    EXPECT_EQ(requests[1].json()["gdgen"]["dnroDF"], "0000000047");
    EXPECT_EQ(requests[1].json()["gdgen"]["idoc"], "04");
    // The invoice 45, the sale 46 and the note 47.
    EXPECT_EQ(sim.authorisedDocuments().size(), 3);
    (void)invoice;
}

// Works on the editor alone, shown without page or router, with a sale that has neither number nor
// customer. It covers what typing, adding and removing do to the lines before anything is sent.
TEST_F(NotaCreditoTest, EditingTheLines) {
    VentaModel sinNumero;
    sinNumero.items = {linea(101, "Café molido", 10.0, 0, 2, 0.07)};
    sinNumero.usuario = 7;
    sinNumero.tipoPago = "02";
    sinNumero.cufe = "FE01-sin-numero";
    sinNumero.estado = almacenado(EstadoDocumento::autorizada);
    sinNumero.fechaCreacion = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
    // The stored copy replaces the local one, so the editor gets the sale with the id the database
    // gave it.
    sinNumero = run(Database().agregarVenta(sinNumero));
    auto* editor = show(new AnulacionDetallePage(sinNumero, "Consumidor final"));
    ASSERT_TRUE(spinUntil([&] { return !editor->isLoading(); }));
    EXPECT_EQ(label(editor, "kv:numero"), "(sin número)");
    EXPECT_EQ(label(editor, "kv:fecha"), "2024-3-5");
    // Builds the note from the editor's sale and lines without sending it, so its fields can be
    // checked directly.
    const VentaModel nota = DocumentIssuer::notaDeCredito(editor->referenciada(), editor->lineas());
    // Without a number the sentence simply ends after the blank; the placeholder "(sin número)"
    // belongs to the screen and does not enter the document.
    EXPECT_EQ(nota.informacion, QString::fromUtf8("Nota de anulación basada en la factura "));
    // The receiver type is "02" for a sale without a customer; the note for customer 11 in the
    // first test has "01".
    EXPECT_EQ(nota.tipoReceptor, QString("02"));

    // Quantity 2 at 10.00 and 7%.
    QWidget* row = editor->findChild<QWidget*>("linea:0");
    EXPECT_EQ(label(row, "precio"), "P.U: $10.00");
    EXPECT_EQ(label(row, "montos"), "Subt.: $20.00   Imp.: $1.40");
    EXPECT_EQ(label(row, "totalLinea"), "$21.40");
    auto* cantidad = row->findChild<QLineEdit*>("cantidad");
    // Zero, a negative number, a word and nothing at all: the field keeps what was typed, while
    // the line and the total stay at the last valid quantity, 2.
    for (const char* typed : {"0", "-3", "dos", ""}) {
        SCOPED_TRACE(typed);
        cantidad->selectAll();
        // Typing an empty text would send no key and leave the selected quantity in place, so that
        // case deletes the selection with Backspace.
        if (*typed)
            QTest::keyClicks(cantidad, typed);
        else
            QTest::keyClick(cantidad, Qt::Key_Backspace);
        EXPECT_EQ(cantidad->text(), QString(typed));
        EXPECT_EQ(editor->lineas()[0].cantidad, 2);
        EXPECT_EQ(label(editor, "total"), "Total para anulación: $21.40");
    }

    // Lines: only a line of the invoice can be added, at its price and rate; the same one twice
    // gives two lines of one unit each.
    EXPECT_FALSE(editor->agregarLinea(linea(102, "Azúcar morena", 2.5, 0, 1, 0.0)));
    EXPECT_EQ(snackText(),
              QString::fromUtf8("«Azúcar morena» no queda por acreditar en la factura (sin número)."));
    // The invoice has one line with two units. What is left is listed by line, so there is one
    // entry.
    ASSERT_EQ(editor->restantes().size(), 1u);
    // Lines added in the editor do not reduce what restantes() offers, so all three calls succeed
    // although the invoice sold two units. The excess would be refused at "Continuar".
    EXPECT_TRUE(editor->agregarLinea(editor->restantes()[0]));
    EXPECT_TRUE(editor->agregarLinea(editor->restantes()[0]));
    EXPECT_TRUE(editor->agregarLinea(editor->restantes()[0]));
    // The line the editor opened with and the three added ones. Each addition brings a single
    // unit, not the whole remainder.
    ASSERT_EQ(editor->lineas().size(), 4u);
    EXPECT_EQ(editor->lineas()[1].itbms, 0.07);
    EXPECT_EQ(editor->lineas()[1].precioUnitario, 10.0);
    EXPECT_EQ(editor->lineas()[2].cantidad, 1);
    EXPECT_EQ(editor->lineas()[3].cantidad, 1);

    // Removing: "Cancelar" keeps the line, "Eliminar" removes it; with none left nothing is sent.
    sim.clearRequests();
    // Rows are numbered from the top, so after each removal "linea:0" is the next line and the
    // widget must be looked up again.
    const auto eliminarPrimera = [&](const char* boton) {
        QTest::mouseClick(editor->findChild<QWidget*>("linea:0")->findChild<QToolButton*>("eliminar"),
                          Qt::LeftButton);
        ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
        EXPECT_EQ(Dialog::current()->title(), QString::fromUtf8("¿Eliminar este ítem de la nota?"));
        Dialog::current()->choose(boton);
        // Lets the answer take effect. After "Cancelar" no change of size can be awaited, so
        // without this turn the check that nothing was removed could run too early.
        QCoreApplication::processEvents();
    };
    eliminarPrimera("Cancelar");
    EXPECT_EQ(editor->lineas().size(), 4u);
    // left is the size expected after each removal: 3, 2, 1, 0. Being unsigned it cannot go below
    // zero, and the condition would fail only after it wrapped round, so the loop is left by the
    // break at zero.
    for (size_t left = 3; left + 1 > 0; --left) {
        eliminarPrimera("Eliminar");
        ASSERT_TRUE(spinUntil([&] { return editor->lineas().size() == left; }));
        if (left == 0) break;
    }
    EXPECT_EQ(label(editor, "sinLineas"), QString::fromUtf8("No hay ítems en esta factura."));
    // With no lines left the attempt ends without a question, which the helper accepts as an end
    // too.
    pressContinuar(editor);
    EXPECT_EQ(snackText(), QString::fromUtf8("Debe haber al menos un ítem."));
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
}

// One product on two lines at two prices, one unit of the first already credited: the editor offers
// what is left of each line (the other line whole), shows the rest of the invoice to the cent and
// credits it, leaving nothing.
TEST_F(NotaCreditoTest, TheEditorOffersWhatIsLeftOfEachLineAndCreditsTheRestToTheCent) {
    // Two lines share the id 101 and differ in price, so the remainder has to be kept per line: by
    // product alone, the credited unit could be taken from the wrong price.
    const auto r = run(emitirFactura(
        {linea(101, "Café molido", 4.35, 0, 2, 0.07), linea(101, "Café molido", 3.90, 0, 1, 0.07),
         linea(103, "Café en grano", 22.90, 0, 1, 0.0)},
        11));
    ASSERT_EQ(r.resultado, DocumentIssuer::Resultado::autorizada) << r.texto.toStdString();
    const VentaModel invoice = *r.documento;  // 9.309 + 4.173 + 22.90 = 36.38
    // Compared in whole cents, because sums of decimal fractions held as doubles are not exact:
    // 36.382 counts as 3638.
    ASSERT_EQ(centavos(invoice.precioTotal), 3638);
    // The first note goes straight to the issuer, without the editor, so the editor opened later
    // meets an invoice already credited in part.
    DocumentIssuer::NotaCredito primera;
    primera.referenciada = invoice;
    primera.lineas = {linea(101, "Café molido", 4.35, 0, 1, 0.07)};
    primera.usuario = vendedor();
    const auto uno = run(DocumentIssuer::emitirNotaCredito(std::move(primera)));
    ASSERT_EQ(uno.resultado, DocumentIssuer::Resultado::autorizada) << uno.texto.toStdString();
    // One coffee at 4.35 with 7% is 4.6545, which rounds to 4.65. The rounded half cent is what
    // the last unit has to make up for.
    ASSERT_EQ(centavos(uno.documento->precioTotal), 465);

    auto* editor = show(new AnulacionDetallePage(invoice, "Constructora Istmo S.A."));
    ASSERT_TRUE(spinUntil([&] { return !editor->isLoading(); }));
    // No line is used up yet: the first has one of its two units left, the other two are whole.
    ASSERT_EQ(editor->restantes().size(), 3u);
    EXPECT_EQ(editor->restantes()[0].precioUnitario, 4.35);
    EXPECT_EQ(editor->restantes()[0].cantidad, 1);
    EXPECT_EQ(editor->restantes()[1].precioUnitario, 3.90);
    EXPECT_EQ(editor->restantes()[1].cantidad, 1);
    // The last coffee at 4.35 takes the 4.66 its line has left (9.31 - 4.65), so the rest is 31.73.
    EXPECT_EQ(label(editor->findChild<QWidget*>("linea:0"), "totalLinea"), "$4.66");
    // 4.66 + 4.173 + 22.90 = 31.733, shown as 31.73, the same as 36.38 - 4.65. With the last
    // coffee at its own 4.65 the notes could end a cent short of the invoice.
    EXPECT_EQ(label(editor, "total"), "Total para anulación: $31.73");

    pressContinuar(editor);
    ASSERT_EQ(notas().size(), 2u);
    // Adds whole cents, 465 + 3173 = 3638, so the two notes match the invoice exactly and not
    // within a tolerance.
    int64_t acreditado = 0;
    for (const VentaModel& nota : notas()) acreditado += centavos(nota.precioTotal);
    EXPECT_EQ(acreditado, 3638);
    EXPECT_TRUE(run(lineasPorAcreditar(invoice)).empty());
}

// Covers the choice page before the editor: searching by number and by customer, the summary of
// the chosen invoice, and the rows hidden while one is chosen.
TEST_F(NotaCreditoTest, TheChoiceKeepsItsInvoiceChosenWhileSearchingAndListsNoCancelledOne) {
    const VentaModel invoice = factura();
    VentaModel anulada = invoice;
    // Without an id the copy is stored as a new sale. It has the same customer, so the customer
    // search would list it too if cancelled invoices were not left out.
    anulada.id.reset();
    anulada.numeroFactura = "0000000099";
    anulada.estado = almacenado(EstadoDocumento::anulada);
    run(Database().agregarVenta(anulada));
    NotaCredito* page = openPage();
    Eleccion* e = page->eleccion();
    VentaSearch* search = e->search();

    // A text typed by number, then the chip: the customer search runs at once for that text.
    QTest::keyClicks(search->field(), "istmo");
    QTest::keyClick(search->field(), Qt::Key_Return);
    // The query is checked with the state, so the wait cannot end on the state the search had
    // before this text was taken.
    ASSERT_TRUE(spinUntil(
        [&] { return search->query() == "istmo" && search->state() != VentaSearch::State::loading; }));
    // The text is part of a customer's name, so a search by invoice number finds nothing.
    EXPECT_TRUE(search->ventas().empty());
    QTest::mouseClick(page->findChild<QPushButton*>("chip:Cliente"), Qt::LeftButton);
    // No Return is pressed after the chip; the rows must come from the change of mode alone.
    ASSERT_TRUE(spinUntil(
        [&] { return search->state() == VentaSearch::State::results && !search->ventas().empty(); }, 2s));
    ASSERT_EQ(search->ventas().size(), 1u);  // the cancelled one is not listed
    QTest::mouseClick(search->row(*invoice.id), Qt::LeftButton);
    auto* resumen = e->findChild<Card*>("resumen");
    EXPECT_TRUE(resumen->isVisible());
    EXPECT_EQ(label(resumen, "kv:numero"), "0000000045");
    EXPECT_EQ(label(resumen, "kv:cliente"), "Constructora Istmo S.A.");
    // The summary shows the plain amount with two decimals, without the currency sign used in the
    // editor.
    EXPECT_EQ(label(resumen, "kv:valor"), fixedDecimals(invoice.precioTotal, 2));

    // While chosen, a search runs but its rows stay hidden until "Quitar".
    QTest::mouseClick(page->findChild<QPushButton*>("chip:Factura"), Qt::LeftButton);
    search->clearSearch();
    QTest::keyClicks(search->field(), "45");
    QTest::keyClick(search->field(), Qt::Key_Return);
    ASSERT_TRUE(
        spinUntil([&] { return search->query() == "45" && search->state() == VentaSearch::State::results; }));
    // The row must exist first; then its being invisible shows that it is hidden and not that the
    // search failed to find it.
    ASSERT_NE(search->row(*invoice.id), nullptr);
    EXPECT_FALSE(search->row(*invoice.id)->isVisible());
    QTest::mouseClick(resumen->findChild<QPushButton*>("quitar"), Qt::LeftButton);
    EXPECT_FALSE(e->selectedSale().has_value());
    EXPECT_FALSE(resumen->isVisible());
    // The rows found meanwhile appear without another search, so the results were kept while the
    // invoice was chosen.
    EXPECT_TRUE(search->row(*invoice.id)->isVisible());
}

}  // namespace nota_credito_test
