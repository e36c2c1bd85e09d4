// Every branch of the issuing road, for an invoice and a credit note: which outcomes consume the
// document's number together with a record of the attempt, which leave it free, and how a store
// sequence behind the service heals.

#include "invoice/issuing_fixture.h"
#include "service/fiscal/estado_documento.h"
#include "support/fake_signer.h"

namespace document_issuer_test {

using namespace issuing_test;
using R = DocumentIssuer::Resultado;

// Adds nothing to the shared fixture: it gives these tests a suite name of their own, while the
// simulated service, the counters and the emitting helpers come from the issuing fixture.
class DocumentIssuerTest : public IssuingFixture {};

// Takes the counters before an attempt, scripts one answer, issues one document and compares what
// moved. The whole table runs twice, first as invoices and then as credit notes, so each row must
// hold for both kinds.
TEST_F(DocumentIssuerTest, EveryOutcomeThatIsNoClearRefusalConsumesTheNumberWithARecord) {
    struct Case {
        const char* name;
        Behaviour behaviour;
        R invoice;        // the invoice's outcome (no offline road)
        // Read together with the stored flag: a number that is consumed without a kept document is
        // what the outcome must report as numeroConsumido. "unreadable success" gives consumed but
        // not stored, so true; "authorised" gives both, so false.
        bool consumed;    // the number is gone, with or without its document
        bool stored;      // the invoice is stored
        bool record;      // an answer or a record of the attempt is kept
        bool noteStored;  // a credit note with the same answer is stored
    } cases[] = {
        {"authorised", Behaviour::normal(), R::autorizada, true, true, false, true},
        {"refused", Behaviour::refuse({"RUC del receptor inválido"}), R::rechazada, false, false, false,
         false},
        {"error status with JSON", Behaviour::errorStatus(500, {{"message", "caído"}}), R::errorEstado, false,
         false, true, false},
        {"gateway page", Behaviour::html502(), R::respuestaInvalida, false, false, false, false},
        {"unreadable 3xx", Behaviour::custom(302, "<<no json>>", "text/plain"), R::respuestaInvalida, false,
         false, false, false},
        {"unreadable success", Behaviour::garbage(), R::respuestaInvalida, true, false, true, false},
        {"success cut short", Behaviour::truncated(12), R::respuestaInvalida, true, false, true, false},
        {"authorised, document unreadable, CUFE named", Behaviour::unreadable(true), R::autorizadaIlegible,
         true, true, true, true},
        // Stored "por verificar" with its lines: the service said it authorised it.
        {"authorised, document unreadable, no CUFE", Behaviour::unreadable(false), R::porVerificar, true,
         true, true, true},
        {"authorised, no CUFE named", Behaviour::withoutCufe(), R::porVerificar, true, true, true, true},
        // Set aside under its number, to be settled by sending the same request again.
        {"answer after the time-out", Behaviour::normal().after(1500), R::porConfirmar, true, false, true,
         false},
        {"connection dropped", Behaviour::drop(), R::porConfirmar, true, false, true, false},
    };
    for (const bool nota : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (nota ? " (credit note)" : " (invoice)"));
            // Must come before the counters are read. factura() issues a real invoice, which takes
            // a number and stores a document, and both would otherwise be counted as the work of
            // the credit note.
            const VentaModel credited = nota ? factura() : VentaModel{};
            const int64_t before = siguiente();
            const size_t records = constancias();
            const size_t stored = documentos().size();
            // Drops the requests of the earlier rounds and of the credited invoice, so that the
            // count of one below covers this attempt alone and would show a silent resend.
            sim.clearRequests();
            sim.script(endpoint::kAutorizar, c.behaviour, 1);
            const DocumentIssuer::ResultadoEmision r =
                nota ? emitirNota(credited, {lineaVendida(103, "Café en grano", 12.5, 1, 0.0)})
                     : run(emitirFactura({lineaVendida(101, "Café molido", 10.0, 1, 0.07)}));
            // The expectation for a note has its own column, although in this table it agrees with
            // the invoice's in each row. A rule that differs for notes can be written there
            // without touching the invoices.
            const bool keptDocument = nota ? c.noteStored : c.stored;
            EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
            // The outcome column is written for invoices, so a note is checked by its effects: the
            // document kept, the number and the record.
            if (!nota) {
                EXPECT_EQ(r.resultado, c.invoice);
            }
            EXPECT_EQ(r.almacenado(), keptDocument);
            EXPECT_EQ(documentos().size(), stored + (keptDocument ? 1 : 0));
            EXPECT_EQ(siguiente(), before + (c.consumed ? 1 : 0));
            EXPECT_EQ(r.numeroConsumido, c.consumed && !keptDocument);
            // When a number is lost without a document, the text shown to the user has to name it,
            // so that the gap in the numbering can be explained.
            if (r.numeroConsumido) {
                EXPECT_TRUE(r.texto.contains(r.numero)) << r.texto.toStdString();
            }
            // Polled for up to three seconds rather than read once, so a record written shortly
            // after the outcome is returned still counts.
            EXPECT_TRUE(spinUntil([&] { return constancias() == records + (c.record ? 1 : 0); }, 3s))
                << constancias() - records;
            // What comes after is never refused for its number.
            sim.resetScripts();
            // Sent with the scripts cleared, this sale tests the counter from the service's side.
            // Had a number the service took been left free, this sale would reuse it and come back
            // as numeroUsado.
            const DocumentIssuer::ResultadoEmision next =
                run(emitirFactura({lineaVendida(101, "Café molido", 10.0, 1, 0.07)}));
            EXPECT_EQ(next.resultado, R::autorizada) << next.texto.toStdString();
        }
    }
}

TEST_F(DocumentIssuerTest, AConnectionNeverMadeLeavesTheNumberFree) {
    const int64_t before = siguiente();
    // Nothing is expected to listen on port 1 of the local machine, so the connection itself fails
    // and no request goes out.
    selling_test::useSettings(QStringLiteral("http://127.0.0.1:1"));
    const auto r = run(emitirFactura({lineaVendida(101, "Café molido", 10.0, 1, 0.07)}));
    // Differs from porConfirmar, the outcome of a dropped connection: there the service may have
    // seen the number, so it is consumed, while here it cannot have, so the number stays free for
    // the next sale.
    EXPECT_EQ(r.resultado, R::sinRespuesta);
    EXPECT_FALSE(r.numeroConsumido);
    EXPECT_EQ(siguiente(), before);
}

// factura() takes 45, so the note is 46. Its answer is held back for 1500 ms, longer than the
// client waits, which leaves the note to be confirmed with its number spent.
TEST_F(DocumentIssuerTest, ALateCreditNoteAnswerDoesNotStopTheCounter) {
    const VentaModel invoice = factura();
    sim.script(endpoint::kAutorizar, Behaviour::normal().after(1500), 1);
    const auto nota = emitirNota(invoice, {lineaVendida(101, "Café molido", 10.0, 1, 0.07)});
    EXPECT_EQ(nota.resultado, R::porConfirmar);
    EXPECT_TRUE(nota.numeroConsumido);
    EXPECT_EQ(nota.numero, "0000000046");
    // The service did authorise 46 late; the next sale takes 47 and is authorised.
    ASSERT_TRUE(spinUntil([&] { return sim.authorisedDocuments().size() == 2; }, 5s));
    // The wait above ends once the service holds both the invoice and the late note. Sending the
    // sale earlier could pass even with 46 reused, because the service would not yet know that
    // number.
    const auto venta = run(emitirFactura({lineaVendida(101, "Café molido", 10.0, 1, 0.07)}));
    EXPECT_EQ(venta.resultado, R::autorizada);
    EXPECT_EQ(venta.numero, "0000000047");
    // The attempt is kept, naming its number.
    const auto kept = run(Database().obtenerApiLogs());
    // Fatal on purpose: back() on an empty container is undefined.
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(kept.back().message.value_or(QString()).contains("0000000046"));
}

TEST_F(DocumentIssuerTest, ASequenceBehindTheServiceHealsOnePressAtATime) {
    // Two numbers the service holds and the store does not (answers lost, or a process ended
    // between the authorisation and its commit).
    yaAutorizado(QStringLiteral("0000000045"));
    yaAutorizado(QStringLiteral("0000000046"));
    // Each press sends one request, learns that its number is taken and moves the sequence by one.
    // The issuer does not retry by itself, so two held numbers cost two failed presses.
    for (const char* refused : {"0000000045", "0000000046"}) {
        const auto r = run(emitirFactura({lineaVendida(101, "Café molido", 10.0, 1, 0.07)}));
        EXPECT_EQ(r.resultado, R::numeroUsado);
        EXPECT_EQ(r.numero, refused);
        EXPECT_FALSE(r.almacenado());
    }
    // Two refusals moved 45 to 47, and the authorised third sale then leaves 48. The sequence
    // keeps its last part without padding, while the document number is padded to ten digits.
    EXPECT_EQ(secuencial(), "0001-002-47");
    const auto third = run(emitirFactura({lineaVendida(101, "Café molido", 10.0, 1, 0.07)}));
    EXPECT_EQ(third.resultado, R::autorizada);
    EXPECT_EQ(third.numero, "0000000047");
    EXPECT_EQ(secuencial(), "0001-002-48");
}

// Whatever shows the store is told each time the road moves its sequence, and only then.
TEST_F(DocumentIssuerTest, TheCallerIsToldWhenTheStoresSequenceMoved) {
    // A refusal leaves the sequence where it was and gives no notice. A number already held by the
    // service gives one although no document is stored, because the sequence moves past it.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        R resultado;
        int avisos;
    } cases[] = {
        {"authorised", [] {}, R::autorizada, 1},
        {"refused", [this] { sim.script(endpoint::kAutorizar, Behaviour::refuse({"RUC inválido"}), 1); },
         R::rechazada, 0},
        {"a number the service holds",
         [this] { yaAutorizado(QString("%1").arg(siguiente(), 10, 10, QChar('0'))); }, R::numeroUsado, 1},
        {"no answer, the number consumed", [this] { sim.script(endpoint::kAutorizar, Behaviour::hang(), 1); },
         R::porConfirmar, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs inside the loop, just before the sale, because the third case reads siguiente() and
        // needs the number as the earlier cases left it. That number is padded to ten digits, the
        // form in which the service holds it.
        c.prepare();
        int avisos = 0;
        DocumentIssuer::Documento d;
        d.venta = registro({lineaVendida(101, "Café molido", 10.0, 1, 0.07)});
        // Counts the calls in a variable of this round, so a notice given twice fails the test as
        // much as a missing one.
        d.tiendaCambiada = [&avisos] { ++avisos; };
        const auto r = emitir(std::move(d));
        EXPECT_EQ(r.resultado, c.resultado) << r.texto.toStdString();
        EXPECT_EQ(avisos, c.avisos);
        sim.resetScripts();
    }
}

// Neither sequence can move on: the first has a fourth part, and the last part of the second is
// the largest 64-bit signed value, so adding one would overflow. The issuer must notice this
// before sending, or the service could authorise a document whose number the store cannot move
// past.
TEST_F(DocumentIssuerTest, ADocumentTheStoreCouldNotKeepIsNotSent) {
    for (const QString& secuencial :
         {QStringLiteral("0001-002-45-7"), QStringLiteral("0001-002-9223372036854775807")}) {
        SCOPED_TRACE(secuencial.toStdString());
        fijarSecuencial(secuencial);
        // Checks that the odd value was really stored before relying on it. The qualified name is
        // needed because the loop variable hides the fixture's method.
        ASSERT_EQ(IssuingFixture::secuencial(), secuencial);
        sim.clearRequests();
        const auto r = run(emitirFactura({lineaVendida(101, "Café molido", 10.0, 1, 0.07)}));
        EXPECT_EQ(r.resultado, R::error);
        EXPECT_TRUE(r.texto.contains("no puede avanzar")) << r.texto.toStdString();
        EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
        EXPECT_EQ(IssuingFixture::secuencial(), secuencial);
    }
}

TEST_F(DocumentIssuerTest, ACreditNoteWithoutAnAnswerNeverTakesTheOfflineRoad) {
    const VentaModel invoice = factura();
    // The request is sent and gets no answer, so the service may have authorised the note. That is
    // why the outcome is porConfirmar and not an offline document under the same number.
    sim.script(endpoint::kAutorizar, Behaviour::hang(), 1);
    DocumentIssuer::Documento d;
    d.venta = registro({lineaVendida(101, "Café molido", 10.0, 1, 0.07)});
    d.tipoDocumento = VentaModel::kTipoNotaCredito;
    d.referenciada = invoice;
    d.fueraDeLinea = true;  // asked for, and still not taken
    const auto r = emitir(std::move(d));
    EXPECT_EQ(r.resultado, R::porConfirmar);
    EXPECT_FALSE(r.almacenado());
    // An offline document would be stored with esSincronizado false, so no stored document may
    // carry that value.
    for (const VentaModel& v : documentos())
        EXPECT_NE(v.esSincronizado, false) << v.numeroFactura->toStdString();
}

TEST_F(DocumentIssuerTest, AnOfflineSaleIsNeverStoredWithoutItsCufe) {
    sinConexion();
    DocumentIssuer::Documento d;
    d.venta = registro({lineaVendida(101, "Café molido", 10.0, 1, 0.07)});
    d.fueraDeLinea = true;
    const auto r = emitir(std::move(d));
    // Restored before the assertions, since a failed ASSERT leaves the test at once and would skip
    // it.
    conConexion();
    ASSERT_EQ(r.resultado, R::fueraDeLinea) << r.texto.toStdString();
    ASSERT_TRUE(r.almacenado());
    EXPECT_FALSE(r.documento->cufe.trimmed().isEmpty());
    // "NA" is the text a document carries before it has a CUFE, so a check for blank text alone
    // would let it through.
    EXPECT_NE(r.documento->cufe, "NA");
    // Reads the row back by its id, so the CUFE is checked in the database and not just in the
    // returned object.
    EXPECT_EQ(run(Database().obtenerVentaPorId(*r.documento->id))->cufe, r.documento->cufe);
}

TEST_F(DocumentIssuerTest, AnOfflineSaleWhoseSignedDocumentNamesNoCufeIsNotStored) {
    struct Case {
        const char* name;
        const char* cufe;  // the signed document's CUFE element
        bool stored;
    } cases[] = {
        {"empty CUFE", "<dId></dId>", false},
        {"blank CUFE", "<dId>  \n </dId>", false},
        {"no CUFE at all", "", false},
        {"CUFE named", "<dId>FE-0123456789</dId>", true},  // the same stand-in, naming one
    };
    QTemporaryDir signers;
    int signer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The four answers differ only in the element placed after dVerForm, and each carries a
        // signature, so the outcome can depend on nothing but the CUFE.
        const QByteArray signedXml =
            QByteArray(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rFE xmlns=\"http://dgi-fep.mef.gob.pa\">"
                "<dVerForm>1.00</dVerForm>") +
            c.cufe +
            "<gDGen><iAmb>2</iAmb></gDGen><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">"
            "<ds:SignatureValue>QUFB</ds:SignatureValue></ds:Signature></rFE>";
        // Each case gets a folder of its own under the temporary directory, so the request file
        // checked below cannot come from an earlier round.
        const QString exe = kestrova::test::signerAnswering(
            signers.path() + QStringLiteral("/app-%1").arg(++signer), signedXml);
        DocumentIssuer::options().signer = SignerOptions{exe};
        // Set again in each round, because the retry that ends a failed round points the settings
        // back to the simulator.
        selling_test::useSettings(QStringLiteral("http://127.0.0.1:1"));  // the service cannot be reached
        const QString before = secuencial();
        const size_t stored = documentos().size();
        const size_t records = constancias();

        DocumentIssuer::Documento d;
        d.venta = registro({lineaVendida(101, "Café molido", 10.0, 1, 0.07)});
        d.fueraDeLinea = true;
        const auto r = emitir(std::move(d));
        // The fake signer leaves this file when it is run. Without the check, a failure before the
        // signing step could pass for a refused CUFE.
        EXPECT_TRUE(QFile::exists(exe + "/signer/jre/bin/request")) << "the offline road did not sign";
        if (c.stored) {
            EXPECT_EQ(r.resultado, R::fueraDeLinea) << r.texto.toStdString();
            ASSERT_TRUE(r.almacenado());
            EXPECT_EQ(run(Database().obtenerVentaPorId(*r.documento->id))->cufe, "FE-0123456789");
            EXPECT_EQ(documentos().size(), stored + 1);
            // The sale that was stored ends its round here; the checks below are for failures,
            // which must leave documents, sequence and records as they were.
            continue;
        }
        EXPECT_EQ(r.resultado, R::firmaFallida) << r.texto.toStdString();
        EXPECT_FALSE(r.almacenado());
        EXPECT_FALSE(r.numeroConsumido);
        EXPECT_EQ(documentos().size(), stored);
        EXPECT_EQ(secuencial().toStdString(), before.toStdString());
        EXPECT_EQ(constancias(), records);

        // The same sale sent again once the service answers takes the number the failure left free.
        selling_test::useSettings(sim.baseUrl().toString());
        DocumentIssuer::options().signer = SignerOptions{QStringLiteral(KESTROVA_BINARY_DIR)};
        const auto retry = run(emitirFactura({lineaVendida(101, "Café molido", 10.0, 1, 0.07)}));
        EXPECT_EQ(retry.resultado, R::autorizada) << retry.texto.toStdString();
        // A failed attempt still reports the number it tried, which lets this line show that the
        // retry took the same one.
        EXPECT_EQ(retry.numero.toStdString(), r.numero.toStdString());
    }
}

TEST_F(DocumentIssuerTest, TheIssuersXmlReadingRefusesADtd) {
    const QByteArray conDtd =
        "<?xml version=\"1.0\"?><!DOCTYPE rFE [<!ENTITY x \"FE-falso\">]><rFE><dId>&x;</dId></rFE>";
    // If the entity were expanded the result would be FE-falso. The whole document is refused
    // instead, and no CUFE is read from it.
    EXPECT_EQ(DocumentIssuer::obtenerDatoXml(conDtd), std::nullopt);
    EXPECT_EQ(DocumentIssuer::obtenerDatoXml("<rFE><dId> FE-1 </dId></rFE>"), QString("FE-1"));
}

TEST_F(DocumentIssuerTest, TheIssuerReadsTheFirstDIdAsWrittenFromAWholeDocument) {
    // The first row joins the text of nested elements, FE-1 and 2 into FE-12, and ignores the
    // later dId. A prefixed r:dId is passed over. An empty dId gives an empty text, while a
    // missing one gives no value. An unclosed element or a byte that is not UTF-8 voids the whole
    // document, even when a complete dId came before it.
    const struct {
        QByteArray xml;
        std::optional<QString> cufe;
    } cases[] = {
        {"<rFE><gDGen><dId>FE-1<x>2</x></dId></gDGen><dId>FE-3</dId></rFE>", QString("FE-12")},
        {"<rFE xmlns:r=\"urn:x\"><r:dId>FE-1</r:dId><dId>FE-2</dId></rFE>", QString("FE-2")},
        {"<rFE><dId/></rFE>", QString()},
        {"<rFE><dNroDF>1</dNroDF></rFE>", std::nullopt},
        {"<rFE><dId>FE-1</dId><roto></rFE>", std::nullopt},
        {"<rFE><dId>FE-\xff</dId></rFE>", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentIssuer::obtenerDatoXml(c.xml), c.cufe) << c.xml.toStdString();
}

TEST_F(DocumentIssuerTest, ACreditNoteIsIssuedOnlyForAnActiveUserAndLeavesTheStock) {
    const VentaModel invoice = factura();
    const UsuarioModel inactivo = vendedorInactivo();
    const std::vector<ProductItemModel> lineas{lineaVendida(101, "Café molido", 10.0, 1, 0.07)};
    const int64_t stock = run(Database().obtenerProductoPorId(101))->cantidadProducto;
    // No user and an inactive user must both be stopped before a request is sent, so neither can
    // use up a number at the service.
    for (const std::optional<UsuarioModel>& usuario :
         {std::optional<UsuarioModel>(), std::optional<UsuarioModel>(inactivo)}) {
        sim.clearRequests();
        const auto r = run(DocumentIssuer::emitirNotaCredito({invoice, lineas, usuario, {}}));
        EXPECT_EQ(r.resultado, R::sinUsuario);
        EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).empty());
    }
    const auto r = run(DocumentIssuer::emitirNotaCredito({invoice, lineas, selling_test::vendedor(), {}}));
    ASSERT_EQ(r.resultado, R::autorizada) << r.texto.toStdString();
    EXPECT_EQ(r.documento->tipoDocumento, VentaModel::kTipoNotaCredito);
    // The note keeps the given lines as they are, does not report a paid cart and, as the last
    // check shows, puts nothing back into the stock.
    EXPECT_EQ(r.documento->items, lineas);
    EXPECT_FALSE(r.carroPagado);
    EXPECT_EQ(run(Database().obtenerProductoPorId(101))->cantidadProducto, stock);
}

TEST_F(DocumentIssuerTest, AProductBecomesALineOfTheCartOrOfACreditNote) {
    ProductoModel p = selling_test::producto(101, "AB-12", "Café molido", 10.0, 5, true, std::nullopt);
    p.cantidad = 3;
    p.descuentoUnitario = 1.5;
    p.codigoAuxiliar = QStringLiteral("AUX");
    p.codigoCPBS = QStringLiteral("5010");
    p.idCPBS = 9;
    p.esSincronizado = false;
    // The product holds 3 in the cart and 5 in stock. The origin decides which line results: from
    // the cart it keeps the 3 and the discount of 1.5, from the product alone it starts at
    // quantity 1 with no discount.
    const ProductItemModel carro = DocumentIssuer::lineaVendida(p, DocumentIssuer::OrigenLinea::carro);
    ProductItemModel esperada;
    esperada.id = 101;
    esperada.descripcion = QStringLiteral("Café molido");
    esperada.codigoPrincipal = QStringLiteral("AB-12");
    esperada.codigoAuxiliar = QStringLiteral("AUX");
    esperada.codigoCPBS = QStringLiteral("5010");
    esperada.cantidadProducto = 5;
    esperada.medida = QStringLiteral("UND");
    esperada.precioUnitario = 10.0;
    esperada.cantidad = 1;
    esperada.itbms = 0.0;
    EXPECT_EQ(DocumentIssuer::lineaVendida(p, DocumentIssuer::OrigenLinea::producto), esperada);
    // Turns the expected product line into the cart line: these four fields are the whole
    // difference between the two origins.
    esperada.cantidad = 3;
    esperada.descuentoUnitario = 1.5;
    esperada.esSincronizado = false;
    esperada.estado = QStringLiteral("ACT");
    EXPECT_EQ(carro, esperada);
}

TEST_F(DocumentIssuerTest, ACreditNoteTakesItsRecordFromTheCreditedInvoice) {
    VentaModel invoice;
    invoice.usuario = 7;
    invoice.cliente = 31;
    invoice.numeroFactura = QStringLiteral("0000000045");
    invoice.consumidorFinal = QStringLiteral("Luis");
    invoice.tipoPago = QStringLiteral("03");
    ProductItemModel sinTasa = lineaVendida(103, "Café en grano", 12.5, 2, 0.0);
    // A line without a rate must count as untaxed here, not fail the note.
    sinTasa.itbms.reset();
    sinTasa.descuentoUnitario = 0.5;
    const VentaModel nota =
        DocumentIssuer::notaDeCredito(invoice, {lineaVendida(101, "Café molido", 10.0, 1, 0.07), sinTasa});
    EXPECT_EQ(nota.items.size(), 2u);
    EXPECT_EQ(nota.productoTotal, 3);
    // The first line gives 10.00 x 1.07 = 10.70 and the second (12.50 - 0.50) x 2 = 24.00. The
    // unit discount is already inside the total, and the note's own descuento stays 0.
    EXPECT_NEAR(nota.precioTotal, 10.7 + 24.0, 1e-9);
    EXPECT_EQ(nota.descuento, 0);
    EXPECT_EQ(nota.usuario, 7);
    EXPECT_EQ(nota.cliente, 31);
    EXPECT_EQ(nota.informacion, QString::fromUtf8("Nota de anulación basada en la factura 0000000045"));
    EXPECT_EQ(nota.consumidorFinal, QString("Luis"));
    EXPECT_EQ(nota.tipoReceptor, QString("02"));
    EXPECT_EQ(nota.tipoPago, QString("03"));
    EXPECT_EQ(nota.tipoDocumento, VentaModel::kTipoNotaCredito);
    EXPECT_EQ(nota.cufe, QString("NA"));
    EXPECT_EQ(nota.estado, almacenado(EstadoDocumento::pendiente));
    EXPECT_EQ(nota.esSincronizado, true);
    // The note must not inherit the id or number of the invoice it credits; it starts with
    // neither, and with "NA" for its CUFE.
    EXPECT_FALSE(nota.id.has_value());
    EXPECT_FALSE(nota.numeroFactura.has_value());
}

}  // namespace document_issuer_test
