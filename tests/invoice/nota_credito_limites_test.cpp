// A credit note stays within its invoice, and an invoice with a note is not cancelled: checked on
// the issuing and cancellation roads themselves, against the simulator and a real SQLite file.

#include "invoice/nota_credito_limites.h"
#include "invoice/document_canceller.h"
#include "invoice/issuing_fixture.h"
#include "utils/decimal_format.h"

namespace nota_credito_limites_test {

using namespace issuing_test;
using R = DocumentIssuer::Resultado;
using A = DocumentCanceller::Resultado;

class NotaCreditoLimitesTest : public IssuingFixture {
  protected:
    static ProductItemModel cafe(int64_t cantidad) {
        return lineaVendida(101, "Café molido", 10.0, cantidad, 0.07);
    }
    static ProductItemModel grano(double itbms = 0.0) {
        return lineaVendida(103, "Café en grano", 12.5, 1, itbms);
    }
    static VentaModel leida(const VentaModel& v) { return *run(Database().obtenerVentaPorId(*v.id)); }
};

TEST_F(NotaCreditoLimitesTest, NotesUpToTheWholeInvoiceAndNotBeyond) {
    const VentaModel invoice = factura();  // 21.40 + 12.50 = 33.90
    const auto primera = emitirNota(invoice, {cafe(1)});
    ASSERT_EQ(primera.resultado, R::autorizada) << primera.texto.toStdString();
    // The note names its invoice.
    EXPECT_EQ(primera.documento->facturaId, invoice.id);
    EXPECT_EQ(primera.documento->facturaCufe, invoice.cufe);
    EXPECT_EQ(leida(*primera.documento).facturaCufe, invoice.cufe);

    struct Case {
        const char* name;
        std::vector<ProductItemModel> lineas;
        const char* texto;
    } refused[] = {
        {"more than the quantity left", {cafe(2)}, "quedan 1 por acreditar"},
        {"a product the invoice does not hold",
         {lineaVendida(102, "Azúcar morena", 2.5, 1, 0.0)},
         "no está en la factura"},
        // The rate is refused before the total it would raise beyond what is left.
        {"over the total left at a higher rate", {cafe(1), grano(0.15)}, "a la tasa de la factura"},
        // Each line alone stays within the one coffee left; together they do not.
        {"two lines of the one coffee left", {cafe(1), cafe(1)}, "acredita 2 de «Café molido»"},
        {"a line of quantity 0", {cafe(0)}, "al menos una"},
        {"a line of quantity -1 beside a good one", {grano(), cafe(-1)}, "al menos una"},
        {"a line at another rate than the invoice's",
         {lineaVendida(101, "Café molido", 10.0, 1, 0.15)},
         "a la tasa de la factura"},
        {"a line at a higher price than sold, within the total left",
         {lineaVendida(103, "Café en grano", 20.0, 1, 0.0)},
         "quedan $12.50 más ITBMS $0.00"},
        {"a note of nothing", {lineaVendida(103, "Café en grano", 0.0, 1, 0.0)}, "mayor que cero"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        const int64_t before = siguiente();
        const auto r = emitirNota(invoice, c.lineas);
        EXPECT_EQ(r.resultado, R::error);
        EXPECT_TRUE(r.texto.contains(QString::fromUtf8(c.texto))) << r.texto.toStdString();
        EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
        EXPECT_EQ(siguiente(), before);
    }
    // A further note starts from what is left: one of the two coffees and the beans.
    const std::vector<ProductItemModel> quedan = run(lineasPorAcreditar(invoice));
    ASSERT_EQ(quedan.size(), 2u);
    EXPECT_EQ(quedan[0].id, 101);
    EXPECT_EQ(quedan[0].cantidad, 1);
    EXPECT_EQ(quedan[1].id, 103);
    EXPECT_EQ(quedan[1].cantidad, 1);
    // What is left, exactly: 10.70 + 12.50 = 23.20 = 33.90 - 10.70.
    const auto segunda = emitirNota(invoice, {cafe(1), grano()});
    ASSERT_EQ(segunda.resultado, R::autorizada) << segunda.texto.toStdString();
    EXPECT_TRUE(run(lineasPorAcreditar(invoice)).empty());
    const auto tercera = emitirNota(invoice, {grano()});
    EXPECT_EQ(tercera.resultado, R::error);
    EXPECT_TRUE(tercera.texto.contains("quedan 0 por acreditar")) << tercera.texto.toStdString();
}

// The tax credited never exceeds the tax charged: coffee 2 x 4.35 at 7 % is a line of $9.31.
TEST_F(NotaCreditoLimitesTest, ANoteCreditsAtTheInvoiceRateAndNeverMoreTaxThanCharged) {
    const auto r = run(emitirFactura({lineaVendida(101, "Café molido", 4.35, 2, 0.07)}));
    ASSERT_EQ(r.resultado, R::autorizada) << r.texto.toStdString();
    const VentaModel invoice = *r.documento;
    const auto primera = emitirNota(invoice, {lineaVendida(101, "Café molido", 4.35, 1, 0.07)});
    ASSERT_EQ(primera.resultado, R::autorizada) << primera.texto.toStdString();

    sim.clearRequests();
    const int64_t before = siguiente();
    const auto al15 = emitirNota(invoice, {lineaVendida(101, "Café molido", 4.35, 1, 0.15)});
    EXPECT_EQ(al15.resultado, R::error);
    EXPECT_TRUE(al15.texto.contains("lleva ITBMS 15 % en la nota, pero 7 % en la factura"))
        << al15.texto.toStdString();
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    EXPECT_EQ(siguiente(), before);

    // What is left, the other coffee at 7 %, can still be credited: 4.65 + 4.65 within 9.31.
    const auto resto = emitirNota(invoice, {lineaVendida(101, "Café molido", 4.35, 1, 0.07)});
    EXPECT_EQ(resto.resultado, R::autorizada) << resto.texto.toStdString();
    EXPECT_TRUE(run(lineasPorAcreditar(invoice)).empty());
}

// The bound holds to the cent: two notes of 1 x 0.50 at 7 % (0.50 + 0.04 each, as written) would
// credit 1.08 of an invoice of 1.07; the second is refused by what its line has left, 0.50 + 0.03.
TEST_F(NotaCreditoLimitesTest, TheTotalBoundToleratesNotOneCentOver) {
    const auto r = run(emitirFactura({lineaVendida(104, "Chicle", 0.5, 2, 0.07)}));
    ASSERT_EQ(r.resultado, R::autorizada) << r.texto.toStdString();
    ASSERT_EQ(centavos(r.documento->precioTotal), 107);
    ASSERT_EQ(emitirNota(*r.documento, {lineaVendida(104, "Chicle", 0.5, 1, 0.07)}).resultado, R::autorizada);
    sim.clearRequests();
    const auto segunda = emitirNota(*r.documento, {lineaVendida(104, "Chicle", 0.5, 1, 0.07)});
    EXPECT_EQ(segunda.resultado, R::error);
    EXPECT_TRUE(
        segunda.texto.contains("La nota acredita $0.50 más ITBMS $0.04 de «Chicle», pero de la factura "
                               "0000000045 quedan $0.50 más ITBMS $0.03 por acreditar."))
        << segunda.texto.toStdString();
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
}

// Notes stored before notes named their invoice by id (some before they had a document type) name it
// only in their text; they credit it all the same.
TEST_F(NotaCreditoLimitesTest, OlderNotesNamingTheInvoiceOnlyInTheirTextCountForTheBoundAndTheCancellation) {
    for (const bool conTipo : {true, false}) {
        SCOPED_TRACE(conTipo ? "with the document type" : "without a document type");
        const VentaModel invoice = factura();
        VentaModel antigua = registro({cafe(1)});
        antigua.informacion =
            QStringLiteral("Nota de anulación basada en la factura ") + *invoice.numeroFactura;
        if (conTipo) antigua.tipoDocumento = VentaModel::kTipoNotaCredito;
        antigua.numeroFactura = conTipo ? QStringLiteral("0000000901") : QStringLiteral("0000000902");
        antigua.cufe = QStringLiteral("FE-ANTIGUA-") + *antigua.numeroFactura;
        antigua.estado = VentaModel::kEstadoAutorizada;
        antigua = run(Database().agregarVenta(antigua));
        ASSERT_FALSE(antigua.facturaId.has_value());

        sim.clearRequests();
        const auto dos = emitirNota(invoice, {cafe(2)});
        EXPECT_EQ(dos.resultado, R::error);
        EXPECT_TRUE(dos.texto.contains("quedan 1 por acreditar")) << dos.texto.toStdString();
        const std::vector<ProductItemModel> quedan = run(lineasPorAcreditar(invoice));
        ASSERT_EQ(quedan.size(), 2u);
        EXPECT_EQ(quedan[0].cantidad, 1);

        const auto anulacion = run(anularEnSesion(invoice, QStringLiteral("Cliente devolvió la mercadería")));
        EXPECT_EQ(anulacion.resultado, A::noEnviada);
        EXPECT_TRUE(anulacion.texto.contains(*antigua.numeroFactura)) << anulacion.texto.toStdString();
        EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
        EXPECT_TRUE(sim.requestsTo(endpoint::kAnular).isEmpty());
        EXPECT_EQ(leida(invoice).estado, VentaModel::kEstadoAutorizada);
    }
}

TEST_F(NotaCreditoLimitesTest, OnlyAnAuthorisedInvoiceThatIsNoNoteIsCredited) {
    const VentaModel invoice = factura();
    const auto nota = emitirNota(invoice, {cafe(1)});
    ASSERT_TRUE(nota.almacenado());
    const auto deNota = emitirNota(*nota.documento, {cafe(1)});
    EXPECT_EQ(deNota.resultado, R::error);
    EXPECT_TRUE(deNota.texto.contains("es una nota de crédito")) << deNota.texto.toStdString();
    for (const int64_t estado : {VentaModel::kEstadoAnulada, VentaModel::kEstadoRechazada,
                                 VentaModel::kEstadoAnulacionPorConfirmar, VentaModel::kEstadoPendiente}) {
        SCOPED_TRACE(estado);
        VentaModel otra = factura();
        otra.estado = estado;
        run(Database().actualizarVenta(otra));
        sim.clearRequests();
        // The listed copy still says authorised; the road reads the stored one.
        otra.estado = VentaModel::kEstadoAutorizada;
        const auto r = emitirNota(otra, {cafe(1)});
        EXPECT_EQ(r.resultado, R::error);
        EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    }
}

TEST_F(NotaCreditoLimitesTest, ACreditedInvoiceIsNotCancelledAndACancelledOneIsNotCredited) {
    const VentaModel acreditada = factura();
    ASSERT_TRUE(emitirNota(acreditada, {cafe(1)}).almacenado());
    sim.clearRequests();
    const auto r = run(anularEnSesion(acreditada, QStringLiteral("Cliente devolvió la mercadería")));
    EXPECT_EQ(r.resultado, A::noEnviada);
    EXPECT_TRUE(r.texto.contains("tiene notas de crédito")) << r.texto.toStdString();
    // With two notes, the refusal names both.
    const auto segunda = emitirNota(acreditada, {grano()});
    ASSERT_TRUE(segunda.almacenado());
    const auto conDos = run(anularEnSesion(acreditada, QStringLiteral("Cliente devolvió la mercadería")));
    EXPECT_EQ(conDos.resultado, A::noEnviada);
    const std::vector<VentaModel> notas = run(Database().notasDeCredito(acreditada));
    ASSERT_EQ(notas.size(), 2u);
    for (const VentaModel& nota : notas)
        EXPECT_TRUE(conDos.texto.contains(*nota.numeroFactura)) << conDos.texto.toStdString();
    EXPECT_TRUE(sim.requestsTo(endpoint::kAnular).isEmpty());
    EXPECT_EQ(leida(acreditada).estado, VentaModel::kEstadoAutorizada);

    const VentaModel anulada = factura();
    ASSERT_EQ(run(anularEnSesion(anulada, QStringLiteral("Cliente devolvió la mercadería"))).resultado,
              A::anulada);
    EXPECT_EQ(leida(anulada).estado, VentaModel::kEstadoAnulada);
    EXPECT_EQ(emitirNota(anulada, {cafe(1)}).resultado, R::error);
}

TEST_F(NotaCreditoLimitesTest, ACancellationWhoseAnswerIsLostSettlesWhenSentAgain) {
    const VentaModel invoice = factura();
    const QString motivo = QStringLiteral("Factura emitida con el cliente equivocado");
    // The service cancels it, but its answer comes after our time-out.
    sim.script(endpoint::kAnular, Behaviour::normal().after(1500), 1);
    sim.clearRequests();
    const auto perdida = run(anularEnSesion(invoice, motivo));
    EXPECT_EQ(perdida.resultado, A::porConfirmar);
    EXPECT_EQ(sim.requestsTo(endpoint::kAnular).size(), 1);
    EXPECT_EQ(leida(invoice).estado, VentaModel::kEstadoAnulacionPorConfirmar);
    // Awaiting: still listed for the cancellation, not creditable, and still revenue.
    EXPECT_EQ(run(Database().buscarVentas(invoice.numeroFactura)).ventas.size(), 1u);
    EXPECT_EQ(emitirNota(invoice, {cafe(1)}).resultado, R::error);
    const ResumenVentas resumen =
        run(Database().resumenVentas(QDateTime::currentDateTime(), QDateTime::currentDateTime()));
    EXPECT_EQ(resumen.ventas, 1);
    EXPECT_EQ(resumen.ingresosCentavos, 3390);

    // Sent again: the service says it is already cancelled, which settles it.
    const auto otra = run(anularEnSesion(invoice, motivo));
    EXPECT_EQ(otra.resultado, A::anulada);
    EXPECT_EQ(otra.mensaje, "El documento ya fue anulado.");
    EXPECT_EQ(leida(invoice).estado, VentaModel::kEstadoAnulada);
    EXPECT_EQ(
        run(Database().resumenVentas(QDateTime::currentDateTime(), QDateTime::currentDateTime())).ventas, 0);
}

TEST_F(NotaCreditoLimitesTest, ACancellationIsSentOncePerPressWhenTheConnectionDrops) {
    const VentaModel invoice = factura();
    sim.script(endpoint::kAnular, Behaviour::drop(), 1);
    sim.clearRequests();
    const auto r = run(anularEnSesion(invoice, QStringLiteral("Factura emitida con el cliente equivocado")));
    EXPECT_EQ(r.resultado, A::porConfirmar);
    EXPECT_EQ(sim.requestsTo(endpoint::kAnular).size(), 1);
}

TEST_F(NotaCreditoLimitesTest, ADeactivatedUserIsRefusedOnEveryRoad) {
    const VentaModel invoice = factura();
    for (const char* estado : {"des", " DES ", "Des"}) {
        SCOPED_TRACE(estado);
        run(Database().actualizarUserConfirmado(selling_test::vendedor(estado)));
        ASSERT_TRUE(spinUntil([&] { return run(Database().obtenerUserPorId(7))->estado == estado; }));
        EXPECT_EQ(run(usuarioActivo(selling_test::vendedor())), std::nullopt);
        sim.clearRequests();
        EXPECT_EQ(run(anularEnSesion(invoice, QStringLiteral("Factura emitida con el cliente equivocado")))
                      .resultado,
                  A::noEnviada);
        EXPECT_TRUE(sim.requestsTo(endpoint::kAnular).isEmpty());
    }
}

}  // namespace nota_credito_limites_test
