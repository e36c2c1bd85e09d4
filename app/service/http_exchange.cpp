#include "service/http_exchange.h"

#include <qcoro/qcoronetworkreply.h>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

#include "utils/installation_settings.h"

namespace {

// The coroutine resumes inside the reply's own signal, so nothing it holds is deleted at once.
struct LaterDeleter {
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

// The charset parameter of a content type, without quotes; empty when there is none.
QByteArray charsetOf(const QByteArray& contentType) {
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (!part.toLower().startsWith("charset=")) continue;
        QByteArray value = part.mid(8).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// Errors of the network layer (below the HTTP status): the body did not arrive whole.
bool cutShort(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

}  // namespace

QByteArray HttpResponse::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

QString HttpResponse::text() const {
    const QByteArray charset = charsetOf(header("Content-Type"));
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

TransportFailure::TransportFailure(const QString& text, QNetworkReply::NetworkError error, bool timedOut)
    : std::runtime_error(text.toStdString()), _error(error), _timedOut(timedOut) {}

QUrl backendEndpoint(QByteArrayView pathAndQuery) {
    const QUrl base = InstallationSettings::instance().backendBaseUrl();
    const QUrl url = QUrl::fromEncoded(base.toEncoded() + pathAndQuery.toByteArray(), QUrl::StrictMode);
    if (!url.isValid()) throw std::runtime_error("Dirección del servicio no válida");
    return url;
}

QByteArray subscriptionKeyHeader(const QString& subscriptionKey) {
    const QByteArray value = subscriptionKey.section(u';', 0, 0).toUtf8();
    return value.isNull() ? QByteArray("") : value;
}

QCoro::Task<HttpResponse> sendHttp(HttpRequest call, QNetworkAccessManager* network) {
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> own;
    if (!network) {
        own.reset(new QNetworkAccessManager);
        network = own.get();
    }
    QNetworkRequest request(call.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto& [name, value] : call.headers) {
        // A null value would remove the header instead of sending it empty.
        request.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    }

    std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        network->sendCustomRequest(request, call.method, call.body));
    // A transfer time-out fires only after inactivity; the whole exchange needs a timer of its own.
    auto timedOut = std::make_shared<bool>(false);
    auto received = std::make_shared<QByteArray>();  // what had come when the time-out struck
    QTimer timer;
    timer.setSingleShot(true);
    QPointer<QNetworkReply> watched(reply.get());
    QObject::connect(&timer, &QTimer::timeout, [watched, timedOut, received] {
        if (!watched) return;
        *timedOut = true;
        *received = watched->readAll();
        // Queued: aborting finishes the reply, which resumes the exchange and ends this timer.
        QMetaObject::invokeMethod(watched.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    });
    timer.start(call.timeout);
    if (!reply->isFinished()) co_await reply.get();
    timer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const QString text =
            *timedOut ? QStringLiteral("El servicio no respondió en %1 ms (%2)")
                            .arg(call.timeout.count())
                            .arg(call.url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))
                      : QStringLiteral("No se pudo conectar con el servicio: %1").arg(reply->errorString());
        throw TransportFailure(text, reply->error(), *timedOut);
    }
    HttpResponse response;
    response.statusCode = status.toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs()) response.headers.append({name, value});
    response.body = *received + (reply->isOpen() ? reply->readAll() : QByteArray());
    response.incomplete = *timedOut || cutShort(reply->error());
    co_return response;
}
