#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <optional>
#include <vector>

#include "backend_sim/http_message.h"
#include "backend_sim/sim_state.h"

// An endpoint is one row of endpointTable(): a name, a method, a path pattern and a small handler.
// To add one: write `SimResponse myHandler(EndpointCall&)` in an endpoints_*.cpp file, declare it
// in endpoints.h, add its name to endpoint_names.h and its row to the table in endpoints.cpp. The
// simulator then records, routes and scripts it like every other endpoint.
namespace kestrova::sim {

// What a scripted refusal asks the handler to answer with.
struct Refusal {
    Json errors;      // a list or object of texts, or null
    QString message;  // empty: the endpoint's own refusal message

    // The error texts in order (an object gives its values).
    QStringList texts() const;
    QString messageOr(const QString& fallback) const { return message.isEmpty() ? fallback : message; }
};

struct EndpointCall {
    const RecordedRequest& request;
    QHash<QString, QString> params;  // the pattern's {named} path segments, percent-decoded
    QUrlQuery query;
    SimState& state;
    std::optional<Refusal> refusal;  // set when the script says to refuse this request
};

using Handler = SimResponse (*)(EndpointCall& call);

struct Endpoint {
    const char* name;
    QByteArray method;
    // Literal segments and {name} segments, each standing for exactly one path segment.
    const char* pattern;
    Handler handler;
};

const std::vector<Endpoint>& endpointTable();
const Endpoint* findEndpoint(const QString& name);
// The named segments when `rawPath` fits `pattern`; each segment is matched while still
// percent-encoded, so an encoded "/" stays inside its segment.
std::optional<QHash<QString, QString>> matchPath(QByteArrayView pattern, QByteArrayView rawPath);

}  // namespace kestrova::sim
