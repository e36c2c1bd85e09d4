/*
 * Checks how the shared administration login obtains, caches, renews and reports its token.
 * Callers ask for the bare token or for a complete header, and both draw on one cached login, so
 * the tests count login requests to tell a cached answer from a new one. Waiting callers share a
 * login in flight, along with its failure. The service is a single process-wide instance;
 * BackendTest resets it around each test, and tests that need a fresh login in between invalidate
 * the token or reset it themselves.
 */
#include "service/backend/api/admin_auth_service.h"

#include "service/backend/api/backend_exception.h"
#include "service/backend/http_exchange.h"
#include "support/backend_sim_env.h"

namespace admin_auth_service_test {

using namespace kestrova::test;
using nlohmann::ordered_json;

AdminAuthService& auth() {
    return AdminAuthService::instance();
}

QCoro::Task<QStringList> twoHeadersAtOnce() {
    // Both start before either is awaited: the second finds the first one's login in flight.
    QCoro::Task<QString> first = auth().getAuthorizationHeader();
    QCoro::Task<QString> second = auth().getAuthorizationHeader();
    QStringList headers;
    headers << co_await std::move(first);
    headers << co_await std::move(second);
    co_return headers;
}

// The catch sits inside the loop so that the second task is still awaited after the first has
// failed. A caller that did get a token leaves "(no failure)" in the list, which shows up when the
// test compares it.
QCoro::Task<QStringList> twoFailuresAtOnce() {
    QCoro::Task<QString> first = auth().getToken();
    QCoro::Task<QString> second = auth().getToken();
    QStringList failures;
    for (QCoro::Task<QString>* task : {&first, &second}) {
        try {
            co_await std::move(*task);
            failures << QStringLiteral("(no failure)");
        } catch (const AdminAuthException& e) {
            failures << e.message();
        }
    }
    co_return failures;
}

class AdminAuthServiceTest : public BackendTest {};

TEST_F(AdminAuthServiceTest, LogsInOnceWithTheServiceAccountAndCachesTheToken) {
    const QString header = run(auth().getAuthorizationHeader());
    ASSERT_EQ(logins(), 1);
    const RecordedRequest login = sim.requestsTo(endpoint::kLogin).first();
    EXPECT_EQ(login.header("Content-Type"), QByteArray("application/json"));
    // The body is compared as text, and ordered_json keeps insertion order, so the order of the
    // three keys is checked as well as their values.
    EXPECT_EQ(login.body.toStdString(),
              ordered_json({{"username", sim.config().serviceUser.toStdString()},
                            {"password", sim.config().servicePassword.toStdString()},
                            {"codigoSistema", sim.config().serviceSystemCode.toStdString()}})
                  .dump());
    ASSERT_TRUE(header.startsWith("Bearer "));
    // Skips the seven characters of "Bearer ", leaving the bare token that getToken should return.
    const QString token = header.mid(7);
    EXPECT_FALSE(token.isEmpty());

    EXPECT_EQ(run(auth().getToken()), token);
    EXPECT_EQ(run(auth().getAuthorizationHeader()), header);
    EXPECT_EQ(logins(), 1);
    // Comparing the whole list also proves that the two cached calls above added no INFO record of
    // their own.
    EXPECT_EQ(loggedAt("INFO"), QStringList{"INFO Login administrativo (quelva) exitoso."});

    // Dropping the cached token forces the next call to log in again. The simulator issues a
    // different token each time, so an unchanged one would mean that the cache had survived.
    auth().invalidateToken();
    const QString renewed = run(auth().getToken());
    EXPECT_EQ(logins(), 2);
    EXPECT_NE(renewed, token);
}

TEST_F(AdminAuthServiceTest, ConcurrentCallersShareOneLogin) {
    // The delay of 150 ms keeps the first login unanswered while the second caller arrives. An
    // immediate answer could let the second caller find a cached token, and sharing would not be
    // tested.
    sim.script(endpoint::kLogin, Behaviour::normal().after(150), 1);
    const QStringList headers = run(twoHeadersAtOnce());
    EXPECT_EQ(logins(), 1);
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers[0], headers[1]);
    EXPECT_FALSE(auth().loginEnCurso());

    // A failed login reaches every caller waiting for it, and the next call logs in again.
    auth().invalidateToken();
    sim.script(endpoint::kLogin, Behaviour::errorStatus(500, {{"message", "caído"}}).after(100), 1);
    // Both callers get the same message from one request: the total rises from 1 to 2, not to 3.
    // The third login comes from the later getToken, which shows that a failure is not cached.
    EXPECT_EQ(run(twoFailuresAtOnce()),
              QStringList(2, QString::fromUtf8("Login administrativo falló (HTTP 500).")));
    EXPECT_EQ(logins(), 2);
    EXPECT_FALSE(auth().loginEnCurso());
    EXPECT_FALSE(auth().hasToken());
    EXPECT_FALSE(run(auth().getToken()).isEmpty());
    EXPECT_EQ(logins(), 3);
}

TEST_F(AdminAuthServiceTest, ReadsTheTokenAndTypeWhereverTheAnswerHoldsThem) {
    // The rows fix the search rules. A token at the top level wins over a nested one, even when
    // the nested object comes first in the text. Nested objects are then searched in depth, so
    // body.result is found before result. An empty string or a number does not count as a token,
    // and a missing type becomes Bearer.
    const struct {
        const char* name;
        const char* body;
        const char* header;  // nullptr: the login fails with `failure`
        const char* failure;
        std::optional<int> status;
    } cases[] = {
        {"token under data, no type", R"({"data": {"accessToken": "abc"}})", "Bearer abc", nullptr,
         std::nullopt},
        {"empty token, jwt filled", R"({"token": "", "jwt": "j.w.t"})", "Bearer j.w.t", nullptr,
         std::nullopt},
        {"type of its own", R"({"result": {"token": "t1", "tokenType": "JWT"}})", "JWT t1", nullptr,
         std::nullopt},
        {"top level before nested", R"({"data": {"token": "inner"}, "idToken": "outer"})", "Bearer outer",
         nullptr, std::nullopt},
        {"depth first through body",
         R"({"body": {"result": {"bearerToken": "deep"}}, "result": {"token": "later"}})", "Bearer deep",
         nullptr, std::nullopt},
        {"no token", R"({"data": {"user": "x"}, "token": 5})", nullptr,
         "La respuesta de /login no contiene un token reconocible.", 200},
        {"empty body", "", nullptr, "La respuesta de /login no contiene un token reconocible.", 200},
        {"not JSON", "<html>ok</html>", nullptr, "La respuesta de /login no es JSON válido.", 200},
    };
    for (const auto& c : cases) {
        // Without this reset, the token cached by the previous row would be returned and the
        // scripted answer would not be requested.
        AdminAuthService::resetForTesting();
        sim.script(endpoint::kLogin, Behaviour::custom(200, c.body), 1);
        if (c.header) {
            EXPECT_EQ(run(auth().getAuthorizationHeader()), QString(c.header)) << c.name;
            continue;
        }
        try {
            run(auth().getToken());
            ADD_FAILURE() << c.name;
        } catch (const AdminAuthException& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.failure)) << c.name;
            EXPECT_EQ(e.statusCode(), c.status) << c.name;
        }
        EXPECT_FALSE(auth().hasToken()) << c.name;
    }
}

TEST_F(AdminAuthServiceTest, RefusedLoginAndTransportFailuresReachTheCaller) {
    sim.script(endpoint::kLogin, Behaviour::refuse(nullptr, "Cuenta bloqueada"), 1);
    try {
        run(auth().getToken());
        ADD_FAILURE() << "a refused login must fail";
    } catch (const AdminAuthException& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Login administrativo falló (HTTP 401)."));
        EXPECT_EQ(e.statusCode(), 401);
        // The details are a JSON string holding the raw body, not a parsed object. The service's
        // own explanation is therefore found there, while the message gives just the HTTP status.
        EXPECT_EQ(e.details(), ordered_json(R"({"message":"Cuenta bloqueada"})"));
    }

    const auto usual = BackendTimeouts::current().login;
    BackendTimeouts::current().login = std::chrono::milliseconds(200);
    sim.script(endpoint::kLogin, Behaviour::hang(), 1);
    EXPECT_THROW(run(auth().getToken()), TransportFailure);
    // A time-out must also clear the login in flight; otherwise later callers would wait for a
    // login that has already ended.
    EXPECT_FALSE(auth().loginEnCurso());
    // The next login gets the usual time, so a busy machine cannot make it fail as well.
    BackendTimeouts::current().login = usual;
    EXPECT_FALSE(run(auth().getToken()).isEmpty());

    // A missing service account is a clear error where it is needed, before anything is sent.
    AdminAuthService::resetForTesting();
    // Works on a copy of the configuration: the simulator keeps its account, and just the settings
    // file loses the user name.
    SimConfig noAccount = sim.config();
    noAccount.serviceUser.clear();
    pointSettingsAt(sim.baseUrl().toString(), noAccount);
    // The steps above have already sent logins, so the check compares with this count instead of
    // zero.
    const qsizetype before = logins();
    try {
        run(auth().getToken());
        ADD_FAILURE() << "a missing setting must fail";
    } catch (const std::runtime_error& e) {
        // The error names the setting as section and key, so whoever installs the application can
        // find the entry to fill in.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("backend/serviceUser")) << e.what();
    }
    EXPECT_EQ(logins(), before);
    EXPECT_FALSE(auth().loginEnCurso());
}

}  // namespace admin_auth_service_test
