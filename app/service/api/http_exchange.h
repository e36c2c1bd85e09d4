#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include "service/http_exchange.h"

class QNetworkAccessManager;

// One exchange with the back-end's administration, login, recovery and enrolment services, over
// the one exchange of service/http_exchange.h: what is sent, what came back, and their texts.
namespace api {

using HttpQuery = QList<QPair<QString, QString>>;
using TransportFailure = ::TransportFailure;

// These services never follow a redirect: a 3xx is handed back as it is, so no credential travels
// to another address.
struct OutgoingRequest : HttpRequest {
    OutgoingRequest() {
        timeout = std::chrono::milliseconds(30'000);
        redirects = Redirects::none;
    }
};

// An answer: whatever its status, the service did answer.
struct HttpAnswer {
    int status = 0;
    QByteArray contentType;  // the Content-Type header as sent, empty when there was none
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status <= 299; }
};

// sendHttp on `network` (which must outlive the call), the answer in the form these services read,
// a transport failure in their words.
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
