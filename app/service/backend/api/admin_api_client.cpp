/*
 * Sends JSON requests to the administration endpoints and turns each answer into a JSON object or
 * an exception. get and post build the request, _withRetry repeats it after a passing transport
 * failure, _sendAuthenticated lets the login service add the token and send it, and _decode judges
 * the answer. The network client lives from construction until close, and a call made after that
 * throws.
 */
#include "service/backend/api/admin_api_client.h"

#include <QNetworkAccessManager>
#include <stdexcept>

#include "model/json_fields.h"
#include "service/backend/api/admin_auth_service.h"
#include "service/backend/api/backend_exception.h"
#include "service/backend/api/backend_timeouts.h"
#include "utils/installation_settings.h"
#include "utils/json_text.h"
#include "utils/logger.h"
#include "utils/loop_pause.h"

using nlohmann::ordered_json;

namespace {

QString prefixOf(const HttpRequest& request) {
    return QStringLiteral("AdminApiClient ") + QString::fromLatin1(request.method) + u' ' +
           QString::fromUtf8(request.url.toEncoded());
}

}  // namespace

AdminApiClient::AdminApiClient(AdminAuthService& auth)
    : _http(std::make_unique<QNetworkAccessManager>()), _auth(auth) {}

// Defined here because the header only forward-declares QNetworkAccessManager, and destroying the
// unique_ptr needs the complete type.
AdminApiClient::~AdminApiClient() = default;

void AdminApiClient::close() {
    _http.reset();
}

QCoro::Task<ordered_json> AdminApiClient::get(QByteArray path, HttpQuery query) {
    HttpRequest request = serverRequest();
    request.method = "GET";
    request.url = backendEndpoint("/auth" + path, query);
    co_return co_await _withRetry(std::move(request));
}

QCoro::Task<ordered_json> AdminApiClient::post(QByteArray path, ordered_json body) {
    HttpRequest request = serverRequest();
    request.method = "POST";
    request.url = backendEndpoint("/auth" + path);
    request.body = QByteArray::fromStdString(body.dump());
    co_return co_await _withRetry(std::move(request));
}

// Makes two attempts at most, for GET and POST alike. Each attempt may itself send twice when the
// first answer is 401, so one call can put the request on the wire up to four times. Error
// statuses and unreadable answers are not retried.
QCoro::Task<ordered_json> AdminApiClient::_withRetry(HttpRequest request) {
    for (int attempt = 1;; ++attempt) {
        // The flag carries the decision out of the handler, since C++ allows no co_await inside a
        // catch block.
        bool again = false;
        try {
            // The request is passed without a move because a second attempt needs it whole. The
            // co_await must stay inside the try for the failure to be caught here.
            co_return co_await _sendAuthenticated(request);
        } catch (const TransportFailure& failure) {
            if (attempt >= 2 || !failure.isTransient()) throw;
            again = true;
        }
        if (again) co_await pauseFor(BackendTimeouts::current().retryPause);
    }
}

QCoro::Task<ordered_json> AdminApiClient::_sendAuthenticated(HttpRequest request) {
    const QString prefix = prefixOf(request);
    appLog().fine(prefix);
    // A logic_error is not a TransportFailure, so a closed client fails at once without a retry.
    if (!_http) throw std::logic_error("AdminApiClient: el cliente HTTP ya está cerrado");
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.timeout = BackendTimeouts::current().admin;
    const HttpResponse answer = co_await _auth.sendAuthorized(std::move(request), _http.get(), prefix);
    // A 401 seen here has already survived a fresh login. It is only logged; _decode then throws
    // for it.
    if (answer.statusCode == 401 || answer.statusCode == 403) {
        appLog().warning(prefix + QStringLiteral(" -> ") + QString::number(answer.statusCode) +
                         QStringLiteral(": ") + QString::fromUtf8(answer.body));
    }
    co_return _decode(answer);
}

// The checks run in order: character set, JSON syntax, status, then shape. A 502 with an HTML page
// is therefore reported as invalid JSON, though the exception still carries 502. An empty body
// counts as {}, so an empty 200 succeeds and an empty 500 gets the generic message.
ordered_json AdminApiClient::_decode(const HttpResponse& answer) {
    const std::optional<QString> text = answer.strictText();
    ordered_json decoded = ordered_json::object();
    if (!text) {
        // fromUtf8 replaces invalid bytes, which keeps the stored JSON string valid UTF-8; dumping
        // it would otherwise throw.
        throw AdminApiException(QStringLiteral("La respuesta del servidor no es JSON válido."),
                                answer.statusCode,
                                ordered_json(QString::fromUtf8(answer.body).toStdString()));
    }
    if (!text->trimmed().isEmpty()) {
        const std::string utf8 = text->toStdString();
        // With exceptions turned off, a syntax error yields a discarded value, which is tested
        // next.
        decoded = ordered_json::parse(utf8, nullptr, false);
        if (decoded.is_discarded()) {
            throw AdminApiException(QStringLiteral("La respuesta del servidor no es JSON válido."),
                                    answer.statusCode, ordered_json(utf8));
        }
    }
    if (!answer.isSuccess()) {
        const ordered_json* message = json_fields::member(decoded, "message");
        throw AdminApiException(
            message && !message->is_null()
                ? textFormQ(*message)
                : QStringLiteral("Error HTTP %1 al comunicarse con la API administrativa.")
                      .arg(answer.statusCode),
            answer.statusCode, decoded);
    }
    if (!decoded.is_object()) {
        throw AdminApiException(QStringLiteral("La respuesta no es un objeto JSON."), answer.statusCode,
                                decoded);
    }
    return decoded;
}
