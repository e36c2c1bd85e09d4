/*
 * Tests the pass that runs when connectivity changes: it checks reachability, sets the online
 * flag, then sends pending sales, customers and products. The first group of tests injects hooks
 * that write to a shared Journal, so order, overlap and repetition can be checked without a
 * network. The second group uses the default hooks against the back-end simulator and looks at the
 * requests received and the records stored. Passes run asynchronously, so a test triggers one with
 * notifyChange and spins the event loop until it has finished. The database and the
 * isDeviceConnected flag are shared state that tests set up before the pass starts.
 */
#include "connectivity_pass.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QTcpServer>
#include <memory>

#include "model/collections.h"
#include "model/venta_model.h"
#include "service/fiscal/estado_documento.h"
#include "support/backend_sim_env.h"
#include "support/db_fixture.h"
#include "support/debug_lines.h"
#include "support/invoice_request_sample.h"
#include "support/offline_records_fixture.h"
#include "utils/online_flag.h"

namespace connectivity_pass_test {

using kestrova::test::DebugLines;
using kestrova::test::run;
using kestrova::test::spinUntil;

// What the injected steps saw: every check, every record sent (in order), and how many sends were
// under way at once at worst.
struct Journal {
    // Counts calls to the reachability step, so it also tells how many passes got as far as
    // checking.
    int checks = 0;
    QStringList sent;
    int inFlight = 0;
    int mostInFlight = 0;
    // Runs inside the first send only, which lets a test change something while a pass is under
    // way.
    std::function<void()> onFirstSend;
};

// The journal is taken by value because a coroutine keeps its parameters in its own frame: the
// shared pointer keeps the journal alive while the send is suspended.
QCoro::Task<QString> send(std::shared_ptr<Journal> journal, QString what) {
    journal->sent << what;
    // The count rises before the suspension below, so two overlapping sends would push
    // mostInFlight to 2.
    journal->mostInFlight = std::max(journal->mostInFlight, ++journal->inFlight);
    // The callback is cleared before it is called, so a send started from within it cannot run it
    // again.
    if (journal->onFirstSend) std::exchange(journal->onFirstSend, nullptr)();
    // Each send takes a few turns of the event loop, as a network call would.
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // Lowered before the throw, so a refused record does not stay counted as under way.
    --journal->inFlight;
    // A trailing exclamation mark in the record's text is how a test asks for that record to be
    // refused.
    if (what.endsWith("!")) throw std::runtime_error("rechazado");
    co_return QStringLiteral("exito");
}

QCoro::Task<bool> answer(std::shared_ptr<Journal> journal, bool online) {
    ++journal->checks;
    co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    co_return online;
}

// The lambdas are plain functions that call a coroutine and pass the journal by value. Were they
// coroutines themselves, their captures would live in the lambda object and not in the coroutine
// frame.
ConnectivityPass::Hooks hooks(std::shared_ptr<Journal> journal, bool online) {
    ConnectivityPass::Hooks h;
    h.reachable = [journal, online] { return answer(journal, online); };
    h.enviarVenta = [journal](VentaModel v) { return send(journal, "venta " + v.informacion.value_or("")); };
    h.enviarCliente = [journal](ClienteModel c) { return send(journal, "cliente " + c.nombre); };
    h.enviarProducto = [journal](ProductoModel p) { return send(journal, "producto " + p.descripcion); };
    return h;
}

// Triggers a pass and waits for its end. Comparing with the earlier count matters: isRunning alone
// could be false because the pass had not started yet.
void runPass(ConnectivityPass& pass) {
    const int before = pass.finishedPasses();
    pass.notifyChange();
    ASSERT_TRUE(spinUntil([&] { return !pass.isRunning() && pass.finishedPasses() > before; }));
}

class ConnectivityPassTest : public kestrova::test::OfflineRecordsFixture {};

// The flag starts as true, so finding it false afterwards proves that the pass wrote it. Both
// pending records stay unsent.
TEST_F(ConnectivityPassTest, OfflineSetsTheFlagAndSendsNothing) {
    addVenta("a", true);
    addCliente("Ana");
    auto journal = std::make_shared<Journal>();
    isDeviceConnected().set(true);
    ConnectivityPass pass(hooks(journal, false));
    DebugLines debug;
    runPass(pass);
    EXPECT_FALSE(isDeviceConnected().value());
    EXPECT_EQ(journal->checks, 1);
    EXPECT_TRUE(journal->sent.isEmpty());
    EXPECT_EQ(debug.lines(), QStringList());  // the console carries the log only
}

TEST_F(ConnectivityPassTest, AFailingCheckCountsAsOffline) {
    addVenta("a", true);
    auto journal = std::make_shared<Journal>();
    ConnectivityPass::Hooks h = hooks(journal, true);
    // This lambda has no co_await or co_return, so it is not a coroutine: it throws from the call
    // itself, before there is a task to await. The pass has to cover that case as well.
    h.reachable = []() -> QCoro::Task<bool> { throw std::runtime_error("sin red"); };
    isDeviceConnected().set(true);
    ConnectivityPass pass(h);
    runPass(pass);
    EXPECT_FALSE(isDeviceConnected().value());
    EXPECT_TRUE(journal->sent.isEmpty());
}

TEST_F(ConnectivityPassTest, OnlineWithNothingPendingSendsNothing) {
    // The second argument says whether the sale is still pending; false stores one that needs no
    // sending.
    addVenta("ya enviada", false);
    auto journal = std::make_shared<Journal>();
    ConnectivityPass pass(hooks(journal, true));
    DebugLines debug;
    runPass(pass);
    EXPECT_TRUE(isDeviceConnected().value());
    EXPECT_TRUE(journal->sent.isEmpty());
    EXPECT_EQ(debug.lines(), QStringList());
}

// Records are added in the reverse order of the stages, so the expected order cannot come from
// insertion order. Within the sales stage, insertion order does hold, and the sale already sent is
// left out.
TEST_F(ConnectivityPassTest, SendsSalesThenCustomersThenProductsOneAtATime) {
    addProducto("Pan");
    addCliente("Ana");
    addVenta("primera", true);
    addVenta("ya enviada", false);
    addVenta("segunda", true);
    auto journal = std::make_shared<Journal>();
    ConnectivityPass pass(hooks(journal, true));
    runPass(pass);
    EXPECT_EQ(journal->sent, QStringList({"venta primera", "venta segunda", "cliente Ana", "producto Pan"}));
    EXPECT_EQ(journal->mostInFlight, 1);
}

// The refused sale comes first, so both the rest of its own stage and the next stage must still
// run after the exception.
TEST_F(ConnectivityPassTest, AFailedRecordDoesNotStopThePass) {
    addVenta("mala!", true);
    addVenta("buena", true);
    addCliente("Ana");
    auto journal = std::make_shared<Journal>();
    ConnectivityPass pass(hooks(journal, true));
    runPass(pass);
    EXPECT_EQ(journal->sent, QStringList({"venta mala!", "venta buena", "cliente Ana"}));
}

TEST_F(ConnectivityPassTest, ABacklogLongerThanAPageIsSentOnceEachInOrderPageAfterPage) {
    // 250 pending sales (stored in one transaction), every tenth one refused by the send step; a sale
    // removed while the first ones are being sent is not read at all, so the backlog is not read whole
    // at the start.
    const int pending = 250;
    std::vector<int64_t> ids;
    onStorageNow([&](DbHandle& h) {
        h.writeTxnSync([&] {
            for (int i = 0; i < pending; ++i) {
                VentaModel v;
                // Marks 3, 13, 23 and so on up to 243: 25 of the 250 sales are refused, spread
                // over the whole backlog.
                v.informacion = QString::number(i) + (i % 10 == 3 ? "!" : "");
                v.fechaCreacion = QDateTime::currentDateTime();
                v.esSincronizado = false;
                v.tipoPago = "02";
                v.cufe = "NA";
                ids.push_back(ventaModels(h).put(v));
            }
        });
    });
    auto journal = std::make_shared<Journal>();
    ConnectivityPass::Hooks h = hooks(journal, true);
    // Empty steps switch off the customer and product stages, leaving only sales in the journal.
    h.enviarCliente = nullptr;
    h.enviarProducto = nullptr;
    // Index 240 lies near the end of the backlog and is not one of the refused ones, since 240 %
    // 10 is 0. Its absence can therefore come only from the removal.
    const int64_t removed = ids[240];
    journal->onFirstSend = [removed] { run(Database().eliminarVenta(removed)); };
    ConnectivityPass pass(h);
    runPass(pass);
    QStringList expected;
    for (int i = 0; i < pending; ++i)
        if (i != 240) expected << "venta " + QString::number(i) + (i % 10 == 3 ? "!" : "");
    // 249 entries: each sale except number 240, once and in order. A refused sale appears once
    // too, so it is neither retried within the pass nor the cause of a page being read again.
    EXPECT_EQ(journal->sent, expected);
    EXPECT_EQ(journal->mostInFlight, 1);
}

// The pending sale is there to show that an empty step is skipped instead of being called, and
// that the later stages still run.
TEST_F(ConnectivityPassTest, AnEmptySendStepSkipsItsStage) {
    addVenta("a", true);
    addCliente("Ana");
    addProducto("Pan");
    auto journal = std::make_shared<Journal>();
    ConnectivityPass::Hooks h = hooks(journal, true);
    h.enviarVenta = nullptr;
    ConnectivityPass pass(h);
    runPass(pass);
    EXPECT_EQ(journal->sent, QStringList({"cliente Ana", "producto Pan"}));
}

// Changes that arrive during a pass are merged: three notifications lead to one follow-up pass,
// giving two passes and two checks in total. The callback fires on the first send only, so the
// second pass asks for no third.
TEST_F(ConnectivityPassTest, ChangesDuringAPassRunOneMorePassAfterIt) {
    addVenta("a", true);
    addCliente("Ana");
    auto journal = std::make_shared<Journal>();
    ConnectivityPass pass(hooks(journal, true));
    // Three changes arrive while the first record is being sent.
    journal->onFirstSend = [&pass] {
        EXPECT_TRUE(pass.isRunning());
        pass.notifyChange();
        pass.notifyChange();
        pass.notifyChange();
    };
    pass.notifyChange();
    // Waits on isRunning alone, so it relies on that staying true from notifyChange until the
    // follow-up pass has ended too.
    ASSERT_TRUE(spinUntil([&] { return !pass.isRunning(); }));
    EXPECT_EQ(pass.finishedPasses(), 2);
    EXPECT_EQ(journal->checks, 2);
    EXPECT_EQ(journal->mostInFlight, 1) << "no record is sent by two passes at once";
    // The records were left pending by the steps, so the second pass sends them again, after the first.
    EXPECT_EQ(journal->sent, QStringList({"venta a", "cliente Ana", "venta a", "cliente Ana"}));
}

TEST_F(ConnectivityPassTest, AChangeAfterAPassStartsANewOne) {
    auto journal = std::make_shared<Journal>();
    ConnectivityPass pass(hooks(journal, false));
    runPass(pass);
    runPass(pass);
    EXPECT_EQ(journal->checks, 2);
}

TEST_F(ConnectivityPassTest, AFailedListReadEndsThePass) {
    addVenta("a", true);
    auto journal = std::make_shared<Journal>();
    ConnectivityPass pass(hooks(journal, true));
    // The database goes away under the pass: its list read fails, and the flag stays as checked.
    Database::resetForTesting();
    // Whatever is at the documents path, file or folder, is removed, and a plain file takes its
    // place. No folder can then be created there, so the database cannot be opened.
    removeDatabaseFiles();
    QFile::remove(Database::documentsFolder());
    QDir(Database::documentsFolder()).removeRecursively();
    QFile blocker(Database::documentsFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    runPass(pass);
    // The check succeeded before the list was read, so the flag is true even though nothing could
    // be sent.
    EXPECT_TRUE(isDeviceConnected().value());
    EXPECT_TRUE(journal->sent.isEmpty());
    // Removes the blocking file and puts a real folder back, so that code running after this test
    // finds a usable path.
    QFile::remove(Database::documentsFolder());
    QDir().mkpath(Database::documentsFolder());
}

// The pass with its real steps against the back-end simulator: the back-end address of the
// installation settings is asked, then the offline sales are submitted and the pending customers
// and products registered, one after the other, each settled in its record.
class ConnectivityPassBackendTest : public kestrova::test::BackendTest {
  protected:
    // The flag starts as false, so a true value after the pass comes from the check against the
    // simulator. The issuing store uses the simulator's own company and key.
    void SetUp() override {
        BackendTest::SetUp();
        isDeviceConnected().set(false);
        kestrova::test::storeIssuingStore(sim.config().companyRuc, sim.config().subscriptionKey);
    }
    // Stores one unsynchronised sale and returns it as stored, with the id that the test needs
    // later. The number feeds both the invoice number, 45 becoming 0000000045, and the signed
    // sample document, so each sale can be recognised by its request body.
    static VentaModel offlineSale(int number) {
        VentaModel v;
        ProductItemModel line;
        line.id = 7;
        line.descripcion = "Café molido";
        line.cantidad = 1;
        line.precioUnitario = 10.0;
        v.items = {line};
        v.productoTotal = 1;
        v.precioTotal = 10.7;
        v.usuario = 1;
        v.fechaCreacion = QDateTime::currentDateTime();
        v.esSincronizado = false;
        v.tipoReceptor = "02";
        v.numeroFactura = QString::number(number).rightJustified(10, u'0');
        v.tipoPago = "02";
        v.cufe = "NA";
        v.setXmlFirmado(kestrova::test::signedSampleDocument(number));
        return run(Database().agregarVenta(v));
    }
    // Reachability checks are listed by their HEAD method and other requests by endpoint. Logins
    // are dropped, so the expected order does not depend on when one happens.
    QStringList endpointsSent() const {
        QStringList names;
        for (const auto& request : sim.requests())
            names << (request.method == "HEAD" ? "HEAD" : request.endpoint);
        names.removeAll(kestrova::sim::endpoint::kLogin);
        return names;
    }
};

TEST_F(ConnectivityPassBackendTest, SendsSalesThenCustomersThenProductsAndSettlesThem) {
    const VentaModel first = offlineSale(45);
    const VentaModel second = offlineSale(46);
    ClienteModel cliente;
    cliente.nombre = "Ana";
    cliente.identificacion = "8-1-1";
    cliente.estado = "ACT";
    cliente.tipoReceptor = "01";
    cliente.tipoContribuyente = "1";
    run(Database().agregarCliente(cliente));
    ProductoModel producto;
    producto.descripcion = "Pan";
    producto.codigoPrincipal = "P-1";
    producto.precioUnitario = 1.5;
    producto.estado = "ACT";
    producto.kardex = true;
    run(Database().agregarProducto(producto));

    ConnectivityPass pass(ConnectivityPass::defaultHooks());
    runPass(pass);
    EXPECT_TRUE(isDeviceConnected().value());

    namespace endpoint = kestrova::sim::endpoint;
    // The check comes first, then one request per record in stage order.
    EXPECT_EQ(endpointsSent(), QStringList({"HEAD", endpoint::kAutorizarXml, endpoint::kAutorizarXml,
                                            endpoint::kRegistroCliente, endpoint::kRegistroProducto}));
    const QList<kestrova::sim::RecordedRequest> sales = sim.requestsTo(endpoint::kAutorizarXml);
    ASSERT_EQ(sales.size(), 2);
    // The stored signed document must arrive unchanged, with the sales in the order they were
    // saved.
    EXPECT_EQ(sales[0].body, kestrova::test::signedSampleDocument(45));
    EXPECT_EQ(sales[1].body, kestrova::test::signedSampleDocument(46));
    for (const VentaModel& v : {first, second}) {
        // Read again by id, because first and second are copies made before the pass and do not
        // show what it stored.
        const VentaModel stored = *run(Database().obtenerVentaPorId(*v.id));
        EXPECT_EQ(stored.estado, almacenado(EstadoDocumento::autorizada));
        EXPECT_EQ(stored.esSincronizado, true);
    }
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    EXPECT_TRUE(run(Database().obtenerVentasNoSincronizadas()).empty());
    EXPECT_TRUE(run(Database().obtenerClientesNoSincronizados()).empty());
    EXPECT_TRUE(run(Database().obtenerProductosNoSincronizados()).empty());
}

TEST_F(ConnectivityPassBackendTest, ABackEndThatDoesNotAnswerMeansOffline) {
    offlineSale(45);
    // Listening on port 0 lets the system choose a free port. Closing the server at once leaves an
    // address where a connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    pointSettingsAt(QStringLiteral("http://127.0.0.1:%1").arg(port), sim.config());
    ConnectivityPass pass(ConnectivityPass::defaultHooks());
    isDeviceConnected().set(true);
    runPass(pass);
    EXPECT_FALSE(isDeviceConnected().value());
    // Offline leaves the sale pending for a later pass, and the simulator sees no request because
    // the settings now point at the closed port.
    EXPECT_EQ(run(Database().obtenerVentasNoSincronizadas()).size(), 1u);
    EXPECT_TRUE(sim.requests().isEmpty());
}

}  // namespace connectivity_pass_test
