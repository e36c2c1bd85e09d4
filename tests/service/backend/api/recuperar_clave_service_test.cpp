/*
 * Exercises password recovery against a simulated back-end: solicitarReset asks for a code and
 * confirmarReset redeems it, both answering true or false. The tests take the code from the
 * simulator and check the requests sent, the login count and the log. Request and login counts add
 * up within a test, so later checks build on earlier calls. Refusals by the back-end arrive as
 * false, while unusable answers, failed logins and lost connections arrive as different
 * exceptions.
 */
#include "service/backend/api/recuperar_clave_service.h"

#include "service/backend/api/backend_exception.h"
#include "support/backend_sim_env.h"

namespace recuperar_clave_service_test {

using namespace kestrova::test;

const QString kRuc = QStringLiteral("155-1-2024");

// The service is a single shared instance, so the calls of a test work on the same object.
RecuperarClaveService& recovery() {
    return RecuperarClaveService::instance();
}

class RecuperarClaveServiceTest : public BackendTest {};

TEST_F(RecuperarClaveServiceTest, RequestsAndConfirmsACode) {
    EXPECT_TRUE(run(recovery().solicitarReset(kRuc)));
    const std::optional<QString> code = sim.recoveryCode(kRuc);
    ASSERT_TRUE(code);
    const RecordedRequest sent = sim.requestsTo(endpoint::kGetReset).first();
    EXPECT_EQ(sent.target, QByteArray("/auth/get-reset/155-1-2024"));
    EXPECT_EQ(sent.header("Accept"), QByteArray("application/json"));
    EXPECT_TRUE(sent.header("Authorization").value_or("").startsWith("Bearer "));

    // Picks a code that is sure to be wrong: "000000", unless that happens to be the real one. It
    // is tried first, which also shows that a wrong attempt does not use up the right code.
    EXPECT_FALSE(run(recovery().confirmarReset(kRuc, "000000" == *code ? "111111" : "000000")));
    EXPECT_TRUE(run(recovery().confirmarReset(kRuc, *code)));
    EXPECT_FALSE(run(recovery().confirmarReset(kRuc, *code)));  // used up
    // The request and the three confirmations share one token.
    EXPECT_EQ(logins(), 1);

    EXPECT_FALSE(run(recovery().solicitarReset("999-9-9999")));  // unknown company

    // The code never reaches the log; the address is shown with it masked.
    EXPECT_FALSE(logged.join('\n').contains(*code));
    EXPECT_TRUE(logged.contains("FINE RecuperarClaveService GET " + sim.baseUrl().toString() +
                                "/auth/confirm-reset/155-1-2024/***"))
        << logged.join('\n').toStdString();
}

TEST_F(RecuperarClaveServiceTest, TaxNumberAndCodeKeepThePathsShape) {
    // The results are ignored, as just the encoded paths matter: the slash becomes %2F and the
    // space %20, so each value stays one segment.
    run(recovery().solicitarReset("8/12 3"));
    run(recovery().confirmarReset("8/12 3", "a/b c"));
    EXPECT_EQ(sim.requestsTo(endpoint::kGetReset).last().target, QByteArray("/auth/get-reset/8%2F12%203"));
    EXPECT_EQ(sim.requestsTo(endpoint::kConfirmReset).last().target,
              QByteArray("/auth/confirm-reset/8%2F12%203/a%2Fb%20c"));
}

TEST_F(RecuperarClaveServiceTest, A401LogsInAgainAndRepeatsOnce) {
    // Fetches a token so that there is one to go stale; the first request then gets a 401, which
    // makes two logins and two requests.
    run(AdminAuthService::instance().getToken());
    sim.expireTokens();
    EXPECT_TRUE(run(recovery().solicitarReset(kRuc)));
    EXPECT_EQ(logins(), 2);
    EXPECT_EQ(sim.requestsTo(endpoint::kGetReset).size(), 2);
    EXPECT_EQ(loggedAt("FINE").filter("-> 401, reintentando con token nuevo").size(), 1);

    // Two answers, so the repeat with the new token is turned away as well.
    sim.script(endpoint::kGetReset, Behaviour::errorStatus(401, {{"message", "no"}}), 2);
    try {
        run(recovery().solicitarReset(kRuc));
        ADD_FAILURE() << "a second 401 must fail";
    } catch (const RecuperarClaveException& e) {
        // The text is the service's own; the back-end's "no" is not passed on as the message.
        EXPECT_EQ(e.message(),
                  QString::fromUtf8(
                      "Error HTTP 401 al comunicarse con el servicio de recuperación de contraseña."));
        EXPECT_EQ(e.statusCode(), 401);
    }
    EXPECT_EQ(sim.requestsTo(endpoint::kGetReset).size(), 4);  // one repeat, not two
    // Two logins from before plus the one made after the first of these 401s.
    EXPECT_EQ(logins(), 3);
}

TEST_F(RecuperarClaveServiceTest, OnlyATrueOrFalseBodyIsAnAnswer) {
    const struct {
        int status;
        QByteArray body;
        std::optional<bool> answer;  // none: RecuperarClaveException with `message`
        const char* message;
    } cases[] = {
        {200, " true ", true, nullptr},
        {200, "false\n", false, nullptr},
        {200, "yes", std::nullopt, "La respuesta del servidor no fue un booleano reconocible."},
        {200, "{}", std::nullopt, "La respuesta del servidor no fue un booleano reconocible."},
        {500, "true", std::nullopt,
         "Error HTTP 500 al comunicarse con el servicio de recuperación de contraseña."},
    };
    for (const auto& c : cases) {
        // The 500 case has a body of "true": the status decides before the body is read as an
        // answer.
        sim.script(endpoint::kGetReset, Behaviour::custom(c.status, c.body), 1);
        try {
            const bool answer = run(recovery().solicitarReset(kRuc));
            EXPECT_EQ(std::optional<bool>(answer), c.answer) << c.body.toStdString();
        } catch (const RecuperarClaveException& e) {
            // Fails if a case that expects an answer ends up here.
            EXPECT_FALSE(c.answer) << c.body.toStdString();
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.body.toStdString();
            // Keeps the trimmed body as a JSON string, so "{}" is the text of two braces and not
            // an empty object.
            EXPECT_EQ(e.details(), nlohmann::ordered_json(c.body.trimmed().toStdString()));
        }
    }
}

TEST_F(RecuperarClaveServiceTest, LoginAndTransportFailuresPassUnchanged) {
    sim.script(endpoint::kLogin, Behaviour::errorStatus(503, nullptr), 1);
    EXPECT_THROW(run(recovery().solicitarReset(kRuc)), AdminAuthException);
    // Shortened after the login case and before the hanging one, so the test waits about 200 ms
    // for the timeout.
    BackendTimeouts::current().recovery = std::chrono::milliseconds(200);
    sim.script(endpoint::kGetReset, Behaviour::hang(), 1);
    // Comes through as the transport's own type, not wrapped in RecuperarClaveException, so a
    // caller can tell a lost connection from a bad answer.
    EXPECT_THROW(run(recovery().solicitarReset(kRuc)), TransportFailure);
}

}  // namespace recuperar_clave_service_test
