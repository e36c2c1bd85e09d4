/*
 * Builds the failure's text form once, in the constructor, so that what() can stay noexcept and
 * return a pointer that stays valid as long as the exception object does.
 */
#include "invoice/provider/envio_factura_exception.h"

#include "utils/json_text.h"

namespace {

std::string detailsText(const std::optional<nlohmann::ordered_json>& details) {
    if (!details) return "null";
    return textForm(*details);
}

}  // namespace

EnvioFacturaException::EnvioFacturaException(QString message, std::optional<int> statusCode,
                                             std::optional<nlohmann::ordered_json> details,
                                             std::optional<QString> error)
    : _message(std::move(message)),
      _statusCode(statusCode),
      _details(std::move(details)),
      _error(std::move(error)) {
    // `message` and `details` have been moved from by now, so the text reads the members.
    _text = "EnvioFacturaException(statusCode: " + (statusCode ? std::to_string(*statusCode) : "null") +
            ", message: " + _message.toStdString() + ", details: " + detailsText(_details) + ")";
}
