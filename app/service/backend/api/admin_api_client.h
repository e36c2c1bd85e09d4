#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

#include "service/backend/http_exchange.h"

class AdminAuthService;
class QNetworkAccessManager;

// The authenticated JSON client of the back-end's administration endpoints ("/auth" + path). Every
// send carries the header of AdminAuthService; an answer 401 drops the token and sends once more
// with a fresh one. A transport failure gets one more attempt after a short pause. Failures:
// AdminApiException for error statuses and unreadable answers, TransportFailure, and the login's
// own AdminAuthException. Made for one operation and closed at its end; it must outlive its calls.
class AdminApiClient {
  public:
    explicit AdminApiClient(AdminAuthService& auth);
    ~AdminApiClient();
    AdminApiClient(const AdminApiClient&) = delete;
    AdminApiClient& operator=(const AdminApiClient&) = delete;

    // `path` goes on the wire as given (below "/auth"): encode variable segments with
    // encodeUriComponent.
    QCoro::Task<nlohmann::ordered_json> get(QByteArray path, HttpQuery query = {});
    QCoro::Task<nlohmann::ordered_json> post(QByteArray path, nlohmann::ordered_json body);
    // Closes the HTTP client once its calls have ended (never during one); later calls fail.
    void close();

    // The answer read as the administration endpoints answer: the body in its content type's
    // character set, an empty body as {}, an object on success; everything else AdminApiException.
    static nlohmann::ordered_json _decode(const HttpResponse& answer);

  private:
    QCoro::Task<nlohmann::ordered_json> _withRetry(HttpRequest request);
    QCoro::Task<nlohmann::ordered_json> _sendAuthenticated(HttpRequest request);

    std::unique_ptr<QNetworkAccessManager> _http;
    AdminAuthService& _auth;
};
