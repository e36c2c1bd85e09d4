/*
 * Posts a signed document to the authorisation endpoint and turns the HTTP answer into a
 * PacResponse holding JSON or text. The HTTP status is copied and not judged here, so a caller
 * must look at statusCode before it takes the body for a success.
 */
#include "invoice/provider/pac_client.h"

#include "service/backend/api/backend_timeouts.h"
#include "service/backend/http_exchange.h"

using nlohmann::ordered_json;

// The pointer leads into body, so it is good only while this response lives and body is not
// reassigned.
const ordered_json* PacResponse::jsonObject() const {
    const ordered_json* json = std::get_if<ordered_json>(&body);
    return json && json->is_object() ? json : nullptr;
}

QCoro::Task<PacResponse> PacClient::autorizarXmlBytes(QString subscriptionKey, QByteArray xmlFirmado) const {
    HttpRequest request;
    request.method = "POST";
    request.url = backendEndpoint("/integrations/punto-venta/v1/autorizar?codigoPlantilla=001");
    request.headers = {{"Content-Type", "application/xml; charset=utf-8"},
                       {"Accept", "application/json, text/plain, */*"},
                       {"Ocp-Apim-Subscription-Key", subscriptionKeyHeader(subscriptionKey)},
                       {"Expect", " "}};
    request.body = std::move(xmlFirmado);
    request.timeout = _timeout.value_or(BackendTimeouts::current().invoice);
    request.sendOnce = true;
    QCoro::Task<HttpResponse> sending = sendHttp(std::move(request));
    const HttpResponse response = co_await std::move(sending);

    PacResponse answer;
    answer.statusCode = response.statusCode;
    const QString text = response.text();
    // Lower-casing and contains() also accept "Application/JSON; charset=utf-8". JSON that does
    // not decode is discarded without an exception and falls through to the text below.
    if (response.header("Content-Type").toLower().contains("application/json")) {
        ordered_json json = ordered_json::parse(text.toStdString(), nullptr, /*allow_exceptions*/ false);
        if (!json.is_discarded()) {
            answer.body = std::move(json);
            co_return answer;
        }
    }
    answer.body = text;
    co_return answer;
}
