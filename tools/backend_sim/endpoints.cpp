/*
 * Holds the table that ties a method and a path pattern to a handler, with the helpers used around
 * it. matchPath() tests a single pattern and hands back its named segments, which reach the
 * handler as call parameters, while findEndpoint() looks a row up by its script name.
 * Refusal::texts() and textField() turn loosely shaped JSON into text without throwing on an
 * unexpected type.
 */
#include "backend_sim/endpoints.h"

#include "backend_sim/endpoint_names.h"

namespace kestrova::sim {

// Some rows fit the same path and differ only in method: "/auth/admin/clientes/registro-cliente"
// also fits "/auth/admin/clientes/{ruc}". A path match alone therefore does not pick the row. The
// table is built on the first call and never changes, so pointers to its rows stay valid.
const std::vector<Endpoint>& endpointTable() {
    static const std::vector<Endpoint> table{
        {endpoint::kAutorizar, "POST", "/integrations/punto-venta/v1.1/autorizar", autorizar},
        {endpoint::kAutorizarXml, "POST", "/integrations/punto-venta/v1/autorizar", autorizarXml},
        {endpoint::kAnular, "POST", "/integrations/v1/anular/comprobante", anular},
        {endpoint::kLogin, "POST", "/auth/login", login},
        {endpoint::kGetReset, "GET", "/auth/get-reset/{ruc}", getReset},
        {endpoint::kConfirmReset, "GET", "/auth/confirm-reset/{ruc}/{code}", confirmReset},
        {endpoint::kSynchronize, "POST", "/auth/synchronize", synchronize},
        {endpoint::kRegistroCliente, "POST", "/auth/admin/clientes/registro-cliente", registroCliente},
        {endpoint::kListarClientes, "GET", "/auth/admin/clientes/{ruc}", listarClientes},
        {endpoint::kRegistroProducto, "POST", "/auth/admin/productos/registro-producto", registroProducto},
        {endpoint::kListarProductos, "GET", "/auth/admin/productos/{ruc}", listarProductos},
        {endpoint::kPaises, "GET", "/auth/admin/pais/todos", paises},
        {endpoint::kUbicaciones, "GET", "/auth/admin/ubicacionGeografica/unificada", ubicaciones},
        {endpoint::kBienesServicios, "GET", "/auth/admin/bienesServicios/buscar/familia/todos",
         bienesServicios},
        {endpoint::kConsultaCufe, "GET", "/Consultas/FacturasPorCUFE/{cufe}", consultaCufe},
        {endpoint::kConsultaFormulario, "GET", "/Consultas/FacturasPorCUFE", consultaFormulario},
        {endpoint::kConsultaQr, "GET", "/Consultas/FacturasPorQR", consultaQr},
    };
    return table;
}

// The name must match exactly, including case; an unknown name gives null.
const Endpoint* findEndpoint(const QString& name) {
    for (const Endpoint& endpoint : endpointTable()) {
        if (name == QLatin1String(endpoint.name)) return &endpoint;
    }
    return nullptr;
}

std::optional<QHash<QString, QString>> matchPath(QByteArrayView pattern, QByteArrayView rawPath) {
    const QList<QByteArray> want = pattern.toByteArray().split('/');
    const QList<QByteArray> have = rawPath.toByteArray().split('/');
    // The leading "/" gives an empty first segment on both sides. A trailing "/" adds a segment,
    // so "/auth/login/" does not fit "/auth/login".
    if (want.size() != have.size()) return std::nullopt;
    QHash<QString, QString> params;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want[i].startsWith('{') && want[i].endsWith('}')) {
            // A named segment needs at least one character: "/auth/get-reset/" does not fit
            // "/auth/get-reset/{ruc}".
            if (have[i].isEmpty()) return std::nullopt;
            // Drops the braces from the name: "{ruc}" has 5 characters, so mid(1, 3) gives "ruc".
            params.insert(QString::fromLatin1(want[i].mid(1, want[i].size() - 2)),
                          QString::fromUtf8(QByteArray::fromPercentEncoding(have[i])));
        } else if (want[i] != have[i]) {
            return std::nullopt;
        }
    }
    return params;
}

QStringList Refusal::texts() const {
    QStringList list;
    if (errors.is_array() || errors.is_object()) {
        for (const Json& value : errors) {
            // An entry that is not a string is shown as its JSON text, so the number 12 becomes
            // "12".
            list << (value.is_string() ? QString::fromStdString(value.get<std::string>())
                                       : QString::fromStdString(value.dump()));
        }
    } else if (errors.is_string()) {
        list << QString::fromStdString(errors.get<std::string>());
    }
    return list;
}

// Gives no value when the JSON is not an object, the key is missing or its value is not a string.
// An empty string counts as present and is returned.
std::optional<QString> textField(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

}  // namespace kestrova::sim
