/*
 * Posts an invoice to the authorisation service and turns what comes back into an authorised
 * invoice or a typed failure. enviarFacturaAFepApi does the sending, then passes the response
 * through leerRespuestaFepApiAparte to leerRespuestaFepApi, whose checks run from the outside in:
 * JSON object, HTTP status, message, documents, readable invoice. The remaining functions work on
 * the outcome: they turn a failure into a log record, find the CUFE of an authorisation, and
 * recognise a number that was already used.
 */
#include "invoice/provider/fep_api.h"

#include <QStringList>

#include "model/json_fields.h"
#include "service/backend/http_exchange.h"
#include "utils/json_text.h"
#include "utils/logger.h"
#include "utils/worker_thread.h"

using nlohmann::ordered_json;

namespace {

constexpr char kAutorizarPath[] = "/integrations/punto-venta/v1.1/autorizar";

// The text forms of a list's items or an object's values, in their order.
QStringList textsOf(const ordered_json& container) {
    QStringList texts;
    for (const ordered_json& value : container) texts << textFormQ(value);
    return texts;
}

// What the cashier is shown for a refusal: the service's errors one per line, else its "error".
QString refusalText(const ordered_json& answer) {
    // An empty "errors", or one that is neither a list nor an object, falls through to "error", so
    // the cashier is not shown a blank text.
    if (const ordered_json* errors = json_fields::member(answer, "errors");
        errors && (errors->is_array() || errors->is_object()) && !errors->empty()) {
        return textsOf(*errors).join(u'\n');
    }
    if (const ordered_json* error = json_fields::member(answer, "error")) return textFormQ(*error);
    return QStringLiteral("Error del servidor");
}

}  // namespace

FacturaAutorizada leerRespuestaFepApi(const HttpResponse& response) {
    const int status = response.statusCode;
    const QString body = response.text();
    // Without exceptions a malformed body gives a discarded value, which the next check turns into
    // the same failure as valid JSON that is not an object, such as a bare list.
    ordered_json answer = ordered_json::parse(body.toStdString(), nullptr, /*allow_exceptions*/ false);
    if (answer.is_discarded() || !answer.is_object()) {
        throw RespuestaInvalidaFacturaException(
            QStringLiteral("La respuesta del servidor no es JSON válido."), status,
            ordered_json(body.toStdString()));
    }
    // Checked after the body, so a 502 with an HTML page is an invalid answer, while a 502 with a
    // JSON object ends here with the whole object as details.
    if (!response.isSuccess()) {
        throw EnvioFacturaException(QStringLiteral("La API de facturación devolvió un error."), status,
                                    std::move(answer));
    }

    // The match is exact: a success status with any other message, or with none, counts as a
    // refusal.
    const std::optional<QString> message = json_fields::textIfText(answer, "message");
    if (!message || *message != QLatin1String("AUTORIZADO")) {
        // "errors" is copied, not moved, because refusalText reads the same answer in the throw
        // below. When the answer has none, the failure carries no details.
        std::optional<ordered_json> errors;
        if (const ordered_json* value = json_fields::member(answer, "errors")) errors = *value;
        throw AutorizacionInvalidaException(
            message.value_or(QStringLiteral("La respuesta no dice si la factura fue autorizada.")), status,
            std::move(errors), refusalText(answer));
    }

    const std::optional<QString> xmlFirmado = json_fields::textIfText(answer, "xmlFirmado");
    const std::optional<QString> rprotFe = json_fields::textIfText(answer, "rprotFe");
    if (!xmlFirmado || xmlFirmado->isEmpty() || !rprotFe || rprotFe->isEmpty()) {
        throw RespuestaInvalidaFacturaException(
            QStringLiteral("La respuesta no contiene xmlFirmado o rprotFe."), status, std::move(answer));
    }
    // An authorised document that cannot be read still carries the authorisation: the answer is an
    // invalid answer with a success status, so its number is consumed and the whole answer kept.
    Invoice invoice;
    // `answer` is moved only once the outcome is known, so the handler can still hand it over
    // whole when the reader throws.
    try {
        invoice = parseInvoiceFromXml(*xmlFirmado, *rprotFe);
    } catch (const std::exception& unreadable) {
        throw RespuestaInvalidaFacturaException(
            QStringLiteral("La factura autorizada no se pudo leer: ") + errorText(unreadable), status,
            std::move(answer));
    }
    return FacturaAutorizada{std::move(invoice), status, std::move(answer)};
}

QCoro::Task<FacturaAutorizada> leerRespuestaFepApiAparte(HttpResponse response) {
    // An answer may be megabytes of JSON and signed XML: it is read on the worker thread, so the
    // window is never held by it. Its failures come back as thrown there.
    QCoro::Task<FacturaAutorizada> leyendo =
        onWorker([response = std::move(response)] { return leerRespuestaFepApi(response); });
    co_return co_await std::move(leyendo);
}

QCoro::Task<FacturaAutorizada> enviarFacturaAFepApi(ordered_json factura, QString subscriptionKey,
                                                    std::chrono::milliseconds timeout) {
    // Declared outside the try because the answer is read after it.
    HttpResponse response;
    try {
        HttpRequest request;
        request.method = "POST";
        request.headers = {{"Content-Type", "application/json"},
                           {"Ocp-Apim-Subscription-Key", subscriptionKeyHeader(subscriptionKey)}};
        request.url = backendEndpoint(kAutorizarPath);
        // dump() throws on a text that is not valid UTF-8; the last handler then reports it as a
        // ConexionFacturaException, with nothing sent.
        request.body = QByteArray::fromStdString(factura.dump());
        request.timeout = timeout;
        request.sendOnce = true;
        QCoro::Task<HttpResponse> sending = sendHttp(std::move(request));
        response = co_await std::move(sending);
    } catch (const TransportFailure&) {
        throw;  // no answer at all: the caller may issue the sale offline
    } catch (const std::exception& failure) {
        // No status is given, as none was received; the cause travels as a JSON text, which
        // respuestaDeErrorDeEnvio lists as a single error.
        throw ConexionFacturaException(QStringLiteral("Error desconocido al intentar enviar la factura."),
                                       std::nullopt, ordered_json(errorText(failure).toStdString()));
    }

    // Reading stays outside the try: its failures are std::exceptions too, and the handler above
    // would replace them with a ConexionFacturaException, losing their status and details.
    QCoro::Task<FacturaAutorizada> leyendo = leerRespuestaFepApiAparte(std::move(response));
    co_return co_await std::move(leyendo);
}

RespuestaModel respuestaDeErrorDeEnvio(const EnvioFacturaException& failure, QDateTime fecha,
                                       std::optional<int64_t> idVenta) {
    RespuestaModel respuesta;
    respuesta.idVenta = idVenta;
    respuesta.fecha = std::move(fecha);
    if (failure.statusCode()) respuesta.statusCode = QString::number(*failure.statusCode());
    respuesta.message = failure.message();
    // Without details, as for a refusal whose answer had no "errors", the record keeps only the
    // message and the status; error() is not copied into it.
    if (!failure.details()) return respuesta;

    const ordered_json& details = *failure.details();
    QStringList errors;
    if (details.is_object()) {
        if (const ordered_json* list = json_fields::member(details, "errors")) {
            if (list->is_array() || list->is_object())
                errors = textsOf(*list);
            else if (!list->is_null())
                errors << textFormQ(*list);
        }
        // Reached with nothing collected when "errors" is missing, null or empty: {"errors": [],
        // "error": "x"} gives "x", and {"errors": []} gives the whole object as one text.
        if (errors.isEmpty()) {
            const ordered_json* error = json_fields::member(details, "error");
            errors << textFormQ(error && !error->is_null() ? *error : details);
        }
    } else if (details.is_array()) {
        // A refusal's details are the "errors" value itself, so its list arrives here without the
        // enclosing answer.
        errors = textsOf(details);
    } else {
        errors << textFormQ(details);
    }
    respuesta.errors = std::move(errors);
    return respuesta;
}

std::optional<QString> cufeAutorizado(const FacturaAutorizada& autorizada) {
    if (const QString dId = autorizada.datosFactura.dId.trimmed(); !dId.isEmpty()) return dId;
    if (!autorizada.data.is_object()) return std::nullopt;
    const auto cufe = autorizada.data.find("cufe");
    // The type is checked first because get<std::string>() throws on a value that is not a text.
    if (cufe == autorizada.data.end() || !cufe->is_string()) return std::nullopt;
    const QString texto = QString::fromStdString(cufe->get<std::string>()).trimmed();
    return texto.isEmpty() ? std::nullopt : std::optional<QString>(texto);
}

bool numeroYaUsado(const EnvioFacturaException& fallo) {
    // The phrase may be in the message, the refusal text or the details, so all three are
    // searched. The line breaks keep the end of one part and the start of the next from forming a
    // match together.
    QString texto = fallo.message() + u'\n' + fallo.error().value_or(QString());
    // Details that are a list or an object are searched in their JSON form, so a phrase inside
    // ["El documento YA FUE AUTORIZADO"] is found as well.
    if (fallo.details()) texto += u'\n' + textFormQ(*fallo.details());
    return texto.contains(QLatin1String("ya fue autorizado"), Qt::CaseInsensitive);
}
