/*
 * Builds the descriptions of how a simulated endpoint should answer. Nothing is sent here: the
 * factories start from the header's defaults, pick a kind and fill in the fields that go with it,
 * and whatever they leave alone keeps its default, such as status 200 and no delay.
 */
#include "backend_sim/behaviour.h"

namespace kestrova::sim {

Behaviour Behaviour::normal() {
    return {};
}

Behaviour Behaviour::refuse(Json errors, QString message) {
    Behaviour b;
    b.kind = Kind::Refuse;
    b.errors = std::move(errors);
    b.message = std::move(message);
    return b;
}

Behaviour Behaviour::errorStatus(int status, Json body) {
    Behaviour b;
    b.kind = Kind::ErrorStatus;
    b.status = status;
    b.json = std::move(body);
    return b;
}

Behaviour Behaviour::html502() {
    Behaviour b;
    b.kind = Kind::Html502;
    b.status = 502;
    b.contentType = "text/html";
    b.body =
        "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad "
        "Gateway</h1></center>\r\n</body>\r\n</html>\r\n";
    return b;
}

Behaviour Behaviour::garbage(QByteArray body) {
    Behaviour b;
    b.kind = Kind::Garbage;
    b.contentType = "application/json";
    b.body = std::move(body);
    return b;
}

Behaviour Behaviour::hang() {
    Behaviour b;
    b.kind = Kind::Hang;
    return b;
}

Behaviour Behaviour::drop() {
    Behaviour b;
    b.kind = Kind::Drop;
    return b;
}

// A null content type means "not given"; an empty but non-null one is kept as it is. The default
// is put together from charset before charset is moved into the result, so these two steps must
// stay in this order.
Behaviour Behaviour::inCharset(QByteArray charset, QByteArray contentType) {
    Behaviour b;
    b.kind = Kind::Charset;
    b.contentType = contentType.isNull() ? "application/json; charset=" + charset : std::move(contentType);
    b.charset = std::move(charset);
    return b;
}

Behaviour Behaviour::custom(int status, QByteArray body, QByteArray contentType) {
    Behaviour b;
    b.kind = Kind::Custom;
    b.status = status;
    b.body = std::move(body);
    b.contentType = std::move(contentType);
    return b;
}

Behaviour Behaviour::truncated(qsizetype bytes, bool thenHang) {
    Behaviour b;
    b.kind = Kind::Truncated;
    b.cutAfter = bytes;
    b.thenHang = thenHang;
    return b;
}

Behaviour Behaviour::unreadable(bool withCufe) {
    Behaviour b;
    b.kind = Kind::Unreadable;
    b.withCufe = withCufe;
    return b;
}

Behaviour Behaviour::without(QList<QByteArray> keys) {
    Behaviour b;
    b.kind = Kind::Omitting;
    b.omitted = std::move(keys);
    return b;
}

// Still of kind Omitting, because it is built on without(); the flag only adds the blank dId to
// that.
Behaviour Behaviour::withoutCufe() {
    Behaviour b = without({"cufe"});
    b.blankDocumentId = true;
    return b;
}

// Works on a copy, so one behaviour can be reused with several delays. A later call replaces the
// delay: after(100).after(200) waits 200 ms.
Behaviour Behaviour::after(int ms) const {
    Behaviour b = *this;
    b.delayMs = ms;
    return b;
}

}  // namespace kestrova::sim
