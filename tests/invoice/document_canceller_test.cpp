// A cancellation whose outcome was not known settles only by what the service says of the
// document: against the simulator over loopback and a real SQLite file.

#include "invoice/document_canceller.h"

#include "invoice/issuing_fixture.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"

namespace document_canceller_test {

using namespace issuing_test;
using R = DocumentIssuer::Resultado;
using A = DocumentCanceller::Resultado;

const QString kMotivo = QStringLiteral("Factura emitida con el cliente equivocado");

class DocumentCancellerTest : public IssuingFixture {
  protected:
    static int64_t estado(const VentaModel& v) { return run(Database().obtenerVentaPorId(*v.id))->estado; }
};

// The service cancelled it, but its answer came after our time-out: awaiting confirmation. Sent
// again, a temporary refusal or no answer says nothing of that first request, and the invoice stays
// awaiting, never authorised again, and no credit note of it goes out; the service's own "already
// cancelled" settles it.
TEST_F(DocumentCancellerTest, ALateCancellationStaysAwaitingUntilTheServiceSaysWhatBecameOfIt) {
    struct Case {
        const char* name;
        Behaviour reenvio;
        A resultado;
    } cases[] = {
        {"a temporary refusal", Behaviour::refuse(nullptr, "Servicio no disponible"), A::rechazada},
        {"no answer again", Behaviour::normal().after(1500), A::porConfirmar},
        {"the connection dropped", Behaviour::drop(), A::porConfirmar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VentaModel invoice = factura();
        sim.script(endpoint::kAnular, Behaviour::normal().after(1500), 1);
        ASSERT_EQ(run(anularEnSesion(invoice, kMotivo)).resultado, A::porConfirmar);
        ASSERT_EQ(estado(invoice), almacenado(EstadoDocumento::anulacionPorConfirmar));

        sim.script(endpoint::kAnular, c.reenvio, 1);
        const auto r = run(anularEnSesion(invoice, kMotivo));
        EXPECT_EQ(r.resultado, c.resultado) << r.texto.toStdString();
        EXPECT_EQ(estado(invoice), almacenado(EstadoDocumento::anulacionPorConfirmar));
        sim.clearRequests();
        EXPECT_EQ(emitirNota(invoice, {lineaVendida(101, "Café molido", 10.0, 1, 0.07)}).resultado, R::error);
        EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());

        const auto asentada = run(anularEnSesion(invoice, kMotivo));
        EXPECT_EQ(asentada.resultado, A::anulada) << asentada.texto.toStdString();
        EXPECT_EQ(asentada.mensaje, "El documento ya fue anulado.");
        EXPECT_EQ(estado(invoice), almacenado(EstadoDocumento::anulada));
    }
}

// The service holds no authorised document under that CUFE: nothing was cancelled, and the document
// awaiting confirmation goes back to authorised.
TEST_F(DocumentCancellerTest, OnlyTheServiceSayingItHoldsNoSuchDocumentTakesItBack) {
    VentaModel desconocida = factura();
    desconocida.cufe = QStringLiteral("FE-DESCONOCIDO-") + *desconocida.numeroFactura;
    desconocida.estado = almacenado(EstadoDocumento::anulacionPorConfirmar);
    run(Database().actualizarVenta(desconocida));
    const auto r = run(anularEnSesion(desconocida, kMotivo));
    EXPECT_EQ(r.resultado, A::rechazada);
    EXPECT_EQ(r.mensaje, "No existe un documento autorizado con ese CUFE.");
    EXPECT_EQ(estado(desconocida), almacenado(EstadoDocumento::autorizada));
    // Every attempt is closed: nothing is left to settle.
    for (const IntentoModel& i : run(AttemptJournal::sinCerrar()))
        EXPECT_NE(i.tipo, IntentoModel::kAnulacion);
}

}  // namespace document_canceller_test
