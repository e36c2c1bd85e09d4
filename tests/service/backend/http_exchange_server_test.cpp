/*
 * Exercises the HTTP layer over a real local connection: how URL parts are encoded, how a body is
 * turned into text, and how the end of an exchange is reported. Requests are built from
 * serverRequest() and serviceUrl() and sent with sendHttp() to a simulator, which records what
 * arrived. The rule that runs through the tests is that an exchange with a status returns an
 * HttpResponse whatever the status, while one without a status throws a TransportFailure.
 */
#include "service/backend/http_exchange.h"

#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include "backend_sim/backend_simulator.h"
#include "backend_sim/endpoint_names.h"
#include "support/test_env.h"

namespace http_exchange_server_test {

using kestrova::sim::Behaviour;
using kestrova::test::run;
namespace endpoint = kestrova::sim::endpoint;

// The framework builds a new fixture for each test, so the simulator's scripts and recorded
// requests start empty every time.
class HttpExchangeServerTest : public ::testing::Test {
  protected:
    HttpExchangeServerTest() { sim.start(); }

    // Returns the response for any status and lets a TransportFailure pass to the caller. The
    // limit of three seconds keeps a stuck test short; the timeout test passes a smaller one.
    HttpResponse get(const QByteArray& path, std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
        HttpRequest request = serverRequest();
        request.url = serviceUrl(sim.baseUrl(), path);
        request.timeout = timeout;
        return run(sendHttp(request, &network));
    }

    kestrova::sim::BackendSimulator sim;
    // Declared after the simulator and therefore destroyed before it, so the server is still there
    // while the client side goes away.
    QNetworkAccessManager network;
};

// A space becomes %20 and not a plus sign, and a letter outside ASCII is encoded byte by byte from
// its UTF-8 form: Ñ is C3 91 and gives %C3%91. The fourth row lists the punctuation that stays as
// it is.
TEST(UriComponentTest, EncodesEverythingButTheUnreservedCharacters) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"8-123-456", "8-123-456"},
        {"a/b c", "a%2Fb%20c"},
        {"PEÑA", "PE%C3%91A"},
        {"!*'()-._~", "!*'()-._~"},
        {"?#&=+%,;:@$", "%3F%23%26%3D%2B%25%2C%3B%3A%40%24"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeUriComponent(QString::fromUtf8(c.text)), QByteArray(c.encoded)) << c.text;
}

TEST(StrictBodyTextTest, ReadsTheCharacterSetOfTheContentType) {
    // D1 is Ñ in Latin-1, but in UTF-8 it opens a two-byte sequence that the following A cannot
    // complete, so these bytes are not valid UTF-8. The literal is split because the A would
    // otherwise be read as another hex digit of the escape.
    const QByteArray latin1 = QByteArray(
        "{\"n\":\"PE\xD1"
        "A\"}");
    const QByteArray utf8 = QString::fromUtf8("{\"n\":\"PEÑA\"}").toUtf8();
    const QString expected = QString::fromUtf8("{\"n\":\"PEÑA\"}");
    const struct {
        const char* name;
        QByteArray body;
        QByteArray contentType;
        // Empty where the bytes do not fit the character set, as strictText() then gives no text
        // instead of replacement characters.
        std::optional<QString> text;
    } cases[] = {
        {"JSON without charset is UTF-8", utf8, "application/json", expected},
        {"JSON without charset, bytes not UTF-8", latin1, "application/json", std::nullopt},
        {"named charset", latin1, "application/json; charset=ISO-8859-1", expected},
        {"quoted charset name", latin1, "application/json;charset=\"latin1\"", expected},
        {"named UTF-8", utf8, "application/json; charset=utf-8", expected},
        {"unknown charset falls back on Latin-1", latin1, "application/json; charset=x-desconocido",
         expected},
        {"other type without charset is Latin-1", latin1, "text/plain", expected},
        {"no content type is Latin-1", latin1, "", expected},
    };
    for (const auto& c : cases) {
        HttpResponse response;
        response.statusCode = 200;
        // An empty entry means that the header is absent altogether, not that it is sent with an
        // empty value.
        if (!c.contentType.isEmpty()) response.headers = {{"Content-Type", c.contentType}};
        response.body = c.body;
        EXPECT_EQ(response.strictText(), c.text) << c.name;
    }
}

TEST_F(HttpExchangeServerTest, PathSegmentsAndQueryGoOutAsEncoded) {
    HttpRequest request = serverRequest();
    // The slash inside the segment becomes %2F and the space %20, while the comma in the query
    // value becomes %2C. Encoding the segment before joining it is what keeps its slash from
    // splitting the path in two.
    request.url = serviceUrl(sim.baseUrl(), "/auth/get-reset/" + encodeUriComponent("8/12 3!'()*"),
                             {{"page", "0"}, {"sort", "fechaRegistro,desc"}});
    run(sendHttp(request, &network));
    ASSERT_EQ(sim.requests().size(), 1);
    EXPECT_EQ(sim.requests().last().target,
              QByteArray("/auth/get-reset/8%2F12%203!'()*?page=0&sort=fechaRegistro%2Cdesc"));
    EXPECT_EQ(sim.requests().last().endpoint, endpoint::kGetReset);  // the "/" stayed inside its segment
}

TEST_F(HttpExchangeServerTest, EveryStatusIsAnAnswer) {
    EXPECT_EQ(get("/no/existe").statusCode, 404);
    // Each script serves one request, so the 502, the 302 and finally the simulator's normal
    // answer follow one another on the same path.
    sim.script(endpoint::kPaises, Behaviour::html502(), 1);
    const HttpResponse gateway = get("/auth/admin/pais/todos");
    EXPECT_EQ(gateway.statusCode, 502);
    EXPECT_EQ(gateway.header("Content-Type"), "text/html");
    EXPECT_TRUE(gateway.body.contains("Bad Gateway"));
    sim.script(endpoint::kPaises, Behaviour::custom(302, "{}"), 1);
    EXPECT_EQ(get("/auth/admin/pais/todos").statusCode, 302);  // never followed
    const HttpResponse ok = get("/auth/admin/pais/todos");
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_TRUE(ok.body.contains("PANAM"));
}

TEST_F(HttpExchangeServerTest, NoStatusIsATransportFailure) {
    // The request is accepted but never answered, so only the client's own limit of 200 ms can end
    // it.
    sim.script(endpoint::kPaises, Behaviour::hang(), 1);
    try {
        get("/auth/admin/pais/todos", std::chrono::milliseconds(200));
        // Reached only when the call returns a response, which would mean that the missing status
        // went unnoticed.
        ADD_FAILURE() << "a hung request must time out";
    } catch (const TransportFailure& failure) {
        EXPECT_EQ(failure.kind(), TransportFailure::Kind::timeout);
        EXPECT_TRUE(failure.isTransient());
    }

    sim.script(endpoint::kGetReset, Behaviour::drop());
    try {
        get("/auth/get-reset/secreto-123");
        ADD_FAILURE() << "a dropped request must fail";
    } catch (const TransportFailure& failure) {
        EXPECT_EQ(failure.kind(), TransportFailure::Kind::connection);
        // The last path segment can carry a secret value, so the failure's text must not repeat
        // the path.
        EXPECT_FALSE(QString::fromUtf8(failure.what()).contains("secreto")) << failure.what();
    }

    // Listening once makes the system pick a free port, and closing it again leaves a port on
    // which nobody answers.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    HttpRequest request = serverRequest();
    request.url = serviceUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), "/auth/login");
    try {
        run(sendHttp(request, &network));
        ADD_FAILURE() << "a closed port must fail";
    } catch (const TransportFailure& failure) {
        EXPECT_EQ(failure.kind(), TransportFailure::Kind::connection) << failure.what();
    }
}

}  // namespace http_exchange_server_test
