/*
 * Turns the bytes of one socket into requests and writes the answers back. readMore collects bytes
 * in _buffer, takeRequest cuts one complete request out and emits requestReady, and the receiver
 * finishes it with respond, respondTruncated, hang or drop. _pending holds back the next request
 * until the current one is answered, and _done ends parsing and answering for good.
 */
#include "backend_sim/http_connection.h"

#include <QTcpSocket>
#include <QTimer>

namespace kestrova::sim {

namespace {

// Applies while the blank line that ends the head has not arrived.
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxBody = 32 * 1024 * 1024;

}  // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, QObject* parent) : QObject(parent), _socket(socket) {
    _socket->setParent(this);
    connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
    // The socket is a child, so it goes away together with this object.
    connect(_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Bytes that came before the signals were connected are read once the owner has connected.
    QTimer::singleShot(0, this, &HttpConnection::readMore);
}

void HttpConnection::readMore() {
    // Bytes are collected even while a request is pending; respond looks at them again later.
    _buffer += _socket->readAll();
    if (!_pending && !_done) takeRequest();
}

void HttpConnection::takeRequest() {
    const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (_buffer.size() > kMaxHead) failAndClose(431, "La cabecera es demasiado grande.");
        return;
    }
    const QList<QByteArray> lines = _buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        failAndClose(400, "Línea de petición no válida.");
        return;
    }
    RecordedRequest request{requestLine[0], requestLine[1], {}, {}, {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // The last header line has no carriage return, because the buffer was cut just before the
        // final CRLF pair.
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon as well as one with an empty name.
        if (colon <= 0) {
            failAndClose(400, "Cabecera no válida.");
            return;
        }
        QByteArray value = line.mid(colon + 1);
        if (value.startsWith(' ')) value.remove(0, 1);
        request.headers.append({line.left(colon), value});
    }
    // Only Content-Length marks the end of a body here; ignoring this header would make chunk data
    // look like the next request.
    if (request.header("Transfer-Encoding")) {
        failAndClose(501, "Transfer-Encoding no está soportado; envíe Content-Length.");
        return;
    }
    qsizetype length = 0;
    if (const auto text = request.header("Content-Length")) {
        bool ok = false;
        length = text->toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxBody) {
            // Text that is not a number gives 400, a number outside the accepted range 413.
            failAndClose(ok ? 413 : 400, "Content-Length no válido.");
            return;
        }
    }
    const qsizetype bodyStart = headEnd + 4;
    // Nothing has been removed yet, so the head is parsed again from the start when more bytes
    // come.
    if (_buffer.size() < bodyStart + length) return;  // the body is still on its way
    request.body = _buffer.mid(bodyStart, length);
    // What remains is the beginning of a following request.
    _buffer.remove(0, bodyStart + length);

    const QByteArray connection = request.header("Connection").value_or(QByteArray()).toLower();
    // HTTP/1.1 keeps the connection unless told to close; HTTP/1.0 closes it unless told to keep
    // it.
    _closeAfter = connection == "close" || (requestLine[2] == "HTTP/1.0" && connection != "keep-alive");
    // Must be set before the signal, since a directly connected receiver may call respond at once
    // and respond ignores calls with nothing pending.
    _pending = true;
    emit requestReady(this, request);
}

QByteArray HttpConnection::head(const SimResponse& response) const {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    // Counts the whole body even for respondTruncated, which is how the client notices that bytes
    // are missing.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += _closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    return head;
}

void HttpConnection::respondTruncated(const SimResponse& response, qsizetype bodyBytes, bool thenHang) {
    if (!_pending || _done) return;
    // _pending stays set, and _done makes any later respond do nothing.
    _done = true;
    _socket->write(head(response) + response.body.left(bodyBytes));
    if (!thenHang) _socket->disconnectFromHost();
}

void HttpConnection::respond(const SimResponse& response) {
    if (!_pending || _done) return;
    _socket->write(head(response) + response.body);
    _pending = false;
    if (_closeAfter) {
        _done = true;
        _socket->disconnectFromHost();
        return;
    }
    // The next request, if the client already sent one, is taken once this answer is out.
    QTimer::singleShot(0, this, [this] {
        if (!_pending && !_done) takeRequest();
    });
}

void HttpConnection::hang() {
    _done = true;
}

void HttpConnection::drop() {
    _done = true;
    _socket->abort();
    deleteLater();
}

void HttpConnection::failAndClose(int status, const QByteArray& message) {
    // No request was handed out, so _pending is set here only to let the error through the guard
    // in respond.
    _pending = true;
    _closeAfter = true;
    respond(SimResponse::json(status, {{"message", message.toStdString()}}));
}

}  // namespace kestrova::sim
