/*
 * Fetches the two tables of the customer form through one shared request helper. The helper
 * reports a refused request as no value and throws on a failed one or a wrong body. Each public
 * fetch turns no value into an empty table, and an exception into a log entry and its reserve
 * entries.
 */
#include "service/backend/api/lookup_service.h"

#include <nlohmann/json.hpp>

#include "model/json_fields.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/backend/http_exchange.h"
#include "utils/json_text.h"
#include "utils/logger.h"

namespace {

using json = nlohmann::ordered_json;
using json_fields::textFormOf;

// The elements of a 200 answer; none for another status. Throws when the request fails or the body
// is not a JSON array.
QCoro::Task<std::optional<json>> pedir(QByteArray path, QString errorStatusTrace) {
    HttpRequest request;
    request.url = backendEndpoint(path);
    request.timeout = BackendTimeouts::current().lookup;
    appLog().fine(QStringLiteral("Llamando a API: ") + request.url.toString());
    const HttpResponse answer = co_await sendHttp(request);
    if (answer.statusCode != 200) {
        // The arg applies only to the " %1" piece, which is then appended to the caller's text:
        // "Error al obtener países: 404".
        appLog().warning(errorStatusTrace + QStringLiteral(" %1").arg(answer.statusCode));
        // No value instead of an exception: the caller then returns an empty table and not the
        // reserve entries.
        co_return std::nullopt;
    }
    json body = json::parse(answer.body.toStdString());
    if (!body.is_array()) throw std::runtime_error("la respuesta no es una lista");
    co_return body;
}

}  // namespace

// Both entries show the same code and name; only the ids "1" and "2" tell them apart.
std::vector<PaisOpcion> LookupService::paisesDeReserva() {
    return {{"1", "ER", "Error"}, {"2", "ER", "Error"}};
}

// The ids are empty here, so the two entries differ only by their "secuencial", "001" and "002".
std::vector<UbicacionOpcion> LookupService::ubicacionesDeReserva() {
    return {{QString(), "001", "Error"}, {QString(), "002", "Error"}};
}

QCoro::Task<std::vector<PaisOpcion>> LookupService::fetchPaises() {
    try {
        QCoro::Task<std::optional<json>> pedida =
            pedir("/auth/admin/pais/todos", QStringLiteral("Error al obtener países:"));
        const std::optional<json> elementos = co_await std::move(pedida);
        std::vector<PaisOpcion> out;
        if (elementos)
            for (const json& e : *elementos)
                out.push_back({textFormOf(e, "id"), textFormOf(e, "codigo"), textFormOf(e, "nombre")});
        // Still empty when the helper gave no value, which is how a status other than 200 ends.
        co_return out;
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo en el API de países"), errorText(e));
    }
    co_return paisesDeReserva();
}

QCoro::Task<std::vector<UbicacionOpcion>> LookupService::fetchUbicaciones() {
    try {
        QCoro::Task<std::optional<json>> pedida = pedir("/auth/admin/ubicacionGeografica/unificada",
                                                        QStringLiteral("Error al obtener ubicaciones:"));
        const std::optional<json> elementos = co_await std::move(pedida);
        std::vector<UbicacionOpcion> out;
        if (elementos)
            for (const json& e : *elementos)
                out.push_back({textFormOf(e, "idUbicacionGeografica"), textFormOf(e, "secuencial"),
                               textFormOf(e, "nombre")});
        co_return out;
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo en el API de ubicaciones"), errorText(e));
    }
    // Reached only when the handler above has logged a failure.
    co_return ubicacionesDeReserva();
}
