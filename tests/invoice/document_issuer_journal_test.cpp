// Every document sent has its attempt in the journal first: a kill at any step, a damaged
// issued-number record or a lost answer loses nothing, sends nothing twice and keeps the credit-note
// bound right. Against the simulator over loopback and a real SQLite file, reopened as a new run
// would.

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>

#include "invoice/document_canceller.h"
#include "invoice/issuing_fixture.h"
#include "invoice/nota_credito_limites.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"

namespace document_issuer_journal_test {

using namespace issuing_test;
using R = DocumentIssuer::Resultado;
using A = DocumentCanceller::Resultado;
using Paso = AttemptJournal::Paso;

class DocumentIssuerJournalTest : public JournalCutFixture {
  protected:
    // The file closed and opened again by a new run of the application, which settles at start.
    static QStringList reiniciar() {
        nuevoProceso();
        QStringList avisos;
        for (const AttemptJournal::Asentado& a : run(AttemptJournal::asentarAlIniciar())) avisos << a.texto;
        return avisos;
    }
    static std::vector<IntentoModel> sinCerrar() { return run(AttemptJournal::sinCerrar()); }
    static int64_t cantidadPorAcreditar(const VentaModel& factura, int64_t producto) {
        int64_t queda = 0;
        for (const ProductItemModel& l : run(lineasPorAcreditar(factura)))
            if (l.id == producto) queda += l.cantidad.value_or(0);
        return queda;
    }
    // Every number the service authorised is stored here or open in the journal.
    void nadaPerdido() {
        QSet<int64_t> conocidos;
        for (const VentaModel& v : documentos())
            if (v.numeroFactura) conocidos.insert(v.numeroFactura->toLongLong());
        for (const IntentoModel& i : sinCerrar()) conocidos.insert(i.numero.toLongLong());
        for (const auto& d : sim.authorisedDocuments())
            EXPECT_TRUE(conocidos.contains(d.number.toLongLong())) << "perdido: " << d.number.toStdString();
    }
};

TEST_F(DocumentIssuerJournalTest, ADamagedRecordStopsTheSendUntilRepairedAndTheNextNumberIsRight) {
    struct Case {
        const char* name;
        QByteArray contenido;  // empty: the record's path is a folder
    } cases[] = {
        {"garbage", "{\"0001-002\": 4"},
        {"a text number", "{\"0001-002\": \"45\"}"},
        {"a decimal number", "{\"0001-002\": 45.0}"},
        {"negative", "{\"0001-002\": -1}"},
        {"past 64 bits", "{\"0001-002\": 9223372036854775808}"},
        {"far past 64 bits", "{\"0001-002\": 184467440737095516160}"},
        {"not an object", "[45]"},
        {"a folder", ""},
    };
    const auto first = run(emitirFactura({cafe()}));
    ASSERT_EQ(first.resultado, R::autorizada) << first.texto.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = IssuedNumberRecord::filePath();
        IssuedNumberRecord::forgetForTesting();
        if (c.contenido.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contenido);
        }
        const int64_t before = siguiente();
        sim.clearRequests();
        const auto refused = run(emitirFactura({cafe()}));
        EXPECT_EQ(refused.resultado, R::error);
        EXPECT_TRUE(refused.texto.contains("Para repararlo")) << refused.texto.toStdString();
        EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
        EXPECT_EQ(siguiente(), before);
        EXPECT_TRUE(sinCerrar().empty());

        IssuedNumberRecord::forgetForTesting();  // the repair the text names
        const auto next = run(emitirFactura({cafe()}));
        ASSERT_EQ(next.resultado, R::autorizada) << next.texto.toStdString();
        EXPECT_EQ(next.numero.toLongLong(), before);
        EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse(secuencial())), before);
    }
}

TEST_F(DocumentIssuerJournalTest, AnAuthorisedDocumentIsStoredWhateverBecomesOfTheRecord) {
    // The record breaks while the request is out: the answer is authorised and must be kept.
    AttemptJournal::failPointForTesting() = [](Paso p) {
        if (p == Paso::enviado) QDir().mkpath(IssuedNumberRecord::filePath());
    };
    const auto r = run(emitirFactura({cafe()}));
    ASSERT_EQ(r.resultado, R::autorizada) << r.texto.toStdString();
    ASSERT_TRUE(r.almacenado());
    EXPECT_EQ(run(Database().obtenerVentaPorId(*r.documento->id))->estado,
              almacenado(EstadoDocumento::autorizada));
    // Repaired, the next start writes what the failed write left out.
    QDir(IssuedNumberRecord::filePath()).removeRecursively();
    reiniciar();
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse(secuencial())), r.numero.toLongLong());
}

TEST_F(DocumentIssuerJournalTest, TheRecordsTemporaryFilesAreCleanedUp) {
    const QString path = IssuedNumberRecord::filePath();
    ASSERT_TRUE(run(emitirFactura({cafe()})).almacenado());
    for (const QString& left : {path + ".tmp", path + ".Ab12Cd"}) {
        QFile f(left);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(run(emitirFactura({cafe()})).almacenado());
    const QFileInfo info(path);
    EXPECT_EQ(info.absoluteDir().entryList({info.fileName() + "*"}, QDir::Files),
              QStringList{info.fileName()});
}

TEST_F(DocumentIssuerJournalTest, AKillAtEachStepLosesNothingSendsNothingTwiceAndKeepsTheBound) {
    struct Case {
        const char* name;
        Paso paso;
        bool nota;
        int sent;        // requests that reached the service
        bool stored;     // the document is stored after the start
        bool uncertain;  // it stays in the journal, its number consumed
    } cases[] = {
        {"invoice, after the record", Paso::registrado, false, 0, false, true},
        {"invoice, after the send", Paso::enviado, false, 1, false, true},
        {"invoice, after the answer", Paso::respondido, false, 1, true, false},
        {"note, after the record", Paso::registrado, true, 0, false, true},
        {"note, after the send", Paso::enviado, true, 1, false, true},
        {"note, after the answer", Paso::respondido, true, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VentaModel invoice = factura();  // 2 coffees and the beans
        const int64_t before = siguiente();
        const size_t stored = documentos().size();
        const size_t open = sinCerrar().size();
        sim.clearRequests();
        cortarEn(c.paso);
        const auto cut = c.nota ? emitirNota(invoice, {cafe(2)}) : run(emitirFactura({cafe()}));
        EXPECT_EQ(cut.resultado, R::error);
        EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), c.sent);
        // A road cut short returns no number: the one it carried is in its open attempt.
        const std::vector<IntentoModel> abiertos = sinCerrar();
        ASSERT_FALSE(abiertos.empty());
        const QString numero = abiertos.back().numero;
        ASSERT_FALSE(numero.isEmpty());

        const QStringList shown = reiniciar();
        ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
        EXPECT_TRUE(shown.front().contains(numero)) << shown.front().toStdString();
        EXPECT_EQ(siguiente(), before + 1);
        EXPECT_EQ(documentos().size(), stored + (c.stored ? 1 : 0));
        EXPECT_EQ(sinCerrar().size(), open + (c.uncertain ? 1 : 0));
        nadaPerdido();
        // The bound counts the note once, stored or not.
        if (c.nota) {
            EXPECT_EQ(cantidadPorAcreditar(invoice, 101), 0);
            sim.clearRequests();
            const auto again = emitirNota(invoice, {cafe(1)});
            EXPECT_EQ(again.resultado, R::error) << again.texto.toStdString();
            EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
            const auto cancel =
                run(anularEnSesion(invoice, QStringLiteral("Factura emitida con el cliente equivocado")));
            EXPECT_EQ(cancel.resultado, A::noEnviada) << cancel.texto.toStdString();
        }
        // A second start settles nothing again; the next document takes the next number.
        EXPECT_TRUE(reiniciar().isEmpty());
        sim.clearRequests();
        const auto next = run(emitirFactura({cafe()}));
        ASSERT_EQ(next.resultado, R::autorizada) << next.texto.toStdString();
        EXPECT_EQ(next.numero.toLongLong(), before + 1);
        EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
        nadaPerdido();
    }
}

TEST_F(DocumentIssuerJournalTest,
       AnAuthorisationLeftUnstoredByThisRunIsSettledByTheNextPressWhichSendsNothing) {
    // Storing fails after the service authorised the sale; the counter keeps its cart.
    const int64_t before = siguiente();
    const size_t stored = documentos().size();
    sim.clearRequests();
    cortarEn(Paso::respondido);
    const auto failed = run(emitirFactura({cafe()}));
    ASSERT_EQ(failed.resultado, R::error);
    AttemptJournal::failPointForTesting() = nullptr;

    // The same cart pressed again in the same run: the earlier sale is stored and shown, and the cart
    // is not invoiced a second time behind the cashier's back.
    const auto again = run(emitirFactura({cafe()}));
    EXPECT_EQ(again.resultado, R::error);
    EXPECT_TRUE(again.texto.contains(QStringLiteral("No se envió un documento nuevo")))
        << again.texto.toStdString();
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
    const std::vector<VentaModel> ahora = documentos();
    ASSERT_EQ(ahora.size(), stored + 1);
    const auto guardada = std::find_if(ahora.begin(), ahora.end(), [&](const VentaModel& v) {
        return v.numeroFactura.value_or(QString()).toLongLong() == before;
    });
    ASSERT_NE(guardada, ahora.end());
    EXPECT_EQ(guardada->estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_TRUE(again.texto.contains(*guardada->numeroFactura)) << again.texto.toStdString();
    EXPECT_TRUE(sinCerrar().empty());
    nadaPerdido();

    // Once seen, the next press issues as usual under the next number.
    const auto next = run(emitirFactura({cafe()}));
    ASSERT_EQ(next.resultado, R::autorizada) << next.texto.toStdString();
    EXPECT_EQ(next.numero.toLongLong(), before + 1);
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 2);
}

TEST_F(DocumentIssuerJournalTest, ACancellationKilledAfterItsSendAwaitsConfirmationAndSettlesWhenSentAgain) {
    const VentaModel invoice = factura();
    const QString motivo = QStringLiteral("Factura emitida con el cliente equivocado");
    cortarEn(Paso::enviado);
    EXPECT_EQ(run(anularEnSesion(invoice, motivo)).resultado, A::fallo);
    EXPECT_EQ(run(Database().obtenerVentaPorId(*invoice.id))->estado,
              almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(reiniciar().size(), 1);
    EXPECT_EQ(run(Database().obtenerVentaPorId(*invoice.id))->estado,
              almacenado(EstadoDocumento::anulacionPorConfirmar));
    const auto again = run(anularEnSesion(invoice, motivo));
    EXPECT_EQ(again.resultado, A::anulada) << again.texto.toStdString();
    EXPECT_EQ(run(Database().obtenerVentaPorId(*invoice.id))->estado, almacenado(EstadoDocumento::anulada));
    EXPECT_TRUE(sinCerrar().empty());
}

TEST_F(DocumentIssuerJournalTest, ACancellationAnsweredAfterItsTimeOutMayHaveArrived) {
    const VentaModel invoice = factura();
    sim.script(endpoint::kAnular, Behaviour::normal().after(1500), 1);
    sim.clearRequests();
    const auto r = run(anularEnSesion(invoice, QStringLiteral("Factura emitida con el cliente equivocado")));
    EXPECT_EQ(r.resultado, A::porConfirmar);
    // Sent once, not again as if it had never arrived.
    EXPECT_EQ(sim.requestsTo(endpoint::kAnular).size(), 1);
    EXPECT_EQ(run(Database().obtenerVentaPorId(*invoice.id))->estado,
              almacenado(EstadoDocumento::anulacionPorConfirmar));
}

TEST_F(DocumentIssuerJournalTest, TheCancellerChecksTheStoredRecordNotTheListedCopy) {
    const QString motivo = QStringLiteral("Factura emitida con el cliente equivocado");
    struct Case {
        const char* name;
        std::function<void(const VentaModel&)> since;  // what happened after the copy was listed
        const char* texto;
    } cases[] = {
        {"cancelled since",
         [&](const VentaModel& v) { ASSERT_EQ(run(anularEnSesion(v, motivo)).resultado, A::anulada); },
         "no está autorizado"},
        {"credited since", [&](const VentaModel& v) { ASSERT_TRUE(emitirNota(v, {cafe()}).almacenado()); },
         "tiene notas de crédito"},
        {"removed since", [](const VentaModel& v) { run(Database().eliminarVenta(*v.id)); },
         "ya no está guardado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VentaModel listed = factura();
        c.since(listed);
        sim.clearRequests();
        const auto r = run(anularEnSesion(listed, motivo));
        EXPECT_EQ(r.resultado, A::noEnviada);
        EXPECT_TRUE(r.texto.contains(QString::fromUtf8(c.texto))) << r.texto.toStdString();
        EXPECT_TRUE(sim.requestsTo(endpoint::kAnular).isEmpty());
    }
}

TEST_F(DocumentIssuerJournalTest, NoHostOrNoSecureChannelMeansNeverSent) {
    // Both failures come back at once; the fixture's short time-out could strike first on a loaded
    // machine and turn them into a request that may have been sent.
    BackendTimeouts::current().invoice = 20s;
    BackendTimeouts::current().cancellation = 20s;
    // A server that answers the secure handshake with plain text: no secure channel is set up.
    QTcpServer plano;
    ASSERT_TRUE(plano.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&plano, &QTcpServer::newConnection, &plano, [&plano] {
        while (QTcpSocket* s = plano.nextPendingConnection()) {
            s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            s->disconnectFromHost();
        }
    });
    const QString tls = QStringLiteral("https://127.0.0.1:%1").arg(plano.serverPort());
    for (const QString& base : {QStringLiteral("https://kestrova-sin-host.invalid"), tls}) {
        SCOPED_TRACE(base.toStdString());
        const VentaModel invoice = factura();
        const int64_t before = siguiente();
        selling_test::useSettings(base);
        const auto r = run(emitirFactura({cafe()}));
        EXPECT_EQ(r.resultado, R::sinRespuesta) << r.texto.toStdString();
        EXPECT_FALSE(r.numeroConsumido);
        EXPECT_EQ(siguiente(), before);
        EXPECT_TRUE(sinCerrar().empty());
        const auto c =
            run(anularEnSesion(invoice, QStringLiteral("Factura emitida con el cliente equivocado")));
        EXPECT_EQ(c.resultado, A::fallo) << c.texto.toStdString();
        EXPECT_EQ(run(Database().obtenerVentaPorId(*invoice.id))->estado,
                  almacenado(EstadoDocumento::autorizada));
        selling_test::useSettings(sim.baseUrl().toString());
        const auto next = run(emitirFactura({cafe()}));
        EXPECT_EQ(next.numero.toLongLong(), before);
    }
}

TEST_F(DocumentIssuerJournalTest, ANoteWithoutAnAnswerCountsAgainstItsInvoiceUntilSettled) {
    const VentaModel invoice = factura();
    // The service authorises the whole note, but its answer comes after our time-out.
    sim.script(endpoint::kAutorizar, Behaviour::normal().after(1500), 1);
    const auto lost = emitirNota(invoice, {cafe(2)});
    EXPECT_EQ(lost.resultado, R::porConfirmar);
    EXPECT_TRUE(lost.numeroConsumido);
    ASSERT_EQ(sinCerrar().size(), 1u);
    EXPECT_EQ(cantidadPorAcreditar(invoice, 101), 0);
    sim.clearRequests();
    const auto second = emitirNota(invoice, {cafe(2)});
    EXPECT_EQ(second.resultado, R::error);
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());
    // The beans are still there to credit.
    EXPECT_EQ(emitirNota(invoice, {lineaVendida(103, "Café en grano", 12.5, 1, 0.0)}).resultado,
              R::autorizada);
}

TEST_F(DocumentIssuerJournalTest, AnUnsettledAttemptOutlivesARestoreAndAClearing) {
    const VentaModel invoice = factura();
    const QString backup = Database::backupPath();
    run(Database().createBackUp());
    sim.script(endpoint::kAutorizar, Behaviour::normal().after(1500), 1);
    ASSERT_TRUE(emitirNota(invoice, {cafe(2)}).numeroConsumido);
    ASSERT_EQ(sinCerrar().size(), 1u);

    ASSERT_TRUE(run(Database().restoreDB(backup)).restaurada);
    ASSERT_EQ(sinCerrar().size(), 1u);
    EXPECT_EQ(cantidadPorAcreditar(invoice, 101), 0);
    // Restoring again carries it once.
    ASSERT_TRUE(run(Database().restoreDB(backup)).restaurada);
    EXPECT_EQ(sinCerrar().size(), 1u);

    run(Database().clearAllData());
    const auto kept = sinCerrar();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().facturaCufe, invoice.cufe);
}

TEST_F(DocumentIssuerJournalTest, ADocumentPorVerificarIsListedCreditedAndCancelledAsAuthorised) {
    VentaModel invoice = factura();
    invoice.estado = almacenado(EstadoDocumento::porVerificar);  // its CUFE is its own
    run(Database().actualizarVenta(invoice));
    EXPECT_EQ(run(Database().buscarVentas(invoice.numeroFactura)).ventas.size(), 1u);
    EXPECT_TRUE(acreditable(invoice));
    const auto nota = emitirNota(invoice, {cafe(1)});
    ASSERT_EQ(nota.resultado, R::autorizada) << nota.texto.toStdString();

    VentaModel other = factura();
    other.estado = almacenado(EstadoDocumento::porVerificar);
    run(Database().actualizarVenta(other));
    const auto r = run(anularEnSesion(other, QStringLiteral("Factura emitida con el cliente equivocado")));
    EXPECT_EQ(r.resultado, A::anulada) << r.texto.toStdString();

    // One stored without its CUFE cannot be referenced: not offered, and refused with why.
    VentaModel sinCufe = factura();
    sinCufe.estado = almacenado(EstadoDocumento::porVerificar);
    sinCufe.cufe = QStringLiteral("NA");
    run(Database().actualizarVenta(sinCufe));
    EXPECT_FALSE(acreditable(sinCufe));
    EXPECT_EQ(emitirNota(sinCufe, {cafe(1)}).resultado, R::error);
    const auto sinEnviar =
        run(anularEnSesion(sinCufe, QStringLiteral("Factura emitida con el cliente equivocado")));
    EXPECT_EQ(sinEnviar.resultado, A::noEnviada);
    EXPECT_TRUE(sinEnviar.texto.contains("proveedor")) << sinEnviar.texto.toStdString();
}

TEST_F(DocumentIssuerJournalTest, ASequenceHealedPastAnUncertainAttemptStoresItForVerification) {
    // The service authorised 46 late; this installation only knows the attempt.
    sim.script(endpoint::kAutorizar, Behaviour::normal().after(1500), 1);
    const auto lost = run(emitirFactura({cafe(2)}));
    ASSERT_TRUE(lost.numeroConsumido);
    ASSERT_TRUE(spinUntil([&] { return sim.authorisedDocuments().size() == 1; }, 5s));
    // The sequence goes back to that number (an older copy with the record repaired away).
    IssuedNumberRecord::forgetForTesting();
    onStorageNow([&](DbHandle& h) {
        h.writeTxnSync([&] {
            TiendaModel t = *tiendaModels(h).where().findFirst();
            t.secuencial = QStringLiteral("0001-002-") + QString::number(lost.numero.toLongLong());
            tiendaModels(h).put(t);
        });
    });
    const auto refused = run(emitirFactura({cafe()}));
    EXPECT_EQ(refused.resultado, R::numeroUsado);
    EXPECT_EQ(refused.numero, lost.numero);
    EXPECT_TRUE(sinCerrar().empty());
    bool found = false;
    for (const VentaModel& v : documentos()) {
        if (v.numeroFactura != lost.numero) continue;
        found = true;
        EXPECT_EQ(v.estado, almacenado(EstadoDocumento::porVerificar));
        ASSERT_EQ(v.items.size(), 1u);
        EXPECT_EQ(v.items[0].cantidad, 2);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(run(emitirFactura({cafe()})).resultado, R::autorizada);
}

}  // namespace document_issuer_journal_test
