#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class TransportFailure;

// The cancellation of one authorised document, named by its CUFE.
struct CancelRequest {
    QString cufe;
    QString motivo;

    // {"cufe", "motivo"}, in this order.
    nlohmann::ordered_json toJson() const;
};

// What the provider answered: "0600" in codigoSistema means cancelled; the caller judges.
struct CancelResponse {
    QString codigoSistema;
    QString mensajeSistema;

    // Each field from the member of its name, turned to text when it is not one; missing or null
    // gives "".
    static CancelResponse fromJson(const nlohmann::ordered_json& object);
};

// A cancellation refused by this client before sending (statusCode none), or answered with a
// status other than 200. what() is "ApiException(statusCode: <status or null>, message: <message>)".
class ApiException : public std::runtime_error {
  public:
    ApiException(std::optional<int> statusCode, QString message);

    const std::optional<int>& statusCode() const { return _statusCode; }
    const QString& message() const { return _message; }
    QString textForm() const { return QString::fromUtf8(what()); }

  private:
    std::optional<int> _statusCode;
    QString _message;
};

// The client of the provider's cancellation service behind the back-end
// ("/integrations/v1/anular/comprobante"). It keeps one HTTP client for its calls and no other state;
// it writes nothing locally and logs nothing (its caller does).
//
// A cancellation is never sent twice blindly: a second attempt is made only when the first cannot
// have reached the service (connection refused, host not found). After a time-out or a connection
// lost mid-way the service may have cancelled the document, and a second request would be refused
// as a repeat; that failure is passed on, so the caller can say the outcome is unknown.
class AnulacionApi {
  public:
    static constexpr const char* kPath = "/integrations/v1/anular/comprobante";
    static inline const QString kMotivoCorto = QStringLiteral("El motivo debe tener al menos 16 caracteres.");
    static constexpr int kMotivoMinimo = 16;

    // Its times are BackendTimeouts::current().cancellation and retryPause.
    AnulacionApi();
    ~AnulacionApi();

    // The answer of a status 200 (an empty or non-object body gives both fields ""). Fails with
    // ApiException for a reason shorter than 16 characters after trimming (nothing is sent) or any
    // other status; with TransportFailure when no answer came or an answer was cut short; with
    // nlohmann's parse_error for a body that is not JSON.
    QCoro::Task<CancelResponse> anularComprobante(CancelRequest request, QString subscriptionKey);

    // Whether the reason is long enough: at least 16 UTF-16 code units once trimmed.
    static bool motivoValido(const QString& motivo);

  private:
    QCoro::Task<CancelResponse> _attempt(QByteArray body, QByteArray key);

    std::unique_ptr<QNetworkAccessManager> _http;
};
