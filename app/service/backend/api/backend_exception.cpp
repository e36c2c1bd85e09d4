/*
 * Builds the shared text of the back-end exceptions and keeps its parts for the accessors. The
 * base class is initialised first, so the text is formed from message and details before they are
 * moved into the members.
 */
#include "service/backend/api/backend_exception.h"

#include "utils/json_text.h"

BackendException::BackendException(const char* className, QString message, std::optional<int> statusCode,
                                   std::optional<nlohmann::ordered_json> details)
    : std::runtime_error(textForm(className, message, statusCode, details).toStdString()),
      _message(std::move(message)),
      _statusCode(statusCode),
      _details(std::move(details)) {}

QString BackendException::textForm(const char* className, const QString& message,
                                   std::optional<int> statusCode,
                                   const std::optional<nlohmann::ordered_json>& details) {
    // Without status and details: "AdminApiException(statusCode: null, message: Fallo, details:
    // null)".
    return QString::fromLatin1(className) + QStringLiteral("(statusCode: ") +
           (statusCode ? QString::number(*statusCode) : QStringLiteral("null")) +
           QStringLiteral(", message: ") + message + QStringLiteral(", details: ") +
           (details ? textFormQ(*details) : QStringLiteral("null")) + u')';
}
