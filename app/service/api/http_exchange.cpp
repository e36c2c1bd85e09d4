/*
 * Adapts the application's general HTTP exchange to the form these services read, with the text
 * rules for both directions. Callers join encoded path segments to the base address, send through
 * exchange and turn the returned bytes into text. An error status comes back as an ordinary
 * answer, while a transport failure is rethrown with a new message.
 */
#include "service/api/http_exchange.h"

#include <QStringDecoder>

namespace api {

QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager* network, OutgoingRequest request) {
    // Host and timeout are read first because the request is moved away below, yet the failure
    // messages need them.
    const QString host = request.url.host();
    const qint64 timeout = request.timeout.count();
    HttpResponse response;
    try {
        QCoro::Task<HttpResponse> sending = sendHttp(std::move(request), network);
        response = co_await std::move(sending);
    } catch (const TransportFailure& failure) {
        throw TransportFailure(
            failure.kind(),
            failure.timedOut()
                ? QStringLiteral("El servidor no respondió dentro de %1 ms.").arg(timeout)
                : QStringLiteral("No se obtuvo respuesta del servidor %1: %2").arg(host, failure.detail()),
            failure.error(), failure.detail());
    }
    co_return HttpAnswer{response.statusCode, response.header("Content-Type"), std::move(response.body)};
}

QByteArray encodeUriComponent(const QString& text) {
    return QUrl::toPercentEncoding(text, "!*'()");
}

QUrl serviceUrl(const QUrl& base, const QByteArray& encodedPath, const HttpQuery& query) {
    QByteArray text = base.toEncoded() + encodedPath;
    // The pairs ("p", "1") and ("q", "a b") give "?p=1&q=a%20b".
    for (qsizetype i = 0; i < query.size(); ++i) {
        text += (i == 0 ? '?' : '&') + encodeUriComponent(query[i].first) + '=' +
                encodeUriComponent(query[i].second);
    }
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

std::optional<QString> decodeBodyText(const QByteArray& body, const QByteArray& contentType) {
    const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    const std::optional<QByteArray> charset = contentTypeCharset(contentType);
    QStringDecoder decoder(QStringConverter::Latin1);
    if (charset) {
        // A named but unknown set stays on Latin-1, even for JSON: the UTF-8 default applies only
        // when no charset is named.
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
