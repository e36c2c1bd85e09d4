// An uncertain invoice or credit note settled by sending its very same request again, against the
// simulator over loopback and a real SQLite file reopened as a new run would.

#include "invoice/reenvio_incierto.h"
#include "invoice/issuing_fixture.h"
#include "invoice/nota_credito_limites.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"

namespace reenvio_incierto_test {

using namespace issuing_test;
using R = DocumentIssuer::Resultado;
using A = DocumentCanceller::Resultado;
using RR = ReenvioIncierto::Resultado;
using Paso = AttemptJournal::Paso;

class ReenvioInciertoTest : public JournalCutFixture {
  protected:
    // The road stops at `paso` as a kill would; the next run's start leaves the entry uncertain.
    static IntentoModel inciertoTrasCorte(Paso paso, std::function<void()> enviar) {
        cortarEn(paso);
        enviar();
        nuevoProceso();
        run(AttemptJournal::asentarAlIniciar());
        const std::vector<IntentoModel> abiertos = run(AttemptJournal::sinCerrar());
        EXPECT_EQ(abiertos.size(), 1u);
        EXPECT_EQ(abiertos.empty() ? -1 : abiertos.back().estado, IntentoModel::kIncierto);
        return abiertos.empty() ? IntentoModel{} : abiertos.back();
    }
    static int64_t porAcreditar(const VentaModel& factura) {
        int64_t queda = 0;
        for (const ProductItemModel& l : run(lineasPorAcreditar(factura)))
            if (l.id == 101) queda += l.cantidad.value_or(0);
        return queda;
    }
    // The documents of that number the service holds.
    int alServicio(const QString& numero) const {
        int n = 0;
        for (const auto& d : sim.authorisedDocuments()) n += d.number.toLongLong() == numero.toLongLong();
        return n;
    }
    std::optional<VentaModel> guardado(const QString& numero) const {
        for (const VentaModel& v : documentos())
            if (v.numeroFactura.value_or(QString()).toLongLong() == numero.toLongLong()) return v;
        return std::nullopt;
    }
};

TEST_F(ReenvioInciertoTest, AnUncertainNoteSentAgainEndsAsTheServiceAnswers) {
    struct Caso {
        const char* nombre;
        Paso corte;                          // registrado: the service never saw it; enviado: it holds it
        std::optional<Behaviour> respuesta;  // the service's answer to the second send, when scripted
        RR resultado;
        std::optional<int64_t> estado;  // the note stored after it, none when nothing is
        int alServicio;                 // notes of its number the service holds afterwards
        int64_t queda;                  // coffees of the invoice left to credit afterwards
    } casos[] = {
        {"not held, authorised now", Paso::registrado, std::nullopt, RR::autorizada,
         almacenado(EstadoDocumento::autorizada), 1, 0},
        {"held, the number is the service's", Paso::enviado, std::nullopt, RR::porVerificar,
         almacenado(EstadoDocumento::porVerificar), 1, 0},
        {"not held, refused", Paso::registrado,
         Behaviour::refuse(Json::array({"La fecha de emisión está fuera de plazo."})), RR::terminada,
         std::nullopt, 0, 2},
        {"no answer again", Paso::registrado, Behaviour::hang(), RR::sigueIncierta, std::nullopt, 0, 0},
        {"a temporary error", Paso::registrado,
         Behaviour::errorStatus(503, Json{{"message", "Servicio no disponible"}}), RR::sigueIncierta,
         std::nullopt, 0, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const VentaModel invoice = factura();
        const IntentoModel nota = inciertoTrasCorte(
            c.corte, [&] { EXPECT_EQ(emitirNota(invoice, {cafe(2)}).resultado, R::error); });
        EXPECT_EQ(porAcreditar(invoice), 0);  // the uncertain note counts as credited
        if (c.respuesta) sim.script(endpoint::kAutorizar, *c.respuesta, 1);
        sim.clearRequests();

        const auto r = run(ReenvioIncierto::enviarDeNuevo(nota));
        EXPECT_EQ(r.resultado, c.resultado) << r.texto.toStdString();
        EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
        // The very same request: its number, not the one the sequence holds now.
        if (!sim.requestsTo(endpoint::kAutorizar).isEmpty()) {
            const QByteArray enviado = sim.requestsTo(endpoint::kAutorizar).front().body;
            EXPECT_TRUE(enviado.contains("\"dnroDF\":\"" + nota.numero.toUtf8() + '"'))
                << enviado.toStdString();
        }
        EXPECT_EQ(alServicio(nota.numero), c.alServicio);

        const std::optional<VentaModel> stored = guardado(nota.numero);
        EXPECT_EQ(stored.has_value(), c.estado.has_value());
        if (stored && c.estado) {
            EXPECT_EQ(stored->estado, *c.estado);
            EXPECT_TRUE(stored->esNotaCredito());
            if (*c.estado == almacenado(EstadoDocumento::autorizada)) {
                EXPECT_EQ(stored->cufe, sim.authorisedDocuments().back().cufe);
            }
        }
        const bool sigue = c.resultado == RR::sigueIncierta;
        EXPECT_EQ(run(AttemptJournal::sinCerrar()).size(), sigue ? 1u : 0u);
        EXPECT_EQ(porAcreditar(invoice), c.queda);
        // Once settled and nothing credited, the invoice can be cancelled again.
        if (c.resultado == RR::terminada) {
            const auto anulada = run(anularEnSesion(invoice, QStringLiteral("Factura emitida por error")));
            EXPECT_EQ(anulada.resultado, A::anulada) << anulada.texto.toStdString();
        }
        // Sending a settled entry again sends nothing.
        if (!sigue) {
            sim.clearRequests();
            EXPECT_EQ(run(ReenvioIncierto::enviarDeNuevo(nota)).resultado, RR::yaAsentada);
            EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
        }
        // Left for the next case as nothing uncertain.
        for (const IntentoModel& i : run(AttemptJournal::sinCerrar()))
            run(AttemptJournal::cerrar(*i.id, QStringLiteral("fin del caso")));
    }
}

TEST_F(ReenvioInciertoTest, AnUncertainInvoiceTheServiceHoldsIsStoredOnceAndItsNumberIsNotReused) {
    const int64_t antes = siguiente();
    const IntentoModel i =
        inciertoTrasCorte(Paso::enviado, [] { EXPECT_EQ(run(emitirFactura({cafe()})).resultado, R::error); });
    EXPECT_EQ(i.numero.toLongLong(), antes);
    const auto r = run(ReenvioIncierto::enviarDeNuevo(i));
    EXPECT_EQ(r.resultado, RR::porVerificar) << r.texto.toStdString();
    EXPECT_EQ(alServicio(i.numero), 1);
    ASSERT_TRUE(guardado(i.numero));
    EXPECT_EQ(guardado(i.numero)->precioTotal, 10.70);
    // The next sale takes the next number.
    const auto next = run(emitirFactura({cafe()}));
    ASSERT_EQ(next.resultado, R::autorizada) << next.texto.toStdString();
    EXPECT_EQ(next.numero.toLongLong(), antes + 1);
}

}  // namespace reenvio_incierto_test
