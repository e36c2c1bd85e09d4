// The sales counter reached through the router, selling against the simulator: what the log keeps
// of the customer, an authorisation whose document cannot be read, and a sale that is not printed.

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include "backend_sim/behaviour.h"
#include "backend_sim/endpoint_names.h"
#include "model/respuesta_model.h"
#include "pages/selling/selling.h"
#include "pages/selling/selling_fixture.h"
#include "pages/selling/selling_right.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/fiscal/estado_documento.h"
#include "service/printing/cups_printing_service.h"
#include "service/printing/printing_service.h"
#include "support/backend_sim_env.h"
#include "support/fake_printing_service.h"
#include "utils/logger.h"

namespace sale_outcomes_test {

using namespace selling_test;
using kestrova::sim::Behaviour;
using kestrova::test::FakePrintingService;
namespace sim_endpoint = kestrova::sim::endpoint;

// A customer with every personal field filled in.
ClienteModel clienteCompleto() {
    // The tests search the log for these values, so each personal field is filled with wording
    // that is unlikely to turn up there by chance. Id 21 is the one sellToTheCustomer loads.
    ClienteModel c = cliente(21, "Rosalba Quintero de León", "8-765-4321");
    c.correo = QStringLiteral("rosalba.quintero@correo.pa");
    c.telefono = QStringLiteral("6987-1234");
    c.direccion = QStringLiteral("Calle Uruguay, Edificio Marbella 7B");
    return c;
}

// Joins the sales-counter fixture with the back-end simulator: sales are made on the real page and
// answered by the simulator, then checked through the database, the toasts, the log and the
// requests received. The raw pointers are filled in by SetUp.
class SaleOutcomesTest : public SellingFixture, public kestrova::test::BackendSimFixture {
  protected:
    // The order matters: settings, timeout, PDF folder, printer and customer are in place before
    // the router builds the selling page. The two waits that follow cover loading that ends later:
    // first the page with its panel, then the payment type, so a test can press the send button at
    // once.
    void SetUp() override {
        SellingFixture::SetUp();
        useSettings(sim.baseUrl().toString());
        BackendTimeouts::current().invoice = 2s;
        SellingRight::issuing().pdfFolder = pdfsInto(pdfDir.path());
        printer = useCajaPrinter();
        run(Database().agregarCliente(clienteCompleto()));

        router = show(new AppRouter(appRoutes(), "/selling"));
        auto* page = qobject_cast<Selling*>(router->currentPage());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(spinUntil([&] { return !page->isLoading() && page->right() != nullptr; }));
        panel = page->right();
        ASSERT_TRUE(spinUntil([&] {
            auto* efectivo = panel->findChild<QRadioButton*>("tipoPago:Efectivo");
            return efectivo && efectivo->isChecked();
        }));
    }
    // The logger, the printing service and the issuing options are reached through static
    // functions and outlive the fixture, so they are put back here; otherwise the next test would
    // inherit this one's printer or PDF folder.
    void TearDown() override {
        AppLogger::resetForTesting();
        setPrintingService(nullptr);
        SellingRight::issuing() = SellingRight::Issuing{};
        SellingFixture::TearDown();
    }

    // The customer is read back from the database, so the sale uses the stored record. The cart
    // should be empty on entry, as the items are added to whatever it holds.
    void sellToTheCustomer() {
        run(controller().dispatch(CartItemAdded{producto(101, "AB-12", "Café molido", 10.0, 5)}));
        run(controller().dispatch(CartItemAdded{producto(103, "EF-56", "Café en grano", 12.0, 8, false)}));
        controller().clienteSeleccionado.set(run(Database().obtenerClientePorId(21)));
        pressEnviar();
    }
    // The spy is attached before the click so that an attempt which ends at once is not missed.
    // The signal marks the end of an attempt whatever its outcome: a refused sale or an empty cart
    // emits it too, and callers have to check the result themselves.
    void pressEnviar() {
        QSignalSpy finished(panel, &SellingRight::attemptFinished);
        QTest::mouseClick(panel->findChild<QPushButton*>("enviar"), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); }, 30s));
    }
    // Runs the deferred deletions straight away, so a later lookup by title does not find a toast
    // of the sale before.
    void dismissToasts() {
        for (Toast* t : Toast::shownOn(window.get())) t->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The later bound goes first; one day to either side of now takes in what the test has just
    // sold.
    static std::vector<VentaModel> ventas() {
        return run(Database().obtenerReportes(QDateTime::currentDateTime().addDays(1),
                                              QDateTime::currentDateTime().addDays(-1)));
    }
    static QString secuencial() { return run(Database().obtenerTienda())->secuencial; }
    static std::vector<RespuestaModel> respuestas() { return run(Database().obtenerApiLogs()); }

    QTemporaryDir pdfDir;
    FakePrintingService* printer = nullptr;
    AppRouter* router = nullptr;
    SellingRight* panel = nullptr;
};

TEST_F(SaleOutcomesTest, TheLogKeepsNoneOfTheCustomersData) {
    // The logger is reset before its file is removed and set up again afterwards, so the log read
    // at the end holds only what this test wrote.
    AppLogger::resetForTesting();
    QFile::remove(AppLogger::_logsDir() + "/app.log");
    run(AppLogger::init());
    // Authorised; refused with a message that quotes the customer; authorised with a document that
    // cannot be read (logged whole at SEVERE).
    const struct {
        const char* name;
        Behaviour behaviour;
    } cases[] = {
        {"authorised", Behaviour::normal()},
        {"refused", Behaviour::refuse({"El receptor Rosalba Quintero de León (RUC 8-765-4321) no está "
                                       "inscrito; avise a rosalba.quintero@correo.pa o al 6987-1234"})},
        {"unreadable", Behaviour::unreadable(false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The behaviour holds for one request, so each case scripts its own sale and leaves
        // nothing to the next.
        sim.script(sim_endpoint::kAutorizar, c.behaviour, 1);
        sellToTheCustomer();
        // Ends the case for the cart, so that the items of a refused sale are not sold again with
        // the next one.
        run(controller().dispatch(CartPaid{}));
    }
    // The customer really went to the service in the request.
    const QByteArray sent = sim.requestsTo(sim_endpoint::kAutorizar).first().body;
    EXPECT_TRUE(sent.contains("Rosalba Quintero de León"));

    AppLogger::flush();
    QFile file(AppLogger::logFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    AppLogger::resetForTesting();
    // These three show that the request, the refusal and the unreadable answer were logged at all,
    // and that only the personal parts were left out.
    EXPECT_TRUE(log.contains("JSON generado:")) << log.toStdString();
    EXPECT_TRUE(log.contains("no está inscrito")) << log.toStdString();
    EXPECT_TRUE(log.contains("AUTORIZADO")) << log.toStdString();
    // One INFO line for each document's outcome: its type, number and state, as support reads it.
    const QStringList desenlaces =
        log.split('\n').filter(QRegularExpression(R"(\[INFO\] logs_kestrova: Factura \d{10}: )"));
    ASSERT_EQ(desenlaces.size(), 3) << log.toStdString();
    EXPECT_TRUE(desenlaces[0].contains(": autorizada; guardada con estado 1")) << desenlaces[0].toStdString();
    EXPECT_TRUE(desenlaces[1].contains(": rechazada por el servicio")) << desenlaces[1].toStdString();
    // section counts from zero, so this is the fifth word of the line, which has to differ between
    // the first and the third document as their numbers do.
    EXPECT_NE(desenlaces[0].section(' ', 4, 4), desenlaces[2].section(' ', 4, 4));
    // Parts of the name and address are looked up one by one, so a value removed only in part
    // would still be found.
    for (const char* dato : {"Rosalba", "Quintero", "8-765-4321", "rosalba.quintero@correo.pa", "6987-1234",
                             "Calle Uruguay", "Marbella", "Amelia Denis"}) {
        EXPECT_FALSE(log.contains(QString::fromUtf8(dato))) << dato << "\n" << log.toStdString();
    }
}

TEST_F(SaleOutcomesTest, NamesJsonEscapesAndShortNamesStayOutOfTheLogAlsoInARefusalInCapitals) {
    AppLogger::resetForTesting();
    QFile::remove(AppLogger::_logsDir() + "/app.log");
    run(AppLogger::init());
    // JSON puts a backslash before the quote in the first name and doubles the backslash in the
    // second, so a plain search for the stored name would miss them. The third has two letters
    // that also occur inside ordinary words.
    const struct {
        int64_t id;
        const char* nombre;
        const char* ruc;
    } clientes[] = {{31, "O\"Brien", "8-31-3131"}, {32, "Back\\slash", "8-32-3232"}, {33, "Al", "8-33-3333"}};
    for (const auto& c : clientes) {
        SCOPED_TRACE(c.nombre);
        ClienteModel cliente = clienteCompleto();
        cliente.id = c.id;
        cliente.nombre = QString::fromUtf8(c.nombre);
        cliente.identificacion = QString::fromUtf8(c.ruc);
        cliente.correo = QStringLiteral("cliente%1@correo.pa").arg(c.id);
        cliente.telefono = QStringLiteral("6%1-0000").arg(c.id);
        run(Database().agregarCliente(cliente));
        const QString mayusculas = cliente.nombre.toUpper();
        // Refused with the customer quoted in capitals, then authorised: a whole sale each.
        sim.script(
            sim_endpoint::kAutorizar,
            Behaviour::refuse(
                {QStringLiteral("RECEPTOR %1 (RUC %2) NO INSCRITO").arg(mayusculas, cliente.identificacion)}),
            1);
        const size_t antes = ventas().size();
        // The first pass meets the scripted refusal, the second the simulator's normal answer, so
        // exactly one of the two attempts is stored, as the size check after the loop expects.
        for (int venta = 0; venta < 2; ++venta) {
            run(controller().dispatch(CartItemAdded{producto(101, "AB-12", "Café molido", 10.0, 5)}));
            controller().clienteSeleccionado.set(run(Database().obtenerClientePorId(c.id)));
            pressEnviar();
            run(controller().dispatch(CartPaid{}));
            dismissToasts();
        }
        ASSERT_EQ(ventas().size(), antes + 1) << toastTitles().join(", ").toStdString();
    }
    // The last request belongs to the two-letter name and shows that it was sent as it is.
    const QByteArray sent = sim.requestsTo(sim_endpoint::kAutorizar).last().body;
    EXPECT_TRUE(sent.contains(R"("dnombRec":"Al")")) << sent.toStdString();

    AppLogger::flush();
    QFile file(AppLogger::logFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    AppLogger::resetForTesting();
    EXPECT_TRUE(log.contains("NO INSCRITO")) << log.toStdString();
    EXPECT_TRUE(log.contains("JSON generado:")) << log.toStdString();
    // The fragments leave out the quote and the backslash, so they match however those are
    // escaped, and case is ignored because the refusal was in capitals.
    for (const char* dato : {"brien", "slash", "8-31-3131", "8-32-3232", "cliente31", "cliente32",
                             "cliente33", "8-33-3333", "631-0000"})
        EXPECT_FALSE(log.contains(QString::fromUtf8(dato), Qt::CaseInsensitive)) << dato << "\n"
                                                                                 << log.toStdString();
    // The two-letter name: neither in its field nor quoted as a word.
    for (const char* pattern : {R"re(dnombRec\\?"\s*:\s*\\?"Al)re", R"re(\bAL\b)re"})
        EXPECT_FALSE(log.contains(QRegularExpression(QString::fromUtf8(pattern)))) << pattern << "\n"
                                                                                   << log.toStdString();
}

TEST_F(SaleOutcomesTest, AnAuthorisationWhoseDocumentCannotBeReadKeepsItsNumber) {
    // The answer names the CUFE: the sale is the authorised one, stored and cleared like any other.
    sim.script(sim_endpoint::kAutorizar, Behaviour::unreadable(true), 1);
    sellToTheCustomer();
    std::vector<VentaModel> stored = ventas();
    ASSERT_EQ(stored.size(), 1u) << toastTitles().join(", ").toStdString();
    ASSERT_EQ(sim.authorisedDocuments().size(), 1);
    EXPECT_EQ(stored[0].cufe, sim.authorisedDocuments()[0].cufe);
    EXPECT_EQ(stored[0].numeroFactura, QString("0000000045"));
    EXPECT_EQ(stored[0].estado, almacenado(EstadoDocumento::autorizada));
    // The invoice number is the last part of this sequence padded to ten digits, 45 as 0000000045;
    // storing the sale moves the sequence on to 46.
    EXPECT_EQ(secuencial(), "0001-002-46");
    EXPECT_TRUE(cart().items.empty());
    EXPECT_EQ(run(Database().obtenerProductoPorId(101))->cantidadProducto, 4);
    Toast* guardada = toast("Venta guardada");
    ASSERT_NE(guardada, nullptr);
    EXPECT_EQ(guardada->kind(), ToastKind::warning);
    EXPECT_TRUE(guardada->description().contains("0000000045")) << guardada->description().toStdString();
    std::vector<RespuestaModel> kept = respuestas();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].idVenta, stored[0].id);
    EXPECT_EQ(kept[0].statusCode, QString("200"));
    // The raw answer is kept as the last error entry, so the CUFE can still be looked up although
    // the document could not be read.
    ASSERT_TRUE(kept[0].errors && !kept[0].errors->isEmpty());
    EXPECT_TRUE(kept[0].errors->last().contains(sim.authorisedDocuments()[0].cufe));
    EXPECT_TRUE(kept[0].errors->last().contains("AUTORIZADO"));

    // No CUFE in the answer: the service holds the number, so the sale is stored "por verificar"
    // with its lines and is over like any stored sale; the cashier is told to check it, never that
    // it was authorised, and nothing offers to send it again.
    dismissToasts();
    sim.script(sim_endpoint::kAutorizar, Behaviour::unreadable(false), 1);
    sellToTheCustomer();
    stored = ventas();
    ASSERT_EQ(stored.size(), 2u) << toastTitles().join(", ").toStdString();
    // The simulator counts this document as authorised although its answer does not let the
    // program say so; the number is therefore used up and the sequence moves to 47.
    EXPECT_EQ(sim.authorisedDocuments().size(), 2);
    EXPECT_EQ(stored[1].numeroFactura, QString("0000000046"));
    EXPECT_EQ(stored[1].estado, almacenado(EstadoDocumento::porVerificar));
    EXPECT_EQ(stored[1].cufe, QString("NA"));
    EXPECT_EQ(stored[1].items.size(), 2u);
    EXPECT_EQ(secuencial(), "0001-002-47");
    EXPECT_TRUE(cart().items.empty());
    EXPECT_EQ(controller().clienteSeleccionado.value(), std::nullopt);
    EXPECT_EQ(run(Database().obtenerProductoPorId(101))->cantidadProducto, 3);
    EXPECT_EQ(toastTitles(), QStringList{"Factura por verificar"});
    Toast* verificar = toast("Factura por verificar");
    ASSERT_NE(verificar, nullptr);
    EXPECT_EQ(verificar->kind(), ToastKind::warning);
    const QString texto = verificar->description();
    EXPECT_TRUE(texto.startsWith("La factura 0000000046 quedó guardada por verificar"))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains("Verifique ese número con el proveedor")) << texto.toStdString();
    // Neither the wording of a plain success nor an invitation to issue again may appear, since
    // the service already holds an invoice under this number.
    EXPECT_FALSE(texto.contains("correctamente")) << texto.toStdString();
    EXPECT_FALSE(texto.contains("antes de emitirlo de nuevo")) << texto.toStdString();
    EXPECT_FALSE(QFile::exists(pdfDir.path() + "/0000000046.pdf"));
    kept = respuestas();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].idVenta, stored[1].id);
    EXPECT_EQ(kept[1].statusCode, QString("200"));
    ASSERT_TRUE(kept[1].errors && !kept[1].errors->isEmpty());
    EXPECT_TRUE(kept[1].errors->last().contains("\"message\":\"AUTORIZADO\""));

    // Pressing again has nothing to send; the next sale takes the next number.
    sim.clearRequests();
    // The cart is empty, yet the attempt still ends with its signal, which pressEnviar waits for;
    // the requests were cleared just before, so an entry could only come from this press.
    pressEnviar();
    EXPECT_TRUE(sim.requestsTo(sim_endpoint::kAutorizar).isEmpty());
    EXPECT_EQ(ventas().size(), 2u);
    sellToTheCustomer();
    stored = ventas();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].numeroFactura, QString("0000000047"));
    EXPECT_EQ(stored[2].estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(sim.authorisedDocuments().size(), 3);
    EXPECT_TRUE(cart().items.empty());
}

TEST_F(SaleOutcomesTest, ASaleNotPrintedSaysItIsStoredWhereItsPdfIsAndWhy) {
    // No printing service at all: the CUPS client is pointed at a socket nobody listens on.
    setPrintingService(std::make_unique<CupsPrintingService>(pdfDir.path() + "/sin-cups.sock"));
    sellToTheCustomer();
    // A failed print does not undo the sale: it is stored, the cart is emptied and the PDF
    // written, and the cashier gets a warning with the reason.
    ASSERT_EQ(ventas().size(), 1u);
    EXPECT_TRUE(cart().items.empty());
    const QString pdf = pdfDir.path() + "/0000000045.pdf";
    EXPECT_TRUE(QFile::exists(pdf));
    Toast* guardada = toast("Venta guardada");
    ASSERT_NE(guardada, nullptr);
    EXPECT_EQ(guardada->kind(), ToastKind::warning);
    const QString texto = guardada->description();
    EXPECT_TRUE(texto.contains("0000000045")) << texto.toStdString();
    EXPECT_TRUE(texto.contains(pdf)) << texto.toStdString();
    EXPECT_TRUE(texto.contains("no se imprimió: No se pudo conectar con el servicio de impresión"))
        << texto.toStdString();
    // The failure is told inside the warning about the stored sale; a separate error toast could
    // be taken for a lost sale.
    for (Toast* t : Toast::shownOn(window.get()))
        EXPECT_NE(t->kind(), ToastKind::error) << t->title().toStdString();

    // A printer that is not there is told by its name.
    dismissToasts();
    printer = nullptr;
    // No printer is added to this service, so the lookup of the printer by name finds nothing,
    // unlike above, where the service itself could not be reached.
    auto fake = std::make_unique<FakePrintingService>();
    setPrintingService(std::move(fake));
    sellToTheCustomer();
    ASSERT_EQ(ventas().size(), 2u);
    guardada = toast("Venta guardada");
    ASSERT_NE(guardada, nullptr);
    EXPECT_EQ(guardada->kind(), ToastKind::warning);
    EXPECT_TRUE(guardada->description().contains(pdfDir.path() + "/0000000046.pdf"));
    EXPECT_TRUE(guardada->description().contains("No se encontró la impresora \"caja\""))
        << guardada->description().toStdString();
}

}  // namespace sale_outcomes_test
