/*
 * Loads the whole classification table in one request and converts it entry by entry. Each outcome
 * has its own result: the converted table, an empty table for a refused request, or a placeholder
 * once an exception has been logged.
 */
#include "service/backend/api/cpbs_lookup.h"

#include <nlohmann/json.hpp>

#include "model/json_fields.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/backend/http_exchange.h"
#include "utils/json_text.h"
#include "utils/logger.h"

using ordered_json = nlohmann::ordered_json;

using json_fields::textFormOf;

QCoro::Task<std::vector<CodigoCpbs>> fetchCodigoCPBS(QNetworkAccessManager* network) {
    try {
        HttpRequest request;
        request.method = "GET";
        request.url = backendEndpoint("/auth/admin/bienesServicios/buscar/familia/todos");
        request.timeout = BackendTimeouts::current().lookup;
        request.redirects = HttpRequest::Redirects::none;
        appLog().fine(QStringLiteral("Llamando a API: ") + request.url.toString());
        const HttpResponse answer = co_await sendHttp(std::move(request), network);
        if (answer.statusCode != 200) {
            appLog().warning(QStringLiteral("Error al obtener Código CPBS: %1").arg(answer.statusCode));
            co_return std::vector<CodigoCpbs>{};
        }
        const ordered_json body = ordered_json::parse(answer.body.toStdString());
        // Thrown to the handler below, so an answer of the wrong shape ends like a failed request,
        // in the placeholder.
        if (!body.is_array()) throw std::runtime_error("la respuesta no es una lista");
        std::vector<CodigoCpbs> tabla;
        for (const ordered_json& element : body) {
            // One bad element discards the entries converted so far: the form gets a complete
            // table or the placeholder, never a part.
            if (!element.is_object()) throw std::runtime_error("un elemento de la lista no es un objeto");
            tabla.push_back({textFormOf(element, "idCodificacionBienesServicios"),
                             textFormOf(element, "codigo"), textFormOf(element, "nombre")});
        }
        appLog().fine(QStringLiteral("Códigos CPBS cargados: %1").arg(tabla.size()));
        co_return tabla;
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo en el API de Código CPBS"), errorText(e));
    }
    // Reached only after the handler has logged; both other outcomes have already returned.
    co_return std::vector<CodigoCpbs>{{QString(), QStringLiteral("Error"), QStringLiteral("Error")}};
}
