#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <stdexcept>

class QNetworkAccessManager;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request to the back-end or the services behind it.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;  // sent in this order; an empty value is sent as an empty header
    QByteArray body;
    std::chrono::milliseconds timeout{120'000};  // over the whole exchange, from sending to the last byte
};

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
    // The body decoded by the character set its "content-type" announces; UTF-8 when it announces none
    // or one this platform does not know.
    QString text() const;
};

// No HTTP status came back: the connection was refused, reset or never made, the host is unknown,
// TLS failed, or our own time-out struck before the status arrived. Only this failure means "the
// service could not be reached"; an answer with any status is an answer.
class TransportFailure : public std::runtime_error {
  public:
    TransportFailure(const QString& text, QNetworkReply::NetworkError error, bool timedOut);

    QNetworkReply::NetworkError error() const { return _error; }
    bool timedOut() const { return _timedOut; }

  private:
    QNetworkReply::NetworkError _error;
    bool _timedOut;
};

// The back-end base address of the installation settings followed by `pathAndQuery`, written
// already percent-encoded ("/integrations/punto-venta/v1/autorizar?codigoPlantilla=001"). Throws
// std::runtime_error when the address is missing or not allowed (see InstallationSettings).
QUrl backendEndpoint(QByteArrayView pathAndQuery);

// The value of "Ocp-Apim-Subscription-Key" on the invoice provider's calls: the store's API key up
// to its first ";" (the whole key when it holds none, empty for an empty key).
QByteArray subscriptionKeyHeader(const QString& subscriptionKey);

// Sends the request on the event loop and waits for the whole answer, classifying by the HTTP
// status attribute alone: with a status it yields the answer, without one it throws
// TransportFailure. Redirects are followed only within the same origin, so a header never travels
// to another host. (Qt holds back the status of a 401 or 407 answer until its body is complete, so
// such an answer cut short comes out as a transport failure.) Uses `network` when given, else a
// client of its own for this one exchange.
QCoro::Task<HttpResponse> sendHttp(HttpRequest request, QNetworkAccessManager* network = nullptr);
