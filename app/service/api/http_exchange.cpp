#include "service/api/http_exchange.h"

#include <qcoro/qcoronetworkreply.h>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

namespace api {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

TransportFailure::Kind kindOf(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
        case E::SslHandshakeFailedError:
            return TransportFailure::Kind::tls;
        case E::ProtocolUnknownError:
        case E::ProtocolInvalidOperationError:
        case E::ProtocolFailure:
        case E::UnknownContentError:
            return TransportFailure::Kind::protocol;
        case E::OperationCanceledError:
        case E::NoError:
            return TransportFailure::Kind::other;
        default:
            // Network layer (1-99) and proxy (101-199) failures.
            return int(error) < 200 ? TransportFailure::Kind::connection : TransportFailure::Kind::other;
    }
}

// Qt's error texts sometimes quote the address; the address may carry a recovery code in its path.
QString withoutAddress(QString text, const QUrl& url) {
    for (const QString& form : {url.toString(), QString::fromUtf8(url.toEncoded()),
                                url.toString(QUrl::RemoveQuery), url.path(), url.path(QUrl::FullyEncoded)}) {
        if (form.size() > 1) text.replace(form, url.host());
    }
    return text;
}

}  // namespace

TransportFailure::TransportFailure(Kind kind, const QString& message, QNetworkReply::NetworkError error)
    : std::runtime_error(message.toStdString()), _kind(kind), _error(error) {}

QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager* network, OutgoingRequest spec) {
    QNetworkRequest request(spec.url);
    for (const auto& [name, value] : spec.headers) request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* raw = nullptr;
    if (spec.method == "GET")
        raw = network->get(request);
    else if (spec.method == "POST")
        raw = network->post(request, spec.body);
    else
        raw = network->sendCustomRequest(request, spec.method, spec.body);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);

    // QNetworkRequest's transfer time-out only counts inactivity; this bounds the whole exchange.
    auto timedOut = std::make_shared<bool>(false);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    timer.start(spec.timeout);
    co_await raw;
    timer.stop();

    // Any status makes it an answer, even one cut short: a service that said "200" may have acted on
    // the request, so it must not be taken for a request that never arrived.
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        HttpAnswer answer;
        answer.status = status.toInt();
        answer.contentType = raw->rawHeader("Content-Type");
        answer.body = raw->readAll();
        co_return answer;
    }
    if (*timedOut) {
        throw TransportFailure(
            TransportFailure::Kind::timeout,
            QStringLiteral("El servidor no respondió dentro de %1 ms.").arg(qint64(spec.timeout.count())),
            QNetworkReply::OperationCanceledError);
    }
    const QNetworkReply::NetworkError error = raw->error();
    throw TransportFailure(kindOf(error),
                           QStringLiteral("No se obtuvo respuesta del servidor %1: %2")
                               .arg(spec.url.host(), withoutAddress(raw->errorString(), spec.url)),
                           error);
}

QByteArray encodeUriComponent(const QString& text) {
    return QUrl::toPercentEncoding(text, "!*'()");
}

QUrl serviceUrl(const QUrl& base, const QByteArray& encodedPath, const HttpQuery& query) {
    QByteArray text = base.toEncoded() + encodedPath;
    for (qsizetype i = 0; i < query.size(); ++i) {
        text += (i == 0 ? '?' : '&') + encodeUriComponent(query[i].first) + '=' +
                encodeUriComponent(query[i].second);
    }
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

std::optional<QString> decodeBodyText(const QByteArray& body, const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    std::optional<QByteArray> charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        if (parameter.toLower().startsWith("charset=")) {
            QByteArray name = parameter.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            charset = name;
        }
    }
    QStringDecoder decoder(QStringConverter::Latin1);
    if (charset) {
        QStringDecoder named(charset->constData());
        if (named.isValid()) decoder = std::move(named);
    } else if (mime == "application/json") {
        decoder = QStringDecoder(QStringConverter::Utf8);
    }
    QString text = decoder(body);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace api
