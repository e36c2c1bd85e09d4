#pragma once

#include <QString>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// A failure of the invoice submission that the sales counter reports to the user. Which of the four
// kinds it is tells the counter what happened; none of them sends a sale down the offline road.
//
// Its text form names the base class for every kind:
// "EnvioFacturaException(statusCode: 500, message: ..., details: ...)", a missing status or detail
// written as "null", a text detail as it is and any other detail as compact JSON.
class EnvioFacturaException : public std::exception {
  public:
    explicit EnvioFacturaException(QString message, std::optional<int> statusCode = std::nullopt,
                                   std::optional<nlohmann::ordered_json> details = std::nullopt,
                                   std::optional<QString> error = std::nullopt);

    const QString& message() const { return _message; }
    const std::optional<int>& statusCode() const { return _statusCode; }
    // A text, the decoded answer, or the answer's "errors".
    const std::optional<nlohmann::ordered_json>& details() const { return _details; }
    // The text to show for a refusal.
    const std::optional<QString>& error() const { return _error; }

    QString toString() const { return QString::fromStdString(_text); }
    const char* what() const noexcept override { return _text.c_str(); }

  private:
    QString _message;
    std::optional<int> _statusCode;
    std::optional<nlohmann::ordered_json> _details;
    std::optional<QString> _error;
    std::string _text;
};

// Sending failed inside the submitter for a reason that is not a lost connection.
class ConexionFacturaException : public EnvioFacturaException {
  public:
    using EnvioFacturaException::EnvioFacturaException;
};

// The service answered, but not with a readable or complete answer.
class RespuestaInvalidaFacturaException : public EnvioFacturaException {
  public:
    using EnvioFacturaException::EnvioFacturaException;
};

// The service read the invoice and refused it.
class AutorizacionInvalidaException : public EnvioFacturaException {
  public:
    using EnvioFacturaException::EnvioFacturaException;
};
