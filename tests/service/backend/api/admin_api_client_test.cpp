/*
 * Checks how the administration client turns HTTP answers into JSON objects or exceptions, and
 * when it sends a request again. The decoding tests build answers by hand and call _decode
 * directly, without a network. The fixture tests send one customer listing through the simulator
 * and vary what surrounds it: the charset, an expired token, a hanging service, a failed login or
 * a closed client. Client and tests share the process-wide login service, so a token fetched in a
 * test is the one the client sends.
 */
#include "service/backend/api/admin_api_client.h"

#include "service/backend/api/backend_exception.h"
#include "support/backend_sim_env.h"

namespace admin_api_client_test {

using namespace kestrova::test;
using nlohmann::ordered_json;

const QString kRuc = QStringLiteral("155-1-2024");

class AdminApiClientTest : public BackendTest {
  protected:
    // The fixture tests share this one request, so a difference in outcome comes from the scripted
    // behaviour or the token state. The expected target in the header test shows that encoding
    // leaves the hyphens of kRuc as they are.
    ordered_json listCustomers() {
        return run(client.get("/admin/clientes/" + encodeUriComponent(kRuc), {{"page", "0"}}));
    }

    AdminApiClient client{AdminAuthService::instance()};
};

// An answer as the administration services send it: a status, a content type and a body.
struct Answer {
    int status;
    QByteArray contentType;
    QByteArray body;

    // The implicit conversion lets the tests pass an Answer straight to _decode. An empty content
    // type produces no header at all, not an empty one.
    operator HttpResponse() const {
        HttpResponse response;
        response.statusCode = status;
        if (!contentType.isEmpty()) response.headers = {{"Content-Type", contentType}};
        response.body = body;
        return response;
    }
};

// Returns the exception by value so that the table can compare its message, status and details. If
// nothing is thrown, the failure is recorded here and status 0, which no case expects, is
// returned, so the caller can finish its comparisons.
AdminApiException decodeFailure(const HttpResponse& answer) {
    try {
        AdminApiClient::_decode(answer);
    } catch (const AdminApiException& e) {
        return e;
    }
    ADD_FAILURE() << "no failure for " << answer.body.toStdString();
    return AdminApiException("", 0);
}

// The text form prints a missing status or missing details as null, string details without quotes,
// and other JSON in compact form.
TEST(AdminApiExceptionTest, TextForm) {
    EXPECT_STREQ(AdminApiException("dup", 409).what(),
                 "AdminApiException(statusCode: 409, message: dup, details: null)");
    EXPECT_EQ(AdminAuthException("x", 500, ordered_json("<html>")).textForm(),
              "AdminAuthException(statusCode: 500, message: x, details: <html>)");
    EXPECT_EQ(RecuperarClaveException("y", std::nullopt, ordered_json{{"a", 1}}).textForm(),
              "RecuperarClaveException(statusCode: null, message: y, details: {\"a\":1})");
}

TEST(AdminApiDecodeTest, ReadsOnlyJsonObjectsOfSuccessfulAnswers) {
    EXPECT_EQ(AdminApiClient::_decode(Answer{200, "application/json", ""}), ordered_json::object());
    EXPECT_EQ(AdminApiClient::_decode(Answer{201, "application/json", "{\"a\":1}"}),
              (ordered_json{{"a", 1}}));
    // In ISO-8859-1 the byte D1 is Ñ. The literal is split after it because a hex escape takes
    // every hex digit that follows, and the A would become part of the same escape.
    EXPECT_EQ(AdminApiClient::_decode(Answer{200, "application/json; charset=ISO-8859-1",
                                             "{\"n\":\"PE\xD1"
                                             "A\"}"}),
              (ordered_json{{"n", "PEÑA"}}));

    // The body is parsed before the status is weighed: the 502 page is reported as invalid JSON,
    // while the 500 with an empty body counts as an empty object and gets the generic HTTP
    // message. A message in the body replaces the generic one unless it is null. Details hold the
    // parsed JSON, or the raw text where parsing failed.
    const struct {
        const char* name;
        Answer answer;
        const char* message;
        ordered_json details;
    } cases[] = {
        {"error status with empty body",
         {500, "application/json", ""},
         "Error HTTP 500 al comunicarse con la API administrativa.",
         ordered_json::object()},
        {"error status with a message",
         {400, "application/json", R"({"message":"Falta nombres","errors":[]})"},
         "Falta nombres",
         ordered_json::parse(R"({"message":"Falta nombres","errors":[]})")},
        {"null message",
         {409, "application/json", R"({"message":null})"},
         "Error HTTP 409 al comunicarse con la API administrativa.",
         ordered_json::parse(R"({"message":null})")},
        {"gateway page",
         {502, "text/html", "<html>502</html>"},
         "La respuesta del servidor no es JSON válido.",
         ordered_json("<html>502</html>")},
        {"not JSON even on success",
         {200, "application/json", "{\"a\":"},
         "La respuesta del servidor no es JSON válido.",
         ordered_json("{\"a\":")},
        {"bytes not valid in the charset",
         {200, "application/json", "{\"n\":\"\xD1\"}"},
         "La respuesta del servidor no es JSON válido.",
         nullptr},
        {"array",
         {200, "application/json", "[1,2]"},
         "La respuesta no es un objeto JSON.",
         ordered_json::array({1, 2})},
        {"number", {200, "application/json", "5"}, "La respuesta no es un objeto JSON.", 5},
    };
    for (const auto& c : cases) {
        const AdminApiException e = decodeFailure(c.answer);
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(e.statusCode(), c.answer.status) << c.name;
        // Null details mean that the row does not check them, as for the body whose bytes do not
        // fit its charset.
        if (!c.details.is_null()) {
            EXPECT_EQ(e.details(), c.details) << c.name;
        }
    }
}

TEST_F(AdminApiClientTest, SendsTheHeadersAndReadsTheAnswerInItsCharset) {
    sim.addCustomer(kRuc, {{"idCliente", "8-1-1"}, {"nombres", "PEÑA"}});
    sim.script(endpoint::kListarClientes, Behaviour::inCharset("ISO-8859-1"), 1);
    const ordered_json page = listCustomers();
    EXPECT_EQ(page["content"][0]["nombres"], "PEÑA");

    // The target carries the /auth prefix, which comes from the client and its settings, since
    // listCustomers passes a path that starts at /admin.
    const RecordedRequest sent = sim.requestsTo(endpoint::kListarClientes).first();
    EXPECT_EQ(sent.target, QByteArray("/auth/admin/clientes/155-1-2024?page=0"));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(sent.header("Authorization"),
              run(AdminAuthService::instance().getAuthorizationHeader()).toUtf8());
    EXPECT_TRUE(loggedAt("FINE").contains("FINE AdminApiClient GET " + sim.baseUrl().toString() +
                                          "/auth/admin/clientes/155-1-2024?page=0"));
}

TEST_F(AdminApiClientTest, A401RenewsTheTokenOnceAndASecondIsFinal) {
    // This login puts a token in the cache, and expireTokens then makes the simulator reject it.
    // The expected two logins are this one and the renewal; without it the listing would start
    // with a valid token and no 401 would occur.
    run(AdminAuthService::instance().getToken());
    sim.expireTokens();
    EXPECT_TRUE(listCustomers().contains("content"));
    EXPECT_EQ(logins(), 2);
    EXPECT_EQ(loggedAt("FINE").filter("-> 401, reintentando con token nuevo").size(), 1);
    EXPECT_TRUE(loggedAt("WARNING").isEmpty());

    for (const ordered_json& body : {ordered_json{{"message", "Token revocado"}}, ordered_json::object()}) {
        logged.clear();
        // Two 401 answers are scripted because the first is spent on the retry with a new token.
        // With one, the retry would succeed and nothing would be thrown.
        sim.script(endpoint::kListarClientes, Behaviour::errorStatus(401, body), 2);
        try {
            listCustomers();
            ADD_FAILURE() << "a second 401 must fail";
        } catch (const AdminApiException& e) {
            EXPECT_EQ(e.statusCode(), 401);
            EXPECT_EQ(e.message(), body.empty()
                                       ? QString("Error HTTP 401 al comunicarse con la API administrativa.")
                                       : QString("Token revocado"));
        }
        // One warning for two 401 answers: the first is logged at FINE as a retry, and the final
        // one at WARNING with the body in compact form.
        const QStringList warnings = loggedAt("WARNING");
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].endsWith(" -> 401: " + QString::fromStdString(body.dump())))
            << warnings[0].toStdString();
    }
    // A single 403 is enough here: if the client retried it, the next request would get the normal
    // answer and the expected exception would be missing.
    sim.script(endpoint::kListarClientes, Behaviour::errorStatus(403, {{"message", "prohibido"}}), 1);
    EXPECT_THROW(listCustomers(), AdminApiException);
    EXPECT_EQ(loggedAt("WARNING").filter(" -> 403: ").size(), 1);
}

TEST_F(AdminApiClientTest, ATransportFailureGetsOneMoreAttemptAfterAPause) {
    BackendTimeouts::current().admin = std::chrono::milliseconds(200);
    run(AdminAuthService::instance().getToken());

    // One hang uses up the first attempt and the second gets the normal answer, so two requests
    // are recorded. The counts below are cumulative: two more hangs make 4, and the single 500
    // makes 5.
    sim.script(endpoint::kListarClientes, Behaviour::hang(), 1);
    EXPECT_TRUE(listCustomers().contains("content"));
    EXPECT_EQ(sim.requestsTo(endpoint::kListarClientes).size(), 2);

    sim.script(endpoint::kListarClientes, Behaviour::hang(), 2);
    EXPECT_THROW(listCustomers(), TransportFailure);
    EXPECT_EQ(sim.requestsTo(endpoint::kListarClientes).size(), 4);

    // An answer, even an error, is not retried.
    sim.script(endpoint::kListarClientes, Behaviour::errorStatus(500, nullptr), 1);
    EXPECT_THROW(listCustomers(), AdminApiException);
    EXPECT_EQ(sim.requestsTo(endpoint::kListarClientes).size(), 5);
}

TEST_F(AdminApiClientTest, LoginFailureReachesTheCallerAndAClosedClientSendsNothing) {
    sim.script(endpoint::kLogin, Behaviour::errorStatus(500, nullptr), 1);
    EXPECT_THROW(listCustomers(), AdminAuthException);
    // With no token there is nothing to authorise the listing with, so the login error surfaces
    // before the listing is sent.
    EXPECT_TRUE(sim.requestsTo(endpoint::kListarClientes).isEmpty());
    client.close();
    EXPECT_THROW(listCustomers(), std::logic_error);
    EXPECT_TRUE(sim.requestsTo(endpoint::kListarClientes).isEmpty());
}

}  // namespace admin_api_client_test
