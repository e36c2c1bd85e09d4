/*
 * Drives the cancellation page through the real router, against a database filled for each test
 * and a simulated invoicing service. A test usually calls body() to open the page, choose() to
 * pick the stored document and write a reason, and send() to press the button, confirm and wait
 * for the outcome. It then compares what the simulator received, the state stored in the database,
 * the error on the card or the toast, and the log lines the fixture collects. Several tests change
 * the database or the service between those steps, so the order of the calls is part of what they
 * check.
 */
#include "pages/anulacion/anulacion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <chrono>
#include <memory>

#include "controller/auth_controller.h"
#include "pages/anulacion/anulaciones_left.h"
#include "pages/anulacion/resumen_card.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/card.h"
#include "pages/components/dialog.h"
#include "pages/components/signature_gate.h"
#include "pages/components/toast.h"
#include "pages/documentos/venta_search.h"
#include "pages/selling/selling_fixture.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "service/backend/api/anulacion_api.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/database/busqueda_documentos.h"
#include "service/fiscal/cufe.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage/stored_collections.h"
#include "support/backend_sim_env.h"
#include "support/db_fixture.h"
#include "support/test_env.h"

namespace anulacion_test {

using namespace std::chrono_literals;
using kestrova::sim::Behaviour;
using kestrova::test::run;
using kestrova::test::spinUntil;
namespace endpoint = kestrova::sim::endpoint;

// Given both to the stored sale and to the simulator's authorised document, so that a cancellation
// sent for the one finds the other.
const QString kCufeDocumento = QStringLiteral("FE01200000155596713-2-2015-590001202503070000000045002011");
// Longer than the 16 characters the page asks for and without outer spaces, so it is expected
// unchanged in the request.
const QString kMotivoValido = QStringLiteral("Cliente pidió anular la factura por error en el monto");

// The cashier of the sales counter's tests.
UsuarioModel cajeraAnulacion(QString estado = QStringLiteral("ACT")) {
    // The state is a parameter so that a test can store the user as "DES" while the session still
    // holds the active one.
    return selling_test::vendedor(std::move(estado));
}

// Holds one issuing store, one customer, one authorised sale and one signed-in cashier. Logger,
// timeouts, search timing and session are reached through static or free functions and outlast a
// test, so whatever SetUp changes there TearDown has to put back.
class AnulacionPageTest : public DbFixture, public kestrova::test::BackendSimFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }

    void SetUp() override {
        DbFixture::SetUp();
        // Short waits keep the tests quick. The 3 s for a cancellation still leaves room for the
        // answer that one test delays on purpose; the hanging case lowers it further.
        VentaSearch::timing() = VentaSearch::Timing{20ms};
        BackendTimeouts::current().cancellation = 3s;
        BackendTimeouts::current().retryPause = 50ms;
        // Opened to every level because the outcome of each cancellation is logged at INFO, and
        // the tests count those lines as well as the SEVERE ones.
        Logger::setRootLevel(LogLevel::ALL);
        _subscription = Logger::subscribe([this](const LogRecord& r) {
            // The error is joined to the message, so a test can look for the document number and
            // for the underlying cause in the same entry.
            if (r.level >= LogLevel::SEVERE) severe << r.message + (r.error ? " | " + *r.error : QString());
            if (r.level == LogLevel::INFO && r.message.startsWith("Anulación del documento"))
                desenlaces << r.message;
        });

        kestrova::test::storeIssuingStore();
        // A virtual call that reaches the derived class because SetUp runs after construction; in
        // the fixture's constructor it would always get the base answer.
        if (withCertificate()) {
            FirmaModel firma;
            firma.certificado = QStringLiteral("MIIC");
            firma.estado = QStringLiteral("act");
            run(Database().crearFirma(firma));
        }
        ClienteModel cliente;
        cliente.id = 31;
        cliente.nombre = QStringLiteral("Distribuidora Istmo");
        cliente.identificacion = QStringLiteral("8-31-31");
        cliente.estado = QStringLiteral("ACT");
        run(Database().agregarCliente(cliente));
        VentaModel venta;
        venta.numeroFactura = QStringLiteral("0000000045");
        venta.cliente = 31;
        venta.cufe = kCufeDocumento;
        venta.estado = almacenado(EstadoDocumento::autorizada);
        venta.esSincronizado = true;
        venta.precioTotal = 107;
        venta.usuario = 7;
        venta.tipoPago = QStringLiteral("02");
        venta.fechaCreacion = QDateTime(QDate(2025, 3, 7), QTime(9, 30), Qt::LocalTime);
        // Keeps the returned model, not the one passed in: the tests dereference documento.id to
        // find the row in the search and to read the sale back.
        documento = run(Database().agregarVenta(venta));
        sim.addAuthorisedDocument({"0001", "002", "0000000045", "01", kCufeDocumento});

        // The user is stored as well as put in the session, since the page looks at both: one
        // refusal case deactivates only the stored one.
        ASSERT_TRUE(run(Database().registrarUsuarioConClave(cajeraAnulacion())));
        signIn(cajeraAnulacion());
    }

    void TearDown() override {
        // The window goes first, while the session and the database its widgets use still exist.
        // The posted deletions are then run by hand, as no event loop is running here to do it.
        // Unsubscribing must also come before the fixture ends, because the log callback holds its
        // this pointer.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        authController().setSesion(std::nullopt);
        Logger::unsubscribe(_subscription);
        Logger::setRootLevel(LogLevel::WARNING);
        BackendTimeouts::resetForTesting();
        VentaSearch::timing() = VentaSearch::Timing{};
        DbFixture::TearDown();
    }

    // Overridden to open the page for a store that has no signing certificate.
    virtual bool withCertificate() const { return true; }

    // Puts the user straight into the session without a password check, and without looking at
    // what is stored for him.
    static void signIn(UsuarioModel usuario) {
        AuthModel sesion;
        sesion.id = 1;
        sesion.user.value = std::move(usuario);
        authController().setSesion(sesion);
    }

    // The page through the real router, its body once the gate has let it in.
    Anulacion* open() {
        // The window pointer owns the router and router is only a plain view of it. Opening again
        // deletes the previous router with its pages, so an Anulacion or AnulacionesLeft pointer
        // from an earlier call must not be used afterwards.
        router = new AppRouter(appRoutes(), "/devoluciones");
        window.reset(router);
        router->resize(1000, 720);
        router->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(router));
        auto* page = qobject_cast<Anulacion*>(router->currentPage());
        EXPECT_NE(page, nullptr);
        if (page) {
            // The gate decides asynchronously whether the page has a body, so body() would be read
            // too early without this wait.
            EXPECT_TRUE(spinUntil([&] { return !page->gate()->isLoading(); }));
        }
        return page;
    }

    // Null when the page did not open or when the gate kept its body back, which is why callers
    // assert on it before going on.
    AnulacionesLeft* body() {
        Anulacion* page = open();
        return page ? page->body() : nullptr;
    }

    // Finds the document by typing and chooses its row, then writes the reason.
    void choose(AnulacionesLeft* left, const QString& typed = QStringLiteral("0045"),
                const QString& motivo = kMotivoValido) {
        // The document must be one the search lists, or the wait for its row runs out. A failed
        // ASSERT here leaves only this helper, not the calling test, so the test goes on with
        // nothing chosen.
        QTest::keyClicks(left->search()->field(), typed);
        ASSERT_TRUE(spinUntil([&] { return left->search()->row(*documento.id) != nullptr; }));
        QTest::mouseClick(left->search()->row(*documento.id), Qt::LeftButton);
        ASSERT_TRUE(left->seleccion().has_value());
        left->card()->motivo()->setPlainText(motivo);
    }

    // Presses "Anular", confirms it, and waits for the outcome.
    std::optional<AnulacionesLeft::Resultado> send(AnulacionesLeft* left) {
        // The spy exists before the click so that an outcome signalled early is still counted. An
        // empty result means that no question appeared or no outcome came in time; compared with
        // an expected Resultado it is unequal, so the test fails.
        QSignalSpy ended(left, &AnulacionesLeft::envioTerminado);
        EXPECT_TRUE(left->card()->anular()->isEnabled());
        QTest::mouseClick(left->card()->anular(), Qt::LeftButton);
        if (!confirm(QStringLiteral("Anular"))) return std::nullopt;
        if (!spinUntil([&] { return ended.count() > 0; })) return std::nullopt;
        return ended.at(0).at(0).value<AnulacionesLeft::Resultado>();
    }
    // Answers the confirmation the tap asked; false when none was asked.
    bool confirm(const QString& answer) {
        // The question does not have to be open when the click returns, so it is waited for. Its
        // title and text are recorded before the answer, while the dialog is certain to be there.
        if (!spinUntil([] { return Dialog::current() != nullptr; })) return false;
        lastQuestion = Dialog::current()->title() + " | " + Dialog::current()->text();
        return Dialog::current()->choose(answer);
    }

    // Read from the database and not from the page, so it shows what was really saved. The sale
    // must exist, as the result is dereferenced unchecked.
    int64_t storedState() { return run(Database().obtenerVentaPorId(*documento.id))->estado; }
    // The marker "(hidden)" keeps a label that is not shown apart from one shown with no text,
    // which is what a refusal without a message is expected to give.
    QString cardError(AnulacionesLeft* left) {
        auto* label = left->card()->findChild<QLabel*>("anulacionError");
        return label && label->isVisible() ? label->text() : QStringLiteral("(hidden)");
    }
    // Counts what reached the simulator since its requests were last cleared, so an attempt that
    // never connected is not in it.
    qsizetype sent() const { return sim.requestsTo(endpoint::kAnular).size(); }

    VentaModel documento;
    QString lastQuestion;  // the title and text of the last confirmation answered
    AppRouter* router = nullptr;
    std::unique_ptr<QWidget> window;
    QStringList severe;
    QStringList desenlaces;  // the INFO line of each cancellation's outcome, for support

  private:
    int _subscription = 0;
};

// The same set-up without the FirmaModel, to see what the gate shows in place of the body.
class AnulacionWithoutCertificateTest : public AnulacionPageTest {
  protected:
    bool withCertificate() const override { return false; }
};

// The title and the drawer remain, but there is no body and so no search. The card's button leads
// to the store page.
TEST_F(AnulacionWithoutCertificateTest, OnlyTheWarningCard) {
    Anulacion* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->scaffold()->title(), "Anulaciones");
    EXPECT_TRUE(page->scaffold()->hasDrawer());
    EXPECT_EQ(page->body(), nullptr);
    EXPECT_EQ(page->findChild<VentaSearch*>(), nullptr);
    ASSERT_NE(page->findChild<Card*>("firmaFaltante"), nullptr);
    QTest::mouseClick(page->findChild<QPushButton*>("sincronizar"), Qt::LeftButton);
    EXPECT_EQ(router->location(), "/store");
}

// The normal path from end to end: the chosen document on the card, the request, the stored state,
// the toast and log line, and last that no search offers the document any more.
TEST_F(AnulacionPageTest, ACancelledDocumentIsStoredAndLeavesBothSearches) {
    AnulacionesLeft* left = body();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->card()->isVisible(), false);
    choose(left);
    // Choosing empties the search; the card shows the document.
    EXPECT_EQ(left->search()->field()->text(), "");
    EXPECT_TRUE(left->search()->ventas().empty());
    ASSERT_TRUE(left->card()->isVisible());
    auto value = [&](const char* row) {
        return left->card()->findChild<QWidget*>(row)->findChild<QLabel*>("valor")->toolTip();
    };
    EXPECT_EQ(value("kv:numero"), "0000000045");
    EXPECT_EQ(value("kv:cliente"), "Distribuidora Istmo");
    EXPECT_EQ(value("kv:fecha"), "2025-3-7");
    EXPECT_EQ(value("kv:total"), "107.00");

    // Spaces before and a line break after the reason, while the request is expected to carry it
    // without them.
    left->card()->motivo()->setPlainText("  " + kMotivoValido + "\n");
    EXPECT_EQ(send(left), AnulacionesLeft::Resultado::anulada);
    EXPECT_EQ(storedState(), almacenado(EstadoDocumento::anulada));
    ASSERT_EQ(sent(), 1);
    // The whole body is compared, so a field added to the request fails here too.
    EXPECT_EQ(sim.requestsTo(endpoint::kAnular)[0].json(),
              kestrova::sim::Json(
                  {{"cufe", kCufeDocumento.toStdString()}, {"motivo", kMotivoValido.toStdString()}}));
    Toast* toast = Toast::find(router, "Anulación exitosa");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->description(), "Documento anulado correctamente.");
    EXPECT_FALSE(left->seleccion().has_value());
    EXPECT_EQ(left->motivo(), "");
    EXPECT_FALSE(left->card()->isVisible());
    EXPECT_TRUE(severe.isEmpty()) << severe.join("\n").toStdString();
    EXPECT_EQ(desenlaces, QStringList{"Anulación del documento 0000000045: anulada"});

    // Gone from this page's search and from the credit note's, by number and by customer.
    QTest::keyClicks(left->search()->field(), "0045");
    // Return starts the search, and the wait is for the results state because the list was already
    // empty before: checking for emptiness alone would pass without any search having run.
    QTest::keyClick(left->search()->field(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return left->search()->state() == VentaSearch::State::results; }));
    EXPECT_TRUE(left->search()->ventas().empty());
    // The shared query is asked directly too, by number and by customer name, since a document
    // hidden only by this page's widget would still turn up elsewhere.
    EXPECT_TRUE(run(buscarDocumentos(VentaSearchMode::numeroFactura, "0045")).ventas.empty());
    EXPECT_TRUE(run(buscarDocumentos(VentaSearchMode::clienteNombre, "istmo")).ventas.empty());
}

// A cancellation cannot be undone: it is asked once, naming the document, its customer and its
// amount, and "Cancelar" sends nothing and keeps the choice and the reason.
TEST_F(AnulacionPageTest, TheCancellationIsSentOnlyOnceConfirmed) {
    AnulacionesLeft* left = body();
    ASSERT_NE(left, nullptr);
    choose(left);
    QTest::mouseClick(left->card()->anular(), Qt::LeftButton);
    ASSERT_TRUE(confirm("Cancelar"));
    EXPECT_EQ(lastQuestion,
              QString::fromUtf8("¿Anular la factura 0000000045? | Se anulará la factura 0000000045 "
                                "de Distribuidora Istmo, por $107.00. Una vez anulada no se "
                                "puede deshacer."));
    // Gives a request sent by mistake the time to arrive before the count is checked for zero.
    kestrova::test::settle();
    EXPECT_EQ(sent(), 0);
    EXPECT_FALSE(left->enviando());
    EXPECT_TRUE(left->seleccion().has_value());
    EXPECT_EQ(left->motivo(), kMotivoValido);
    EXPECT_EQ(storedState(), almacenado(EstadoDocumento::autorizada));

    // A credit note is named as one.
    VentaModel nota = documento;
    // Without an id the copy is stored as a new sale, and the returned model carries the id that
    // its row is found by.
    nota.id.reset();
    nota.numeroFactura = QStringLiteral("0000000047");
    // The note is given no facturaId, so it is not tied to invoice 0000000045. With that link the
    // invoice could not be cancelled at the end of this test.
    nota.tipoDocumento = VentaModel::kTipoNotaCredito;
    // Shows that the question writes amounts with two decimals: 10.7 appears as $10.70.
    nota.precioTotal = 10.7;
    nota = run(Database().agregarVenta(nota));
    QTest::mouseClick(left->card()->quitar(), Qt::LeftButton);
    QTest::keyClicks(left->search()->field(), "0047");
    ASSERT_TRUE(spinUntil([&] { return left->search()->row(*nota.id) != nullptr; }));
    QTest::mouseClick(left->search()->row(*nota.id), Qt::LeftButton);
    left->card()->motivo()->setPlainText(kMotivoValido);
    QTest::mouseClick(left->card()->anular(), Qt::LeftButton);
    ASSERT_TRUE(confirm("Cancelar"));
    EXPECT_TRUE(
        lastQuestion.startsWith(QString::fromUtf8("¿Anular la nota de crédito 0000000047? | Se anulará "
                                                  "la nota de crédito 0000000047 de Distribuidora "
                                                  "Istmo, por $10.70.")))
        << lastQuestion.toStdString();
    EXPECT_EQ(sent(), 0);

    // Confirmed, it is sent once.
    choose(left);
    EXPECT_EQ(send(left), AnulacionesLeft::Resultado::anulada);
    EXPECT_EQ(sent(), 1);
}

TEST_F(AnulacionPageTest, AnAnswerThatItIsAlreadyCancelledSettlesItAsCancelled) {
    // Cancelled at the service by an attempt whose answer never arrived here.
    AnulacionApi api;
    // Called past the page, so the simulator cancels the document while the database still has it
    // as authorised. The search therefore still lists it, and clearing the requests leaves only
    // the page's own attempt to be counted.
    run(api.anularComprobante({kCufeDocumento, kMotivoValido}, "primaria"));
    sim.clearRequests();
    AnulacionesLeft* left = body();
    ASSERT_NE(left, nullptr);
    choose(left);
    EXPECT_EQ(send(left), AnulacionesLeft::Resultado::anulada);
    EXPECT_EQ(sent(), 1);
    // The "already cancelled" answer ends in the same stored state and the same toast title as a
    // fresh cancellation; only the toast's description tells them apart.
    EXPECT_EQ(storedState(), almacenado(EstadoDocumento::anulada));
    Toast* toast = Toast::find(router, "Anulación exitosa");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->description(), "El documento ya fue anulado.");
}

// Runs one document through a chain of failing answers. The database is not reset between cases,
// so their order matters: "garbage" leaves the document awaiting confirmation, the next refusal
// starts from that state and keeps it, and "no such document" brings it back to authorised. "A
// hanging service" leaves it awaiting again, and that is what "nothing listening" finds. Moving or
// removing a case changes the estado expected of those after it.
TEST_F(AnulacionPageTest, RefusalsAndFailuresLeaveTheDocumentToBeSentAgain) {
    struct Case {
        const char* what;
        std::function<void(kestrova::sim::BackendSimulator&)> prepare;
        AnulacionesLeft::Resultado resultado;
        QString error;  // the card's error text, or its start when it ends with "…"
        // How many requests the simulator must have seen; 0 means that the connection itself
        // failed.
        qsizetype requests;
        bool logged;  // at SEVERE
        // What is stored afterwards: an unknown outcome awaits confirmation until an answer settles it.
        int64_t estado = almacenado(EstadoDocumento::autorizada);
    };
    // Port 0 lets the system pick a free port. It is read while the server listens, and the server
    // closes when the lambda returns, which leaves a port where a connection should be refused.
    const quint16 closed = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }();
    const std::vector<Case> cases = {
        {"refused with a code of the service",
         [](kestrova::sim::BackendSimulator& sim) {
             sim.script(endpoint::kAnular, Behaviour::refuse({"Fuera de plazo"}));
         },
         AnulacionesLeft::Resultado::rechazada, "Fuera de plazo", 1, false},
        {"refused with an empty message",
         [](kestrova::sim::BackendSimulator& sim) {
             // A refusal code with no message: the error label must be visible and empty, not
             // hidden.
             sim.script(endpoint::kAnular, Behaviour::custom(200, R"({"codigoSistema":"0601"})"));
         },
         AnulacionesLeft::Resultado::rechazada, "", 1, false},
        {"404 with an empty body",
         [](kestrova::sim::BackendSimulator& sim) {
             // An HTTP error status counts as a definite failure, not as an unknown outcome, so
             // the document stays authorised. With an empty body the card falls back on a text
             // built from the status.
             sim.script(endpoint::kAnular, Behaviour::custom(404, ""));
         },
         AnulacionesLeft::Resultado::fallo,
         "No se pudo enviar. Detalle: ApiException(statusCode: 404, message: Error HTTP 404 al anular "
         "comprobante)",
         1, true},
        {"500",
         [](kestrova::sim::BackendSimulator& sim) {
             sim.script(endpoint::kAnular,
                        Behaviour::errorStatus(500, {{"mensajeSistema", "Error interno"}}));
         },
         AnulacionesLeft::Resultado::fallo,
         "No se pudo enviar. Detalle: ApiException(statusCode: 500, message: Error interno)", 1, true},
        {"garbage",
         [](kestrova::sim::BackendSimulator& sim) { sim.script(endpoint::kAnular, Behaviour::garbage()); },
         AnulacionesLeft::Resultado::resultadoIncierto, "No se sabe si el servicio recibió la anulación …", 1,
         true, almacenado(EstadoDocumento::anulacionPorConfirmar)},
        // A refusal says nothing of the earlier attempt, which may have cancelled it: still awaiting.
        {"refused after an unknown outcome",
         [](kestrova::sim::BackendSimulator& sim) {
             // The same answer as in the first case, but with the document already awaiting
             // confirmation, so the expected stored state differs.
             sim.script(endpoint::kAnular, Behaviour::refuse({"Fuera de plazo"}));
         },
         AnulacionesLeft::Resultado::rechazada, "Fuera de plazo", 1, false,
         almacenado(EstadoDocumento::anulacionPorConfirmar)},
        // Only the service holding no such document proves nothing was cancelled.
        {"no such document after an unknown outcome",
         [](kestrova::sim::BackendSimulator& sim) {
             sim.script(endpoint::kAnular,
                        Behaviour::custom(200, R"({"codigoSistema":"0602","mensajeSistema":"No existe un )"
                                               R"(documento autorizado con ese CUFE."})"));
         },
         AnulacionesLeft::Resultado::rechazada, "No existe un documento autorizado con ese CUFE.", 1, false},
        {"a hanging service",
         [](kestrova::sim::BackendSimulator& sim) {
             // Lowered here and not before the loop because each pass first sets it back to 3 s.
             // The simulator never answers, so the timeout ends the attempt with its outcome
             // unknown.
             BackendTimeouts::current().cancellation = 300ms;
             sim.script(endpoint::kAnular, Behaviour::hang());
         },
         AnulacionesLeft::Resultado::resultadoIncierto, "No se sabe si el servicio recibió la anulación …", 1,
         true, almacenado(EstadoDocumento::anulacionPorConfirmar)},
        {"nothing listening",
         [closed](kestrova::sim::BackendSimulator&) {
             // This attempt reached nobody and is reported as failed, but the document still
             // awaits confirmation because of the hanging case before it: a failed connection does
             // not settle the earlier attempt.
             kestrova::test::useBackendAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed)));
         },
         AnulacionesLeft::Resultado::fallo, "Error de cliente HTTP: …", 0, true,
         almacenado(EstadoDocumento::anulacionPorConfirmar)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Scripts, counts, log lines, timeouts and address are all put back before prepare, which
        // may change them for its own case. The stored document is deliberately not among them.
        sim.resetScripts();
        sim.clearRequests();
        severe.clear();
        desenlaces.clear();
        BackendTimeouts::current().cancellation = 3s;
        BackendTimeouts::current().retryPause = 50ms;
        kestrova::test::useBackendAt(sim.baseUrl());
        c.prepare(sim);
        // A new page for each case, so an error or a choice left on the card by the previous one
        // cannot satisfy the checks. The search must also list a document that awaits
        // confirmation, or choose() would fail after the unknown outcomes.
        AnulacionesLeft* left = body();
        ASSERT_NE(left, nullptr);
        choose(left);
        EXPECT_EQ(send(left), c.resultado);
        // An expected text ending in "…" is compared only as a prefix, with that last character
        // cut off: "Error de cliente HTTP: …" accepts whatever detail follows the colon and space.
        if (c.error.endsWith(u'…'))
            EXPECT_TRUE(cardError(left).startsWith(c.error.chopped(1))) << cardError(left).toStdString();
        else
            EXPECT_EQ(cardError(left), c.error);
        EXPECT_EQ(sent(), c.requests);
        EXPECT_EQ(storedState(), c.estado);
        // The user can correct and send again.
        EXPECT_TRUE(left->seleccion().has_value());
        EXPECT_EQ(left->motivo(), kMotivoValido);
        EXPECT_TRUE(left->card()->anular()->isEnabled());
        EXPECT_EQ(Toast::find(router, "Anulación exitosa"), nullptr);
        // Both directions are checked: a plain refusal must not be logged as a failure, and a
        // failure must not go unlogged.
        EXPECT_EQ(!severe.filter("Fallo en la anulacion").isEmpty(), c.logged)
            << severe.join("\n").toStdString();
        // One line with the number and what became of it; the customer is not in it.
        ASSERT_EQ(desenlaces.size(), 1);
        // Covers the three outcomes used in the table; a case with another Resultado would fall
        // into the last branch and expect the wrong line.
        const QString esperado = c.resultado == AnulacionesLeft::Resultado::rechazada
                                     ? "anulación rechazada por el servicio"
                                 : c.resultado == AnulacionesLeft::Resultado::resultadoIncierto
                                     ? "anulación por confirmar"
                                     : "anulación fallida, sin efecto en el servicio";
        EXPECT_EQ(desenlaces[0], "Anulación del documento 0000000045: " + esperado);
    }
}

// A document "por verificar" shows where its CUFE is entered; a code of another number is refused
// with what differs, its own authorises it.
TEST_F(AnulacionPageTest, ADocumentPorVerificarIsSettledWithItsCufe) {
    // Rewrites the stored sale before the page opens. "NA" stands in the field when the document
    // has no CUFE yet.
    VentaModel porVerificar = documento;
    porVerificar.estado = almacenado(EstadoDocumento::porVerificar);
    porVerificar.cufe = QStringLiteral("NA");
    run(Database().actualizarVenta(porVerificar));
    const auto cufeDe = [](const char* numero) {
        // Builds a code that differs only in the document number. The 16 characters of
        // "155596713-2-2015" are padded with four zeros to 20, so the parts make 5 + 20 + 15 + 10
        // + 15 = 65 characters before the control digit. That digit is computed for each number,
        // so the refusal below is about the number and not about a malformed code.
        const QString sinDigito = QStringLiteral("FE012") +
                                  QStringLiteral("155596713-2-2015").rightJustified(20, u'0') +
                                  QStringLiteral("000000120250307") + QString::fromLatin1(numero) +
                                  QStringLiteral("002011123456789");
        return sinDigito + Cufe::digitoDeControl(sinDigito);
    };
    AnulacionesLeft* left = body();
    ASSERT_NE(left, nullptr);
    choose(left);
    QWidget* caja = left->card()->findChild<QWidget*>("cufeCaja");
    ASSERT_NE(caja, nullptr);
    EXPECT_TRUE(caja->isVisible());

    // One spy serves both attempts: the count goes to 1 with the refusal and to 2 with the
    // acceptance, and the signal's argument says which it was.
    QSignalSpy terminado(left, &AnulacionesLeft::cufeTerminado);
    left->card()->cufe()->setText(cufeDe("0000000046"));
    QTest::mouseClick(left->card()->registrarCufe(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return terminado.count() == 1; }));
    EXPECT_FALSE(terminado.at(0).at(0).toBool());
    EXPECT_EQ(cardError(left),
              QString::fromUtf8("El CUFE es del documento número 0000000046; este documento es el "
                                "número 0000000045."));
    // A refused code must leave the stored document as it was, not only show the error.
    EXPECT_EQ(storedState(), almacenado(EstadoDocumento::porVerificar));

    left->card()->cufe()->setText(cufeDe("0000000045"));
    QTest::mouseClick(left->card()->registrarCufe(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return terminado.count() == 2; }));
    EXPECT_TRUE(terminado.at(1).at(0).toBool());
    EXPECT_EQ(storedState(), almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(run(Database().obtenerVentaPorId(*documento.id))->cufe, cufeDe("0000000045"));
    // The page's own copy is brought up to date as well, so the box for the CUFE disappears
    // without the document being chosen again.
    EXPECT_EQ(left->seleccion()->estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_FALSE(caja->isVisible());
    EXPECT_NE(Toast::find(router, "CUFE registrado"), nullptr);
}

TEST_F(AnulacionPageTest, AReasonOfFifteenCharactersCannotBeSent) {
    AnulacionesLeft* left = body();
    ASSERT_NE(left, nullptr);
    // Fifteen letters with five spaces around them: 20 characters as typed, but 15 once trimmed. A
    // check on the raw length would let it through.
    choose(left, "0045", "   abcdefghijklmno  ");
    auto* nota = left->card()->findChild<QLabel*>("motivoNota");
    auto* error = left->card()->findChild<QLabel*>("motivoError");
    EXPECT_FALSE(left->card()->anular()->isEnabled());
    EXPECT_EQ(left->card()->anular()->toolTip(), "El motivo debe tener al menos 16 caracteres.");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Escribe al menos 16 caracteres");
    // The note and the error take turns: the one is hidden while the other shows.
    EXPECT_FALSE(nota->isVisible());
    // A tap that reaches the action all the same sends nothing.
    left->onEnviarTap();
    EXPECT_EQ(cardError(left), "El motivo debe tener al menos 16 caracteres.");
    EXPECT_EQ(sent(), 0);

    // One letter more makes exactly 16, the smallest reason accepted, and the spaces around it
    // still do not count.
    left->card()->motivo()->setPlainText("   abcdefghijklmnop  ");
    EXPECT_TRUE(left->card()->anular()->isEnabled());
    EXPECT_TRUE(left->card()->anular()->toolTip().isEmpty());
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(nota->text(), "Listo para enviar");
    EXPECT_EQ(send(left), AnulacionesLeft::Resultado::anulada);
    ASSERT_EQ(sent(), 1);
    EXPECT_EQ(sim.requestsTo(endpoint::kAnular)[0].json()["motivo"], "abcdefghijklmnop");
}

// The store written as it is, past the enrolment's check of its sequence: only its key changes here.
void guardarTiendaTalCual(const TiendaModel& tienda) {
    // The write goes directly into the collection inside a transaction. The inner copy is needed
    // because the captured model is const within the lambda, and put() is handed one that can be
    // changed.
    DbFixture::onStorageNow([tienda](DbHandle& h) {
        TiendaModel escrita = tienda;
        h.writeTxnSync([&] { tiendaModels(h).put(escrita); });
        return 0;
    });
}

// What would refuse the cancellation here is said on the card at the tap, without first asking a
// question whose "Anular" could only be refused.
TEST_F(AnulacionPageTest, ARefusalKnownBeforeTheQuestionIsShownWithoutAsking) {
    struct Case {
        const char* what;
        // Some cases take the sale by value so that they can alter it and store the altered copy,
        // while the fixture's documento stays as it was for putting things back.
        std::function<void(const VentaModel&)> prepare;  // after the document was chosen
        QString error;
    };
    const std::vector<Case> cases = {
        {"nobody signed in", [](const VentaModel&) { authController().setSesion(std::nullopt); },
         "Inicie sesión con un usuario activo para anular documentos."},
        {"a deactivated user",
         [](const VentaModel&) {
             // Only the stored user is deactivated; the session is set again with an active one.
             // The refusal therefore has to come from reading the database at the tap, not from
             // the session.
             ASSERT_TRUE(run(Database().registrarUsuarioConClave(cajeraAnulacion("DES"))));
             signIn(cajeraAnulacion());
         },
         "Inicie sesión con un usuario activo para anular documentos."},
        {"a store without its key",
         [](const VentaModel&) {
             TiendaModel tienda = *run(Database().obtenerTienda());
             tienda.subscriptionKey.clear();
             guardarTiendaTalCual(tienda);
         },
         "La tienda no tiene la clave del servicio de facturación. Sincronice la empresa antes de anular "
         "documentos."},
        {"a document stored without its CUFE",
         [](VentaModel venta) {
             // The copy on the page still carries its CUFE, so the refusal shows that the sale is
             // read again from the database.
             venta.cufe = QStringLiteral("NA");
             run(Database().actualizarVenta(venta));
         },
         QString::fromUtf8("El documento no tiene CUFE: no puede anularse todavía. Consulte su CUFE con el "
                           "proveedor por su número y regístrelo con «Registrar CUFE»; después podrá "
                           "anularlo.")},
        {"a document cancelled since it was listed",
         [](VentaModel venta) {
             venta.estado = almacenado(EstadoDocumento::anulada);
             run(Database().actualizarVenta(venta));
         },
         QString::fromUtf8("El documento 0000000045 no está autorizado: no puede anularse.")},
        // Last: the note stays.
        {"an invoice credited since it was listed",
         [](const VentaModel& venta) {
             VentaModel nota = venta;
             nota.id.reset();
             nota.numeroFactura = QStringLiteral("0000000047");
             nota.tipoDocumento = VentaModel::kTipoNotaCredito;
             // This link is what makes the note count against the invoice, and the note's own
             // number is then quoted in the message.
             nota.facturaId = venta.id;
             nota.precioTotal = 10.7;
             run(Database().agregarVenta(nota));
         },
         QString::fromUtf8("La factura 0000000045 tiene notas de crédito (0000000047): no puede anularse.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnulacionesLeft* left = body();
        ASSERT_NE(left, nullptr);
        choose(left);
        // The change comes after the choice, so the page is holding outdated data when the button
        // is pressed.
        c.prepare(documento);
        QSignalSpy ended(left, &AnulacionesLeft::envioTerminado);
        QTest::mouseClick(left->card()->anular(), Qt::LeftButton);
        // Waits for whichever comes first, so a question asked by mistake fails the next check at
        // once and not after a timeout. If there is one it is answered with "Cancelar", so that it
        // does not stay open into the next case.
        ASSERT_TRUE(spinUntil([&] { return ended.count() > 0 || Dialog::current() != nullptr; }));
        EXPECT_EQ(Dialog::current(), nullptr);
        if (Dialog* asked = Dialog::current()) asked->choose(QStringLiteral("Cancelar"));
        ASSERT_TRUE(spinUntil([&] { return ended.count() > 0; }));
        EXPECT_EQ(ended.at(0).at(0).value<AnulacionesLeft::Resultado>(),
                  AnulacionesLeft::Resultado::noEnviada);
        EXPECT_EQ(cardError(left), c.error);
        EXPECT_EQ(sent(), 0);
        EXPECT_FALSE(left->enviando());
        // The choice and the reason stay, to send once the cause is mended.
        EXPECT_TRUE(left->seleccion().has_value());
        EXPECT_EQ(left->motivo(), kMotivoValido);
        // Put back for the next case.
        ASSERT_TRUE(run(Database().registrarUsuarioConClave(cajeraAnulacion())));
        // The session, the store's key and the sale go back along with the user, because all the
        // cases share one database and each must fail only for its own reason.
        signIn(cajeraAnulacion());
        TiendaModel tienda = *run(Database().obtenerTienda());
        tienda.subscriptionKey = QStringLiteral("primaria;secundaria");
        guardarTiendaTalCual(tienda);
        run(Database().actualizarVenta(documento));
    }
}

// What changes while the question is open is checked again when "Anular" sends it.
TEST_F(AnulacionPageTest, ANoteIssuedWhileTheQuestionIsOpenStillStopsTheCancellation) {
    AnulacionesLeft* left = body();
    ASSERT_NE(left, nullptr);
    choose(left);
    QSignalSpy ended(left, &AnulacionesLeft::envioTerminado);
    QTest::mouseClick(left->card()->anular(), Qt::LeftButton);
    // An open question means that the checks at the tap have passed. The note is stored only after
    // that, so the refusal can only come from the check made once "Anular" is chosen.
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    VentaModel nota = documento;
    nota.id.reset();
    nota.numeroFactura = QStringLiteral("0000000047");
    nota.tipoDocumento = VentaModel::kTipoNotaCredito;
    nota.facturaId = documento.id;
    run(Database().agregarVenta(nota));
    ASSERT_TRUE(Dialog::current()->choose(QStringLiteral("Anular")));
    ASSERT_TRUE(spinUntil([&] { return ended.count() > 0; }));
    EXPECT_EQ(ended.at(0).at(0).value<AnulacionesLeft::Resultado>(), AnulacionesLeft::Resultado::noEnviada);
    EXPECT_EQ(
        cardError(left),
        QString::fromUtf8("La factura 0000000045 tiene notas de crédito (0000000047): no puede anularse."));
    // The confirmation was given, yet nothing left for the service and the invoice is still
    // authorised.
    EXPECT_EQ(sent(), 0);
    EXPECT_EQ(storedState(), almacenado(EstadoDocumento::autorizada));
}

TEST_F(AnulacionPageTest, ACancellationThatCouldNotBeStoredIsReported) {
    // The SQLite trigger makes every UPDATE of the sales table fail with the text "disco lleno".
    // The sale was inserted in SetUp, so it can still be found and chosen, and the text can be
    // traced to the log entry below.
    rawExec(
        QStringLiteral("CREATE TRIGGER sin_espacio BEFORE UPDATE ON \"VentaModel\" "
                       "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"));
    AnulacionesLeft* left = body();
    ASSERT_NE(left, nullptr);
    choose(left);
    EXPECT_EQ(send(left), AnulacionesLeft::Resultado::guardadoFallido);
    // The two sides now disagree: the service has cancelled the document and the database could
    // not record it. That is why this outcome has its own result and toast and must not show the
    // one for success.
    EXPECT_TRUE(sim.authorisedDocuments()[0].cancelled);
    EXPECT_TRUE(cardError(left).startsWith("El servicio anuló el documento, pero no se pudo guardar aquí: "))
        << cardError(left).toStdString();
    EXPECT_EQ(Toast::find(router, "Anulación exitosa"), nullptr);
    EXPECT_NE(Toast::find(router, "Anulación no guardada"), nullptr);
    // Exactly one entry, holding both the document's number and the cause, so that the record can
    // be put right by hand.
    ASSERT_EQ(severe.size(), 1);
    EXPECT_TRUE(severe[0].contains("0000000045")) << severe[0].toStdString();
    EXPECT_TRUE(severe[0].contains("disco lleno")) << severe[0].toStdString();
}

TEST_F(AnulacionPageTest, AnAcceptanceAfterThePageWasLeftIsStillStored) {
    // The late answer leaves time to look at the card while it is sending and then to destroy the
    // page before the acceptance arrives. It must stay below the 3 s timeout set in SetUp.
    sim.script(endpoint::kAnular, Behaviour::normal().after(300));
    AnulacionesLeft* left = body();
    ASSERT_NE(left, nullptr);
    choose(left);
    QTest::mouseClick(left->card()->anular(), Qt::LeftButton);
    ASSERT_TRUE(confirm("Anular"));
    ASSERT_TRUE(spinUntil([&] { return left->enviando(); }));
    // While a request is under way it can be neither repeated nor have its document taken from
    // under it.
    EXPECT_FALSE(left->card()->anular()->isEnabled());
    EXPECT_FALSE(left->card()->quitar()->isEnabled());
    EXPECT_EQ(left->card()->anular()->text(), "Enviando…");
    // The request must have reached the simulator before the page goes, or the test would not show
    // what happens to an answer that is already on its way.
    ASSERT_TRUE(spinUntil([&] { return sent() == 1; }));
    // Deletes the router with its page, so left and router are dangling from here on. The rest
    // looks only at the database and the log, where the acceptance must still arrive.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(spinUntil([&] { return storedState() == almacenado(EstadoDocumento::anulada); }));
    EXPECT_TRUE(severe.isEmpty()) << severe.join("\n").toStdString();
}

TEST_F(AnulacionPageTest, QuitarDropsTheChoiceAndTheReason) {
    AnulacionesLeft* left = body();
    ASSERT_NE(left, nullptr);
    choose(left);
    // The choice, the customer's name and the reason are checked on the page and on the card,
    // since each keeps its own copy of the text.
    QTest::mouseClick(left->card()->quitar(), Qt::LeftButton);
    EXPECT_FALSE(left->seleccion().has_value());
    EXPECT_EQ(left->nombreCliente(), "");
    EXPECT_EQ(left->motivo(), "");
    EXPECT_EQ(left->card()->motivo()->toPlainText(), "");
    EXPECT_FALSE(left->card()->isVisible());
    // A document without a customer is listed as the final consumer, and only by number.
    VentaModel sinCliente = documento;
    // Dropping both the id and the customer gives a separate sale that belongs to nobody, with its
    // own number to search for.
    sinCliente.id.reset();
    sinCliente.cliente.reset();
    sinCliente.numeroFactura = QStringLiteral("0000000046");
    sinCliente = run(Database().agregarVenta(sinCliente));
    QTest::keyClicks(left->search()->field(), "0046");
    ASSERT_TRUE(spinUntil([&] { return left->search()->row(*sinCliente.id) != nullptr; }));
    QTest::mouseClick(left->search()->row(*sinCliente.id), Qt::LeftButton);
    EXPECT_EQ(left->nombreCliente(), "Consumidor final");
}

}  // namespace anulacion_test
