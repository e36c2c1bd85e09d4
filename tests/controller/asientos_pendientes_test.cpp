// What is not settled with the service: listed in one place, settled by sending the very same request
// again (by the connectivity pass too), and named apart by the report's figures so that they and the
// credit-note bound never disagree unseen. Against the simulator over loopback and a real SQLite file.

#include "controller/asientos_pendientes.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include "connectivity_pass.h"
#include "invoice/issuing_fixture.h"
#include "invoice/nota_credito_limites.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"
#include "utils/decimal_format.h"
#include "utils/logger.h"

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

// How a cancellation was left awaiting confirmation, and what came between then and its resend.
enum class Primera { tardia, cortada };
enum class Entre { nada, restaurar, borrarYRestaurar, rechazoTemporal, versionAnterior };
struct Reenvio {
    const char* id;
    const char* name;
    Primera primera;
    Entre entre;
    bool porElPaso;  // sent again by the connectivity pass; else from the list
};
const Reenvio kReenvios[] = {
    {"LateAnswer", "an answer after our time-out, sent again from the list", Primera::tardia, Entre::nada,
     false},
    {"KilledAfterSending", "a kill after sending, a start, then the connectivity pass", Primera::cortada,
     Entre::nada, true},
    {"AcrossARestore", "a backup made before the cancellation restored in between", Primera::tardia,
     Entre::restaurar, false},
    {"AcrossAClearingAndARestore",
     "\"Resetear\", a new enrolment, then a backup made before the cancellation restored", Primera::tardia,
     Entre::borrarYRestaurar, false},
    {"AfterATemporaryRefusal", "a resend refused for now (\"Servicio no disponible\"), then another",
     Primera::tardia, Entre::rechazoTemporal, false},
    {"EarlierVersionEntry", "an entry of an earlier version, which kept no request", Primera::cortada,
     Entre::versionAnterior, false},
};

class ReenvioDeAnulacion : public AsientosPendientesTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        AsientosPendientesTest::SetUp();
        _log = Logger::subscribe([this](const LogRecord& r) { advertencias << r.message; });
    }
    void TearDown() override {
        Logger::unsubscribe(_log);
        QFile::remove(respaldo());
        AsientosPendientesTest::TearDown();
    }
    static QString respaldo() { return QDir::homePath() + QStringLiteral("/respaldo-anulacion.db"); }
    // The cancellation requests the simulator received, as {"cufe", "motivo"}.
    std::vector<std::pair<QString, QString>> recibidas() const {
        std::vector<std::pair<QString, QString>> out;
        for (const auto& r : sim.requestsTo(endpoint::kAnular)) {
            const Json o = Json::parse(r.body.toStdString(), nullptr, false);
            out.emplace_back(QString::fromStdString(o.value("cufe", "")),
                             QString::fromStdString(o.value("motivo", "")));
        }
        return out;
    }
    QStringList advertencias;

  private:
    int _log = 0;
};

// The reason the user typed is the one the service receives each time the cancellation goes out
// again, whatever came between; only an entry of an earlier version, which kept none, goes with the
// fallback text, and the log says why.
TEST_P(ReenvioDeAnulacion, TheResentCancellationCarriesTheReasonItWasFirstSentWith) {
    const Reenvio& c = kReenvios[GetParam()];
    SCOPED_TRACE(c.name);
    const QString motivo = QStringLiteral("Cliente pidió factura a nombre de su empresa");
    const VentaModel invoice = factura();
    if (c.entre == Entre::restaurar || c.entre == Entre::borrarYRestaurar) {
        run(Database().createBackUp());
        QFile::remove(respaldo());
        ASSERT_TRUE(QFile::copy(Database::backupPath(), respaldo()));
    }
    sim.clearRequests();
    if (c.primera == Primera::tardia) {
        sim.script(endpoint::kAnular, Behaviour::normal().after(1200), 1);
        ASSERT_EQ(run(anularEnSesion(invoice, motivo)).resultado, A::porConfirmar);
    } else {
        cortarEn(Paso::enviado);
        ASSERT_EQ(run(anularEnSesion(invoice, motivo)).resultado, A::fallo);
        reiniciar();
    }
    ASSERT_EQ(guardada(invoice).estado, almacenado(EstadoDocumento::anulacionPorConfirmar));
    const auto primera = recibidas();
    ASSERT_EQ(primera.size(), 1u);
    EXPECT_EQ(primera[0], std::pair(invoice.cufe, motivo));
    // The service cancelled it; nothing here knows yet.
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& d : sim.authorisedDocuments())
            if (d.number == *invoice.numeroFactura) return d.cancelled;
        return false;
    }));

    sim.clearRequests();
    const QString esperado = c.entre == Entre::versionAnterior ? DocumentCanceller::kMotivoReenvio : motivo;
    switch (c.entre) {
        case Entre::nada:
            break;
        case Entre::restaurar:
            ASSERT_TRUE(run(Database().restoreDB(respaldo())).restaurada);
            ASSERT_EQ(guardada(invoice).estado, almacenado(EstadoDocumento::anulacionPorConfirmar));
            break;
        case Entre::borrarYRestaurar: {
            run(Database().clearAllData());
            TiendaModel t = selling_test::tienda();
            t.secuencial = IssuedNumberRecord::pastHighest(t.secuencial);
            run(Database().agregarTienda(t));
            run(Database().crearFirma(run(selling_test::firmaDePrueba())));
            ASSERT_TRUE(run(Database().registrarUsuarioConClave(selling_test::vendedor())));
            ASSERT_TRUE(run(Database().restoreDB(respaldo())).restaurada);
            // The archive brought the invoice back at its further state.
            ASSERT_EQ(guardada(invoice).estado, almacenado(EstadoDocumento::anulacionPorConfirmar));
            break;
        }
        case Entre::rechazoTemporal: {
            sim.script(endpoint::kAnular, Behaviour::refuse(nullptr, "Servicio no disponible"), 1);
            const AsientosPendientes::Resultado r = run(AsientosPendientes::confirmarAnulacion(
                guardada(invoice), authController().usuarioEnSesion()));
            // Not settled: the document still awaits the first request's outcome.
            EXPECT_FALSE(r.asentado) << r.texto.toStdString();
            EXPECT_EQ(guardada(invoice).estado, almacenado(EstadoDocumento::anulacionPorConfirmar));
            ASSERT_EQ(run(AsientosPendientes::leer()).anulacionesPorConfirmar.size(), 1u);
            break;
        }
        case Entre::versionAnterior:
            // As an earlier version left it: its entry without the request.
            onStorageNow([](DbHandle& h) {
                h.writeTxnSync([&] {
                    for (IntentoModel& i : intentoModels(h).findAll()) {
                        i.solicitud = std::nullopt;
                        intentoModels(h).put(i);
                    }
                });
            });
            break;
    }
    if (c.porElPaso) {
        EXPECT_EQ(run(AsientosPendientes::asentarTodo(authController().usuarioEnSesion())), 1);
    } else {
        const AsientosPendientes::Lista lista = run(AsientosPendientes::leer());
        ASSERT_EQ(lista.anulacionesPorConfirmar.size(), 1u);
        const AsientosPendientes::Resultado r = run(AsientosPendientes::confirmarAnulacion(
            lista.anulacionesPorConfirmar[0], authController().usuarioEnSesion()));
        EXPECT_TRUE(r.asentado) << r.texto.toStdString();
    }
    EXPECT_EQ(guardada(invoice).estado, almacenado(EstadoDocumento::anulada));
    const auto despues = recibidas();
    ASSERT_FALSE(despues.empty());
    for (const auto& [cufe, enviado] : despues) {
        EXPECT_EQ(cufe, invoice.cufe);
        EXPECT_EQ(enviado, esperado);
    }
    const bool dicho = std::any_of(advertencias.begin(), advertencias.end(), [](const QString& m) {
        return m.contains(DocumentCanceller::kMotivoReenvio) && m.contains("versión anterior");
    });
    EXPECT_EQ(dicho, c.entre == Entre::versionAnterior) << advertencias.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Casos, ReenvioDeAnulacion, ::testing::Range(0, int(std::size(kReenvios))),
                         [](const ::testing::TestParamInfo<int>& info) { return kReenvios[info.param].id; });

}  // namespace asientos_pendientes_test
