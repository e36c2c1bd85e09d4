/*
 * Logs in to the administration service and puts the resulting token on authorised requests.
 * Before each send the header is built from the cached token, from a login already running or from
 * a new one, so callers that arrive together share one login. The login stores token and type in
 * the service, and a shared promise hands the token or the exception to everyone waiting. A 401
 * drops the cached token and leads to one more send.
 */
#include "service/backend/api/admin_auth_service.h"

#include <qcoro/qcorofuture.h>
#include <QNetworkAccessManager>
#include <initializer_list>

#include "model/json_fields.h"
#include "service/backend/api/backend_exception.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/backend/http_exchange.h"
#include "utils/installation_settings.h"
#include "utils/logger.h"

using nlohmann::ordered_json;

namespace {

// Tries the keys in the order given at this level, skipping empty texts, and only then descends
// into the wrapper objects, depth first. With "accessToken" listed before "token",
// {"token":"a","accessToken":"b"} gives "b"; {"data":{"result":{"jwt":"x"}}} gives "x" through two
// nested calls.
std::optional<QString> searchText(const ordered_json& value, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (std::optional<QString> found = json_fields::textIfText(value, key); found && !found->isEmpty())
            return found;
    }
    for (const char* nested : {"data", "body", "result"}) {
        const ordered_json* found = json_fields::member(value, nested);
        if (!found || !found->is_object()) continue;
        if (std::optional<QString> inner = searchText(*found, keys)) return inner;
    }
    return std::nullopt;
}

}  // namespace

// Allocated once and never destroyed, so references held by clients stay valid even while the
// program shuts down.
AdminAuthService& AdminAuthService::instance() {
    static auto* service = new AdminAuthService;
    return *service;
}

QCoro::Task<HttpResponse> AdminAuthService::sendAuthorized(HttpRequest request,
                                                           QNetworkAccessManager* network, QString logged) {
    // The caller's headers are kept apart so that the second send replaces the Authorization
    // header instead of adding another one.
    const HttpHeaders own = request.headers;
    for (int attempt = 1;; ++attempt) {
        // Built afresh for every send: after a 401 the header carries the new login's token.
        const QString authorization = co_await getAuthorizationHeader();
        request.headers = own;
        request.headers.append({"Authorization", authorization.toUtf8()});
        HttpResponse answer = co_await sendHttp(request, network);
        // Only a first 401 leads to a new login. A second 401, or any other status such as 403,
        // goes back to the caller as an answer, not as an exception.
        if (answer.statusCode != 401 || attempt >= 2) co_return answer;
        appLog().fine(logged + QStringLiteral(" -> 401, reintentando con token nuevo"));
        invalidateToken();
    }
}

void AdminAuthService::resetForTesting() {
    AdminAuthService& service = instance();
    service._token.reset();
    service._tokenType = QStringLiteral("Bearer");
    service._loginEnCurso.reset();
}

QCoro::Task<QString> AdminAuthService::getToken() {
    // A copy: QCoro moves from a non-const lvalue given to co_return, which would empty the cache.
    if (_token) co_return QString(*_token);
    // The local pointer keeps the promise alive although the login clears the member before
    // finishing. If the login has already ended by now, the future is simply ready.
    std::shared_ptr<QPromise<QString>> pending = _loginEnCurso ? _loginEnCurso : _startLogin();
    QFuture<QString> result = pending->future();
    co_return co_await result;
}

QCoro::Task<QString> AdminAuthService::getAuthorizationHeader() {
    // The token must be awaited before _tokenType is read, because a login started here sets both.
    const QString token = co_await getToken();
    co_return _tokenType + u' ' + token;
}

void AdminAuthService::invalidateToken() {
    // _tokenType can stay: the next successful login overwrites it together with the token.
    _token.reset();
}

std::shared_ptr<QPromise<QString>> AdminAuthService::_startLogin() {
    auto pending = std::make_shared<QPromise<QString>>();
    pending->start();
    // Must be set before _runLogin, which starts running at once. A login that failed before its
    // first suspension would otherwise clear nothing, and the finished promise would stay marked
    // as running, giving its old failure to later callers.
    _loginEnCurso = pending;
    // Not awaited here: every caller awaits the promise, and the login clears its own mark.
    _runLogin(pending);
    return pending;
}

// Takes the promise by value, so the coroutine holds it until the end even if nobody else does.
// Each failure is caught and passed on through the promise, since no caller awaits this task.
QCoro::Task<void> AdminAuthService::_runLogin(std::shared_ptr<QPromise<QString>> pending) {
    AdminAuthService& service = instance();
    std::optional<QString> token;
    std::exception_ptr failure;
    try {
        token = co_await service._login();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the waiters resume, so a caller that failed can start the next login at once.
    if (service._loginEnCurso == pending) service._loginEnCurso.reset();
    // Every waiter receives the same exception, so one failed login fails all the calls that
    // joined it.
    if (failure)
        pending->setException(failure);
    else
        pending->addResult(*token);
    // Waiters resume only once the promise is finished, after a result and after an exception
    // alike.
    pending->finish();
}

QCoro::Task<QString> AdminAuthService::_login() {
    const InstallationSettings& settings = InstallationSettings::instance();
    const ordered_json credentials = {
        {"username", settings.require(InstallationSettings::kServiceUser).toStdString()},
        {"password", settings.require(InstallationSettings::kServicePassword).toStdString()},
        {"codigoSistema", settings.require(InstallationSettings::kServiceSystemCode).toStdString()},
    };
    HttpRequest request = serverRequest();
    request.method = "POST";
    request.url = backendEndpoint("/auth/login");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QByteArray::fromStdString(credentials.dump());
    request.timeout = BackendTimeouts::current().login;

    // A client of its own for this login, closed when the login ends, whatever the outcome.
    QNetworkAccessManager network;
    const HttpResponse answer = co_await sendHttp(request, &network);
    const QString bodyText = QString::fromUtf8(answer.body);
    if (!answer.isSuccess()) {
        throw AdminAuthException(
            QStringLiteral("Login administrativo falló (HTTP %1).").arg(answer.statusCode), answer.statusCode,
            ordered_json(bodyText.toStdString()));
    }
    ordered_json decoded = ordered_json::object();
    // An empty body leaves {} in place and so ends in the exception for a missing token, not the
    // one for invalid JSON.
    if (!answer.body.trimmed().isEmpty()) {
        decoded = ordered_json::parse(answer.body.constBegin(), answer.body.constEnd(), nullptr, false);
        if (decoded.is_discarded()) {
            throw AdminAuthException(QStringLiteral("La respuesta de /login no es JSON válido."),
                                     answer.statusCode, ordered_json(bodyText.toStdString()));
        }
    }
    const std::optional<QString> token = _extractToken(decoded);
    if (!token) {
        throw AdminAuthException(QStringLiteral("La respuesta de /login no contiene un token reconocible."),
                                 answer.statusCode, decoded);
    }
    // Token and type are stored together, and only after all checks, so a failed login leaves both
    // as they were.
    _token = *token;
    // An answer without a type, or with an empty one, gets "Bearer"; a type left from an earlier
    // login is not reused.
    _tokenType = _extractTokenType(decoded).value_or(QStringLiteral("Bearer"));
    appLog().info(QStringLiteral("Login administrativo (quelva) exitoso."));
    co_return *token;
}

// The order of the names is their priority within one level, but any of them at the outer level
// wins over a nested one.
std::optional<QString> AdminAuthService::_extractToken(const ordered_json& value) {
    return searchText(value, {"accessToken", "token", "access_token", "jwt", "idToken", "bearerToken"});
}

std::optional<QString> AdminAuthService::_extractTokenType(const ordered_json& value) {
    return searchText(value, {"tokenType"});
}
