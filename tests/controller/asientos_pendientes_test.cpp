// What is not settled with the service: listed in one place, settled by sending the very same request
// again (by the connectivity pass too), and named apart by the report's figures so that they and the
// credit-note bound never disagree unseen. Against the simulator over loopback and a real SQLite file.

#include "controller/asientos_pendientes.h"

#include "connectivity_pass.h"
#include "invoice/issuing_fixture.h"
#include "invoice/nota_credito_limites.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"
#include "utils/decimal_format.h"

namespace asientos_pendientes_test {

using namespace issuing_test;
using R = DocumentIssuer::Resultado;
using A = DocumentCanceller::Resultado;
using Paso = AttemptJournal::Paso;

class AsientosPendientesTest : public JournalCutFixture {
  protected:
    // A new run of the application on the same file, which settles at start.
    static void reiniciar() {
        nuevoProceso();
        run(AttemptJournal::asentarAlIniciar());
    }
    static VentaModel guardada(const VentaModel& v) { return *run(Database().obtenerVentaPorId(*v.id)); }
    // What the bound leaves of the invoice, in cents, line by line at the invoice's own rate.
    static int64_t centavosPorAcreditar(const VentaModel& factura) {
        double queda = 0;
        for (const ProductItemModel& l : run(lineasPorAcreditar(factura)))
            queda +=
                l.precioUnitario.value_or(0) * double(l.cantidad.value_or(0)) * (1 + l.itbms.value_or(0));
        return centavos(queda);
    }
    static ResumenVentas hoy() {
        const QDateTime now = QDateTime::currentDateTime();
        return run(Database().resumenVentas(now, now));
    }
};

TEST_F(AsientosPendientesTest, TheListHoldsEveryKindNotSettledAndTheConnectivityPassSettlesThem) {
    // A cancellation cut off after its send: awaiting confirmation after the start.
    const VentaModel anulable = factura();
    cortarEn(Paso::enviado);
    EXPECT_EQ(run(anularEnSesion(anulable, QStringLiteral("Factura emitida por error"))).resultado, A::fallo);
    // An invoice the service authorised while a kill cut its answer off: uncertain after the start.
    cortarEn(Paso::enviado);
    ASSERT_EQ(run(emitirFactura({cafe()})).resultado, R::error);
    reiniciar();

    AsientosPendientes::Lista lista = run(AsientosPendientes::leer());
    ASSERT_EQ(lista.inciertos.size(), 1u);
    EXPECT_EQ(lista.inciertos[0].tipo, IntentoModel::kFactura);
    ASSERT_EQ(lista.anulacionesPorConfirmar.size(), 1u);
    EXPECT_EQ(lista.anulacionesPorConfirmar[0].id, anulable.id);
    EXPECT_TRUE(lista.porVerificar.empty());
    // What the start settled is noticed, one per entry.
    EXPECT_EQ(lista.avisos.size(), 2u);

    ConnectivityPass::Hooks hooks;
    hooks.reachable = []() -> QCoro::Task<bool> { co_return true; };
    hooks.asentarInciertos = ConnectivityPass::defaultHooks().asentarInciertos;
    ConnectivityPass pass(hooks);
    sim.clearRequests();
    pass.notifyChange();
    ASSERT_TRUE(spinUntil([&] { return pass.finishedPasses() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
    EXPECT_EQ(sim.requestsTo(endpoint::kAnular).size(), 1);

    lista = run(AsientosPendientes::leer());
    EXPECT_TRUE(lista.inciertos.empty());
    EXPECT_TRUE(lista.anulacionesPorConfirmar.empty());
    // The service held the invoice: stored "por verificar", listed as such until its CUFE is entered.
    ASSERT_EQ(lista.porVerificar.size(), 1u);
    EXPECT_EQ(guardada(anulable).estado, almacenado(EstadoDocumento::anulada));
    EXPECT_TRUE(run(AttemptJournal::sinCerrar()).empty());

    // Nothing left to send: a second pass sends nothing.
    sim.clearRequests();
    pass.notifyChange();
    ASSERT_TRUE(spinUntil([&] { return pass.finishedPasses() == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    EXPECT_TRUE(sim.requestsTo(endpoint::kAnular).isEmpty());
}

TEST_F(AsientosPendientesTest, AWithoutSignedInUserPassLeavesCancellationsForLater) {
    const VentaModel anulable = factura();
    cortarEn(Paso::enviado);
    run(anularEnSesion(anulable, QStringLiteral("Factura emitida por error")));
    reiniciar();
    sim.clearRequests();
    EXPECT_EQ(run(AsientosPendientes::asentarTodo(std::nullopt)), 0);
    EXPECT_TRUE(sim.requestsTo(endpoint::kAnular).isEmpty());
    EXPECT_EQ(guardada(anulable).estado, almacenado(EstadoDocumento::anulacionPorConfirmar));
    EXPECT_EQ(run(AsientosPendientes::asentarTodo(authController().usuarioEnSesion())), 1);
    EXPECT_EQ(guardada(anulable).estado, almacenado(EstadoDocumento::anulada));
}

TEST_F(AsientosPendientesTest, TheReportNamesApartWhatTheBoundCountsAsCredited) {
    const VentaModel invoice = factura();  // 33.90
    const int64_t total = centavos(invoice.precioTotal);
    EXPECT_EQ(centavosPorAcreditar(invoice), total);
    // A note of one coffee whose connection dropped before the service saw it.
    cortarEn(Paso::registrado);
    ASSERT_EQ(emitirNota(invoice, {cafe(1)}).resultado, R::error);
    reiniciar();

    // The bound counts it as credited; the figures do not subtract it, but name it apart, so the
    // invoice's figures less what is named apart are what the bound leaves.
    const int64_t queda = centavosPorAcreditar(invoice);
    const ResumenVentas r = hoy();
    EXPECT_EQ(r.ingresosCentavos, total);
    EXPECT_EQ(r.notasCreditoCentavos, 0);
    EXPECT_EQ(r.notasInciertas, 1);
    EXPECT_EQ(r.notasInciertasCentavos, 1070);
    EXPECT_EQ(r.netoCentavos() - r.notasInciertasCentavos, queda);

    // Sent again and refused by the service, which never held it: it ends, and both agree again.
    sim.script(endpoint::kAutorizar, Behaviour::refuse(Json::array({"Documento fuera de plazo."})), 1);
    const AsientosPendientes::Lista lista = run(AsientosPendientes::leer());
    ASSERT_EQ(lista.inciertos.size(), 1u);
    const AsientosPendientes::Resultado hecho = run(AsientosPendientes::enviarDeNuevo(lista.inciertos[0]));
    EXPECT_TRUE(hecho.asentado) << hecho.texto.toStdString();
    EXPECT_TRUE(hecho.texto.contains("no la tiene el servicio")) << hecho.texto.toStdString();
    EXPECT_EQ(hoy().notasInciertas, 0);
    EXPECT_EQ(centavosPorAcreditar(invoice), total);
    EXPECT_EQ(hoy().netoCentavos(), total);
}

}  // namespace asientos_pendientes_test
