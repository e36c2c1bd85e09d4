// A sale whose request went out without a clear answer is set aside under its number and settled by
// sending the very same request again: never a second number, never the offline road, one invoice at
// the service. Through the counter, against the simulator over loopback and a real SQLite file.

#include <QDir>
#include <QFile>
#include <algorithm>

#include "controller/selling/cart_sale.h"
#include "invoice/issuing_fixture.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/avisos_fiscales.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"

namespace document_issuer_reenvio_test {

using namespace issuing_test;
using R = DocumentIssuer::Resultado;

class ReenvioTest : public IssuingFixture {
  protected:
    void TearDown() override {
        AttemptJournal::failPointForTesting() = nullptr;
        IssuingFixture::TearDown();
    }
    // The counter's cart: one bag of ground coffee (stock 5).
    void cargarCarro() {
        run(controller().dispatch(CartPaid{}));
        run(controller().dispatch(
            CartItemAdded{selling_test::producto(101, "AB-12", "Café molido", 10.0, 5)}));
        TipoPagoModel efectivo;
        efectivo.codigo = QStringLiteral("02");
        controller().tipoPagoSeleccionado.set(efectivo);
    }
    static DocumentIssuer::ResultadoEmision cobrar() {
        DocumentIssuer::Venta venta;
        venta.vendedor = selling_test::vendedor();
        venta.tipoPago = QStringLiteral("02");
        return run(venderCarro(venta));
    }
    static int64_t stock() { return run(Database().obtenerProductoPorId(101))->cantidadProducto; }
    // What the service holds under a number of this point of issue.
    std::vector<kestrova::sim::AuthorisedDocument> enServicio(const QString& numero) const {
        std::vector<kestrova::sim::AuthorisedDocument> out;
        for (const auto& d : sim.authorisedDocuments())
            if (d.number == numero) out.push_back(d);
        return out;
    }
    static std::vector<VentaModel> guardados(const QString& numero) {
        std::vector<VentaModel> out;
        for (const VentaModel& v : documentos())
            if (v.numeroFactura == numero) out.push_back(v);
        return out;
    }
    static std::vector<IntentoModel> inciertos() {
        std::vector<IntentoModel> out;
        for (const IntentoModel& i : run(AttemptJournal::sinCerrar()))
            if (i.estado == IntentoModel::kIncierto) out.push_back(i);
        return out;
    }
};

TEST_F(ReenvioTest, TheCashiersRetryOfAnUnclearSaleSendsTheSameRequestAndSettlesItOnce) {
    struct Case {
        const char* name;
        Behaviour primera;     // the first request's answer
        bool servicioLaTiene;  // the service kept the first request
        Behaviour segunda;     // the answer to the same request sent again
        R reintento;           // the retry's outcome
        int64_t estado;        // the stored state after the retry; 0: nothing stored
        bool carroPagado;      // the retry ends the sale
    } cases[] = {
        // The service authorised it after our time-out: sent again, it answers that the number is
        // used; it is the shop's document, "por verificar" until its CUFE is entered.
        {"answer after our time-out", Behaviour::normal().after(1200), true, Behaviour::normal(),
         R::porVerificar, almacenado(EstadoDocumento::porVerificar), true},
        // The connection was cut before the service kept it: the same request is authorised now.
        {"connection cut", Behaviour::drop(), false, Behaviour::normal(), R::autorizada,
         almacenado(EstadoDocumento::autorizada), true},
        // Refused when sent again: nothing is the service's; the sale is over, as any refusal.
        {"refused when sent again", Behaviour::hang(), false,
         Behaviour::refuse({"RUC del receptor inválido"}), R::rechazada, 0, true},
        // No clear answer again: still set aside, nothing sent under another number.
        {"no answer again", Behaviour::hang(), false, Behaviour::hang(), R::porConfirmar, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(Database().agregarProductosLista({selling_test::producto(101, "AB-12", "Café molido", 10.0, 5)}));
        cargarCarro();
        sim.resetScripts();
        sim.clearRequests();
        const size_t antes = documentos().size();
        sim.script(endpoint::kAutorizar, c.primera, 1);
        const auto primera = cobrar();
        ASSERT_EQ(primera.resultado, R::porConfirmar) << primera.texto.toStdString();
        const QString numero = primera.numero;
        EXPECT_TRUE(primera.numeroConsumido);
        ASSERT_TRUE(primera.intento.has_value());
        EXPECT_FALSE(primera.carroPagado);
        EXPECT_TRUE(primera.texto.contains(numero)) << primera.texto.toStdString();
        // Set aside with its lines; nothing stored, no stock lowered, no offline document.
        EXPECT_EQ(documentos().size(), antes);
        EXPECT_EQ(stock(), 5);
        EXPECT_EQ(cart().items.size(), 1u);
        EXPECT_TRUE(
            std::ranges::any_of(inciertos(), [&](const IntentoModel& i) { return i.numero == numero; }));
        if (c.servicioLaTiene) {
            ASSERT_TRUE(spinUntil([&] { return enServicio(numero).size() == 1; }, 5s));
        }
        const int64_t siguienteLibre = siguiente();

        // The cashier presses again with the same cart.
        sim.resetScripts();
        sim.script(endpoint::kAutorizar, c.segunda, 1);
        const auto reintento = cobrar();
        EXPECT_EQ(reintento.resultado, c.reintento) << reintento.texto.toStdString();
        EXPECT_EQ(reintento.numero, numero);
        EXPECT_EQ(reintento.carroPagado, c.carroPagado);
        const auto pedidos = sim.requestsTo(endpoint::kAutorizar);
        ASSERT_EQ(pedidos.size(), 2);
        // The very same request: same number, same content.
        EXPECT_EQ(pedidos[0].body, pedidos[1].body);
        EXPECT_EQ(siguiente(), siguienteLibre);

        const std::vector<VentaModel> suyos = guardados(numero);
        EXPECT_EQ(suyos.size(), c.estado ? 1u : 0u);
        EXPECT_LE(enServicio(numero).size(), 1u);
        if (c.estado) {
            EXPECT_EQ(suyos[0].estado, c.estado);
            // Stock lowered once, with the document.
            EXPECT_EQ(stock(), 4);
            const auto servicio = enServicio(numero);
            ASSERT_EQ(servicio.size(), 1u);
            // Never a CUFE the service did not issue.
            if (suyos[0].cufe != QLatin1String("NA")) {
                EXPECT_EQ(suyos[0].cufe, servicio[0].cufe);
            }
            EXPECT_FALSE(
                std::ranges::any_of(inciertos(), [&](const IntentoModel& i) { return i.numero == numero; }));
        } else {
            EXPECT_EQ(stock(), 5);
        }
        if (c.reintento == R::rechazada) {
            // The entry is closed: the next press is a new sale under the next number.
            EXPECT_FALSE(
                std::ranges::any_of(inciertos(), [&](const IntentoModel& i) { return i.numero == numero; }));
            sim.resetScripts();
            cargarCarro();
            const auto nueva = cobrar();
            EXPECT_EQ(nueva.resultado, R::autorizada) << nueva.texto.toStdString();
            EXPECT_NE(nueva.numero, numero);
        }
        if (c.reintento == R::porConfirmar) {
            // Settled by the next retry that gets an answer.
            sim.resetScripts();
            const auto luego = cobrar();
            EXPECT_EQ(luego.resultado, R::autorizada) << luego.texto.toStdString();
            EXPECT_EQ(luego.numero, numero);
            EXPECT_EQ(enServicio(numero).size(), 1u);
            EXPECT_EQ(stock(), 4);
        }
    }
}

TEST_F(ReenvioTest, TheOfflineRoadIsTakenOnlyWhenNothingWasSentAndKeepsTheNumber) {
    cargarCarro();
    const QString numero = QStringLiteral("%1").arg(siguiente(), 10, 10, QChar('0'));
    sinConexion();
    const auto r = cobrar();
    conConexion();
    ASSERT_EQ(r.resultado, R::fueraDeLinea) << r.texto.toStdString();
    EXPECT_EQ(r.numero, numero);
    EXPECT_FALSE(r.numeroConsumido);
    ASSERT_TRUE(r.almacenado());
    EXPECT_EQ(r.documento->estado, almacenado(EstadoDocumento::pendiente));
    EXPECT_EQ(stock(), 4);
    EXPECT_TRUE(inciertos().empty());
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
}

TEST_F(ReenvioTest, AnEntryAlreadySettledOrWithoutItsRequestIsNotSentAgain) {
    cargarCarro();
    sim.script(endpoint::kAutorizar, Behaviour::drop(), 1);
    const auto primera = cobrar();
    ASSERT_EQ(primera.resultado, R::porConfirmar) << primera.texto.toStdString();
    std::vector<IntentoModel> abiertos = inciertos();
    ASSERT_EQ(abiertos.size(), 1u);
    const IntentoModel entrada = abiertos[0];
    sim.resetScripts();
    EXPECT_EQ(run(DocumentIssuer::reenviarIncierto(entrada)).resultado, R::autorizada);
    sim.clearRequests();
    // A second resend of the same entry (a stale list) sends nothing.
    const auto otra = run(DocumentIssuer::reenviarIncierto(entrada));
    EXPECT_EQ(otra.resultado, R::error);
    EXPECT_TRUE(otra.texto.contains("ya no está por confirmar")) << otra.texto.toStdString();
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    EXPECT_EQ(guardados(primera.numero).size(), 1u);
}

// What happens between the start that settled the sale and the cashier ringing its cart again.
enum class Entre {
    nada,              // nothing
    restaurar,         // a backup restored in which the invoice's row id is another invoice's
    borrar,            // "Resetear", then the store enrolled again
    borrarYRestaurar,  // "Resetear", a new enrolment, then a backup made before the sale restored
    avisoVisto,        // the cashier marked the start's notice seen
};
struct Despues {
    const char* id;  // the case's name in the test list
    const char* name;
    Entre entre;
    bool yaEmitida;     // the press sends nothing and names the invoice; else it is a new sale
    bool guardadaAqui;  // the invoice is in the database in use when the cart is rung again
};
const Despues kDespues[] = {
    {"StartAlone", "the start alone", Entre::nada, true, true},
    {"Restore", "a restore whose file gives the invoice's row id to another invoice", Entre::restaurar, true,
     true},
    {"Clearing", "a clearing and a new enrolment", Entre::borrar, true, false},
    {"ClearingThenRestore", "a clearing, then a restore that brings the invoice back",
     Entre::borrarYRestaurar, true, true},
    {"NoticeSeen", "the notice seen before the cart is rung again", Entre::avisoVisto, false, true},
};

class KillThenStart : public ReenvioTest, public ::testing::WithParamInterface<int> {
  protected:
    void TearDown() override {
        QFile::remove(respaldo());
        ReenvioTest::TearDown();
    }
    static QString respaldo() { return QDir::homePath() + QStringLiteral("/respaldo-reanudar.db"); }
    static void respaldar() {
        run(Database().createBackUp());
        QFile::remove(respaldo());
        ASSERT_TRUE(QFile::copy(Database::backupPath(), respaldo()));
    }
    // "Resetear", then the same store enrolled again, its numbers past what was issued, with its
    // seller and products.
    static void borrarYEnrolar() {
        run(Database().clearAllData());
        TiendaModel t = selling_test::tienda();
        t.secuencial = IssuedNumberRecord::pastHighest(t.secuencial);
        run(Database().agregarTienda(t));
        run(Database().crearFirma(run(selling_test::firmaDePrueba())));
        ASSERT_TRUE(run(Database().registrarUsuarioConClave(selling_test::vendedor())));
        run(Database().agregarProductosLista({selling_test::producto(101, "AB-12", "Café molido", 10.0, 5)}));
    }
};

// The cart lived in memory; its invoice was authorised and a kill came before it was stored. The start
// stores it and says so in a notice; the cashier rings the same cart again. Until the notice is seen,
// wherever the invoice went meanwhile, that press sends nothing: the service holds one invoice.
TEST_P(KillThenStart, TheSameCartRungAgainIsNotInvoicedTwice) {
    const Despues& c = kDespues[GetParam()];
    SCOPED_TRACE(c.name);
    std::optional<VentaModel> otra;
    if (c.entre == Entre::restaurar) {
        // Another sale in a backup, then a clearing: the settled invoice is given that sale's row id.
        const auto r = run(emitirFactura({lineaVendida(101, "Café molido", 10.0, 2, 0.07)}));
        ASSERT_EQ(r.resultado, R::autorizada) << r.texto.toStdString();
        otra = r.documento;
        respaldar();
        borrarYEnrolar();
    }
    if (c.entre == Entre::borrarYRestaurar) respaldar();
    cargarCarro();
    const QString numero = QStringLiteral("%1").arg(siguiente(), 10, 10, QChar('0'));
    // Killed once the authorisation came back, before the document was stored.
    AttemptJournal::failPointForTesting() = [](AttemptJournal::Paso p) {
        if (p == AttemptJournal::Paso::respondido) throw std::runtime_error("proceso terminado");
    };
    EXPECT_EQ(cobrar().resultado, R::error);
    AttemptJournal::failPointForTesting() = nullptr;
    ASSERT_EQ(enServicio(numero).size(), 1u);
    EXPECT_TRUE(guardados(numero).empty());
    EXPECT_EQ(stock(), 5);

    // The start settles it: stored authorised with its stock lowered, in one transaction, and said.
    Database::resetForTesting();
    AttemptJournal::nuevoProcesoForTesting();
    const std::vector<AttemptJournal::Asentado> asentados = run(AttemptJournal::asentarAlIniciar());
    ASSERT_EQ(asentados.size(), 1u);
    const AttemptJournal::Asentado& a = asentados[0];
    EXPECT_EQ(a.tipo, IntentoModel::kFactura);
    EXPECT_EQ(a.numero, numero);
    EXPECT_EQ(a.desenlace, AttemptJournal::Asentado::Desenlace::guardadoAutorizado);
    EXPECT_TRUE(a.texto.contains(numero)) << a.texto.toStdString();
    EXPECT_FALSE(a.queHacer.isEmpty());
    ASSERT_EQ(guardados(numero).size(), 1u);
    const VentaModel asentada = guardados(numero)[0];
    EXPECT_EQ(asentada.cufe, enServicio(numero)[0].cufe);
    EXPECT_EQ(stock(), 4);
    if (otra) {
        EXPECT_EQ(asentada.id, otra->id);
    }
    std::vector<AvisoFiscalModel> avisos = run(AvisosFiscales::sinVer());
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_TRUE(avisos[0].texto.contains(numero)) << avisos[0].texto.toStdString();

    switch (c.entre) {
        case Entre::nada:
            break;
        case Entre::restaurar:
            ASSERT_TRUE(run(Database().restoreDB(respaldo())).restaurada);
            break;
        case Entre::borrar:
            borrarYEnrolar();
            break;
        case Entre::borrarYRestaurar:
            borrarYEnrolar();
            ASSERT_TRUE(run(Database().restoreDB(respaldo())).restaurada);
            break;
        case Entre::avisoVisto:
            ASSERT_TRUE(run(AvisosFiscales::marcarVisto(*avisos[0].id, QStringLiteral("Ana"))));
            break;
    }
    ASSERT_EQ(guardados(numero).size(), c.guardadaAqui ? 1u : 0u);
    // Still told, and where the invoice went when this database no longer holds it.
    avisos = run(AvisosFiscales::sinVer());
    if (c.entre != Entre::avisoVisto) {
        ASSERT_EQ(avisos.size(), 1u);
        EXPECT_TRUE(avisos[0].texto.contains(numero)) << avisos[0].texto.toStdString();
        EXPECT_EQ(avisos[0].texto.contains("archivo de documentos borrados"), !c.guardadaAqui)
            << avisos[0].texto.toStdString();
    }

    // The cart lived in memory; the cashier rings the same sale again.
    sim.clearRequests();
    const int64_t stockAntes = stock();
    cargarCarro();
    const auto otraVez = cobrar();
    if (!c.yaEmitida) {
        // The cashier was told: the same cart is a new sale.
        EXPECT_EQ(otraVez.resultado, R::autorizada) << otraVez.texto.toStdString();
        EXPECT_NE(otraVez.numero, numero);
        return;
    }
    EXPECT_EQ(otraVez.resultado, R::yaEmitida) << otraVez.texto.toStdString();
    EXPECT_EQ(otraVez.numero, numero);
    EXPECT_TRUE(otraVez.texto.contains(numero)) << otraVez.texto.toStdString();
    EXPECT_TRUE(otraVez.carroPagado);
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    EXPECT_EQ(enServicio(numero).size(), 1u);
    EXPECT_EQ(stock(), stockAntes);
    EXPECT_TRUE(cart().items.empty());
    ASSERT_EQ(otraVez.documento.has_value(), c.guardadaAqui);
    if (c.guardadaAqui) {
        // The invoice by its identity, not the row that held its id when the start stored it.
        EXPECT_EQ(otraVez.documento->numeroFactura, numero);
        EXPECT_EQ(otraVez.documento->cufe, asentada.cufe);
    } else {
        EXPECT_TRUE(otraVez.texto.contains("archivo de documentos borrados")) << otraVez.texto.toStdString();
    }
    // The press used the notice: it is seen, by the seller.
    EXPECT_TRUE(run(AvisosFiscales::sinVer()).empty());
    // Told once: the same cart pressed again is a new sale.
    cargarCarro();
    const auto nueva = cobrar();
    EXPECT_EQ(nueva.resultado, R::autorizada) << nueva.texto.toStdString();
    EXPECT_NE(nueva.numero, numero);
    EXPECT_EQ(stock(), stockAntes - 1);
}

INSTANTIATE_TEST_SUITE_P(Despues, KillThenStart, ::testing::Range(0, int(std::size(kDespues))),
                         [](const ::testing::TestParamInfo<int>& info) { return kDespues[info.param].id; });

}  // namespace document_issuer_reenvio_test
