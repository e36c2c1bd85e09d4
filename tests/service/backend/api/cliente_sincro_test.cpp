/*
 * Exercises ClienteSincro between a local database and a simulated back-end, in both directions:
 * procesarCliente sends one customer, refrescarDesdeApi fetches the listing. A send test stores a
 * customer while the device counts as offline, scripts the next answers in `sim`, runs the send,
 * then compares the returned text, the stored flag, the recorded requests and the log. Scripted
 * behaviours are used up in the order they were queued, so each must be queued before the call it
 * is meant for. Most tests store the shop first, because its tax number becomes the company key of
 * the requests.
 */
#include "service/backend/api/cliente_sincro.h"

#include <QTcpServer>

#include "service/backend/api/backend_exception.h"
#include "support/backend_sim_env.h"
#include "utils/id_generator.h"

namespace cliente_sincro_test {

using namespace kestrova::test;
using nlohmann::ordered_json;

// The same value is the local shop's tax number and the company under which the simulator files
// its customers; if the two differed, seeded records would not be found.
const QString kRuc = QStringLiteral("155-1-2024");

class ClienteSincroTest : public BackendTest {
  protected:
    // Not part of the set-up, because one test needs a database without a shop.
    static void addStore() { run(Database().agregarTienda(companyStore(kRuc, QStringLiteral("001-001-1")))); }

    // A customer stored while offline, so not yet sent.
    static ClienteModel storedCustomer(const QString& identificacion) {
        ClienteModel c;
        c.id = nextClockId();
        c.nombre = QStringLiteral("Cliente ") + identificacion;
        c.identificacion = identificacion;
        c.estado = QStringLiteral("ACT");
        c.tipoReceptor = QStringLiteral("01");
        c.tipoContribuyente = QStringLiteral("2");
        c.fechaCreacion = QDateTime::currentDateTime();
        // A row added while connected would not count as unsent, so the device is offline for the
        // insert alone.
        isDeviceConnected().set(false);
        run(Database().agregarCliente(c));
        // Back online before returning, so that the send that follows runs as it would with a
        // connection.
        isDeviceConnected().set(true);
        // The caller's copy has to agree with the stored row, since it is this copy that is handed
        // to procesarCliente.
        c.esSincronizado = false;
        return c;
    }

    static bool flagOf(const ClienteModel& c) {
        // The flag may still be waiting among the pending writes; flushing them on the storage
        // thread first makes the read below see the final value.
        onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
        // The customer must still be stored, as the result is dereferenced without a check. The
        // test that deletes one reads the optional itself.
        return run(Database().obtenerClientePorId(*c.id))->esSincronizado;
    }

    static Json registration(const char* id) {
        return {{"idCliente", id},
                {"nombres", std::string("Remoto ") + id},
                {"tipoReceptor", "01"},
                {"tipoContribuyente", 2},
                {"existeTablaPaises", true}};
    }
};

TEST_F(ClienteSincroTest, SendingSetsTheFlagFromTheOutcome) {
    addStore();
    // Seeded before the loop so that sending 8-2-2 meets an existing record and takes the 409
    // path, which counts as success.
    sim.addCustomer(kRuc, registration("8-2-2"));
    const struct {
        const char* name;
        const char* identificacion;
        // With no value the simulator answers by its own rules; otherwise this replaces its next
        // answer.
        std::optional<Behaviour> behaviour;
        // Left empty where the wording is not fixed; the loop then just requires some text.
        QString result;
        bool flag;
    } cases[] = {
        {"registered", "8-1-1", std::nullopt, "sincronizado", true},
        {"already at the back-end", "8-2-2", std::nullopt, QString::fromUtf8("ya existía (409)"), true},
        {"refused", "8-3-3", Behaviour::refuse(nullptr, "Datos del cliente no válidos"),
         "Datos del cliente no válidos", false},
        {"error status without message", "8-4-4", Behaviour::errorStatus(500, nullptr),
         "Error HTTP 500 al comunicarse con la API administrativa.", false},
        {"unreadable answer", "8-5-5", Behaviour::custom(201, R"({"estado": "sí"})"), "", false},
        // The refusal quotes the customer: the cashier sees it, the log does not.
        {"refused quoting the customer", "8-6-6",
         Behaviour::refuse(nullptr, "El cliente 8-6-6 (Cliente 8-6-6) está dado de baja"),
         "El cliente 8-6-6 (Cliente 8-6-6) está dado de baja", false},
    };
    for (const auto& c : cases) {
        const ClienteModel cliente = storedCustomer(c.identificacion);
        // Scripted for a single request, so the behaviour cannot spill over into the next case.
        if (c.behaviour) sim.script(endpoint::kRegistroCliente, *c.behaviour, 1);
        const QString result = run(ClienteSincro::procesarCliente(cliente));
        if (!c.result.isEmpty()) {
            EXPECT_EQ(result, c.result) << c.name;
        }
        // Holds for each case, including the unreadable answer whose exact text is not compared:
        // the caller has something to show in any event.
        EXPECT_FALSE(result.isEmpty()) << c.name;
        EXPECT_EQ(flagOf(cliente), c.flag) << c.name;
    }
    // The registration as sent, with the store's tax number as the company.
    EXPECT_EQ(sim.requestsTo(endpoint::kRegistroCliente).first().json().dump(),
              R"({"correoCliente":"","digitoVerificador":"","existeTablaPaises":true,"idCliente":"8-1-1",)"
              R"("idEmpresa":"155-1-2024","nombres":"Cliente 8-1-1","paisReceptor":"","tipoContribuyente":2,)"
              R"("tipoReceptor":"01"})");
    // The scripted failures register nothing, and 8-2-2 was there already, so six sends add one
    // customer.
    EXPECT_EQ(sim.customers(kRuc).size(), 2);  // the seeded one and 8-1-1
    // Warnings name the local record, never the customer's identification, not even where the
    // back-end's answer quotes it: the log writer masks it while the customer is sent.
    EXPECT_EQ(loggedAt("WARNING").filter("Fallo al sincronizar cliente").size(), 4);
    // Checked on the messages as logged, so the warning for 8-3-3 has to avoid the identification
    // by itself and cannot lean on the masking.
    EXPECT_FALSE(loggedAt("WARNING").join('\n').contains("8-3-3"));
    // `written` is the output after the log writer's masking, which is where the quoted 8-6-6 has
    // to be gone.
    EXPECT_FALSE(written.join('\n').contains("8-3-3"));
    EXPECT_FALSE(written.join('\n').contains("8-6-6"));
    // The reason given by the back-end must survive, or the warning would be of no use for finding
    // the cause.
    EXPECT_TRUE(loggedAt("WARNING").join('\n').contains("está dado de baja"));
}

TEST_F(ClienteSincroTest, AFlagTheDatabaseRefusesReachesTheCallerAndIsLoggedWithoutTheCustomer) {
    addStore();
    const ClienteModel cliente = storedCustomer("8-8-1");
    // Created after the customer is stored. It fires on updates, so the insert is untouched and
    // the first write it aborts is the one that sets the flag after a successful send.
    rawExec(
        QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON \"ClienteModel\" "
                       "BEGIN SELECT RAISE(ABORT, 'rechazo de prueba'); END;"));
    try {
        run(ClienteSincro::procesarCliente(cliente));
        // Reached when no exception came. Without it the test would pass silently, as the checks
        // on the message sit in the catch block.
        ADD_FAILURE() << "the refused write did not reach the caller";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.motivo(), "La base de datos rechazó el cambio: rechazo de prueba");
    }
    // The back-end did accept the customer, so the failure lies wholly in the local write, after
    // the request.
    EXPECT_EQ(sim.requestsTo(endpoint::kRegistroCliente).size(), 1);
    EXPECT_FALSE(flagOf(cliente)) << "it is sent again at the next pass";
    const QStringList severe = loggedAt("SEVERE");
    // The local id is how a maintainer finds the row, so it must appear in exactly one SEVERE line
    // while the identification stays out of the output.
    ASSERT_EQ(severe.filter(QString::number(*cliente.id)).size(), 1) << severe.join('\n').toStdString();
    EXPECT_FALSE(written.join('\n').contains("8-8-1"));
}

TEST_F(ClienteSincroTest, WithoutNetworkTheFlagStaysFalseAndNothingIsThrown) {
    addStore();
    // Listening and closing again yields a port number on which nothing answers, so the connection
    // is refused at once instead of running into a timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    // Must come before the send, which would otherwise reach the simulator and succeed.
    pointSettingsAt(address, sim.config());

    const ClienteModel cliente = storedCustomer("8-9-9");
    const QString result = run(ClienteSincro::procesarCliente(cliente));
    // Just the beginning is compared; the rest of the text is left open and printed if the check
    // fails.
    EXPECT_TRUE(result.startsWith("No se obtuvo respuesta del servidor")) << result.toStdString();
    EXPECT_FALSE(flagOf(cliente));
    EXPECT_EQ(loggedAt("WARNING").filter(QString::fromUtf8("(¿sin conexión?)")).size(), 1);
}

// Without a shop the two directions differ: a send still goes out with an empty company and is
// refused, while a refresh returns zeros without asking the back-end.
TEST_F(ClienteSincroTest, WithoutAStoreTheCompanyKeyIsEmpty) {
    const ClienteModel cliente = storedCustomer("8-7-7");
    run(ClienteSincro::procesarCliente(cliente));
    EXPECT_EQ(sim.requestsTo(endpoint::kRegistroCliente).first().json()["idEmpresa"], "");
    EXPECT_FALSE(flagOf(cliente));  // the simulated back-end refuses an empty company

    // The three numbers are saved, skipped and total, in that order.
    EXPECT_EQ(run(ClienteSincro::refrescarDesdeApi()), (RefrescoResultado{0, 0, 0}));
    EXPECT_TRUE(sim.requestsTo(endpoint::kListarClientes).isEmpty());
}

TEST_F(ClienteSincroTest, RefreshReadsEveryPageAndSkipsWhatIsHeldOrUnnamed) {
    addStore();
    storedCustomer("8-1-50");  // already held locally
    // Ids 8-1-0 to 8-1-202. With the two raw entries and the repeated 8-1-7 the listing has 206
    // entries, which at 100 a page makes pages of 100, 100 and 6. The locally held 8-1-50 is among
    // them.
    for (int i = 0; i < 203; ++i)
        sim.addCustomer(kRuc, registration(QStringLiteral("8-1-%1").arg(i).toUtf8().constData()));
    sim.addCustomerRaw(kRuc, {{"nombres", "Sin cliente"}});
    sim.addCustomerRaw(kRuc, {{"nombres", "Blanco"}, {"cliente", {{"idCliente", "  "}}}});
    sim.addCustomer(kRuc, registration("8-1-7"));  // listed twice in one refresh

    const RefrescoResultado r = run(ClienteSincro::refrescarDesdeApi());
    EXPECT_EQ(r.total, 206);
    EXPECT_EQ(r.guardados, 202);  // 203 less the one held locally
    EXPECT_EQ(r.omitidos, 4);     // held locally, no customer, blank id, second 8-1-7

    const QList<RecordedRequest> pages = sim.requestsTo(endpoint::kListarClientes);
    // Stops the test here if the count is wrong, because the loop below indexes three pages.
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].target,
                  QStringLiteral(
                      "/auth/admin/clientes/155-1-2024?page=%1&size=100&sort=fechaRegistro%2Cdesc&todos=true")
                      .arg(i)
                      .toUtf8());
    }
    // The 202 saved now plus 8-1-50, which was there before.
    EXPECT_EQ(run(Database().obtenerClientes()).size(), 203u);
    // Four entries are skipped, yet two such lines are expected: not each skip is reported this
    // way.
    EXPECT_EQ(loggedAt("FINE").filter("omitido al refrescar").size(), 2);

    // A refresh changes nothing that is already there.
    const RefrescoResultado again = run(ClienteSincro::refrescarDesdeApi());
    // The 202 customers saved by the first pass are now held too, so all 206 entries are skipped.
    EXPECT_EQ(again, (RefrescoResultado{0, 206, 206}));
}

TEST_F(ClienteSincroTest, RefreshEndsOnAnEmptyPageOrOneWithoutLastAndPassesFailuresOn) {
    addStore();
    EXPECT_EQ(run(ClienteSincro::refrescarDesdeApi()), (RefrescoResultado{0, 0, 0}));
    // An empty first page ends the refresh; no second page is requested.
    EXPECT_EQ(sim.requestsTo(endpoint::kListarClientes).size(), 1);

    // This page has an entry but no "last" field. It has to be taken as the final one, or a
    // refresh could go on asking for pages without end.
    sim.script(endpoint::kListarClientes,
               Behaviour::custom(200, R"({"content":[{"cliente":{"idCliente":"9-1"},"nombres":"Uno"}]})"), 1);
    EXPECT_EQ(run(ClienteSincro::refrescarDesdeApi()), (RefrescoResultado{1, 0, 1}));
    // The count runs on from the first refresh, so this one made a single request.
    EXPECT_EQ(sim.requestsTo(endpoint::kListarClientes).size(), 2);

    // Page 0 holds more, page 1 fails: the failure reaches the caller, page 0's customers stay.
    sim.script(endpoint::kListarClientes,
               Behaviour::custom(200, R"({"content":[{"cliente":{"idCliente":"9-2"}}],"last":false})"), 1);
    // Queued behind the answer above, so it is served for page 1.
    sim.script(endpoint::kListarClientes, Behaviour::refuse(nullptr, "Servicio no disponible"), 1);
    EXPECT_THROW(run(ClienteSincro::refrescarDesdeApi()), AdminApiException);
    // 9-1 from the earlier refresh and 9-2 from page 0: a page is stored before the next one is
    // fetched.
    EXPECT_EQ(run(Database().obtenerClientes()).size(), 2u);
}

// The back-end's answer may come after the customer changed here: a delete or an edit made meanwhile
// stands, and the edit keeps its flag so that it is sent in turn.
TEST_F(ClienteSincroTest, ALateAnswerKeepsADeleteOrAnEditMadeMeanwhile) {
    addStore();
    for (const bool deletion : {true, false}) {
        SCOPED_TRACE(deletion ? "a delete" : "an edit");
        const ClienteModel cliente = storedCustomer(deletion ? "8-7-1" : "8-7-2");
        // Requests add up over both passes of the loop, so arrival is measured against this
        // starting count.
        const qsizetype before = sim.requestsTo(endpoint::kRegistroCliente).size();
        // The delay keeps the request in flight long enough for the local change to be made before
        // the answer.
        sim.script(endpoint::kRegistroCliente, Behaviour::normal().after(300), 1);
        bool done = false;
        // The lambda captures nothing and takes its data as parameters. Parameters are kept in the
        // coroutine frame, whereas captures would live in the lambda object, which is gone after
        // this statement while the coroutine is still suspended.
        auto sending = [](ClienteModel c, bool* done) -> QCoro::Task<void> {
            co_await ClienteSincro::procesarCliente(std::move(c));
            *done = true;
        }(cliente, &done);
        // Once the request is recorded, its content is fixed and the answer is still to come, so
        // the change below falls in between.
        ASSERT_TRUE(
            spinUntil([&] { return sim.requestsTo(endpoint::kRegistroCliente).size() == before + 1; }));
        if (deletion) {
            run(Database().borrarCliente(*cliente.id));
        } else {
            ClienteModel editado = cliente;
            editado.nombre = QStringLiteral("Editado");
            run(Database().actualizarClienteConfirmado(editado));
        }
        ASSERT_TRUE(spinUntil([&] { return done; }));
        // Anything the late answer queued has to be written before the read, or a wrong flag could
        // go unnoticed.
        onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
        const std::optional<ClienteModel> stored = run(Database().obtenerClientePorId(*cliente.id));
        if (deletion) {
            // The late success must not bring the deleted row back.
            EXPECT_FALSE(stored);
        } else {
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->nombre, "Editado");
            EXPECT_FALSE(stored->esSincronizado) << "the edit has still to be sent";
        }
    }
}

}  // namespace cliente_sincro_test
