/*
 * Checks the simulator itself over HTTP: what it records of a request, how it routes it, and how a
 * scripted behaviour takes the place of an endpoint's own answer. A test scripts an endpoint
 * first, then sends requests through the fixture's call() or postJson(), and last compares the
 * answer or the entries in sim.requests(). Failures of the connection itself show up as an answer
 * with no status and a Qt network error.
 */
#include "backend_sim/backend_simulator.h"

#include <QStringDecoder>

#include "tools/backend_sim/sim_http.h"

namespace backend_simulator_test {

using namespace kestrova::test;
using kestrova::sim::Behaviour;
namespace endpoint = kestrova::sim::endpoint;

class BackendSimulatorTest : public SimulatorTest {};

TEST_F(BackendSimulatorTest, RecordsEveryRequestAsSent) {
    // The length is explicit because the first byte is zero, where a plain C string would end. The
    // zero and the 0xff byte show that the body is kept as raw bytes.
    const QByteArray body("\x00\x01 binario \xff", 12);
    call({"POST",
          "/auth/get-reset/8-1%2F2%20x?a=%26&b=+",
          {{"Zeta", "1"}, {"Alpha", ""}, {"Mid", " dos "}},
          body});
    call({"GET", "/no/existe"});

    ASSERT_EQ(sim.requests().size(), 2);
    const auto& first = sim.requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/auth/get-reset/8-1%2F2%20x?a=%26&b=+");
    // Path and query are split at the "?" and stay percent-encoded: %2F does not become a slash,
    // nor "+" a space.
    EXPECT_EQ(first.path(), "/auth/get-reset/8-1%2F2%20x");
    EXPECT_EQ(first.query(), "a=%26&b=+");
    EXPECT_EQ(first.body, body);
    // POST is not the recovery endpoint's method, so it matched none.
    EXPECT_EQ(first.endpoint, QString());
    QList<QByteArray> names;
    for (const auto& header : first.headers) names << header.first;
    // Only relative positions are compared, as Qt adds headers of its own to the request.
    EXPECT_LT(names.indexOf("Zeta"), names.indexOf("Alpha"));
    EXPECT_LT(names.indexOf("Alpha"), names.indexOf("Mid"));
    // Lookup ignores case. A header sent empty gives an empty value, while an absent one gives
    // none, and the spaces around "dos" are trimmed.
    EXPECT_EQ(first.header("alpha"), QByteArray(""));
    EXPECT_EQ(first.header("MID"), QByteArray("dos"));
    EXPECT_FALSE(first.header("Absent"));
    EXPECT_EQ(sim.requests()[1].target, "/no/existe");
}

TEST_F(BackendSimulatorTest, UnknownPathsAndMethods) {
    EXPECT_EQ(call({"GET", "/auth/nada"}).status, 404);
    // The path exists but not with this method, hence 405 and not 404.
    EXPECT_EQ(call({"GET", "/auth/login"}).status, 405);
    EXPECT_EQ(call({"GET", "/auth/get-reset/"}).status, 404);  // an empty segment fills no {ruc}
    // A wrong endpoint or charset name throws when the script is set, so a typing error in a test
    // shows at once and not as an unexpected answer later.
    EXPECT_THROW(sim.script("no-such-endpoint", Behaviour::drop()), std::invalid_argument);
    EXPECT_THROW(sim.script(endpoint::kPaises, Behaviour::inCharset("no-such-charset")),
                 std::invalid_argument);
}

TEST_F(BackendSimulatorTest, ScriptedAnswersReplaceTheEndpointsOwn) {
    struct Case {
        const char* name;
        Behaviour behaviour;
        int status;
        QByteArray contentType;
        bool json;
    };
    // The last column tells whether the body parses as JSON: "garbage" is announced as
    // application/json with status 200 and still must not parse.
    const Case cases[] = {
        {"error status", Behaviour::errorStatus(500, {{"errors", {"uno", "dos"}}}), 500, "application/json",
         true},
        {"html 502", Behaviour::html502(), 502, "text/html", false},
        {"garbage", Behaviour::garbage(), 200, "application/json", false},
        {"custom", Behaviour::custom(201, "hola", "text/plain"), 201, "text/plain", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.script(endpoint::kAutorizar, c.behaviour);
        const HttpAnswer answer = postJson("/integrations/punto-venta/v1.1/autorizar", Json::object());
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.contentType, c.contentType);
        // An error status keeps its content as a JSON value, so the expected bytes are serialized
        // from it; the other kinds carry their body ready made.
        EXPECT_EQ(answer.body, c.behaviour.kind == Behaviour::Kind::ErrorStatus ? jsonBody(c.behaviour.json)
                                                                                : c.behaviour.body);
        EXPECT_EQ(!answer.json().is_discarded(), c.json);
    }
    EXPECT_TRUE(call({"GET", "/auth/admin/pais/todos"}).json().is_array());  // other endpoints stay normal
}

TEST_F(BackendSimulatorTest, CountedStepsRunInOrderThenTheEndpointIsNormalAgain) {
    // Counted steps queue up and do not replace each other: request 1 gets the 503, requests 2 and
    // 3 the garbage, and request 4 the normal list.
    sim.script(endpoint::kPaises, Behaviour::errorStatus(503, {{"message", "ocupado"}}), 1);
    sim.script(endpoint::kPaises, Behaviour::garbage(), 2);
    EXPECT_EQ(call({"GET", "/auth/admin/pais/todos"}).status, 503);
    EXPECT_TRUE(call({"GET", "/auth/admin/pais/todos"}).json().is_discarded());
    EXPECT_TRUE(call({"GET", "/auth/admin/pais/todos"}).json().is_discarded());
    EXPECT_TRUE(call({"GET", "/auth/admin/pais/todos"}).json().is_array());

    sim.script(endpoint::kPaises, Behaviour::html502());
    // Drops the 502 step before any request has used it, so the next call gets the endpoint's own
    // 200.
    sim.resetScripts();
    EXPECT_EQ(call({"GET", "/auth/admin/pais/todos"}).status, 200);
}

TEST_F(BackendSimulatorTest, AnswersInAnotherCharset) {
    const HttpAnswer utf8 = call({"GET", "/auth/admin/pais/todos"});
    sim.script(endpoint::kPaises, Behaviour::inCharset("ISO-8859-1"));
    const HttpAnswer latin1 = call({"GET", "/auth/admin/pais/todos"});
    EXPECT_EQ(latin1.contentType, "application/json; charset=ISO-8859-1");
    // In ISO-8859-1 the letter Á is the single byte 0xC1, while UTF-8 needs two bytes. Decoding
    // must give back the same text as the normal answer, so only the encoding changed.
    EXPECT_TRUE(latin1.body.contains("PANAM\xc1"));
    EXPECT_EQ(QStringDecoder(QStringDecoder::Latin1).decode(latin1.body).operator QString(),
              QString::fromUtf8(utf8.body));

    // The second argument is sent as the whole content type, so here the charset is not announced.
    sim.script(endpoint::kPaises, Behaviour::inCharset("ISO-8859-1", "text/plain"));
    EXPECT_EQ(call({"GET", "/auth/admin/pais/todos"}).contentType, "text/plain");
}

TEST_F(BackendSimulatorTest, HangIsEndedOnlyByTheClientsOwnTimer) {
    sim.script(endpoint::kPaises, Behaviour::hang());
    const HttpAnswer answer = call({"GET", "/auth/admin/pais/todos", {}, {}, 100});
    EXPECT_FALSE(answer.status);
    EXPECT_EQ(answer.error, QNetworkReply::OperationCanceledError);
    // The request is recorded even though it was never answered.
    EXPECT_EQ(sim.requestsTo(endpoint::kPaises).size(), 1);
    // A hung connection does not hold up the others.
    EXPECT_EQ(call({"GET", "/auth/admin/ubicacionGeografica/unificada"}).status, 200);
}

TEST_F(BackendSimulatorTest, DropClosesWithoutAnyStatus) {
    sim.script(endpoint::kLogin, Behaviour::drop());
    const HttpAnswer dropped = postJson("/auth/login", Json::object());
    EXPECT_FALSE(dropped.status);
    EXPECT_EQ(dropped.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_GE(sim.requestsTo(endpoint::kLogin).size(), 1);  // Qt may have sent it once more itself

    sim.script(endpoint::kLogin, Behaviour::normal());
    // 400 is the endpoint's own reply to an empty object, which shows that the drop is no longer
    // in force.
    EXPECT_EQ(postJson("/auth/login", Json::object()).status, 400);
}

TEST_F(BackendSimulatorTest, DelayedAnswerStillArrives) {
    // Only the arrival is checked, not the time it took, so a slow machine cannot fail the test.
    sim.script(endpoint::kPaises, Behaviour::errorStatus(500, Json::object()).after(30));
    EXPECT_EQ(call({"GET", "/auth/admin/pais/todos"}).status, 500);
}

TEST_F(BackendSimulatorTest, ServesSeveralRequestsOnOneKeptAliveConnection) {
    // On a connection that stays open, the simulator must find where one request ends and the next
    // begins; three recorded requests show that none was lost or merged.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call({"GET", "/auth/admin/pais/todos"}).status, 200);
    EXPECT_EQ(sim.requestsTo(endpoint::kPaises).size(), 3);
}

}  // namespace backend_simulator_test
