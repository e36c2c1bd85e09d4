/*
 * Checks sendHttp() against the simulator for the ways an exchange can end, for the headers that
 * go out, and for a network manager that vanishes after the answer. One request builder gives the
 * exchanges the same valid headers and a short time limit, so a case differs only by its path and
 * the scripted behaviour. The last two tests need no server: they check the decoding of a body by
 * its announced charset and the choice of the subscription key.
 */
#include "service/backend/http_exchange.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <chrono>

#include "support/backend_sim_env.h"
#include "support/test_env.h"

namespace http_exchange_test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using kestrova::sim::Behaviour;
using kestrova::test::run;
namespace endpoint = kestrova::sim::endpoint;

class HttpExchangeTest : public ::testing::Test, public kestrova::test::BackendSimFixture {
  protected:
    // The subscription key is one that the simulator accepts, so an unscripted request to a known
    // path is answered with success. X-Vacia is there for the test of empty headers.
    HttpRequest request(QByteArray path) {
        HttpRequest r;
        r.method = "POST";
        r.url = backendEndpoint(path);
        r.headers = {{"Content-Type", "application/json"},
                     {"X-Vacia", QByteArray()},
                     {"Ocp-Apim-Subscription-Key", sim.config().acceptedKey().toUtf8()}};
        r.body = "{}";
        // Short enough for the hanging and stalled cases to end quickly, since those two run until
        // the limit.
        r.timeout = 300ms;
        return r;
    }
};

// Any answer with a status is an answer, whatever the status and however much of it arrived; only
// an exchange that never got a status is a transport failure.
TEST_F(HttpExchangeTest, ClassifiesByTheStatusAlone) {
    struct Case {
        const char* name;
        const char* path;
        // Empty where nothing is scripted; the first row needs no script because its path is
        // unknown to the simulator.
        std::optional<Behaviour> behaviour;
        std::optional<int> status;  // none: a transport failure
        // Set where a status arrived but the body broke off. Such an exchange is still an answer,
        // and the flag is the only thing that tells it from a whole one.
        bool incomplete = false;
        // Compared only when a failure was thrown. It tells a request that ran into the limit from
        // a dropped connection.
        bool timedOut = false;
    };
    // The two truncated rows differ in how the body ends: in one the connection is lost, in the
    // other it stays open and no more comes. Both keep the status 200, even though the second one
    // ends by the time limit.
    const Case cases[] = {
        {"not found", "/no/existe", std::nullopt, 404},
        {"error status", "/integrations/punto-venta/v1.1/autorizar", Behaviour::errorStatus(500, {{"a", 1}}),
         500},
        {"gateway page", "/integrations/punto-venta/v1.1/autorizar", Behaviour::html502(), 502},
        {"connection lost in the body", "/integrations/punto-venta/v1.1/autorizar", Behaviour::truncated(5),
         200, true},
        {"body stops coming", "/integrations/punto-venta/v1.1/autorizar", Behaviour::truncated(5, true), 200,
         true},
        {"no answer", "/integrations/punto-venta/v1.1/autorizar", Behaviour::hang(), std::nullopt, false,
         true},
        {"dropped", "/integrations/punto-venta/v1.1/autorizar", Behaviour::drop(), std::nullopt},
    };
    QNetworkAccessManager network;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the behaviour scripted by the row before.
        if (c.behaviour) sim.script(endpoint::kAutorizar, *c.behaviour);
        try {
            const HttpResponse response = run(sendHttp(request(c.path), &network));
            // A row without a status must not get this far. The assertion also protects the
            // dereference on the next line.
            ASSERT_TRUE(c.status) << "answered " << response.statusCode;
            EXPECT_EQ(response.statusCode, *c.status);
            EXPECT_EQ(response.incomplete, c.incomplete);
            // What came before the answer broke off is kept.
            if (c.incomplete) {
                // The script let five bytes through, which are the opening brace, the quote and
                // the letters mes.
                EXPECT_EQ(response.body, "{\"mes");
            }
        } catch (const TransportFailure& failure) {
            EXPECT_FALSE(c.status) << failure.what();
            EXPECT_EQ(failure.timedOut(), c.timedOut);
        }
    }
}

// No network manager is passed here, unlike in the other tests, so the call with its default is
// covered too.
TEST_F(HttpExchangeTest, SendsHeadersInOrderAndAnEmptyOneEmpty) {
    run(sendHttp(request("/integrations/punto-venta/v1.1/autorizar")));
    ASSERT_EQ(sim.requests().size(), 1);
    QList<QPair<QByteArray, QByteArray>> ours;
    // Qt adds headers of its own, so only the two under test are kept, in the order in which they
    // arrived.
    for (const auto& header : sim.requests()[0].headers) {
        if (header.first == "Content-Type" || header.first == "X-Vacia") ours << header;
    }
    ASSERT_EQ(ours.size(), 2);
    EXPECT_EQ(ours[0].first, "Content-Type");
    EXPECT_EQ(ours[1].first, "X-Vacia");
    // The request gave this header a null value, which Qt by itself takes as an order to remove
    // it. It has to reach the server all the same, with nothing in it.
    EXPECT_EQ(ours[1].second.trimmed(), "");
}

// A window that owns the network manager may close right after the answer came: the answer is kept,
// and its reply, gone with the manager, is neither read nor deleted again.
TEST_F(HttpExchangeTest, TheAnswerOutlivesANetworkManagerDestroyedRightAfterIt) {
    auto* network = new QNetworkAccessManager;
    // Connected before the request is sent, so the deletion is already queued when the answer is
    // announced, and it happens as soon as the event loop runs again.
    QObject::connect(network, &QNetworkAccessManager::finished, network, &QObject::deleteLater);
    QPointer<QNetworkAccessManager> gone(network);
    const HttpResponse answer = run(sendHttp(request("/integrations/punto-venta/v1.1/autorizar"), network));
    // Shows that the manager really was deleted; otherwise the checks below would pass without
    // testing anything.
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(answer.statusCode, 200);
    EXPECT_FALSE(answer.body.isEmpty());
}

// The charset is found whatever the case of its parameter name and with or without quotes. Without
// a charset, or with an unknown one, the text is read as UTF-8, whereas strictText() falls back on
// Latin-1 for an unknown name.
TEST(HttpResponseTest, DecodesTheBodyByTheAnnouncedCharset) {
    struct Case {
        QByteArray contentType;
        QByteArray body;
        QString text;
    };
    const Case cases[] = {
        {"application/json; charset=ISO-8859-1", "Raz\xf3n", u"Razón"_s},
        {"application/json; Charset=\"windows-1252\"", "\x80", u"€"_s},
        {"application/json", "Raz\xc3\xb3n", u"Razón"_s},
        {"text/plain; charset=no-existe", "Raz\xc3\xb3n", u"Razón"_s},
    };
    for (const Case& c : cases) {
        HttpResponse response;
        // The header name is written in lower case on purpose, because names have to match
        // regardless of case.
        response.headers = {{"content-type", c.contentType}};
        response.body = c.body;
        EXPECT_EQ(response.text(), c.text) << c.contentType.toStdString();
    }
}

// A list that starts with a semicolon has an empty first key, so the result is empty and does not
// move on to the second key.
TEST(SubscriptionKeyHeaderTest, TheKeyUpToItsFirstSemicolon) {
    EXPECT_EQ(subscriptionKeyHeader(u"uno;dos;tres"_s), "uno");
    EXPECT_EQ(subscriptionKeyHeader(u"uno"_s), "uno");
    EXPECT_EQ(subscriptionKeyHeader(u";dos"_s), "");
    const QByteArray empty = subscriptionKeyHeader(QString());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());  // a null value would remove the header instead of sending it empty
}

}  // namespace http_exchange_test
