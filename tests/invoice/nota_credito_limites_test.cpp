// A credit note stays within its invoice, and an invoice with a note is not cancelled: checked on
// the issuing and cancellation roads themselves, against the simulator and a real SQLite file.

#include "invoice/nota_credito_limites.h"
#include "invoice/document_canceller.h"
#include "invoice/issuing_fixture.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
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

// The total bound holds to the cent: two notes of 1 x 0.535 would credit 1.08 of an invoice of 1.07;
// the second, of the last unit, credits the 0.53 the line has left, and nothing more goes out.
TEST_F(NotaCreditoLimitesTest, TheTotalBoundToleratesNotOneCentOver) {
    const auto r = run(emitirFactura({lineaVendida(104, "Chicle", 0.5, 2, 0.07)}));
    ASSERT_EQ(r.resultado, R::autorizada) << r.texto.toStdString();
    ASSERT_EQ(centavos(r.documento->precioTotal), 107);
    const auto primera = emitirNota(*r.documento, {lineaVendida(104, "Chicle", 0.5, 1, 0.07)});
    ASSERT_EQ(primera.resultado, R::autorizada);
    EXPECT_EQ(centavos(primera.documento->precioTotal), 54);
    const auto segunda = emitirNota(*r.documento, {lineaVendida(104, "Chicle", 0.5, 1, 0.07)});
    ASSERT_EQ(segunda.resultado, R::autorizada) << segunda.texto.toStdString();
    EXPECT_EQ(centavos(segunda.documento->precioTotal), 53);
    EXPECT_EQ(centavos(leida(*segunda.documento).precioTotal), 53);
    sim.clearRequests();
    const auto tercera = emitirNota(*r.documento, {lineaVendida(104, "Chicle", 0.5, 1, 0.07)});
    EXPECT_EQ(tercera.resultado, R::error);
    EXPECT_TRUE(tercera.texto.contains("quedan 0 por acreditar")) << tercera.texto.toStdString();
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
}

// A line credited in parts ends at 0.00: the last units of a line take exactly what it has left, and
// a note of all that is left of the invoice takes exactly its total left. Each case is a run of notes
// (units per invoice line), the last one built from what the editor offers.
TEST_F(NotaCreditoLimitesTest, CreditingAllThatIsLeftLeavesNothing) {
    struct Case {
        const char* name;
        std::vector<ProductItemModel> vendidas;
        std::vector<std::vector<int64_t>> notas;  // units of each invoice line, one row per note
        std::vector<int64_t> centavosNotas;       // the written total of each note, the rest last
    } cases[] = {
        // 2 x 4.35 at 7 % is 9.309, the invoice 32.209: one coffee is 4.65, the rest 27.56, not 27.55.
        {"one of two coffees, then the rest",
         {lineaVendida(101, "Café molido", 4.35, 2, 0.07), lineaVendida(103, "Café en grano", 22.90, 1, 0.0)},
         {{1, 0}},
         {465, 2756}},
        // 3 x 4.35 at 7 % is 13.9635: 4.65, 4.65, then the last unit 4.66.
        {"a line unit by unit",
         {lineaVendida(101, "Café molido", 4.35, 3, 0.07)},
         {{1}, {1}},
         {465, 465, 466}},
        {"a line unit by unit, then the rest of the invoice",
         {lineaVendida(101, "Café molido", 4.35, 3, 0.07), lineaVendida(104, "Chicle", 0.5, 3, 0.07)},
         {{1, 0}, {0, 1}, {1, 1}},
         {465, 54, 519, 519}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto emitida = run(emitirFactura(c.vendidas));
        ASSERT_EQ(emitida.resultado, R::autorizada) << emitida.texto.toStdString();
        const VentaModel invoice = *emitida.documento;
        int64_t acreditado = 0;
        for (size_t n = 0; n <= c.notas.size(); ++n) {
            std::vector<ProductItemModel> lineas;
            if (n < c.notas.size()) {
                for (size_t j = 0; j < c.vendidas.size(); ++j) {
                    if (c.notas[n][j] == 0) continue;
                    ProductItemModel l = c.vendidas[j];
                    l.cantidad = c.notas[n][j];
                    lineas.push_back(l);
                }
            } else {
                lineas = run(lineasPorAcreditar(invoice));
            }
            const auto nota = emitirNota(invoice, lineas);
            ASSERT_EQ(nota.resultado, R::autorizada) << n << ": " << nota.texto.toStdString();
            EXPECT_EQ(centavos(leida(*nota.documento).precioTotal), c.centavosNotas[n]) << n;
            acreditado += centavos(leida(*nota.documento).precioTotal);
        }
        EXPECT_EQ(acreditado, centavos(invoice.precioTotal));
        EXPECT_TRUE(run(lineasPorAcreditar(invoice)).empty());
        // The service holds what the shop holds: the notes' totals as sent.
        sim.clearRequests();
        EXPECT_EQ(emitirNota(invoice, {c.vendidas.front()}).resultado, R::error);
        EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    }
}

// The last coffee of 2 x 4.35 at 7 % hands back 4.35 + 0.31, the cent the invoice's rounding of the
// line charged: the stored note and the request carry those amounts as written, each total the sum of
// its parts. Amounts a line brings from outside are never taken: the bound works them out.
TEST_F(NotaCreditoLimitesTest, TheLastUnitsCarryTheNetAndTaxTheLineHasLeftAsWritten) {
    const ProductItemModel cafe435 = lineaVendida(101, "Café molido", 4.35, 2, 0.07);
    const auto emitida = run(emitirFactura({cafe435}));
    ASSERT_EQ(emitida.resultado, R::autorizada) << emitida.texto.toStdString();
    const VentaModel invoice = *emitida.documento;

    ProductItemModel una = cafe435;
    una.cantidad = 1;
    // A line that claims to credit one cent for the unit: it credits the unit's own 4.65.
    ProductItemModel forjada = una;
    forjada.netoLinea = 0.01;
    forjada.itbmsLinea = 0.0;
    const auto primera = emitirNota(invoice, {forjada});
    ASSERT_EQ(primera.resultado, R::autorizada) << primera.texto.toStdString();
    const VentaModel primeraLeida = leida(*primera.documento);
    EXPECT_EQ(centavos(primeraLeida.precioTotal), 465);
    ASSERT_EQ(primeraLeida.items.size(), 1u);
    // A plain line is stored as every line always was.
    EXPECT_FALSE(primeraLeida.items[0].netoLinea.has_value());
    EXPECT_FALSE(primeraLeida.items[0].itbmsLinea.has_value());

    sim.clearRequests();
    const auto ultima = emitirNota(invoice, {una});
    ASSERT_EQ(ultima.resultado, R::autorizada) << ultima.texto.toStdString();
    const VentaModel ultimaLeida = leida(*ultima.documento);
    EXPECT_EQ(centavos(ultimaLeida.precioTotal), 466);
    ASSERT_EQ(ultimaLeida.items.size(), 1u);
    const ProductItemModel& linea = ultimaLeida.items[0];
    EXPECT_EQ(linea.precioUnitario, 4.35);  // the price sold, not one worked back
    ASSERT_TRUE(linea.netoLinea && linea.itbmsLinea);
    EXPECT_EQ(centavos(*linea.netoLinea), 435);
    EXPECT_EQ(centavos(*linea.itbmsLinea), 31);

    const auto pedidos = sim.requestsTo(endpoint::kAutorizar);
    ASSERT_EQ(pedidos.size(), 1);
    const ordered_json pedido = ordered_json::parse(pedidos[0].body.toStdString(), nullptr, false);
    ASSERT_TRUE(pedido.is_object());
    const ordered_json& item = pedido["gitem"].at(0);
    EXPECT_EQ(item["gprecios"]["dprUnit"], "4.350000");
    EXPECT_EQ(item["gprecios"]["dprItem"], "4.350000");
    EXPECT_EQ(item["gitbmsitem"]["dvalITBMS"], "0.310000");
    EXPECT_EQ(item["gprecios"]["dvalTotItem"], "4.660000");
    EXPECT_EQ(pedido["gtot"]["dtotNeto"], "4.35");
    EXPECT_EQ(pedido["gtot"]["dtotITBMS"], "0.31");
    EXPECT_EQ(pedido["gtot"]["dvtot"], "4.66");
    EXPECT_TRUE(run(lineasPorAcreditar(invoice)).empty());
}

// One product on two lines at two prices: each note line stands for its own invoice line, so once
// the first is credited the other is what is offered, and it can be credited in turn.
TEST_F(NotaCreditoLimitesTest, OneProductOnTwoLinesAtTwoPricesIsCreditedLineByLine) {
    const ProductItemModel caro = lineaVendida(101, "Café molido", 10.0, 1, 0.07);
    const ProductItemModel rebajado = lineaVendida(101, "Café molido", 8.0, 2, 0.07);
    const auto emitida = run(emitirFactura({caro, rebajado}));
    ASSERT_EQ(emitida.resultado, R::autorizada) << emitida.texto.toStdString();
    const VentaModel invoice = *emitida.documento;  // 10.70 + 17.12 = 27.82

    ASSERT_EQ(emitirNota(invoice, {caro}).resultado, R::autorizada);
    std::vector<ProductItemModel> quedan = run(lineasPorAcreditar(invoice));
    ASSERT_EQ(quedan.size(), 1u);
    EXPECT_EQ(quedan[0].precioUnitario, 8.0);
    EXPECT_EQ(quedan[0].cantidad, 2);
    // The dearer line has nothing left, whatever the other holds.
    sim.clearRequests();
    const auto otraVez = emitirNota(invoice, {caro});
    EXPECT_EQ(otraVez.resultado, R::error);
    EXPECT_TRUE(otraVez.texto.contains("quedan 0 por acreditar")) << otraVez.texto.toStdString();
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());

    ProductItemModel uno = rebajado;
    uno.cantidad = 1;
    ASSERT_EQ(emitirNota(invoice, {uno}).resultado, R::autorizada);
    quedan = run(lineasPorAcreditar(invoice));
    ASSERT_EQ(quedan.size(), 1u);
    EXPECT_EQ(quedan[0].precioUnitario, 8.0);
    EXPECT_EQ(quedan[0].cantidad, 1);
    const auto resto = emitirNota(invoice, quedan);
    ASSERT_EQ(resto.resultado, R::autorizada) << resto.texto.toStdString();
    EXPECT_TRUE(run(lineasPorAcreditar(invoice)).empty());
    int64_t acreditado = 0;
    for (const VentaModel& nota : run(Database().notasDeCredito(invoice)))
        acreditado += centavos(nota.precioTotal);
    EXPECT_EQ(acreditado, centavos(invoice.precioTotal));
}

// While a cancellation of the invoice may still cancel it at the service (its attempt open in the
// journal, or awaiting confirmation), no note of it goes out.
TEST_F(NotaCreditoLimitesTest, NoNoteWhileACancellationOfTheInvoiceIsOpen) {
    // A cancellation on its way: the service answers it later.
    {
        const VentaModel invoice = factura();
        sim.script(endpoint::kAnular, Behaviour::normal().after(250), 1);
        QCoro::Task<DocumentCanceller::ResultadoAnulacion> anulando =
            anularEnSesion(invoice, QStringLiteral("Factura emitida con el cliente equivocado"));
        ASSERT_TRUE(spinUntil([&] {
            for (const IntentoModel& i : run(AttemptJournal::sinCerrar()))
                if (i.tipo == IntentoModel::kAnulacion && i.numero == *invoice.numeroFactura) return true;
            return false;
        }));
        sim.clearRequests();
        const auto nota = emitirNota(invoice, {cafe(1)});
        EXPECT_EQ(nota.resultado, R::error);
        EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
        EXPECT_EQ(run(std::move(anulando)).resultado, A::anulada);
    }
    // One a kill cut off after its send: its attempt stays open until settled.
    {
        const VentaModel invoice = factura();
        run(AttemptJournal::abrir(
            AttemptJournal::de(IntentoModel::kAnulacion, *invoice.numeroFactura, invoice)));
        sim.clearRequests();
        const auto nota = emitirNota(invoice, {cafe(1)});
        EXPECT_EQ(nota.resultado, R::error);
        EXPECT_TRUE(nota.texto.contains("está por confirmar")) << nota.texto.toStdString();
        EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
        EXPECT_EQ(leida(invoice).estado, almacenado(EstadoDocumento::autorizada));
    }
}

// The bound reads the journal by the invoice's keys: its own open notes and cancellations count,
// those of other invoices do not, however many there are.
TEST_F(NotaCreditoLimitesTest, TheBoundCountsTheJournalEntriesOfItsOwnInvoiceOnly) {
    const VentaModel invoice = factura();
    const VentaModel otra = factura();
    const auto nota = [](const VentaModel& de, std::optional<int64_t> facturaId, const QString& cufe) {
        VentaModel n = DocumentIssuer::notaDeCredito(de, {lineaVendida(101, "Café molido", 10.0, 1, 0.07)});
        n.facturaId = facturaId;
        n.facturaCufe = cufe;
        return n;
    };
    const struct {
        const char* entrada;
        QString tipo;
        VentaModel documento;
        QString numero;
        int64_t estado;
        int64_t cafesContados;  // of the invoice's first line
        bool anulacionAbierta;
    } casos[] = {
        {"an uncertain note of it by CUFE", IntentoModel::kNotaCredito,
         nota(invoice, invoice.id, invoice.cufe), "0000009001", IntentoModel::kIncierto, 1, false},
        {"an open note of it by row, naming no CUFE", IntentoModel::kNotaCredito,
         nota(invoice, invoice.id, QStringLiteral("NA")), "0000009002", IntentoModel::kAbierto, 1, false},
        {"a closed note of it", IntentoModel::kNotaCredito, nota(invoice, invoice.id, invoice.cufe),
         "0000009003", IntentoModel::kCerrado, 0, false},
        {"an uncertain note of another invoice", IntentoModel::kNotaCredito, nota(otra, otra.id, otra.cufe),
         "0000009004", IntentoModel::kIncierto, 0, false},
        {"a note of another invoice once stored in its row", IntentoModel::kNotaCredito,
         nota(otra, invoice.id, otra.cufe), "0000009005", IntentoModel::kIncierto, 0, false},
        {"an open cancellation of it", IntentoModel::kAnulacion, invoice, *invoice.numeroFactura,
         IntentoModel::kAbierto, 0, true},
        {"an open cancellation of another invoice", IntentoModel::kAnulacion, otra, *otra.numeroFactura,
         IntentoModel::kAbierto, 0, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.entrada);
        IntentoModel i = AttemptJournal::de(c.tipo, c.numero, c.documento);
        i.estado = c.estado;
        i.proceso = QStringLiteral("una ejecución anterior");
        const int64_t id = *run(AttemptJournal::abrir(i)).id;
        const Acreditado a = onStorageNow([invoice](DbHandle& h) { return acreditadoEn(h, invoice); });
        EXPECT_EQ(a.porLinea.at(0).cantidad, c.cafesContados);
        EXPECT_EQ(a.anulacionAbierta, c.anulacionAbierta);
        run(AttemptJournal::cerrar(id, QStringLiteral("fin del caso")));
    }
}

// And the other way round: a note the service may hold (its answer lost) stops a cancellation.
TEST_F(NotaCreditoLimitesTest, NoCancellationWhileANoteOfTheInvoiceIsUncertain) {
    const VentaModel invoice = factura();
    sim.script(endpoint::kAutorizar, Behaviour::drop(), 1);
    const auto perdida = emitirNota(invoice, {cafe(1)});
    EXPECT_TRUE(perdida.numeroConsumido) << perdida.texto.toStdString();
    sim.clearRequests();
    const auto r = run(anularEnSesion(invoice, QStringLiteral("Cliente devolvió la mercadería")));
    EXPECT_EQ(r.resultado, A::noEnviada);
    EXPECT_TRUE(r.texto.contains(perdida.numero)) << r.texto.toStdString();
    EXPECT_TRUE(sim.requestsTo(endpoint::kAnular).isEmpty());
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
        antigua.estado = almacenado(EstadoDocumento::autorizada);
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
        EXPECT_EQ(leida(invoice).estado, almacenado(EstadoDocumento::autorizada));
    }
}

TEST_F(NotaCreditoLimitesTest, OnlyAnAuthorisedInvoiceThatIsNoNoteIsCredited) {
    const VentaModel invoice = factura();
    const auto nota = emitirNota(invoice, {cafe(1)});
    ASSERT_TRUE(nota.almacenado());
    const auto deNota = emitirNota(*nota.documento, {cafe(1)});
    EXPECT_EQ(deNota.resultado, R::error);
    EXPECT_TRUE(deNota.texto.contains("es una nota de crédito")) << deNota.texto.toStdString();
    for (const int64_t estado :
         {almacenado(EstadoDocumento::anulada), almacenado(EstadoDocumento::rechazada),
          almacenado(EstadoDocumento::anulacionPorConfirmar), almacenado(EstadoDocumento::pendiente)}) {
        SCOPED_TRACE(estado);
        VentaModel otra = factura();
        otra.estado = estado;
        run(Database().actualizarVenta(otra));
        sim.clearRequests();
        // The listed copy still says authorised; the road reads the stored one.
        otra.estado = almacenado(EstadoDocumento::autorizada);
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
    EXPECT_EQ(leida(acreditada).estado, almacenado(EstadoDocumento::autorizada));

    const VentaModel anulada = factura();
    ASSERT_EQ(run(anularEnSesion(anulada, QStringLiteral("Cliente devolvió la mercadería"))).resultado,
              A::anulada);
    EXPECT_EQ(leida(anulada).estado, almacenado(EstadoDocumento::anulada));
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
    EXPECT_EQ(leida(invoice).estado, almacenado(EstadoDocumento::anulacionPorConfirmar));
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
    EXPECT_EQ(leida(invoice).estado, almacenado(EstadoDocumento::anulada));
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
