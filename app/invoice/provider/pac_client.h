#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

// The authorisation service's answer to a locally signed document.
struct PacResponse {
    int statusCode = 0;
    // The decoded JSON when the answer says "application/json" and decodes; otherwise its text.
    std::variant<nlohmann::ordered_json, QString> body;

    // The body when it is a JSON object; none otherwise.
    const nlohmann::ordered_json* jsonObject() const;
};

// Sends a sale's locally signed rFE document to the authorisation service for its later submission.
// Each call uses a client of its own.
class PacClient {
  public:
    // By default the invoice provider's time-out of BackendTimeouts.
    explicit PacClient(std::optional<std::chrono::milliseconds> timeout = std::nullopt) : _timeout(timeout) {}

    // POST to the back-end base address + "/integrations/punto-venta/v1/autorizar?codigoPlantilla=001"
    // with the document unchanged as body. Throws TransportFailure (service/backend/http_exchange.h) when no
    // answer came within the time-out, std::runtime_error when the address is not configured.
    QCoro::Task<PacResponse> autorizarXmlBytes(QString subscriptionKey, QByteArray xmlFirmado) const;

  private:
    std::optional<std::chrono::milliseconds> _timeout;
};
