/*
 * Drives the sales panel from the press of "enviar" to the end of the attempt, and checks what is
 * left in the database, the cart, the toasts, the PDF folder and the printing service. The fixture
 * points the panel at a simulated invoicing service, and the tests script its answers or swap its
 * address for one that fails. The number sequence, the stock and the cart are the shared state
 * that shows whether a sale was issued, set aside or dropped. The expected numbers start from
 * sequence 0001-002-45, so a consumed number shows as 46.
 */
#include "pages/selling/selling_right.h"

#include <cups/cups.h>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>

#include "backend_sim/behaviour.h"
#include "backend_sim/endpoint_names.h"
#include "connectivity_pass.h"
#include "invoice/provider/pac_client.h"
#include "invoice/provider/venta_sincro.h"
#include "invoice/totales.h"
#include "model/respuesta_model.h"
#include "model/venta_model.h"
#include "pages/selling/selling_fixture.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issuing_guard.h"
#include "service/printing/cups_printing_service.h"
#include "service/printing/printing_service.h"
#include "support/backend_sim_env.h"
#include "support/cups_test_server.h"
#include "support/fake_printing_service.h"
#include "utils/constant.h"

namespace selling_right_test {

using namespace selling_test;
using kestrova::sim::Behaviour;
using kestrova::test::CupsTestServer;
using kestrova::test::FakePrintingService;
namespace endpoint = kestrova::sim::endpoint;

// Joins the selling page's window, cart and database with a running service simulator. The issuing
// options, the printing service and the timeouts are process-wide, so SetUp sets them before the
// panel is created and TearDown puts the printing service and the issuing options back.
class SellingRightTest : public SellingFixture, public kestrova::test::BackendSimFixture {
  protected:
    // The base fixture goes first, because the settings and the customer written here need what it
    // prepares. The panel comes last, so it already finds the service address, signer, PDF folder
    // and printer in place.
    void SetUp() override {
        SellingFixture::SetUp();
        useSettings(sim.baseUrl().toString());
        // Short, so that a request the simulator leaves hanging ends quickly; scripted delays have
        // to stay below it to count as an answer in time.
        BackendTimeouts::current().invoice = 400ms;
        SellingRight::issuing().signer = SignerOptions{QStringLiteral(KESTROVA_BINARY_DIR)};
        // Emptied and created again, so a PDF found later can only come from the sale under test.
        QDir(pdfDir.path()).removeRecursively();
        QDir().mkpath(pdfDir.path());
        SellingRight::issuing().pdfFolder = pdfsInto(pdfDir.path());
        printer = useCajaPrinter();
        run(Database().agregarCliente(cliente(11, "Constructora Istmo S.A.", "8-123-456")));
        panel = show(new SellingRight());
        // The panel fills its payment types asynchronously. Waiting until cash is checked keeps a
        // test from pressing "enviar" before a payment type is chosen.
        ASSERT_TRUE(spinUntil([&] {
            auto* efectivo = panel->findChild<QRadioButton*>("tipoPago:Efectivo");
            return efectivo && efectivo->isChecked();
        }));
    }
    void TearDown() override {
        setPrintingService(nullptr);
        SellingRight::issuing() = SellingRight::Issuing{};
        SellingFixture::TearDown();
    }

    // One dispatch per unit, each run to its end, so adding a product twice takes the same path as
    // ringing it up twice.
    void add(const ProductoModel& p, int veces = 1) {
        for (int i = 0; i < veces; ++i) run(controller().dispatch(CartItemAdded{p}));
    }
    // Three units in two lines: 2 of product 101, with 5 in stock, and 1 of product 103, with 8 in
    // stock. A completed sale therefore leaves 3 and 7. The second product has no ITBMS, which
    // covers a line stored with a zero rate.
    void fillCart() {
        add(producto(101, "AB-12", "Café molido", 10.0, 5), 2);
        add(producto(103, "EF-56", "Café en grano", 12.0, 8, false, std::nullopt));
    }
    void chooseCustomer() { controller().clienteSeleccionado.set(run(Database().obtenerClientePorId(11))); }

    QPushButton* enviarButton() const { return panel->findChild<QPushButton*>("enviar"); }
    // Presses "Enviar" and waits until the attempt is over.
    void pressEnviar(std::function<void()> whileRunning = {}) {
        // The spy is connected before the click, since an attempt that fails its first checks
        // could finish before the click returns.
        QSignalSpy finished(panel, &SellingRight::attemptFinished);
        QTest::mouseClick(enviarButton(), Qt::LeftButton);
        // Runs while the attempt is still pending. A test that expects a question has to answer it
        // here, or the wait below would run into its limit.
        if (whileRunning) whileRunning();
        ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); }, 60s));
    }

    // The later bound is passed first: from tomorrow back to yesterday, so a sale stored during
    // the test falls inside whichever side of midnight it lands on.
    static std::vector<VentaModel> ventas() {
        return run(Database().obtenerReportes(QDateTime::currentDateTime().addDays(1),
                                              QDateTime::currentDateTime().addDays(-1)));
    }
    // Reads the stored shop again on each call, so a test sees the sequence as saved and not a
    // copy held by the panel.
    static QString secuencial() { return run(Database().obtenerTienda())->secuencial; }
    static int64_t stock(int64_t id) { return run(Database().obtenerProductoPorId(id))->cantidadProducto; }
    static std::vector<RespuestaModel> respuestas() { return run(Database().obtenerApiLogs()); }

    QTemporaryDir pdfDir;
    FakePrintingService* printer = nullptr;
    SellingRight* panel = nullptr;
};

// The full path of a good sale. With a CUPS test server available the job goes through the real
// printing service and its output file is read; otherwise the fake printer's job list is checked.
TEST_F(SellingRightTest, AnAuthorisedSaleIsStoredSharedPrintedAndTheCartEmptied) {
    std::unique_ptr<CupsTestServer> cups;
    if (!CupsTestServer::unavailableReason()) {
        cups = std::make_unique<CupsTestServer>(std::vector<CupsTestServer::Queue>{{"caja", "Caja 1", ""}});
        QString error;
        ASSERT_TRUE(cups->start(&error)) << error.toStdString();
        setPrintingService(std::make_unique<CupsPrintingService>(cups->socket()));
    }
    fillCart();
    chooseCustomer();
    // Taken before the press, because the cart is empty once the sale is stored and its total
    // could no longer be compared.
    const double total = cart().precioTotal();
    EXPECT_EQ(panel->findChild<SellingTile*>("tile:Cliente")->value(), "Constructora Istmo S.A.");
    EXPECT_EQ(panel->findChild<SellingTile*>("tile:Usuario")->value(), "Ana Cajera");
    EXPECT_EQ(panel->findChild<SellingTile*>("tile:Total")->value(), currency().format(total));
    QTest::keyClicks(panel->findChild<QPlainTextEdit*>("informacion"), "Entregar en bodega");

    pressEnviar();

    const std::vector<VentaModel> stored = ventas();
    ASSERT_EQ(stored.size(), 1u) << toastTitles().join(", ").toStdString();
    const VentaModel& v = stored[0];
    ASSERT_EQ(sim.authorisedDocuments().size(), 1);
    EXPECT_EQ(v.cufe, sim.authorisedDocuments()[0].cufe);
    EXPECT_EQ(v.estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(v.esSincronizado, true);
    // The sequence 0001-002-45 gives the invoice number padded to ten digits, and the sequence
    // then moves on to 46.
    EXPECT_EQ(v.numeroFactura, QString("0000000045"));
    EXPECT_EQ(v.cliente, 11);
    EXPECT_EQ(v.tipoReceptor, QString("01"));
    EXPECT_EQ(v.usuario, 7);
    EXPECT_EQ(v.tipoPago, "02");
    EXPECT_EQ(v.informacion, QString("Entregar en bodega"));
    // Counts units, not lines: 2 + 1 = 3, while the sale has two items.
    EXPECT_EQ(v.productoTotal, 3);
    EXPECT_DOUBLE_EQ(v.precioTotal, total);
    // The total is worked out again from the stored items, so the lines and the stored sum have to
    // agree.
    EXPECT_DOUBLE_EQ(totalesVenta(v.items).total(), total);
    ASSERT_EQ(v.items.size(), 2u);
    EXPECT_EQ(v.items[1].itbms, 0.0);
    EXPECT_EQ(secuencial(), "0001-002-46");  // advanced once
    EXPECT_EQ(stock(101), 3);
    EXPECT_EQ(stock(103), 7);

    const QString pdf = pdfDir.path() + "/0000000045.pdf";
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(pdfText(pdf).contains("Autorizacion DGI"));
    if (cups) {
        QFile out(cups->outputFile("caja"));
        // The print job is processed outside this process and may end after the attempt does, so
        // the file is awaited until it has content.
        ASSERT_TRUE(spinUntil([&] { return out.exists() && out.size() > 0; }, 20s))
            << cups->errorLog().toStdString();
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_TRUE(out.readAll().startsWith("%PDF"));
    } else {
        ASSERT_EQ(printer->jobs.size(), 1u);
        EXPECT_EQ(printer->jobs[0].name, "Factura 0000000045");
    }
    Toast* ok = toast("Venta guardada");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->kind(), ToastKind::success);
    EXPECT_TRUE(cart().items.empty());
    EXPECT_EQ(controller().clienteSeleccionado.value(), std::nullopt);
    EXPECT_TRUE(panel->findChild<QPlainTextEdit*>("informacion")->toPlainText().isEmpty());
    EXPECT_TRUE(panel->findChild<QRadioButton*>("tipoPago:Efectivo")->isChecked());
    EXPECT_TRUE(enviarButton()->isEnabled());
    // Drops the CUPS service while its server still exists: the server is local to this test and
    // is destroyed before TearDown runs.
    setPrintingService(nullptr);
}

// What the cashier is shown is what is sent, stored and printed, and it adds up: 1 x 2.50 at 7 % is
// 2.50 + 0.18 = 2.68 on the counter, in the sale and on the invoice's PDF (it was 2.67 there).
TEST_F(SellingRightTest, AnInvoicesTotalIsTheSumOfItsWrittenNetAndItbms) {
    add(producto(104, "CF-01", "Café", 2.5, 9));
    EXPECT_EQ(panel->findChild<SellingTile*>("tile:Total")->value(), currency().format(2.68));
    pressEnviar();
    const std::vector<VentaModel> stored = ventas();
    ASSERT_EQ(stored.size(), 1u) << toastTitles().join(", ").toStdString();
    EXPECT_DOUBLE_EQ(stored[0].precioTotal, 2.68);
    // The PDF is named after the stored invoice number, so the sale itself leads to its file.
    const QString text = pdfText(pdfDir.path() + "/" + *stored[0].numeroFactura + ".pdf");
    for (const char* printed : {"Total neto $ 2.50", "ITBMS $ 0.18", "Total $ 2.68", "Total Pago $ 2.68"})
        EXPECT_TRUE(text.contains(printed)) << printed << "\n in: " << text.toStdString();
    EXPECT_FALSE(text.contains("2.67")) << text.toStdString();
}

// Runs four answers in a row against one panel and one database. No sale may be stored and no
// stock moved in any of them; they differ in the messages, the logged answers, the number consumed
// and whether the cart survives.
TEST_F(SellingRightTest, AnswersOfTheServiceThatStoreNoSale) {
    QByteArray deep;
    for (int i = 0; i < 40000; ++i) deep += "<g>";
    deep += "<dId>X</dId>";
    for (int i = 0; i < 40000; ++i) deep += "</g>";
    struct Case {
        const char* name;
        Behaviour behaviour;
        QStringList toasts;       // titles, oldest first
        QString lastDescription;  // the start of the newest toast's text
        int consumed;             // an unreadable success consumes its number
        // How many rows this case adds to the log of service answers. The refusal and the gateway
        // page add none.
        std::size_t errorAnswers;
        bool cartKept = false;  // the service may have authorised it: the cart waits for a check
    } cases[] = {
        {"refused",
         Behaviour::refuse({"Falta el RUC", "Fecha inválida"}),
         {"Error al autorizar factura"},
         "Falta el RUC\nFecha inválida",
         0,
         0},
        {"error status",
         Behaviour::errorStatus(500, {{"message", "caído"}, {"errors", {"sin base"}}}),
         {"Error al autorizar", "Error al autorizar factura"},
         "Error (500) al autorizar la factura. Comuniquese con soporte.",
         0,
         1},
        {"gateway page",
         Behaviour::html502(),
         {"Error al autorizar factura"},
         "Error 02 al autorizar la factura. Comuniquese con soporte.",
         0,
         0},
        // Last: the same cart rung after it would be the retry of this one, sent again as it was.
        {"unreadable success",
         Behaviour::garbage(),
         {"Factura por verificar"},
         "El documento 0000000045 pudo quedar autorizado en el servicio: su número no se volverá a usar.",
         1,
         1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dismissed toasts are deleted later through the event loop. Forcing those deletions now
        // keeps the previous case's titles out of this case's list.
        for (Toast* t : Toast::shownOn(window.get())) t->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Number and log size are compared with their values before the press, so a case doesn't
        // depend on what earlier ones left behind.
        const int64_t numberBefore = Secuencial::parse(secuencial()).numero;
        const std::size_t answersBefore = respuestas().size();
        sim.script(endpoint::kAutorizar, c.behaviour, 1);
        fillCart();
        pressEnviar();

        EXPECT_TRUE(ventas().empty());
        EXPECT_EQ(toastTitles(), c.toasts);
        ASSERT_FALSE(Toast::shownOn(window.get()).isEmpty());
        EXPECT_TRUE(Toast::shownOn(window.get()).last()->description().startsWith(c.lastDescription))
            << Toast::shownOn(window.get()).last()->description().toStdString();
        EXPECT_EQ(Secuencial::parse(secuencial()).numero, numberBefore + c.consumed);
        // The answer may be logged after the attempt has ended, hence the wait instead of a direct
        // comparison.
        EXPECT_TRUE(spinUntil([&] { return respuestas().size() == answersBefore + c.errorAnswers; }));
        EXPECT_EQ(stock(101), 5);
        EXPECT_EQ(cart().items.empty(), !c.cartKept);
        EXPECT_TRUE(Dialog::shown().isEmpty());  // nothing offline
        // Empties the kept cart by hand, so it isn't left over for a further press.
        if (c.cartKept) run(controller().dispatch(CartPaid{}));
    }
    // The raw answer of the unreadable success is kept.
    const std::vector<RespuestaModel> kept = respuestas();
    // The four cases log 0 + 1 + 0 + 1 answers, so index 1 is the unreadable success, stored with
    // status 200 and its body unchanged.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].statusCode, QString("200"));
    ASSERT_TRUE(kept[1].errors && !kept[1].errors->isEmpty());
    EXPECT_EQ(kept[1].errors->first(), QString::fromUtf8(Behaviour::garbage().body));
}

// Unlike an unreadable answer, this one says the document was authorised, so the sale is stored,
// the number consumed, the stock reduced and the cart emptied. Only its state differs from a
// normal sale.
TEST_F(SellingRightTest, AnAuthorisationThatNamesNoCufeStoresTheSaleForVerification) {
    QByteArray deep;
    for (int i = 0; i < 40000; ++i) deep += "<g>";
    deep += "<dId>X</dId>";
    for (int i = 0; i < 40000; ++i) deep += "</g>";
    // Authorised, but its document cannot be read and the answer names no CUFE: the number is the
    // service's, so the sale is stored "por verificar" and over; the cashier is told to check it.
    const struct {
        const char* name;
        Behaviour behaviour;
    } cases[] = {
        {"document not well-formed",
         Behaviour::custom(200,
                           R"({"message":"AUTORIZADO","xmlFirmado":"<rFE><dId>X</rFE>","rprotFe":"<p/>"})")},
        {"document nested too deep", Behaviour::custom(200, R"({"message":"AUTORIZADO","xmlFirmado":")" +
                                                                deep + R"(","rprotFe":"<p/>"})")},
    };
    // A running value, because both cases sell from the same stock: 5 goes to 3 after the first
    // and to 1 after the second.
    int64_t enStock = stock(101);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (Toast* t : Toast::shownOn(window.get())) t->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int64_t numero = Secuencial::parse(secuencial()).numero;
        const size_t antes = ventas().size();
        const size_t answersBefore = respuestas().size();
        sim.script(endpoint::kAutorizar, c.behaviour, 1);
        fillCart();
        pressEnviar();

        const std::vector<VentaModel> stored = ventas();
        ASSERT_EQ(stored.size(), antes + 1) << toastTitles().join(", ").toStdString();
        const VentaModel& venta = stored.back();
        EXPECT_EQ(venta.estado, almacenado(EstadoDocumento::porVerificar));
        // Compared as numbers, since the stored invoice number is padded with zeros and the
        // sequence's number is not.
        EXPECT_EQ(venta.numeroFactura->toLongLong(), numero);
        EXPECT_EQ(venta.items.size(), 2u);
        EXPECT_EQ(Secuencial::parse(secuencial()).numero, numero + 1);
        EXPECT_EQ(toastTitles(), QStringList{"Factura por verificar"});
        Toast* t = toast("Factura por verificar");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind(), ToastKind::warning);
        EXPECT_TRUE(t->description().contains("quedó guardada por verificar"))
            << t->description().toStdString();
        EXPECT_TRUE(t->description().contains(*venta.numeroFactura)) << t->description().toStdString();
        EXPECT_TRUE(cart().items.empty());
        enStock -= 2;
        EXPECT_EQ(stock(101), enStock);
        EXPECT_TRUE(Dialog::shown().isEmpty());  // nothing offline
        // The raw answer is kept, linked to the stored sale.
        ASSERT_TRUE(spinUntil([&] { return respuestas().size() == answersBefore + 1; }));
        const RespuestaModel kept = respuestas().back();
        // The link lets the logged answer be found from the sale that is waiting to be checked.
        EXPECT_EQ(kept.idVenta, venta.id);
        EXPECT_EQ(kept.statusCode, QString("200"));
        ASSERT_TRUE(kept.errors && !kept.errors->isEmpty());
        EXPECT_TRUE(kept.errors->first().startsWith(R"({"message":"AUTORIZADO","xmlFirmado":")"));
    }
}

TEST_F(SellingRightTest, AFailureBeforeAnyAnswerThatIsNoTransportFailureStaysOnline) {
    // An address the settings refuse fails before anything is sent: no reason to issue offline.
    useSettings(QStringLiteral("http://example.com"));
    // Kept to show that the failed attempt consumes no number: the sequence has to be identical
    // afterwards.
    const QString before = secuencial();
    fillCart();
    pressEnviar();
    EXPECT_TRUE(ventas().empty());
    EXPECT_EQ(secuencial(), before);
    EXPECT_TRUE(Dialog::shown().isEmpty());
    EXPECT_EQ(toastTitles(), QStringList{"Error al autorizar factura"});
    EXPECT_EQ(Toast::shownOn(window.get()).last()->description(),
              "Error 01 al autorizar la factura. Comuniquese con soporte.");
    EXPECT_TRUE(sim.authorisedDocuments().isEmpty());
}

TEST_F(SellingRightTest, UnreachableServiceTheUserAgreesAndTheSaleIsSubmittedLater) {
    useSettings(QStringLiteral("http://127.0.0.1:1"));  // refused: nothing reaches the service
    fillCart();
    chooseCustomer();
    // The attempt stops at the offline question, so the dialog is answered from inside the press.
    // The customer chosen above matters: without one the sale is already for the final consumer
    // and no question is asked.
    pressEnviar([&] {
        Dialog* dialog = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (dialog = Dialog::current()) != nullptr; }));
        EXPECT_EQ(dialog->title(), "Error al autorizar factura");
        EXPECT_EQ(
            dialog->text(),
            "Ocurrió un error, no existe internet.\n\n¿Desea emitirla como CONSUMIDOR FINAL y guardarla "
            "localmente para procesarla más adelante?");
        EXPECT_EQ(dialog->buttonTexts(), (QStringList{"No", "Sí"}));
        dialog->choose("Sí");
    });

    std::vector<VentaModel> stored = ventas();
    ASSERT_EQ(stored.size(), 1u) << toastTitles().join(", ").toStdString();
    VentaModel v = stored[0];
    EXPECT_EQ(v.estado, almacenado(EstadoDocumento::pendiente));
    EXPECT_EQ(v.esSincronizado, false);
    // Customer 11 was chosen, but the offline sale is issued to the final consumer: receiver type
    // 02 instead of 01, and no customer linked.
    EXPECT_EQ(v.tipoReceptor, QString("02"));
    EXPECT_EQ(v.consumidorFinal, QString("CONSUMIDOR FINAL"));
    EXPECT_EQ(v.cliente, std::nullopt);
    EXPECT_EQ(v.numeroFactura, QString("0000000045"));
    EXPECT_TRUE(v.cufe.startsWith("FE01")) << v.cufe.toStdString();
    // The signed document is stored with the sale and carries the same CUFE, which is what the
    // later submission relies on.
    ASSERT_TRUE(v.xmlFirmadoUint8());
    EXPECT_TRUE(QString::fromUtf8(*v.xmlFirmadoUint8()).contains(v.cufe));
    EXPECT_EQ(secuencial(), "0001-002-46");
    EXPECT_EQ(stock(101), 3);
    EXPECT_TRUE(cart().items.empty());
    Toast* later = toast("Factura guardada localmente");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->kind(), ToastKind::warning);
    EXPECT_EQ(later->description(),
              "Factura emitida como CONSUMIDOR FINAL y guardada para procesamiento posterior.");
    const QString pdf = pdfDir.path() + "/0000000045.pdf";
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(pdfText(pdf).contains("CAFE de emision posterior")) << pdfText(pdf).toStdString();
    ASSERT_EQ(printer->jobs.size(), 1u);

    // Back online: the connectivity pass sends the signed document and the sale becomes authorised.
    useSettings(sim.baseUrl().toString());
    // More time for the submission in the background; the short limit is put back once the pass is
    // over.
    BackendTimeouts::current().invoice = 5s;
    ConnectivityPass::Hooks hooks = ConnectivityPass::defaultHooks();
    // Reports the network as reachable without probing it, and the two hooks cleared below leave
    // customers and products out, so the pass is about the stored sale.
    hooks.reachable = []() -> QCoro::Task<bool> { co_return true; };
    hooks.enviarCliente = {};
    hooks.enviarProducto = {};
    ConnectivityPass pass(hooks);
    QSignalSpy passed(&pass, &ConnectivityPass::passFinished);
    pass.notifyChange();
    ASSERT_TRUE(spinUntil([&] { return !passed.isEmpty(); }, 30s));
    BackendTimeouts::current().invoice = 400ms;
    // The signed XML goes to its own endpoint, once. The sale is then read again by its id,
    // because the copy held here still shows it as pending.
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizarXml).size(), 1);
    v = *run(Database().obtenerVentaPorId(*v.id));
    EXPECT_EQ(v.estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(v.esSincronizado, true);
}

// Answering "No" ends the sale: nothing is stored, number 45 and the stock stay as they were, yet
// the cart is emptied. A failed signing, by contrast, keeps the cart.
TEST_F(SellingRightTest, UnreachableServiceTheUserRefuses) {
    useSettings(QStringLiteral("http://127.0.0.1:1"));
    fillCart();
    chooseCustomer();
    pressEnviar([&] {
        ASSERT_TRUE(spinUntil([&] { return Dialog::current() != nullptr; }));
        Dialog::current()->choose("No");
    });
    EXPECT_TRUE(ventas().empty());
    Toast* refused = toast("Factura no procesada");
    ASSERT_NE(refused, nullptr);
    // Nothing reached the service: the number stays free.
    EXPECT_EQ(refused->description(),
              "La factura no fue emitida. Intente nuevamente o contacte con soporte.");
    EXPECT_EQ(secuencial(), "0001-002-45");
    EXPECT_EQ(stock(101), 5);
    EXPECT_TRUE(cart().items.empty());
}

TEST_F(SellingRightTest, AFailedSigningStoresNothingAndKeepsTheCart) {
    useSettings(QStringLiteral("http://127.0.0.1:1"));
    // Points the signer at a path that doesn't exist in the freshly emptied folder, so the offline
    // document can't be signed.
    SellingRight::issuing().signer = SignerOptions{pdfDir.path() + "/sin-firmador"};
    fillCart();  // no customer: the final consumer, so no question is asked
    pressEnviar();
    EXPECT_TRUE(Dialog::shown().isEmpty());
    EXPECT_TRUE(ventas().empty());
    ASSERT_NE(toast("Error al firmar factura"), nullptr);
    // Nothing was sent: the number stays free for the next press.
    EXPECT_FALSE(toast("Error al firmar factura")->description().contains("0000000045"));
    EXPECT_EQ(secuencial(), "0001-002-45");
    EXPECT_EQ(cart().items.size(), 2u);
    EXPECT_EQ(stock(101), 5);
    EXPECT_TRUE(enviarButton()->isEnabled());
}

// A request that went out without a clear answer is never issued offline: the sale is set aside
// under its number, the cart kept, and the next press sends the very same request.
TEST_F(SellingRightTest, AnUnclearAnswerSetsTheSaleAsideAndThePressAgainSendsTheSameRequest) {
    // The simulator takes the request but gives no answer, so the attempt ends at the 400 ms limit
    // without knowing whether the document was authorised.
    sim.script(endpoint::kAutorizar, Behaviour::hang(), 1);
    fillCart();
    chooseCustomer();
    pressEnviar();
    EXPECT_TRUE(Dialog::shown().isEmpty()) << "no offline question";
    EXPECT_TRUE(ventas().empty());
    EXPECT_EQ(toastTitles(), QStringList{"Factura por confirmar"});
    EXPECT_TRUE(toast("Factura por confirmar")->description().contains("0000000045"));
    // The number is consumed although no sale is stored, so no other document can take 45 while
    // its fate is unknown.
    EXPECT_EQ(secuencial(), "0001-002-46");
    EXPECT_EQ(cart().items.size(), 2u);
    EXPECT_EQ(stock(101), 5);

    sim.resetScripts();
    pressEnviar();
    ASSERT_EQ(ventas().size(), 1u) << toastTitles().join(", ").toStdString();
    EXPECT_EQ(ventas()[0].numeroFactura, QString("0000000045"));
    EXPECT_EQ(ventas()[0].estado, almacenado(EstadoDocumento::autorizada));
    const auto pedidos = sim.requestsTo(endpoint::kAutorizar);
    ASSERT_EQ(pedidos.size(), 2);
    // Equal bodies mean the second press repeats the request and doesn't build a new one under
    // number 46. The sequence therefore stays at 46 and the stock falls once, from 5 to 3.
    EXPECT_EQ(pedidos[0].body, pedidos[1].body);
    EXPECT_EQ(sim.authorisedDocuments().size(), 1);
    EXPECT_EQ(secuencial(), "0001-002-46");
    EXPECT_EQ(stock(101), 3);
    EXPECT_TRUE(cart().items.empty());
}

TEST_F(SellingRightTest, APrintingFailureAfterTheSaleIsStoredIsReportedOnItsOwn) {
    // The failure is in listing the printers, which comes up after the sale is stored. Number,
    // stock and cart must look just as they do after a printed sale.
    printer->listFailure = QStringLiteral("El servicio de impresión no responde");
    fillCart();
    pressEnviar();
    ASSERT_EQ(ventas().size(), 1u);
    EXPECT_EQ(ventas()[0].estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(secuencial(), "0001-002-46");
    EXPECT_EQ(stock(101), 3);
    EXPECT_TRUE(cart().items.empty());
    // Stored, so no red error of the sale: its message says where the PDF is and why it was not printed.
    Toast* stored = toast("Venta guardada");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->kind(), ToastKind::warning);
    EXPECT_EQ(stored->description(),
              "La venta 0000000045 se registró correctamente. Su PDF quedó guardado en " + pdfDir.path() +
                  "/0000000045.pdf, pero no se imprimió: El servicio de impresión no "
                  "responde.");
    EXPECT_EQ(toastTitles(), QStringList{"Venta guardada"});
}

TEST_F(SellingRightTest, ASecondEnviarWhileOneRunsDoesNothing) {
    // 300 ms is slow enough to act while the sale is running, yet below the 400 ms limit, so the
    // first sale still succeeds.
    sim.script(endpoint::kAutorizar, Behaviour::normal().after(300));
    fillCart();
    pressEnviar([&] {
        EXPECT_TRUE(panel->isBusy());
        EXPECT_FALSE(enviarButton()->isEnabled());
        EXPECT_EQ(enviarButton()->toolTip(), "Se está emitiendo la venta.") << "it says why";
        QTest::mouseClick(enviarButton(), Qt::LeftButton);
        // Also a second panel of the process waits its turn.
        auto other = std::make_unique<SellingRight>();
        QSignalSpy otherFinished(other.get(), &SellingRight::attemptFinished);
        other->resize(500, 700);
        other->show();
        // The first sale takes its turn once it has read what it needs; its answer comes much later.
        EXPECT_TRUE(spinUntil([] { return SellingRight::isIssuing(); }));
        // The second panel loads its payment types on its own, so its button is pressed only once
        // cash is checked there.
        ASSERT_TRUE(spinUntil([&] {
            auto* radio = other->findChild<QRadioButton*>("tipoPago:Efectivo");
            return radio && radio->isChecked();
        })) << (other->findChild<QRadioButton*>("tipoPago:Efectivo") ? "unchecked" : "missing");
        other->findChild<QPushButton*>("enviar")->click();
        // The second panel's attempt ends while the first is still busy, and the single request
        // counted below shows that it sent nothing.
        ASSERT_TRUE(spinUntil([&] { return !otherFinished.isEmpty(); }));
        EXPECT_TRUE(panel->isBusy());
    });
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
    EXPECT_EQ(ventas().size(), 1u);
    EXPECT_EQ(secuencial(), "0001-002-46");
}

TEST_F(SellingRightTest, ASaleStartedWhileAnotherDocumentIsIssuedWaitsForItsTurn) {
    // Another document (a credit note) holds the turn and takes number 45.
    IssuingGuard::Turn otro = IssuingGuard::tryIssue();
    ASSERT_TRUE(otro.held());
    fillCart();
    QSignalSpy finished(panel, &SellingRight::attemptFinished);
    QTest::mouseClick(enviarButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([] { return IssuingGuard::waiting() == 1; }));
    EXPECT_TRUE(panel->isBusy());
    // Gives the waiting sale a chance to go on by mistake; neither a request nor an end of the
    // attempt may appear while the turn is held.
    kestrova::test::settle();
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    EXPECT_TRUE(finished.isEmpty());
    // The sequence moves from 45 to 46 while the sale waits. The sale must then be issued as 46
    // and leave 47, which shows that it takes its number after getting the turn and not at the
    // press.
    run(Database().actualizarSecuencial());
    otro.release();
    ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); }, 30s));
    ASSERT_EQ(ventas().size(), 1u);
    EXPECT_EQ(ventas()[0].numeroFactura, QString("0000000046"));
    EXPECT_EQ(secuencial(), "0001-002-47");
    EXPECT_FALSE(IssuingGuard::isIssuing());
}

// Goes through the checks one by one on the same panel: empty cart, unnamed item, no seller,
// inactive seller. None may reach the service, and the item stays in the cart.
TEST_F(SellingRightTest, ChecksBeforeAnythingIsSent) {
    pressEnviar();  // empty cart: nothing, silently
    EXPECT_TRUE(toastTitles().isEmpty());

    add(producto(101, "AB-12", "Café molido", 10.0, 5));
    // Three spaces, to show that a name made only of blanks counts as missing.
    run(controller().dispatch(CartItemDescripcionActualizada{cart().items[0], "   "}));
    pressEnviar();
    ASSERT_NE(toast("Nombre requerido"), nullptr);
    EXPECT_EQ(Toast::find(window.get(), "Nombre requerido")->description(),
              "Todos los items deben tener un nombre.");

    run(controller().dispatch(CartItemDescripcionActualizada{cart().items[0], "Café"}));
    controller().usuarioSeleccionado.set(std::nullopt);
    pressEnviar();
    ASSERT_NE(toast("Usuario requerido"), nullptr);
    EXPECT_EQ(panel->findChild<SellingTile*>("tile:Usuario")->value(), "Admin");
    // A seller deactivated meanwhile may not issue either.
    run(Database().actualizarUserConfirmado(vendedor("DES")));
    // The selected seller is still the active copy while the database already says DES, so the
    // refusal has to come from reading the stored user.
    controller().usuarioSeleccionado.set(vendedor());
    ASSERT_TRUE(spinUntil([] { return run(Database().obtenerUserPorId(7))->estado == "DES"; }));
    // The earlier "Usuario requerido" toast is cleared first, or the check after the next press
    // would find that one.
    for (Toast* t : Toast::shownOn(window.get())) t->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pressEnviar();
    EXPECT_NE(toast("Usuario requerido"), nullptr);
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    EXPECT_EQ(cart().items.size(), 1u);
}

// The cart holds one item at 15.50 without ITBMS, so the change is the typed amount less 15.50.
TEST_F(SellingRightTest, CashShowsTheChangeToGiveBack) {
    add(producto(103, "EF-56", "Café en grano", 15.5, 8, false, std::nullopt));
    auto* efectivo = panel->findChild<QLineEdit*>("efectivo");
    auto* devolver = panel->findChild<QLabel*>("devolver");
    EXPECT_FALSE(efectivo->isHidden());
    struct Case {
        QString typed;
        QString field;
        QString change;
    } cases[] = {
        {"20", "20", "$4.50"}, {"10", "10", "$0.00"}, {"20.505", "20.50", "$5.00"}, {"16.", "16.", "$0.50"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        efectivo->clear();
        // Typed key by key, so the field's input rules apply as they do for the cashier; setting
        // the text directly could bypass them.
        QTest::keyClicks(efectivo, c.typed);
        EXPECT_EQ(efectivo->text(), c.field);
        EXPECT_EQ(devolver->text(), c.change);
    }
    // Another payment type hides the cash row.
    QTest::mouseClick(panel->findChild<QRadioButton*>("tipoPago:Tarjeta Crédito"), Qt::LeftButton, {},
                      QPoint(8, 8));
    EXPECT_EQ(controller().tipoPagoSeleccionado.value()->codigo, "03");
    // The row that holds the field is hidden, not the field itself, so its parent is the one to
    // check.
    EXPECT_TRUE(efectivo->parentWidget()->isHidden());
}

}  // namespace selling_right_test
