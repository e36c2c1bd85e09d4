#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

// One exchange with the back-end's administration, login, recovery and enrolment services: what is
// sent, what came back, and the one rule that tells an answer from a failure.
namespace api {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;
using HttpQuery = QList<QPair<QString, QString>>;

struct OutgoingRequest {
    QByteArray method = "GET";  // "GET" or "POST"
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // Over the whole exchange, from sending to the last byte of the answer.
    std::chrono::milliseconds timeout{30'000};
};

// An answer: whatever its status, the service did answer.
struct HttpAnswer {
    int status = 0;
    QByteArray contentType;  // the Content-Type header as sent, empty when there was none
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status <= 299; }
};

// No HTTP status came back: refused, reset, no host, TLS, a broken answer, or our own time-out. Its
// text never holds the address (a path may carry a recovery code) nor any header.
class TransportFailure : public std::runtime_error {
  public:
    enum class Kind {
        timeout,     // our own timer ended the exchange
        connection,  // refused, reset, closed, no host, network down
        protocol,    // the peer spoke broken HTTP
        tls,         // the secure channel could not be set up
        other,
    };

    TransportFailure(Kind kind, const QString& message, QNetworkReply::NetworkError error);

    Kind kind() const { return _kind; }
    QNetworkReply::NetworkError networkError() const { return _error; }
    // A failure that a second attempt may not meet: time-outs, connection and protocol failures.
    bool isTransient() const { return _kind != Kind::tls && _kind != Kind::other; }

  private:
    Kind _kind;
    QNetworkReply::NetworkError _error;
};

// Sends one request and waits for the answer. Every answer with an HTTP status is returned, 4xx and
// 5xx included (classified by the status, not by QNetworkReply::error()); only when no status came
// back does it fail, with TransportFailure. Redirects are never followed: a 3xx is handed back as
// it is, so no credential travels to another address. `network` must outlive the call.
QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager* network, OutgoingRequest request);

// One path segment encoded as a URI component: every character but the unreserved ones
// (letters, digits, "-", ".", "_", "~") and "!", "*", "'", "(", ")" becomes UTF-8 percent escapes,
// so "/" or a blank inside a tax number stays inside its segment.
QByteArray encodeUriComponent(const QString& text);

// The base address (as InstallationSettings::backendBaseUrl gives it, without a trailing "/"),
// then `encodedPath` exactly as given, then the query parameters in order, each encoded.
QUrl serviceUrl(const QUrl& base, const QByteArray& encodedPath, const HttpQuery& query = {});

// The body as text in the character set of its content type: UTF-8 for "application/json" that
// names none, the named set when it is a known one, Latin-1 otherwise. None when the bytes are not
// valid in that set.
std::optional<QString> decodeBodyText(const QByteArray& body, const QByteArray& contentType);

}  // namespace api
