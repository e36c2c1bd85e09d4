#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace kestrova::sim {

using Json = nlohmann::ordered_json;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as it came over the wire, kept byte for byte so that tests can check exactly what a
// client sent: the target still percent-encoded, the headers in the order sent.
struct RecordedRequest {
    QByteArray method;
    // The request target as sent: raw path, then "?" and the raw query when there is one.
    QByteArray target;
    // Names as sent; each value is what followed the colon, less the one blank that separates them.
    HeaderList headers;
    QByteArray body;
    // The endpoint that served it (see endpoint_names.h); empty when no endpoint matched.
    QString endpoint;

    QByteArray path() const;
    // The raw query without "?"; empty when there is none.
    QByteArray query() const;
    // The first header of that name, ignoring case, without surrounding blanks.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // The body read as JSON; a discarded value when it is not JSON.
    Json json() const;
};

struct SimResponse {
    int status = 200;
    HeaderList headers;  // Content-Length and Connection are added when it is written
    QByteArray body;

    static SimResponse json(int status, const Json& body);
    static SimResponse text(int status, QByteArray contentType, QByteArray body);
};

QByteArray reasonPhrase(int status);
// Compact JSON text in UTF-8; invalid UTF-8 inside texts is replaced rather than failing.
QByteArray jsonBytes(const Json& value);

}  // namespace kestrova::sim
