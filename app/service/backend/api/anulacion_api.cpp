/*
 * Sends a cancellation to the provider's service and turns the answer into a result or an
 * exception. The public call checks the reason, prepares body and key once, then makes at most two
 * attempts over the same network manager. An attempt builds the request, waits for the answer and
 * sorts it by status; the kind of failure it throws decides in the loop whether a second send is
 * allowed.
 */
#include "service/backend/api/anulacion_api.h"

#include <QNetworkAccessManager>

#include "model/json_fields.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/backend/http_exchange.h"
#include "utils/json_text.h"
#include "utils/loop_pause.h"

using nlohmann::ordered_json;

ordered_json CancelRequest::toJson() const {
    return ordered_json{{"cufe", cufe.toStdString()}, {"motivo", motivo.toStdString()}};
}

CancelResponse CancelResponse::fromJson(const ordered_json& object) {
    if (!object.is_object()) return {};
    return CancelResponse{json_fields::textFormOf(object, "codigoSistema"),
                          json_fields::textFormOf(object, "mensajeSistema")};
}

// The base is built before the members, so the text is made while the message still holds its
// value; only then is it moved. The two-argument arg fills both places in one pass, so a "%1"
// inside the message stays as it is.
ApiException::ApiException(std::optional<int> statusCode, QString message)
    : std::runtime_error(QStringLiteral("ApiException(statusCode: %1, message: %2)")
                             .arg(statusCode ? QString::number(*statusCode) : QStringLiteral("null"), message)
                             .toStdString()),
      _statusCode(statusCode),
      _message(std::move(message)) {}

AnulacionApi::AnulacionApi() : _http(std::make_unique<QNetworkAccessManager>()) {}

// Defined here, where QNetworkAccessManager is complete: the header only declares it, and
// unique_ptr needs the full type to delete it.
AnulacionApi::~AnulacionApi() = default;

bool AnulacionApi::motivoValido(const QString& motivo) {
    return motivo.trimmed().size() >= kMotivoMinimo;
}

QCoro::Task<CancelResponse> AnulacionApi::anularComprobante(CancelRequest request, QString subscriptionKey) {
    if (!motivoValido(request.motivo)) throw ApiException(std::nullopt, kMotivoCorto);
    const QByteArray body = QByteArray::fromStdString(request.toJson().dump());
    const QByteArray key = subscriptionKeyHeader(subscriptionKey);
    for (int attempt = 1;; ++attempt) {
        bool again = false;
        try {
            co_return co_await _attempt(body, key);
        } catch (const TransportFailure& failure) {
            // A secure channel that failed once fails again; only a connection never made is retried.
            if (attempt >= 2 || failure.kind() == TransportFailure::Kind::tls || failure.mayHaveReached())
                throw;
            again = true;
        }
        // Awaited outside the handler, since C++ forbids co_await inside a catch block. Only
        // attempt 1 gets here, so the pause is retryPause × 1, 400 ms by default.
        if (again) co_await pauseFor(BackendTimeouts::current().retryPause * attempt);
    }
}

QCoro::Task<CancelResponse> AnulacionApi::_attempt(QByteArray body, QByteArray key) {
    HttpRequest request;
    request.method = "POST";
    request.url = backendEndpoint(kPath);
    // An empty key is still sent, as an empty header.
    request.headers = {{"Content-Type", "application/json"},
                       {"Ocp-Apim-Subscription-Key", key.isNull() ? QByteArray("") : key}};
    request.body = std::move(body);
    request.timeout = BackendTimeouts::current().cancellation;
    request.redirects = HttpRequest::Redirects::none;
    request.sendOnce = true;
    QCoro::Task<HttpResponse> sending = sendHttp(std::move(request), _http.get());
    const HttpResponse answer = co_await std::move(sending);
    // A status without its whole body: whatever the service did is not known.
    if (answer.incomplete)
        throw TransportFailure(TransportFailure::Kind::connection,
                               QStringLiteral("La respuesta llegó incompleta"),
                               QNetworkReply::RemoteHostClosedError);

    const QString text = answer.text();
    // Decoded before the status is looked at, so a body that is not JSON ends in parse_error under
    // any status; an empty one counts as {}.
    const ordered_json decoded =
        text.isEmpty() ? ordered_json::object() : ordered_json::parse(text.toStdString());
    if (answer.statusCode == 200) co_return CancelResponse::fromJson(decoded);
    // A 503 with an empty body gives "Error HTTP 503 al anular comprobante".
    QString message;
    if (const ordered_json* sistema = json_fields::member(decoded, "mensajeSistema");
        sistema && !sistema->is_null())
        message = textFormQ(*sistema);
    else
        message = QStringLiteral("Error HTTP %1 al anular comprobante").arg(answer.statusCode);
    throw ApiException(answer.statusCode, message);
}
