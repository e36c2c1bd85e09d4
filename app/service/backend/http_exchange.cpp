#include "service/backend/http_exchange.h"

#include <qcoro/qcoronetworkreply.h>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>

#include "utils/installation_settings.h"
#include "utils/loop_pause.h"

namespace {

// The coroutine resumes inside the reply's own signal, so nothing it holds is deleted at once.
struct LaterDeleter {
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

// A request body the network layer can read once and never rewind. The layer sends a request again
// by itself when a connection it reused closes before any answer, after rewinding the body; with this
// body the rewind fails and the close comes back as a failure, so the request went out once.
class OneShotBody : public QIODevice {
  public:
    explicit OneShotBody(QByteArray data) : _data(std::move(data)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return _data.size(); }
    bool seek(qint64 pos) override {
        if (_started && pos != _offset) return false;
        if (pos < 0 || pos > _data.size()) return false;
        _offset = pos;
        return QIODevice::seek(pos);
    }
    bool reset() override { return seek(0); }

  protected:
    qint64 readData(char* out, qint64 max) override {
        _started = true;
        const qint64 n = std::min<qint64>(max, _data.size() - _offset);
        if (n <= 0) return 0;
        std::memcpy(out, _data.constData() + _offset, size_t(n));
        _offset += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray _data;
    qint64 _offset = 0;
    bool _started = false;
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
        case E::ContentReSendError:
            // The connection closed before any answer and the request was not sent again.
            return TransportFailure::Kind::connection;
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

HttpRequest serverRequest() {
    HttpRequest request;
    request.timeout = std::chrono::milliseconds(30'000);
    request.redirects = HttpRequest::Redirects::none;
    request.peer = HttpRequest::Peer::server;
    return request;
}

QString HttpResponse::text() const {
    if (const std::optional<QByteArray> charset = contentTypeCharset(header("Content-Type"))) {
        QStringDecoder decoder(charset->constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

std::optional<QString> HttpResponse::strictText() const {
    const QByteArray contentType = header("Content-Type");
    const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    const std::optional<QByteArray> charset = contentTypeCharset(contentType);
    QStringDecoder decoder(QStringConverter::Latin1);
    if (charset) {
        QStringDecoder named(charset->constData());
        if (named.isValid()) decoder = std::move(named);
    } else if (mime == "application/json") {
        decoder = QStringDecoder(QStringConverter::Utf8);
    }
    QString decoded = decoder(body);
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

TransportFailure::TransportFailure(Kind kind, const QString& text, QNetworkReply::NetworkError error,
                                   QString detail)
    : std::runtime_error(text.toStdString()), _kind(kind), _error(error), _detail(std::move(detail)) {}

bool TransportFailure::mayHaveReached() const {
    return _kind != Kind::tls && _error != QNetworkReply::ConnectionRefusedError &&
           _error != QNetworkReply::HostNotFoundError;
}

std::optional<QByteArray> contentTypeCharset(QByteArrayView contentType) {
    const QList<QByteArray> parts = contentType.toByteArray().split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        if (!parameter.toLower().startsWith("charset=")) continue;
        QByteArray name = parameter.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        return name;
    }
    return std::nullopt;
}

QByteArray encodeUriComponent(const QString& text) {
    return QUrl::toPercentEncoding(text, "!*'()");
}

QUrl serviceUrl(const QUrl& base, QByteArrayView encodedPath, const HttpQuery& query) {
    QByteArray text = base.toEncoded() + encodedPath.toByteArray();
    for (qsizetype i = 0; i < query.size(); ++i) {
        text += (i == 0 ? '?' : '&') + encodeUriComponent(query[i].first) + '=' +
                encodeUriComponent(query[i].second);
    }
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QUrl backendEndpoint(QByteArrayView encodedPath, const HttpQuery& query) {
    const QUrl url = serviceUrl(InstallationSettings::instance().backendBaseUrl(), encodedPath, query);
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         call.redirects == HttpRequest::Redirects::none
                             ? QNetworkRequest::ManualRedirectPolicy
                             : QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto& [name, value] : call.headers) {
        // A null value would remove the header instead of sending it empty.
        request.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    }

    // Outlives the reply that reads it: both are deleted later, the reply first.
    std::unique_ptr<OneShotBody, LaterDeleter> once(call.sendOnce ? new OneShotBody(call.body) : nullptr);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        once ? network->sendCustomRequest(request, call.method, once.get())
        : call.method == "GET" && call.body.isEmpty() ? network->get(request)
        : call.method == "HEAD" && call.body.isEmpty()
            ? network->head(request)
            : network->sendCustomRequest(request, call.method, call.body));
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
    // Everything the answer holds is taken now: the network manager may belong to a window that is
    // closed during the turn of the loop below, and its replies go with it.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    HttpResponse response;
    if (status.isValid()) {
        response.statusCode = status.toInt();
        for (const auto& [name, value] : reply->rawHeaderPairs()) response.headers.append({name, value});
        response.body = *received + (reply->isOpen() ? reply->readAll() : QByteArray());
        response.incomplete = *timedOut || cutShort(error);
    }
    // The reply resumed us from inside its own signal. Go on from the event loop instead, so a caller
    // that ends and destroys its network manager never does so under the network code's feet.
    co_await yieldToLoop();
    // Gone with its network manager meanwhile: nothing is left to delete.
    if (!watched) (void)reply.release();

    if (!status.isValid()) {
        const QString detail = withoutAddress(errorText, call.url);
        const bool ofServer = call.peer == HttpRequest::Peer::server;
        if (*timedOut) {
            throw TransportFailure(
                TransportFailure::Kind::timeout,
                ofServer
                    ? QStringLiteral("El servidor no respondió dentro de %1 ms.").arg(call.timeout.count())
                    : QStringLiteral("El servicio no respondió en %1 ms (%2)")
                          .arg(call.timeout.count())
                          .arg(call.url.host()),
                QNetworkReply::OperationCanceledError, detail);
        }
        throw TransportFailure(
            kindOf(error),
            ofServer
                ? QStringLiteral("No se obtuvo respuesta del servidor %1: %2").arg(call.url.host(), detail)
                : QStringLiteral("No se pudo conectar con el servicio: %1").arg(detail),
            error, detail);
    }
    co_return response;
}
