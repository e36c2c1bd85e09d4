#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "invoice/provider/envio_factura_exception.h"
#include "invoice/provider/rfe_xml_reader.h"
#include "model/respuesta_model.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/backend/http_exchange.h"

// The authorisation service's answer to an invoice it authorised.
struct FacturaAutorizada {
    Invoice datosFactura;         // read from "xmlFirmado", with "rprotFe" as the protocol document
    int statusCode = 0;           // the HTTP status
    nlohmann::ordered_json data;  // the whole decoded answer object
};

// Sends an invoice request to the authorisation service (the back-end base address of the
// installation settings, then "/integrations/punto-venta/v1.1/autorizar") with the store's API key
// cut at its first ";", and waits at most `timeout` for the whole answer.
//
// Yields the authorised invoice, or throws:
// - TransportFailure (service/backend/http_exchange.h) when no HTTP status came back: the only failure after
//   which the sale may be issued offline;
// - RespuestaInvalidaFacturaException for a body that is not a JSON object (whatever the status), or
//   an "AUTORIZADO" without both documents or whose documents the reader refuses (the whole answer
//   as its details);
// - EnvioFacturaException for a status outside 200-299 with a JSON object;
// - AutorizacionInvalidaException for a refusal;
// - ConexionFacturaException for any other failure before or while sending.
// Logs nothing; the caller logs the failure's text form.
QCoro::Task<FacturaAutorizada> enviarFacturaAFepApi(
    nlohmann::ordered_json factura, QString subscriptionKey,
    std::chrono::milliseconds timeout = BackendTimeouts::current().invoice);

// The service's answer to an invoice request, read as enviarFacturaAFepApi reads it: the authorised
// invoice, or the failure it names (all but TransportFailure and ConexionFacturaException).
FacturaAutorizada leerRespuestaFepApi(const HttpResponse& response);
// The same on the worker thread, the answer moved in and the invoice moved out: the window's thread
// never parses an answer, however large.
QCoro::Task<FacturaAutorizada> leerRespuestaFepApiAparte(HttpResponse response);

// The error answer to keep for the API log: `statusCode` the failure's status as text, `message` its
// message, `errors` the texts of its details. For an answer object: the items of its "errors" list
// (or the values of an "errors" object, or "errors" itself), else its "error", else the whole object
// as compact JSON, so nothing the service said is lost; for a text detail (a raw body that could not
// be read), that text.
RespuestaModel respuestaDeErrorDeEnvio(const EnvioFacturaException& failure,
                                       QDateTime fecha = QDateTime::currentDateTime(),
                                       std::optional<int64_t> idVenta = std::nullopt);

// The CUFE of an authorisation: the one its signed document names, else the one the answer names;
// none when neither does.
std::optional<QString> cufeAutorizado(const FacturaAutorizada& autorizada);

// Whether a refusal says the number is already the service's (the store's sequence is behind it, or
// the very same request was sent again).
bool numeroYaUsado(const EnvioFacturaException& fallo);
