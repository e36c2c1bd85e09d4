/*
 * Submits stored offline sales to the simulated tax service and checks what comes back, what was
 * sent and what the database holds afterwards. The fixture creates the shop, stores sales through
 * storedSale and gathers the failure log records, while signedDocument supplies the XML a sale
 * carries. A typical test stores a sale, scripts an answer where it needs one, runs procesarVenta,
 * then rereads the row, because the caller's copy isn't updated by the submission. The simulator's
 * request list is the second witness, showing whether a sale was sent at all and how often. Later
 * tests overlap a submission with a second one or with a deletion, or give the sale's row id to
 * another document.
 */
#include "invoice/provider/venta_sincro.h"

#include <chrono>

#include "invoice/provider/pac_client.h"
#include "invoice/provider/rfe_xml_builder.h"
#include "model/collections.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/database/database.h"
#include "service/fiscal/estado_documento.h"
#include "support/backend_sim_env.h"
#include "support/db_fixture.h"
#include "support/invoice_request_sample.h"
#include "utils/logger.h"

namespace venta_sincro_test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using kestrova::sim::Behaviour;
using kestrova::test::run;
using nlohmann::ordered_json;
namespace endpoint = kestrova::sim::endpoint;

// A document as the signer leaves it: the rFE of the sample request, its placeholder dId replaced.
QByteArray signedDocument(int number) {
    // Starts from a fresh sample request on each call, so calls don't affect one another. A test
    // compares the bytes sent with a second call for the same number, so the result must depend on
    // nothing but the number.
    ordered_json request = kestrova::test::sampleInvoiceRequest();
    // Pads to ten digits, so 45 becomes 0000000045, the same form storedSale writes into
    // numeroFactura.
    const QString dnroDF = QString::number(number).rightJustified(10, u'0');
    request["gdgen"]["dnroDF"] = dnroDF.toStdString();
    QString xml = buildRfeXml(request);
    xml.replace(u"<dId>buscar</dId>"_s,
                u"<dId>FE0120000155596713-2-2015-5900000120240305%1002031123456789%2</dId>"_s.arg(dnroDF).arg(
                    number % 10));
    return xml.toUtf8();
}

// Joins a database fixture with the backend simulator, so one test can look at both the stored row
// and the HTTP request. Tests hold a sale as a plain value and must call reread to see what a
// submission wrote.
class VentaSincroTest : public DbFixture, public kestrova::test::BackendSimFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }

    void SetUp() override {
        DbFixture::SetUp();
        // This time-out is shared state that outlives the test, which is why TearDown resets it. A
        // test may shorten it for a single case, as the hanging server does.
        BackendTimeouts::current().invoice = 10s;
        TiendaModel tienda;
        tienda.id = 1;
        tienda.razonSocial = u"Tienda Kestrova S.A."_s;
        tienda.identificacion = u"155596713-2-2015"_s;
        tienda.secuencial = u"0001-002-46"_s;
        // Two keys in one field, separated by a semicolon. The header check in the first test
        // expects just the first one, "primaria", to be sent.
        tienda.subscriptionKey = u"primaria;secundaria"_s;
        run(Database().agregarTienda(tienda));
        // Keeps only SEVERE records with exactly this message, so unrelated log output can't upset
        // the counts. Rewording the message in the logging code would leave the list empty and
        // fail the cases that expect one record.
        _log = Logger::subscribe([this](const LogRecord& r) {
            if (r.level == LogLevel::SEVERE && r.message == u"Fallo en la emision de la factura") severe << r;
        });
    }
    void TearDown() override {
        // The subscribed lambda captures this fixture and appends to its list, so it has to be
        // removed before the fixture is destroyed. Otherwise a later record would be written
        // through a dangling pointer.
        Logger::unsubscribe(_log);
        BackendTimeouts::resetForTesting();
        DbFixture::TearDown();
    }

    // An offline sale as the sales counter stores it: unsynchronised, estado 5, the signed document.
    VentaModel storedSale(int number, std::optional<QByteArray> xml = std::nullopt) {
        VentaModel v;
        ProductItemModel line;
        line.id = 7;
        line.descripcion = u"Café molido"_s;
        line.cantidad = 2;
        line.precioUnitario = 10.0;
        v.items = {line};
        v.productoTotal = 2;
        v.precioTotal = 19.26;
        v.usuario = 1;
        v.fechaCreacion = QDateTime::currentDateTime().addSecs(-3600);
        // Together with the pending estado below, this is the starting point that the tests
        // compare against: a settled sale has this flag turned to true, an unsettled one still has
        // it false.
        v.esSincronizado = false;
        v.consumidorFinal = u"CONSUMIDOR FINAL"_s;
        v.tipoReceptor = u"02"_s;
        v.numeroFactura = QString::number(number).rightJustified(10, u'0');
        v.tipoPago = u"02"_s;
        v.cufe = u"FE-local-%1"_s.arg(number);
        v.estado = almacenado(EstadoDocumento::pendiente);
        // Passing an empty QByteArray isn't the same as passing nothing: the optional then holds a
        // value, so the empty document is used instead of the default signed one.
        v.setXmlFirmado(xml.value_or(signedDocument(number)));
        // Returns the sale as the database call gives it back, with the row id that reread and the
        // deletions dereference.
        return run(Database().agregarVenta(v));
    }

    // Dereferences the query's result unchecked, so it is only for rows that exist. A test that
    // expects a missing row must query the database itself.
    VentaModel reread(const VentaModel& v) { return *run(Database().obtenerVentaPorId(*v.id)); }

    // Filled by the log subscriber during a submission. Tests that loop over cases clear it at the
    // start of each one, so that a count belongs to one sale.
    QList<LogRecord> severe;

  private:
    int _log = 0;
};

TEST_F(VentaSincroTest, AuthorisedSaleIsSettledAndItsDocumentSentAsItIs) {
    const VentaModel venta = storedSale(45);
    // Taken before the submission so that the stored update time can be shown to come from it; the
    // comparison below allows one millisecond of slack.
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_EQ(run(VentaSincro::procesarVenta(venta)), u"exito");

    const VentaModel after = reread(venta);
    EXPECT_EQ(after.estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(after.esSincronizado, true);
    ASSERT_TRUE(after.fechaActualizacion);
    EXPECT_GE(*after.fechaActualizacion, before.addMSecs(-1));
    // Nothing else of the sale changes.
    VentaModel expected = venta;
    // Copies over just the three fields a settlement may change, then compares whole models. A
    // change to any other compared field, such as the total or the cufe, makes the comparison
    // fail.
    expected.estado = after.estado;
    expected.esSincronizado = after.esSincronizado;
    expected.fechaActualizacion = after.fechaActualizacion;
    EXPECT_EQ(after, expected);

    ASSERT_EQ(sim.requests().size(), 1);
    const auto& sent = sim.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/integrations/punto-venta/v1/autorizar?codigoPlantilla=001");
    EXPECT_EQ(sent.body, signedDocument(45));
    const QList<QByteArray> order{"Content-Type", "Accept", "Ocp-Apim-Subscription-Key", "Expect"};
    QList<QByteArray> names;
    // Picks the four listed headers out of the request in the order they arrived, ignoring others.
    // Comparing the lists then checks order and presence together, and a repeated header would
    // fail too.
    for (const auto& [name, value] : sent.headers) {
        if (order.contains(name)) names << name;
    }
    EXPECT_EQ(names, order);
    EXPECT_EQ(sent.header("Content-Type"), "application/xml; charset=utf-8");
    EXPECT_EQ(sent.header("Accept"), "application/json, text/plain, */*");
    EXPECT_EQ(sent.header("Ocp-Apim-Subscription-Key"), "primaria");
    EXPECT_TRUE(sent.header("Expect"));
    EXPECT_TRUE(severe.isEmpty());
}

TEST_F(VentaSincroTest, EachAnswerSettlesTheSaleOrLeavesItPending) {
    // One row per kind of answer. The flag settled stands for two stored facts at once,
    // esSincronizado and the presence of fechaActualizacion, while failure decides both how the
    // result text is compared and whether one SEVERE record is expected.
    struct Case {
        const char* name;
        Behaviour behaviour;
        QString result;  // exact, or the start of a failure's text
        int64_t estado;
        bool settled;
        bool failure;  // logged at SEVERE
    };
    // A refusal normally settles the sale as rechazada, with its errors joined by a comma and a
    // space. The exception is an error containing lowercase "inactiva", which leaves it pending;
    // "Inactiva" with a capital doesn't count. Error statuses, unreadable answers and lost
    // connections also leave it pending, so it can be submitted again.
    const Case cases[] = {
        {"refused with two errors", Behaviour::refuse({"RUC inválido", "Fecha fuera de plazo"}),
         u"RUC inválido, Fecha fuera de plazo"_s, almacenado(EstadoDocumento::rechazada), true, false},
        {"refused, branch inactive", Behaviour::refuse({"La sucursal está inactiva", "Reintente"}),
         u"La sucursal está inactiva, Reintente"_s, almacenado(EstadoDocumento::pendiente), false, false},
        {"refused, Inactiva in capitals", Behaviour::refuse({"Sucursal Inactiva"}), u"Sucursal Inactiva"_s,
         almacenado(EstadoDocumento::rechazada), true, false},
        {"refused without errors", Behaviour::refuse(nullptr), u"null"_s,
         almacenado(EstadoDocumento::rechazada), true, false},
        // Its first answer was lost and the service holds the number: issued, awaiting a check.
        {"already authorised",
         Behaviour::refuse({"El documento 0000000104 ya fue autorizado para la sucursal 0001 y el punto de "
                            "facturación 002."}),
         u"La factura 0000000104 ya estaba autorizada en el servicio; queda por verificar."_s,
         almacenado(EstadoDocumento::porVerificar), true, false},
        {"refused with an errors object",
         Behaviour::custom(200, R"({"message":"RECHAZADO","errors":{"a":"x"}})"), uR"({"a":"x"})"_s,
         almacenado(EstadoDocumento::rechazada), true, false},
        {"error status", Behaviour::errorStatus(500, {{"message", "Falla"}, {"errors", {"Servicio caído"}}}),
         u"Servicio caído"_s, almacenado(EstadoDocumento::pendiente), false, false},
        {"error status saying inactiva", Behaviour::errorStatus(503, {{"errors", {"inactiva"}}}),
         u"inactiva"_s, almacenado(EstadoDocumento::pendiente), false, false},
        {"plain text", Behaviour::custom(200, "AUTORIZADO", "text/plain"),
         u"La respuesta del servicio no es un objeto JSON (estado 200)."_s,
         almacenado(EstadoDocumento::pendiente), false, true},
        {"unreadable JSON", Behaviour::garbage(), u"La respuesta del servicio no es un objeto JSON"_s,
         almacenado(EstadoDocumento::pendiente), false, true},
        {"HTML 502", Behaviour::html502(), u"La respuesta del servicio no es un objeto JSON (estado 502)."_s,
         almacenado(EstadoDocumento::pendiente), false, true},
        {"hanging server", Behaviour::hang(), u"El servicio no respondió"_s,
         almacenado(EstadoDocumento::pendiente), false, true},
        {"dropped connection", Behaviour::drop(), u"No se pudo conectar con el servicio"_s,
         almacenado(EstadoDocumento::pendiente), false, true},
    };
    // The order of the cases matters: numbers run from 100, so the fifth case gets 104, the number
    // its scripted error text and expected result quote. Inserting a case before it means changing
    // those texts.
    int number = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        severe.clear();
        // Only the silent server waits out the time-out; every other answer gets time to arrive on a
        // loaded machine.
        BackendTimeouts::current().invoice = c.behaviour.kind == Behaviour::Kind::Hang ? 200ms : 10s;
        sim.script(endpoint::kAutorizarXml, c.behaviour);
        const VentaModel venta = storedSale(number++);
        const QString result = run(VentaSincro::procesarVenta(venta));
        // Failure texts are matched by their beginning only, since what follows may vary; the
        // other results must match in full.
        if (c.failure) {
            EXPECT_TRUE(result.startsWith(c.result)) << result.toStdString();
        } else {
            EXPECT_EQ(result, c.result);
        }
        const VentaModel after = reread(venta);
        EXPECT_EQ(after.estado, c.estado);
        EXPECT_EQ(after.esSincronizado, c.settled);
        EXPECT_EQ(after.fechaActualizacion.has_value(), c.settled);
        // The local cufe has to survive whatever the answer was, refusals included.
        EXPECT_EQ(after.cufe, venta.cufe);
        EXPECT_EQ(severe.size(), c.failure ? 1 : 0);
    }
    sim.resetScripts();
    // Of the thirteen sales stored above, five are settled and eight stay pending, so the query
    // must return eight. A new case that leaves its sale pending raises this number.
    const auto pending = run(Database().obtenerVentasNoSincronizadas());
    EXPECT_EQ(pending.size(), 8u);
}

TEST_F(VentaSincroTest, ASaleWithoutSignedDocumentIsNotSent) {
    struct Case {
        const char* name;
        VentaModel venta;
    };
    // Stored with a document first and then updated without one, because storedSale fills in a
    // signed document when none is given.
    VentaModel none = storedSale(50);
    none.xmlFirmadoBytes.reset();
    run(Database().actualizarVenta(none));
    const VentaModel empty = storedSale(51, QByteArray());
    // Guards the setup: the document must come back present but empty, or this case would merely
    // repeat the one with no document.
    ASSERT_TRUE(empty.xmlFirmadoBytes && empty.xmlFirmadoBytes->empty());
    VentaModel unsaved = storedSale(52);
    unsaved.id.reset();
    const Case cases[] = {{"no document", none}, {"empty document", empty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        severe.clear();
        EXPECT_EQ(run(VentaSincro::procesarVenta(c.venta)), u"La venta no tiene documento firmado.");
        // The whole row must be unchanged, so the sale remains pending instead of being marked as
        // refused.
        EXPECT_EQ(reread(c.venta), c.venta);
        EXPECT_EQ(severe.size(), 1);
    }
    // Without an id there is no stored row to reread, so this sale stays out of the loop and only
    // some message is required.
    EXPECT_FALSE(run(VentaSincro::procesarVenta(unsaved)).isEmpty());
    EXPECT_TRUE(sim.requests().isEmpty());
}

// QCoro tasks start running when called, so both submissions are under way before the first
// co_await. Awaiting the first before creating the second would run them one after the other. The
// sale is taken by value, so it lives in the coroutine's frame across the suspensions.
QCoro::Task<QStringList> submitTwiceAtOnce(VentaModel venta) {
    QCoro::Task<QString> first = VentaSincro::procesarVenta(venta);
    QCoro::Task<QString> second = VentaSincro::procesarVenta(venta);
    QStringList results;
    results << co_await std::move(first);
    results << co_await std::move(second);
    co_return results;
}

TEST_F(VentaSincroTest, OneSaleIsNeverSubmittedTwiceAtOnce) {
    const VentaModel venta = storedSale(60);
    // The answer waits, so the second submission starts while the first is in flight.
    sim.script(endpoint::kAutorizarXml, Behaviour::normal().after(100));
    // Both callers get "exito" although a single request went out, so the second call shares in
    // the outcome instead of failing or sending again.
    EXPECT_EQ(run(submitTwiceAtOnce(venta)), (QStringList{u"exito"_s, u"exito"_s}));
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizarXml).size(), 1);

    // The caller's copy is stale now; the sale is settled and is not sent again.
    EXPECT_EQ(run(VentaSincro::procesarVenta(venta)), u"exito");
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizarXml).size(), 1);
    EXPECT_EQ(reread(venta).estado, almacenado(EstadoDocumento::autorizada));

    // Another sale at the same time is sent on its own.
    const VentaModel other = storedSale(61);
    EXPECT_EQ(run(submitTwiceAtOnce(other)), (QStringList{u"exito"_s, u"exito"_s}));
    // The request list isn't cleared in between: one request for sale 60 plus one for sale 61
    // makes two.
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizarXml).size(), 2);
}

// A sale deleted while its later submission waits for the answer stays deleted: the outcome is
// written on the sale as stored then, never on the copy that was sent.
TEST_F(VentaSincroTest, AnAnswerForASaleDeletedMeanwhileDoesNotBringItBack) {
    const VentaModel venta = storedSale(70);
    sim.script(endpoint::kAutorizarXml, Behaviour::normal().after(300));
    bool done = false;
    // The lambda captures nothing and takes its data as parameters. Parameters are copied into the
    // coroutine frame, whereas captures would die with the temporary closure while the submission
    // is still waiting.
    auto sending = [](VentaModel v, bool* done) -> QCoro::Task<void> {
        co_await VentaSincro::procesarVenta(std::move(v));
        *done = true;
    }(venta, &done);
    // Waits until the simulator has the request, so that the deletion falls between the sending
    // and the delayed answer. Deleting earlier would test a sale that is already gone before it is
    // sent.
    ASSERT_TRUE(
        kestrova::test::spinUntil([&] { return sim.requestsTo(endpoint::kAutorizarXml).size() == 1; }));
    run(Database().eliminarVenta(*venta.id));
    // The row is checked only after the submission has finished, when any write of its outcome has
    // already happened.
    ASSERT_TRUE(kestrova::test::spinUntil([&] { return done; }));
    EXPECT_FALSE(run(Database().obtenerVentaPorId(*venta.id)));
}

// The caller read the sale before a clearing or a restore gave its row id to another document: the
// submission sends nothing in its place and says so; that other document is sent when it is asked for.
TEST_F(VentaSincroTest, ASaleWhoseRowIdNowHoldsAnotherDocumentIsNotSentInItsPlace) {
    const VentaModel leida = storedSale(80);
    VentaModel otra = storedSale(81);
    run(Database().eliminarVenta(*otra.id));
    // Overwrites the row of sale 80 with document 81: after its own row is deleted, otra takes
    // over the id of leida. The caller's copy and the stored row now share an id but differ in
    // numeroFactura.
    otra.id = leida.id;
    run(Database().actualizarVenta(otra));

    const QString resultado = run(VentaSincro::procesarVenta(leida));
    EXPECT_TRUE(resultado.contains(u"ya no está guardada"_s)) << resultado.toStdString();
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizarXml).isEmpty());
    // The document now in that row must be left exactly as it was, still pending, so that the next
    // call can send it.
    EXPECT_EQ(reread(otra), otra);

    EXPECT_EQ(run(VentaSincro::procesarVenta(otra)), u"exito");
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizarXml).size(), 1);
    EXPECT_EQ(reread(otra).estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(reread(otra).numeroFactura, otra.numeroFactura);
}

}  // namespace venta_sincro_test
