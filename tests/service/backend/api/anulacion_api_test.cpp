/*
 * Checks the cancellation of an authorised document: what is sent, how each answer is read, and
 * when a second attempt is allowed. anularEnPrueba runs one call and folds its answer or exception
 * into a Desenlace, which the tests compare. The rule behind the retry tests is that a
 * cancellation is repeated when the request cannot have reached the service, as with a refused
 * connection, but not after a time-out, a cut answer or an answer with a status. The last test
 * works without the fixture, because it needs a port where nothing listens at first.
 */
#include "service/backend/api/anulacion_api.h"
#include "service/backend/api/backend_timeouts.h"

#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>

#include "service/backend/http_exchange.h"
#include "support/backend_sim_env.h"
#include "support/test_env.h"
#include "utils/loop_pause.h"

namespace anulacion_api_test {

using namespace std::chrono_literals;
using kestrova::sim::Behaviour;
using kestrova::test::run;
using nlohmann::ordered_json;
namespace endpoint = kestrova::sim::endpoint;

const QString kMotivoAnulacion = QStringLiteral("Factura emitida con datos del cliente errados");
const QString kCufeAnulable = QStringLiteral("FE01200000155596713-2-2015-590001202503070000000045002011");

// How one call ended.
struct Desenlace {
    // This value decides which other fields are filled: status and message belong to
    // "ApiException", transport to "TransportFailure", and answer to "answer". Check it before
    // reading transport, which is empty for every other outcome.
    std::string kind;  // "answer", "ApiException", "TransportFailure", "parse_error", "other"
    CancelResponse answer;
    std::optional<int> status;
    QString message;
    QString text;  // the failure's text form
    std::optional<TransportFailure> transport;
};

// The default arguments describe a valid cancellation, so each test overrides just the part it is
// about. The key has two parts separated by a semicolon, to show which one is sent.
Desenlace anularEnPrueba(QString motivo = kMotivoAnulacion,
                         QString key = QStringLiteral("primaria;secundaria"), QString cufe = kCufeAnulable) {
    Desenlace d;
    try {
        AnulacionApi api;
        // run waits for the call to finish, so the local api outlives the work that uses it.
        d.answer =
            run(api.anularComprobante(CancelRequest{std::move(cufe), std::move(motivo)}, std::move(key)));
        d.kind = "answer";
    } catch (const ApiException& e) {
        d.kind = "ApiException";
        d.status = e.statusCode();
        d.message = e.message();
        d.text = e.textForm();
    } catch (const TransportFailure& e) {
        d.kind = "TransportFailure";
        d.transport.emplace(e);
        d.text = QString::fromUtf8(e.what());
    } catch (const nlohmann::json::parse_error& e) {
        // parse_error derives from std::exception, so its handler must stand before the general
        // one or the outcome would be recorded as "other".
        d.kind = "parse_error";
    } catch (const std::exception& e) {
        d.kind = "other";
        d.text = QString::fromUtf8(e.what());
    }
    return d;
}

class AnulacionApiTest : public ::testing::Test, public kestrova::test::BackendSimFixture {
  protected:
    void SetUp() override {
        BackendTimeouts::current().cancellation = 3s;
        BackendTimeouts::current().retryPause = 50ms;
        // Registered anew for each test, because a cancelled document stays cancelled in the
        // simulator and a later attempt gets code 0603 instead of 0600.
        sim.addAuthorisedDocument({"0001", "002", "0000000045", "01", kCufeAnulable});
    }
    void TearDown() override { BackendTimeouts::resetForTesting(); }

    qsizetype sent() const { return sim.requestsTo(endpoint::kAnular).size(); }
};

TEST_F(AnulacionApiTest, SendsTheCufeAndReasonWithTheKeysFirstPart) {
    const Desenlace d = anularEnPrueba();
    ASSERT_EQ(d.kind, "answer") << d.text.toStdString();
    EXPECT_EQ(d.answer.codigoSistema, "0600");
    EXPECT_EQ(d.answer.mensajeSistema, "Documento anulado correctamente.");
    EXPECT_TRUE(sim.authorisedDocuments()[0].cancelled);

    ASSERT_EQ(sent(), 1);
    const auto& request = sim.requestsTo(endpoint::kAnular)[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/integrations/v1/anular/comprobante");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Of "primaria;secundaria", just the text before the semicolon goes into the header.
    EXPECT_EQ(request.header("Ocp-Apim-Subscription-Key"), "primaria");
    EXPECT_EQ(request.body,
              ("{\"cufe\":\"" + kCufeAnulable + "\",\"motivo\":\"" + kMotivoAnulacion + "\"}").toUtf8());

    // The service refuses a second cancellation of one document.
    const Desenlace again = anularEnPrueba();
    // The refusal arrives as an ordinary answer with code 0603, not as an exception. A caller must
    // therefore read codigoSistema to know whether the document was cancelled by this call.
    ASSERT_EQ(again.kind, "answer");
    EXPECT_EQ(again.answer.codigoSistema, "0603");
}

TEST_F(AnulacionApiTest, AReasonTooShortIsRefusedBeforeSending) {
    struct Case {
        QString motivo;
        bool sends;
    };
    // The minimum is 16 characters, counted without surrounding white space. The second row is 21
    // characters long as typed but 15 when trimmed, so it is refused; the third reaches 16 and
    // passes.
    const Case cases[] = {
        {QStringLiteral("  quince letras  "), false},      // 13 after trimming
        {QStringLiteral("   abcdefghijklmno   "), false},  // 15
        {QStringLiteral("\tabcdefghijklmnop\n"), true},    // 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motivo.toStdString());
        sim.clearRequests();
        const Desenlace d = anularEnPrueba(c.motivo);
        if (c.sends) {
            EXPECT_EQ(d.kind, "answer");
            // The client sends the reason as given; the page trims it first.
            ASSERT_EQ(sent(), 1);
            // The tab and the line feed are still in the body: trimming serves the length check
            // and does not alter what is sent.
            EXPECT_EQ(sim.requestsTo(endpoint::kAnular)[0].json()["motivo"], c.motivo.toStdString());
        } else {
            EXPECT_EQ(d.kind, "ApiException");
            // No status is present because the refusal is made by the client itself, before any
            // request exists.
            EXPECT_EQ(d.status, std::nullopt);
            EXPECT_EQ(
                d.text,
                "ApiException(statusCode: null, message: El motivo debe tener al menos 16 caracteres.)");
            EXPECT_EQ(sent(), 0);
        }
    }
}

TEST_F(AnulacionApiTest, AnswersAreReadAsTheServiceGaveThem) {
    struct Case {
        const char* what;
        Behaviour behaviour;
        std::string kind;
        std::optional<int> status;
        QString codigo;   // of an answer
        QString mensaje;  // of an answer, or the exception's message
    };
    // A 200 counts as an answer even when its body is empty or not an object, and the fields are
    // then empty. A numeric code becomes text, so 600 gives "600" without a leading zero, and null
    // gives an empty message. Other statuses, 201 included, raise ApiException, but a body that is
    // not JSON fails in the parser first, so the 502 page yields parse_error and no status.
    const Case cases[] = {
        {"200, empty body", Behaviour::custom(200, ""), "answer", 200, "", ""},
        {"200, a list", Behaviour::custom(200, "[1,2]"), "answer", 200, "", ""},
        {"200, code as a number", Behaviour::custom(200, R"({"codigoSistema":600,"mensajeSistema":null})"),
         "answer", 200, "600", ""},
        {"404, empty body", Behaviour::custom(404, ""), "ApiException", 404, "",
         "Error HTTP 404 al anular comprobante"},
        {"500 explained", Behaviour::errorStatus(500, {{"mensajeSistema", "Servicio no disponible"}}),
         "ApiException", 500, "", "Servicio no disponible"},
        {"201 is no cancellation", Behaviour::custom(201, R"({"codigoSistema":"0600"})"), "ApiException", 201,
         "", "Error HTTP 201 al anular comprobante"},
        {"502 from a gateway", Behaviour::html502(), "parse_error", std::nullopt, "", ""},
        {"garbage", Behaviour::garbage(), "parse_error", std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The simulator lives through the whole loop, so its record is emptied to let each row
        // expect exactly one request.
        sim.clearRequests();
        sim.script(endpoint::kAnular, c.behaviour);
        const Desenlace d = anularEnPrueba();
        EXPECT_EQ(d.kind, c.kind) << d.text.toStdString();
        // Nothing that came with a status is sent again.
        EXPECT_EQ(sent(), 1);
        if (c.kind == "answer") {
            EXPECT_EQ(d.answer.codigoSistema, c.codigo);
            EXPECT_EQ(d.answer.mensajeSistema, c.mensaje);
        } else if (c.kind == "ApiException") {
            // The status column is compared for ApiException rows alone; the 200 in the answer
            // rows merely describes the script.
            EXPECT_EQ(d.status, c.status);
            EXPECT_EQ(d.message, c.mensaje);
            EXPECT_EQ(d.text, QStringLiteral("ApiException(statusCode: %1, message: %2)")
                                  .arg(QString::number(*c.status), c.mensaje));
        }
    }
}

TEST_F(AnulacionApiTest, AKeyThatIsMissingOrWrongIsTheServicesRefusal) {
    // The second key puts the valid part last. It is refused after one request with "otra", which
    // shows that the client does not fall back to the second part on a 401.
    for (const auto& [key, message] :
         {std::pair{QString(""), "Falta la clave de suscripción."},
          std::pair{QString("otra;primaria"), "La clave de suscripción no es válida."}}) {
        sim.clearRequests();
        const Desenlace d = anularEnPrueba(kMotivoAnulacion, key);
        EXPECT_EQ(d.kind, "ApiException");
        EXPECT_EQ(d.status, 401);
        EXPECT_EQ(d.message, QString::fromUtf8(message));
        ASSERT_EQ(sent(), 1);
        // An empty key still goes out, as an empty header.
        EXPECT_EQ(sim.requestsTo(endpoint::kAnular)[0].header("Ocp-Apim-Subscription-Key"),
                  key.section(u';', 0, 0).toUtf8());
    }
}

TEST_F(AnulacionApiTest, AHangingServiceIsNotAskedTwice) {
    // Shortened from the fixture's 3 s so that the hang ends quickly; TearDown restores it.
    BackendTimeouts::current().cancellation = 300ms;
    sim.script(endpoint::kAnular, Behaviour::hang());
    const Desenlace d = anularEnPrueba();
    ASSERT_EQ(d.kind, "TransportFailure");
    EXPECT_TRUE(d.transport->timedOut());
    EXPECT_TRUE(d.transport->mayHaveReached());
    // The service may have cancelled the document: a second request could only be refused as a repeat.
    run(pauseFor(3 * BackendTimeouts::current().retryPause));
    // Three retry pauses of 50 ms have passed by now, so a delayed second attempt would already
    // appear in this count.
    EXPECT_EQ(sent(), 1);
}

TEST_F(AnulacionApiTest, AnAnswerCutShortLeavesTheOutcomeUnknown) {
    sim.script(endpoint::kAnular, Behaviour::truncated(5));
    const Desenlace d = anularEnPrueba();
    ASSERT_EQ(d.kind, "TransportFailure") << d.text.toStdString();
    // The answer was lost after the work was done, so the failure must admit that the request may
    // have arrived. Reporting otherwise would let a caller treat a cancelled document as still
    // valid.
    EXPECT_TRUE(d.transport->mayHaveReached());
    // The service did cancel it.
    EXPECT_TRUE(sim.authorisedDocuments()[0].cancelled);
}

// A port on which nothing listens: every connection is refused.
quint16 puertoSinServicioAnulacion() {
    // Port 0 lets the system pick a free port. The probe stops listening when it is destroyed on
    // return, which leaves the number known and the port closed.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

TEST(AnulacionApiConnectionTest, ARefusedConnectionIsTriedOnceMore) {
    BackendTimeouts::current().cancellation = 3s;
    // The pause must be clearly longer than the 100 ms after which the simulator starts below. The
    // first attempt is then refused at once, the port opens, and the second attempt at about 300
    // ms finds it.
    BackendTimeouts::current().retryPause = 300ms;
    const quint16 port = puertoSinServicioAnulacion();
    kestrova::test::useBackendAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));

    // Nothing listens at all: both attempts are refused, and the second failure is passed on.
    Desenlace d = anularEnPrueba();
    ASSERT_EQ(d.kind, "TransportFailure");
    // False here is what makes a second attempt harmless: a refused connection carried no request,
    // so nothing can have been cancelled.
    EXPECT_FALSE(d.transport->mayHaveReached());

    // The service comes up during the pause: the second attempt is answered.
    kestrova::sim::BackendSimulator sim(kestrova::test::providerConfig());
    sim.addAuthorisedDocument({"0001", "002", "0000000045", "01", kCufeAnulable});
    // The timer fires while anularEnPrueba is waiting in run. Passing the simulator as context
    // drops the timer if the simulator is destroyed first, so the lambda cannot use a dead object.
    QTimer::singleShot(100ms, &sim, [&] { sim.start(port); });
    d = anularEnPrueba();
    EXPECT_EQ(d.kind, "answer") << d.text.toStdString();
    EXPECT_EQ(d.answer.codigoSistema, "0600");
    // One request, although two attempts were made: the first was refused before the simulator was
    // listening and so could not be recorded.
    EXPECT_EQ(sim.requestsTo(endpoint::kAnular).size(), 1);
    BackendTimeouts::resetForTesting();
}

}  // namespace anulacion_api_test
