// An answer that says a document was authorised (or a cancellation accepted) but leaves out the
// value that names it: on every road the document ends stored in a settled, visible state, its
// number never used again and nothing sent again without being asked. Against the simulator over
// loopback and a real SQLite file, reopened as a new run would.

#include "controller/selling/cart_sale.h"
#include "invoice/document_canceller.h"
#include "invoice/issuing_fixture.h"
#include "invoice/nota_credito_limites.h"
#include "invoice/provider/venta_sincro.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"

namespace document_issuer_sin_cufe_test {

using namespace issuing_test;
using R = DocumentIssuer::Resultado;
using A = DocumentCanceller::Resultado;
using Paso = AttemptJournal::Paso;

const QString kMotivo = QStringLiteral("Factura emitida con el cliente equivocado");

struct Corte : std::runtime_error {
    Corte() : std::runtime_error("proceso terminado") {}
};

class DocumentIssuerSinCufeTest : public IssuingFixture {
  protected:
    void TearDown() override {
        AttemptJournal::failPointForTesting() = nullptr;
        IssuingFixture::TearDown();
    }
    static ProductItemModel cafe(int64_t cantidad = 1) {
        return lineaVendida(101, "Café molido", 10.0, cantidad, 0.07);
    }
    static std::vector<IntentoModel> sinCerrar() { return run(AttemptJournal::sinCerrar()); }
    static VentaModel guardada(int64_t id) {
        return run(Database().obtenerVentaPorId(id)).value_or(VentaModel{});
    }
    static std::optional<VentaModel> conNumero(const QString& numero) {
        for (const VentaModel& v : documentos())
            if (v.numeroFactura == numero) return v;
        return std::nullopt;
    }
    static int64_t stock(int64_t producto) {
        return run(Database().obtenerProductoPorId(producto))->cantidadProducto;
    }
    static int64_t cantidadPorAcreditar(const VentaModel& factura, int64_t producto) {
        int64_t queda = 0;
        for (const ProductItemModel& l : run(lineasPorAcreditar(factura)))
            if (l.id == producto) queda += l.cantidad.value_or(0);
        return queda;
    }
    // The file closed and opened again by a new run of the application, which settles at start.
    static QStringList reiniciar() {
        AttemptJournal::failPointForTesting() = nullptr;
        Database::resetForTesting();
        AttemptJournal::nuevoProcesoForTesting();
        QStringList avisos;
        for (const AttemptJournal::Asentado& a : run(AttemptJournal::asentarAlIniciar())) avisos << a.texto;
        return avisos;
    }
    // Every number the service authorised is stored here.
    void nadaPerdido() {
        QSet<int64_t> guardados;
        for (const VentaModel& v : documentos())
            if (v.numeroFactura) guardados.insert(v.numeroFactura->toLongLong());
        for (const auto& d : sim.authorisedDocuments())
            EXPECT_TRUE(guardados.contains(d.number.toLongLong())) << "perdido: " << d.number.toStdString();
    }
    // An offline sale stored for its later submission: the service could not be reached.
    VentaModel fueraDeLinea() {
        sinConexion();
        DocumentIssuer::Documento d;
        d.venta = registro({cafe(2)});
        d.fueraDeLinea = true;
        const auto r = emitir(std::move(d));
        conConexion();
        EXPECT_EQ(r.resultado, R::fueraDeLinea) << r.texto.toStdString();
        return r.documento.value_or(VentaModel{});
    }
};

TEST_F(DocumentIssuerSinCufeTest, EveryRoadStoresWhatTheServiceAcceptedWithoutNamingIt) {
    enum class Camino { factura, nota, posterior, anulacion };
    struct Case {
        const char* name;
        Camino camino;
        Behaviour behaviour;
        int64_t estado;     // the document as stored afterwards
        const char* texto;  // what the user is told, in part
    } cases[] = {
        {"invoice, its document unreadable", Camino::factura, Behaviour::unreadable(false),
         almacenado(EstadoDocumento::porVerificar), "quedó guardada por verificar"},
        {"invoice, its document readable without a CUFE", Camino::factura, Behaviour::withoutCufe(),
         almacenado(EstadoDocumento::porVerificar), "quedó guardada por verificar"},
        {"credit note, its document unreadable", Camino::nota, Behaviour::unreadable(false),
         almacenado(EstadoDocumento::porVerificar), "quedó guardada por verificar"},
        {"credit note, its document readable without a CUFE", Camino::nota, Behaviour::withoutCufe(),
         almacenado(EstadoDocumento::porVerificar), "quedó guardada por verificar"},
        // The signed document carries its own CUFE; the answer need not name it.
        {"later submission", Camino::posterior, Behaviour::without({"cufe"}),
         almacenado(EstadoDocumento::autorizada), "exito"},
        {"cancellation", Camino::anulacion, Behaviour::without({"codigoSistema"}),
         almacenado(EstadoDocumento::anulacionPorConfirmar), "queda por confirmar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VentaModel invoice = factura();  // 2 coffees and the beans
        const VentaModel offline = c.camino == Camino::posterior ? fueraDeLinea() : VentaModel{};
        const int64_t before = siguiente();
        const int64_t stockBefore = stock(101);
        sim.clearRequests();
        const char* endpointName = c.camino == Camino::posterior   ? endpoint::kAutorizarXml
                                   : c.camino == Camino::anulacion ? endpoint::kAnular
                                                                   : endpoint::kAutorizar;
        sim.script(endpointName, c.behaviour, 1);

        VentaModel stored;
        QString texto;
        switch (c.camino) {
            case Camino::factura:
            case Camino::nota: {
                const bool nota = c.camino == Camino::nota;
                const auto r = nota ? emitirNota(invoice, {cafe(2)}) : run(emitirFactura({cafe(2)}));
                EXPECT_EQ(r.resultado, R::porVerificar) << r.texto.toStdString();
                EXPECT_FALSE(r.numeroConsumido);  // consumed, and stored with it
                ASSERT_TRUE(r.almacenado());
                EXPECT_EQ(siguiente(), before + 1);
                EXPECT_TRUE(r.texto.contains(r.numero)) << r.texto.toStdString();
                EXPECT_FALSE(r.texto.contains("antes de emitirlo de nuevo")) << r.texto.toStdString();
                stored = guardada(*r.documento->id);
                texto = r.texto;
                // Its lines and total, as it was sent; its CUFE unknown.
                ASSERT_EQ(stored.items.size(), 1u);
                EXPECT_EQ(stored.items[0].cantidad, 2);
                EXPECT_NEAR(stored.precioTotal, 21.40, 1e-9);
                EXPECT_EQ(stored.cufe, "NA");
                EXPECT_EQ(stored.numeroFactura, r.numero);
                EXPECT_EQ(stored.esNotaCredito(), nota);
                if (nota) {
                    // It credits its invoice: nothing of the coffee is left to credit.
                    EXPECT_EQ(stored.facturaId, invoice.id);
                    EXPECT_EQ(cantidadPorAcreditar(invoice, 101), 0);
                    EXPECT_EQ(run(anularEnSesion(invoice, kMotivo)).resultado, A::noEnviada);
                }
                EXPECT_EQ(stock(101), stockBefore);  // the road alone lowers no stock
                break;
            }
            case Camino::posterior:
                ASSERT_TRUE(offline.id.has_value());
                texto = run(VentaSincro::procesarVenta(offline));
                stored = guardada(*offline.id);
                EXPECT_EQ(stored.cufe, offline.cufe);
                EXPECT_EQ(stored.esSincronizado, true);
                EXPECT_EQ(siguiente(), before);
                break;
            case Camino::anulacion: {
                const auto r = run(anularEnSesion(invoice, kMotivo));
                EXPECT_EQ(r.resultado, A::porConfirmar) << r.texto.toStdString();
                texto = r.texto;
                stored = guardada(*invoice.id);
                break;
            }
        }
        EXPECT_EQ(sim.requestsTo(endpointName).size(), 1);
        EXPECT_EQ(stored.estado, c.estado);
        EXPECT_TRUE(texto.contains(QString::fromUtf8(c.texto))) << texto.toStdString();
        // Settled: nothing open or uncertain is left for a later start to guess about.
        EXPECT_TRUE(sinCerrar().empty());
        EXPECT_TRUE(reiniciar().isEmpty());
        nadaPerdido();

        // What comes next sends nothing of it again unasked, and never reuses its number.
        sim.clearRequests();
        switch (c.camino) {
            case Camino::factura:
            case Camino::nota: {
                const auto next = run(emitirFactura({cafe()}));
                ASSERT_EQ(next.resultado, R::autorizada) << next.texto.toStdString();
                EXPECT_EQ(next.numero.toLongLong(), before + 1);
                EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
                break;
            }
            case Camino::posterior:
                EXPECT_EQ(run(VentaSincro::procesarVenta(stored)), "exito");
                EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizarXml).isEmpty());
                break;
            case Camino::anulacion: {
                // Asked again, the service says it is cancelled already, and that settles it.
                const auto again = run(anularEnSesion(stored, kMotivo));
                EXPECT_EQ(again.resultado, A::anulada) << again.texto.toStdString();
                EXPECT_EQ(guardada(*invoice.id).estado, almacenado(EstadoDocumento::anulada));
                break;
            }
        }
    }
}

TEST_F(DocumentIssuerSinCufeTest, ACancellationAnsweredWithoutItsCodeIsNoRefusalOfOneAwaitingConfirmation) {
    // An earlier attempt's outcome is unknown; an answer without a code must not put it back as
    // authorised (open to a note, or counted as never cancelled).
    const VentaModel invoice = factura();
    sim.script(endpoint::kAnular, Behaviour::normal().after(1500), 1);
    ASSERT_EQ(run(anularEnSesion(invoice, kMotivo)).resultado, A::porConfirmar);
    for (const Behaviour& b :
         {Behaviour::without({"codigoSistema"}),
          Behaviour::custom(200, R"({"mensajeSistema":"Documento anulado correctamente."})"),
          Behaviour::custom(200, "")}) {
        sim.script(endpoint::kAnular, b, 1);
        const auto r = run(anularEnSesion(invoice, kMotivo));
        EXPECT_EQ(r.resultado, A::porConfirmar) << r.texto.toStdString();
        EXPECT_EQ(guardada(*invoice.id).estado, almacenado(EstadoDocumento::anulacionPorConfirmar));
        EXPECT_TRUE(sinCerrar().empty());
    }
    // A code other than the cancelled ones is a refusal, which says nothing of the earlier attempt;
    // only the service holding no such document puts it back as authorised.
    sim.script(endpoint::kAnular, Behaviour::custom(200, R"({"codigoSistema":"0601"})"), 1);
    EXPECT_EQ(run(anularEnSesion(invoice, kMotivo)).resultado, A::rechazada);
    EXPECT_EQ(guardada(*invoice.id).estado, almacenado(EstadoDocumento::anulacionPorConfirmar));
    sim.script(endpoint::kAnular, Behaviour::custom(200, R"({"codigoSistema":"0602"})"), 1);
    EXPECT_EQ(run(anularEnSesion(invoice, kMotivo)).resultado, A::rechazada);
    EXPECT_EQ(guardada(*invoice.id).estado, almacenado(EstadoDocumento::autorizada));
}

TEST_F(DocumentIssuerSinCufeTest, AKillBetweenTheAnswerAndItsCommitStoresItAtTheNextStart) {
    struct Case {
        const char* name;
        bool nota;
        Behaviour behaviour;
    } cases[] = {
        {"invoice, its document unreadable", false, Behaviour::unreadable(false)},
        {"invoice, without a CUFE", false, Behaviour::withoutCufe()},
        {"credit note, its document unreadable", true, Behaviour::unreadable(false)},
        {"credit note, without a CUFE", true, Behaviour::withoutCufe()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VentaModel invoice = factura();
        const int64_t before = siguiente();
        const int64_t stockBefore = stock(101);
        sim.clearRequests();
        sim.script(endpoint::kAutorizar, c.behaviour, 1);
        AttemptJournal::failPointForTesting() = [](Paso p) {
            if (p == Paso::respondido) throw Corte();
        };
        // The road ends in its failure, which knows no number: the number is the one it read.
        const QString numero = QStringLiteral("%1").arg(before, 10, 10, QLatin1Char('0'));
        const auto cut = c.nota ? emitirNota(invoice, {cafe(2)}) : run(emitirFactura({cafe(2)}));
        EXPECT_EQ(cut.resultado, R::error);
        EXPECT_FALSE(conNumero(numero).has_value());

        const QStringList shown = reiniciar();
        ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
        EXPECT_TRUE(shown.front().contains(numero)) << shown.front().toStdString();
        EXPECT_TRUE(shown.front().contains("por verificar")) << shown.front().toStdString();
        const std::optional<VentaModel> stored = conNumero(numero);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->estado, almacenado(EstadoDocumento::porVerificar));
        EXPECT_EQ(stored->esNotaCredito(), c.nota);
        ASSERT_EQ(stored->items.size(), 1u);
        EXPECT_EQ(stored->items[0].cantidad, 2);
        EXPECT_NEAR(stored->precioTotal, 21.40, 1e-9);
        // A sale lowers its stock once stored, as the counter would have; a note changes none.
        EXPECT_EQ(stock(101), stockBefore - (c.nota ? 0 : 2));
        EXPECT_EQ(siguiente(), before + 1);
        EXPECT_TRUE(sinCerrar().empty());
        if (c.nota) {
            EXPECT_EQ(cantidadPorAcreditar(invoice, 101), 0);
        }
        nadaPerdido();
        // A second start stores nothing twice.
        EXPECT_TRUE(reiniciar().isEmpty());
        EXPECT_EQ(stock(101), stockBefore - (c.nota ? 0 : 2));
        sim.clearRequests();
        const auto next = run(emitirFactura({cafe()}));
        ASSERT_EQ(next.resultado, R::autorizada) << next.texto.toStdString();
        EXPECT_EQ(next.numero.toLongLong(), before + 1);
    }
}

TEST_F(DocumentIssuerSinCufeTest, AnAttemptAnEarlierVersionLeftUncertainAfterItsAuthorisationIsStored) {
    // What the road used to leave: the number consumed, the attempt uncertain with its lines and
    // the service's "AUTORIZADO" noted, nothing stored.
    VentaModel venta = registro({cafe(3)});
    IntentoModel viejo = AttemptJournal::de(IntentoModel::kFactura, QStringLiteral("0000000045"), venta);
    viejo.estado = IntentoModel::kIncierto;
    viejo.autorizado = true;
    run(AttemptJournal::abrir(viejo));
    fijarSecuencial(QStringLiteral("0001-002-46"));
    const int64_t stockBefore = stock(101);

    const QStringList shown = reiniciar();
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    const std::optional<VentaModel> stored = conNumero(QStringLiteral("0000000045"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->estado, almacenado(EstadoDocumento::porVerificar));
    ASSERT_EQ(stored->items.size(), 1u);
    EXPECT_EQ(stored->items[0].cantidad, 3);
    // Its cart stayed at the counter then and may have been sold again: its stock is left as it is.
    EXPECT_EQ(stock(101), stockBefore);
    EXPECT_TRUE(sinCerrar().empty());
    EXPECT_TRUE(reiniciar().isEmpty());
    EXPECT_EQ(documentos().size(), 1u);
    EXPECT_EQ(run(emitirFactura({cafe()})).numero, "0000000046");
}

TEST_F(DocumentIssuerSinCufeTest, TheCountersSaleIsOverClearedAndItsStockLowered) {
    for (const Behaviour& b : {Behaviour::unreadable(false), Behaviour::withoutCufe()}) {
        run(controller().dispatch(
            CartItemAdded{selling_test::producto(101, "AB-12", "Café molido", 10.0, 5)}));
        run(controller().dispatch(
            CartItemAdded{selling_test::producto(101, "AB-12", "Café molido", 10.0, 5)}));
        const int64_t stockBefore = stock(101);
        sim.clearRequests();
        sim.script(endpoint::kAutorizar, b, 1);
        DocumentIssuer::Venta venta;
        venta.vendedor = selling_test::vendedor();
        venta.tipoPago = QStringLiteral("02");
        const auto r = run(venderCarro(venta));
        EXPECT_EQ(r.resultado, R::porVerificar) << r.texto.toStdString();
        ASSERT_TRUE(r.almacenado());
        EXPECT_EQ(guardada(*r.documento->id).estado, almacenado(EstadoDocumento::porVerificar));
        EXPECT_TRUE(r.carroPagado);
        EXPECT_TRUE(r.falloStock.isEmpty()) << r.falloStock.toStdString();
        EXPECT_TRUE(cart().items.empty());
        EXPECT_EQ(stock(101), stockBefore - 2);
        // Pressing again has nothing to send.
        EXPECT_EQ(run(venderCarro(venta)).resultado, R::sinLineas);
        EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
    }
}

}  // namespace document_issuer_sin_cufe_test
