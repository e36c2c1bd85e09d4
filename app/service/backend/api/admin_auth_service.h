#pragma once

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "service/backend/http_exchange.h"

class QNetworkAccessManager;

// The application's one login to the back-end's administration: it logs in with the installation's
// service account (installation settings), keeps the token for the rest of the process and hands
// out the matching "Authorization" header. Concurrent callers that need a token while a login runs
// wait for that same login. Neither the token nor the header is ever logged.
class AdminAuthService {
  public:
    static AdminAuthService& instance();

    // The cached token; else the result of the login in flight; else that of a new login. A failed
    // login (AdminAuthException, TransportFailure, a missing setting) reaches every caller waiting
    // for it, and the next call logs in again.
    QCoro::Task<QString> getToken();
    // The token type, a blank and the token. The type is read once the token is there, so the first
    // header after a login carries that login's type.
    QCoro::Task<QString> getAuthorizationHeader();
    // Drops the cached token (the type stays): the next getToken logs in again.
    void invalidateToken();
    // Sends `request` with the "Authorization" header after its own headers; an answer 401 drops the
    // token and sends once more with a fresh login's header. `logged` names the request in the log.
    QCoro::Task<HttpResponse> sendAuthorized(HttpRequest request, QNetworkAccessManager* network,
                                             QString logged);

    bool hasToken() const { return _token.has_value(); }
    bool loginEnCurso() const { return _loginEnCurso != nullptr; }

    // The token searches of the login answer: the first non-empty text under "accessToken", "token",
    // "access_token", "jwt", "idToken", "bearerToken"; else, depth first, the same search inside
    // the objects under "data", "body" and "result".
    static std::optional<QString> _extractToken(const nlohmann::ordered_json& value);
    // The same search for the one key "tokenType".
    static std::optional<QString> _extractTokenType(const nlohmann::ordered_json& value);

    // Forgets the token, the type and the pending login, as at process start.
    static void resetForTesting();

  private:
    AdminAuthService() = default;

    std::shared_ptr<QPromise<QString>> _startLogin();
    static QCoro::Task<void> _runLogin(std::shared_ptr<QPromise<QString>> pending);
    // One login request; caches the token and its type on success.
    QCoro::Task<QString> _login();

    std::optional<QString> _token;
    QString _tokenType = QStringLiteral("Bearer");
    std::shared_ptr<QPromise<QString>> _loginEnCurso;
};
