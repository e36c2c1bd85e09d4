#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

// A failure answered by one of the back-end's services: a Spanish message, the HTTP status and the
// details (the decoded answer, or its body text as a JSON string). what() is the text form
// "<Class>(statusCode: <status>, message: <message>, details: <details>)", absent values as "null".
class BackendException : public std::runtime_error {
  public:
    BackendException(const char* className, QString message, std::optional<int> statusCode,
                     std::optional<nlohmann::ordered_json> details);

    const QString& message() const { return _message; }
    std::optional<int> statusCode() const { return _statusCode; }
    const std::optional<nlohmann::ordered_json>& details() const { return _details; }
    QString textForm() const { return QString::fromUtf8(what()); }

    static QString textForm(const char* className, const QString& message, std::optional<int> statusCode,
                            const std::optional<nlohmann::ordered_json>& details);

  private:
    QString _message;
    std::optional<int> _statusCode;
    std::optional<nlohmann::ordered_json> _details;
};

// Raised by the administration client (AdminApiClient).
class AdminApiException : public BackendException {
  public:
    AdminApiException(QString message, std::optional<int> statusCode,
                      std::optional<nlohmann::ordered_json> details = std::nullopt)
        : BackendException("AdminApiException", std::move(message), statusCode, std::move(details)) {}
};

// Raised by the back-end login (AdminAuthService).
class AdminAuthException : public BackendException {
  public:
    AdminAuthException(QString message, std::optional<int> statusCode,
                       std::optional<nlohmann::ordered_json> details = std::nullopt)
        : BackendException("AdminAuthException", std::move(message), statusCode, std::move(details)) {}
};

// Raised by the password recovery (RecuperarClaveService).
class RecuperarClaveException : public BackendException {
  public:
    RecuperarClaveException(QString message, std::optional<int> statusCode,
                            std::optional<nlohmann::ordered_json> details = std::nullopt)
        : BackendException("RecuperarClaveException", std::move(message), statusCode, std::move(details)) {}
};
