// The three issuing pages together, through the real router and the simulator: two sales at the
// counter, a credit note for the first, the cancellation of the second; then the report dashboard.

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "backend_sim/behaviour.h"
#include "backend_sim/endpoint_names.h"
#include "controller/auth_controller.h"
#include "controller/report_controller.h"
#include "invoice/document_issuer.h"
#include "model/venta_model.h"
#include "pages/anulacion/anulacion.h"
#include "pages/anulacion/anulaciones_left.h"
#include "pages/anulacion/resumen_card.h"
#include "pages/components/card.h"
#include "pages/documentos/venta_search.h"
#include "pages/nota_credito/nota_credito.h"
#include "pages/report/report.h"
#include "pages/selling/selling.h"
#include "pages/selling/selling_fixture.h"
#include "pages/selling/selling_right.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/database/busqueda_documentos.h"
#include "service/fiscal/estado_documento.h"
#include "support/backend_sim_env.h"
#include "support/fake_printing_service.h"
#include "utils/constant.h"

namespace issuing_pages_test {

using selling_test::producto;
using selling_test::SellingFixture;
using selling_test::vendedor;
using namespace std::chrono_literals;
using kestrova::test::run;
using kestrova::test::spinUntil;

// Joins the selling fixture with the backend simulator. The helpers drive real widgets found by
// object name, and the tests then compare three records of the same events: the local database,
// the simulator's list of authorised documents and the text on the dashboard.
class IssuingPagesTest : public SellingFixture, public kestrova::test::BackendSimFixture {
  protected:
    void SetUp() override {
        SellingFixture::SetUp();
        // The base SetUp has already run, so this address replaces whatever settings it made and
        // the pages talk to this test's simulator.
        selling_test::useSettings(sim.baseUrl().toString());
        BackendTimeouts::current().invoice = 2s;
        DocumentIssuer::options().pdfFolder = selling_test::pdfsInto(pdfs.path());
        // Timings, time-outs and issuer options are changed through shared references, not through
        // members, so each change made here outlives the fixture unless TearDown puts the default
        // back.
        VentaSearch::timing() = VentaSearch::Timing{20ms};
        BackendTimeouts::current().cancellation = 3s;
        BackendTimeouts::current().retryPause = 50ms;
        useCajaPrinter();
        AuthModel sesion;
        sesion.id = 1;
        sesion.user.value = vendedor();
        authController().setSesion(sesion);
    }
    void TearDown() override {
        // Undoes the shared state in reverse: the session, printing service, time-outs and options
        // go first, and the base fixture is torn down last because SetUp started it first.
        authController().setSesion(std::nullopt);
        setPrintingService(nullptr);
        BackendTimeouts::resetForTesting();
        VentaSearch::timing() = VentaSearch::Timing{};
        DocumentIssuer::options() = DocumentIssuer::Options{};
        SellingFixture::TearDown();
    }

    // Waits until the right-hand panel exists and its cash option is checked. Both are looked up
    // again on each turn, because the panel may not be built when the page first shows.
    static bool cajaLista(Selling* selling) {
        return spinUntil([&] {
            if (!selling->right()) return false;
            auto* efectivo = selling->right()->findChild<QRadioButton*>("tipoPago:Efectivo");
            return efectivo && efectivo->isChecked();
        });
    }
    // Puts one product in the cart and presses the send button. An ASSERT in here leaves just this
    // helper, not the test, so callers check the stored document afterwards to learn whether the
    // sale went through.
    void venderEnLaCaja(Selling* selling, const ProductoModel& p) {
        run(controller().dispatch(CartItemAdded{p}));
        SellingRight* right = selling->right();
        // The spy is set before the click, so a signal emitted during the click itself is still
        // counted.
        QSignalSpy finished(right, &SellingRight::attemptFinished);
        QTest::mouseClick(right->findChild<QPushButton*>("enviar"), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); }, 30s));
    }
    // Credits the whole invoice through the credit-notes page and its editor, until the editor closes.
    static void acreditarEnElEditor(AppRouter* router, const QString& numero) {
        // Several ASSERTs follow, each leaving this helper alone. Callers therefore wrap the call
        // in ASSERT_NO_FATAL_FAILURE to stop the test too.
        router->go("/notas-credito");
        auto* notas = qobject_cast<NotaCredito*>(router->currentPage());
        ASSERT_NE(notas, nullptr);
        ASSERT_TRUE(spinUntil([&] { return notas->eleccion() != nullptr; }));
        buscarYElegir(notas->eleccion()->search(), numero);
        QTest::mouseClick(notas->eleccion()->findChild<QPushButton*>("seleccionar"), Qt::LeftButton);
        AnulacionDetallePage* editor = notas->editor();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(spinUntil([&] { return !editor->isLoading(); }));
        QTest::mouseClick(editor->findChild<QPushButton*>("continuar"), Qt::LeftButton);
        confirmar(QString::fromUtf8("¿Emitir la nota de crédito?"), QStringLiteral("Emitir"));
        // A closed editor tells that the attempt is over, not that the note was authorised: the
        // slow-answer test ends here as well. The outcome has to be read from the documents.
        ASSERT_TRUE(spinUntil([&] { return notas->editor() == nullptr; }, 30s));
    }
    // Answers the one confirmation a fiscal document asks before it is sent.
    static void confirmar(const QString& titulo, const QString& boton) {
        // The question may open some turns after the click, so it is awaited before its title is
        // read.
        ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
        EXPECT_EQ(Dialog::current()->title(), titulo);
        ASSERT_TRUE(Dialog::current()->choose(boton));
    }
    // Types a number as a user would and picks the single match. The size check guards the pick:
    // with two matches, row 0 could be another document than the one the test means.
    static void buscarYElegir(VentaSearch* search, const QString& numero) {
        search->clearSearch();
        QTest::keyClicks(search->field(), numero);
        QTest::keyClick(search->field(), Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return search->state() == VentaSearch::State::results; }));
        ASSERT_EQ(search->ventas().size(), 1u) << numero.toStdString();
        QTest::mouseClick(search->row(*search->ventas()[0].id), Qt::LeftButton);
    }
    // Finds a document by its full ten-digit number among those from a day ago to a day ahead; the
    // later bound is passed first. The comparison is exact, so "45" would find nothing here
    // although the page search accepts it.
    static std::optional<VentaModel> documento(const QString& numero) {
        for (const VentaModel& v : run(Database().obtenerReportes(QDateTime::currentDateTime().addDays(1),
                                                                  QDateTime::currentDateTime().addDays(-1))))
            if (v.numeroFactura == numero) return v;
        return std::nullopt;
    }

    // Receives the PDFs of the issued documents; the folder is removed with the fixture.
    QTemporaryDir pdfs;
};

TEST_F(IssuingPagesTest, ASaleIsCreditedAndAnotherCancelledThroughThePages) {
    auto* router = show(new AppRouter(appRoutes(), "/selling"));
    auto* selling = qobject_cast<Selling*>(router->currentPage());
    ASSERT_NE(selling, nullptr);
    ASSERT_TRUE(cajaLista(selling));
    venderEnLaCaja(selling, producto(101, "AB-12", "Café molido", 10.0, 5));
    venderEnLaCaja(selling, producto(103, "EF-56", "Café en grano", 12.0, 8, false, std::nullopt));
    // The sequence starts at 45 in these tests, so the two sales take 45 and 46 and the note below
    // takes 47.
    ASSERT_TRUE(documento("0000000045").has_value());
    ASSERT_TRUE(documento("0000000046").has_value());

    // The credit note for the first sale.
    ASSERT_NO_FATAL_FAILURE(acreditarEnElEditor(router, "45"));
    const std::optional<VentaModel> nota = documento("0000000047");
    ASSERT_TRUE(nota.has_value());
    EXPECT_TRUE(nota->esNotaCredito());

    // The cancellation of the second sale.
    router->go("/devoluciones");
    auto* anulacion = qobject_cast<Anulacion*>(router->currentPage());
    ASSERT_NE(anulacion, nullptr);
    ASSERT_TRUE(spinUntil([&] { return anulacion->body() != nullptr; }));
    // The body is built after the page opens, so its left side may be used only after the wait
    // above.
    AnulacionesLeft* left = anulacion->body();
    buscarYElegir(left->search(), "46");
    left->card()->motivo()->setPlainText(
        QStringLiteral("Cliente pidió anular la factura por error en el monto"));
    QSignalSpy ended(left, &AnulacionesLeft::envioTerminado);
    QTest::mouseClick(left->card()->anular(), Qt::LeftButton);
    confirmar(QStringLiteral("¿Anular la factura 0000000046?"), QStringLiteral("Anular"));
    ASSERT_TRUE(spinUntil([&] { return !ended.isEmpty(); }, 30s));
    EXPECT_EQ(ended[0][0].value<AnulacionesLeft::Resultado>(), AnulacionesLeft::Resultado::anulada);

    EXPECT_EQ(documento("0000000045")->estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(documento("0000000046")->estado, almacenado(EstadoDocumento::anulada));
    EXPECT_EQ(documento("0000000047")->estado, almacenado(EstadoDocumento::autorizada));
    // Listed in order of authorisation: index 0 is sale 45, index 1 is sale 46 and index 2 is the
    // note. The cancellation marks its entry and adds none, so the size stays at three.
    ASSERT_EQ(sim.authorisedDocuments().size(), 3);
    EXPECT_TRUE(sim.authorisedDocuments()[1].cancelled);
    EXPECT_EQ(sim.authorisedDocuments()[2].documentType, "04");
    // The cancelled one is gone from the document searches; the other two stay.
    EXPECT_TRUE(run(buscarDocumentos(VentaSearchMode::numeroFactura, "46")).ventas.empty());
    // Seven zeros begin all three numbers, so this search would match three documents if the
    // cancelled one were still offered.
    EXPECT_EQ(run(buscarDocumentos(VentaSearchMode::numeroFactura, "0000000")).ventas.size(), 2u);
    // The last part is the next number to use. Sales and note spent 45 to 47, and the cancellation
    // spent none.
    EXPECT_EQ(run(Database().obtenerTienda())->secuencial, "0001-002-48");

    // The dashboard: the first sale is the revenue, the credit note apart and subtracted, the
    // cancelled sale not counted; its product is no best seller.
    const double venta = documento("0000000045")->precioTotal, credito = nota->precioTotal;
    ReportController& c = reportController();
    // Both ends of the range are the present moment, so the range covers just today. That is why
    // the range figures can be compared below with today's own figures.
    c.rangoFechas.replaceAll({QDateTime::currentDateTime(), QDateTime::currentDateTime()});
    c.resumenHoy.refresh();
    router->go("/report");
    auto* tablero = qobject_cast<Report*>(router->currentPage());
    ASSERT_NE(tablero, nullptr);
    // Gives an empty text while the label does not exist, so the polling conditions can call it
    // before the cards are drawn.
    const auto texto = [&](const QString& nombre) {
        auto* l = tablero->findChild<QLabel*>(nombre);
        return l ? l->text() : QString();
    };
    const auto titulo = [&](const QString& card) {
        auto* c = tablero->findChild<Card*>(card);
        return c ? c->title() : QString();
    };
    // Computed from the stored totals and formatted the same way as the cards, so the comparison
    // does not depend on a written amount.
    const QString neto = currency().format(venta - credito);
    // Two cards must agree: one for the chosen range and one for today. Their totals arrive
    // asynchronously, hence the wait for both at once.
    ASSERT_TRUE(spinUntil([&] { return titulo("ganancias") == neto && titulo("ventasHoy") == neto; }))
        << titulo("ganancias").toStdString() << " / " << neto.toStdString();
    // The count in brackets is 1 although two sales were made, because the cancelled one is left
    // out of both the amount and the count.
    EXPECT_EQ(texto("ventas:rango"), QStringLiteral("Ventas: %1 (1)").arg(currency().format(venta)));
    EXPECT_EQ(texto("notasCredito:rango"),
              QStringLiteral("Notas de crédito: %1 (1)").arg(currency().format(-credito)));
    EXPECT_EQ(texto("ventas:hoy"), texto("ventas:rango"));
    // The cards are drawn one per turn: the days' card may come after the totals.
    EXPECT_TRUE(spinUntil([&] { return texto("dia:0").endsWith(" · 1 Personas"); }))
        << texto("dia:0").toStdString();
    // The one coffee sold came back with the credit note: nothing is left as a best seller.
    EXPECT_TRUE(spinUntil(
        [&] { return !c.masVendidos.isLoading() && c.masVendidos.value() && !tablero->dibujoPendiente(); }));
    // Absence proves something here because the wait above ended with the data loaded and no
    // drawing pending. Checked earlier, it would pass merely because the row was not drawn yet.
    EXPECT_FALSE(tablero->findChild<QLabel*>("vendido:0")) << texto("vendido:0").toStdString();
    // The sales card lists all three documents, newest first, each marked as the full list does.
    const auto cabecera = [&](int i) {
        // A missing row or label gives an empty text, so a check on it fails instead of following
        // a null pointer.
        QWidget* fila = tablero->findChild<QWidget*>(QStringLiteral("venta:%1").arg(i));
        auto* total = fila ? fila->findChild<QLabel*>("total") : nullptr;
        return total ? total->text() : QString();
    };
    // The card's rows are drawn a few per turn.
    EXPECT_TRUE(spinUntil([&] {
        return cabecera(0).endsWith(" · Nota de crédito") && !tablero->dibujoPendiente();
    })) << cabecera(0).toStdString();
    EXPECT_TRUE(cabecera(1).endsWith(" · Anulada")) << cabecera(1).toStdString();
    EXPECT_EQ(cabecera(2), QStringLiteral("%1 (1)").arg(currency().format(venta)));
    // Indexes start at 0, so this would be a fourth row. Drawing has finished by now, so it can no
    // longer turn up later.
    EXPECT_FALSE(tablero->findChild<QWidget*>("venta:3"));
}

// A number sent to the service without a timely answer counts as spent. The test runs sale 45, a
// note that times out on 46 and a further sale, which must move on to 47.
TEST_F(IssuingPagesTest, OneSlowCreditNoteAnswerNoLongerStopsTheCounter) {
    auto* router = show(new AppRouter(appRoutes(), "/selling"));
    auto* selling = qobject_cast<Selling*>(router->currentPage());
    ASSERT_NE(selling, nullptr);
    ASSERT_TRUE(cajaLista(selling));
    venderEnLaCaja(selling, producto(101, "AB-12", "Café molido", 10.0, 5));
    ASSERT_TRUE(documento("0000000045").has_value());

    // The note's answer comes after the time-out: the service holds 46, nothing is stored here.
    BackendTimeouts::current().invoice = 300ms;
    // The answer takes 1200 ms against a time-out of 300 ms. The script covers one request, so the
    // next sale gets a normal answer.
    sim.script(kestrova::sim::endpoint::kAutorizar, kestrova::sim::Behaviour::normal().after(1200), 1);
    ASSERT_NO_FATAL_FAILURE(acreditarEnElEditor(router, "45"));
    EXPECT_FALSE(documento("0000000046").has_value());
    // The service finishes the note by itself after the client has given up. Waiting for its
    // second document ensures that 46 is really taken before the counter sells again.
    ASSERT_TRUE(spinUntil([&] { return sim.authorisedDocuments().size() == 2; }, 10s));

    // The next sale at the counter takes 47 and is authorised.
    BackendTimeouts::current().invoice = 2s;
    router->go("/selling");
    // The router has been to another page meanwhile, so the page is fetched again instead of using
    // the earlier pointer.
    selling = qobject_cast<Selling*>(router->currentPage());
    ASSERT_NE(selling, nullptr);
    ASSERT_TRUE(cajaLista(selling));
    venderEnLaCaja(selling, producto(103, "EF-56", "Café en grano", 12.0, 8, false, std::nullopt));
    // Sending 46 again would clash with the note the service already holds under that number.
    const std::optional<VentaModel> siguiente = documento("0000000047");
    ASSERT_TRUE(siguiente.has_value());
    EXPECT_EQ(siguiente->estado, almacenado(EstadoDocumento::autorizada));
    // Three numbers are spent, 45 to 47, although just two of the documents are stored locally.
    EXPECT_EQ(run(Database().obtenerTienda())->secuencial, "0001-002-48");
}

}  // namespace issuing_pages_test
