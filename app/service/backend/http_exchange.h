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

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;
using HttpQuery = QList<QPair<QString, QString>>;

// One request to the back-end or the services behind it.
struct HttpRequest {
    enum class Redirects {
        sameOrigin,  // followed within the same scheme, host and port, so a header never leaves it
        none,        // a 3xx is handed back as the answer
    };

    // Whom a failure to get an answer speaks of: the invoice provider's calls of "el servicio", the
    // administration services' of "el servidor" (each feature's users know those texts).
    enum class Peer { service, server };

    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;  // sent in this order; an empty value is sent as an empty header
    QByteArray body;
    std::chrono::milliseconds timeout{120'000};  // over the whole exchange, from sending to the last byte
    Redirects redirects = Redirects::sameOrigin;
    Peer peer = Peer::service;
    // A request that issues or cancels a document goes out once: the network layer's own resend,
    // when a connection closes before any answer, is off, and such a close is a transport failure.
    bool sendOnce = false;
};

// A request to the back-end's administration, login, recovery and enrolment services: 30 s, and no
// redirect is followed (a 3xx is handed back as it is, so no credential travels to another address).
HttpRequest serverRequest();

// Whatever came back with an HTTP status, whatever the status and whether or not the body is whole.
struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;
    // The status came, but the body was cut short (the connection was lost or our time-out struck).
    bool incomplete = false;

    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    // The first header of that name, ignoring case; empty when there is none.
    QByteArray header(QByteArrayView name) const;
    // The two rules for reading a body as text, by the character set its "content-type" announces.
    // The invoice provider's answers (`text`): UTF-8 when it announces none or one this platform does
    // not know, bad bytes replaced. The administration services' answers (`strictText`), whose
    // gateways may speak Latin-1: UTF-8 for "application/json" that names none, the named set when it
    // is a known one, Latin-1 otherwise; none when the bytes are not valid in that set.
    QString text() const;
    std::optional<QString> strictText() const;
};

// No HTTP status came back: the connection was refused, reset or never made, the host is unknown,
// TLS failed, the peer spoke broken HTTP, or our own time-out struck before the status arrived. Only
// this failure means "the service could not be reached"; an answer with any status is an answer. Its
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

    // `detail` is the network layer's own text, the address already taken out.
    TransportFailure(Kind kind, const QString& text, QNetworkReply::NetworkError error, QString detail = {});

    Kind kind() const { return _kind; }
    QNetworkReply::NetworkError error() const { return _error; }
    bool timedOut() const { return _kind == Kind::timeout; }
    // A failure that a second attempt may not meet: time-outs, connection and protocol failures.
    bool isTransient() const { return _kind != Kind::tls && _kind != Kind::other; }
    // Whether the request may have reached the service: only a connection that was refused, a host
    // not found or a secure channel never set up prove it was not sent. Any other failure leaves the
    // outcome unknown.
    bool mayHaveReached() const;
    const QString& detail() const { return _detail; }

  private:
    Kind _kind;
    QNetworkReply::NetworkError _error;
    QString _detail;
};

// The charset parameter of a content type, without quotes; none when it names none.
std::optional<QByteArray> contentTypeCharset(QByteArrayView contentType);

// One path segment encoded as a URI component: every character but the unreserved ones
// (letters, digits, "-", ".", "_", "~") and "!", "*", "'", "(", ")" becomes UTF-8 percent escapes,
// so "/" or a blank inside a tax number stays inside its segment.
QByteArray encodeUriComponent(const QString& text);

// `base` (an address without a trailing "/"), then `encodedPath` exactly as given (already
// percent-encoded, it may carry a query of its own: "/v1/autorizar?codigoPlantilla=001"), then the
// query parameters in order, each encoded. An invalid QUrl when that is no valid address.
QUrl serviceUrl(const QUrl& base, QByteArrayView encodedPath, const HttpQuery& query = {});
// serviceUrl on the back-end base address of the installation settings. Throws std::runtime_error
// when that address is missing or not allowed (see InstallationSettings) or the result is invalid.
QUrl backendEndpoint(QByteArrayView encodedPath, const HttpQuery& query = {});

// The value of "Ocp-Apim-Subscription-Key" on the invoice provider's calls: the store's API key up
// to its first ";" (the whole key when it holds none, empty for an empty key).
QByteArray subscriptionKeyHeader(const QString& subscriptionKey);

// Sends the request on the event loop and waits for the whole answer, classifying by the HTTP
// status attribute alone: with a status it yields the answer, without one it throws
// TransportFailure. Redirects are followed as the request says, never to another origin. (Qt holds
// back the status of a 401 or 407 answer until its body is complete, so such an answer cut short
// comes out as a transport failure.) Uses `network` when given, else a client of its own for this
// one exchange.
QCoro::Task<HttpResponse> sendHttp(HttpRequest request, QNetworkAccessManager* network = nullptr);
