#pragma once

#include <QString>
#include <stdexcept>

// A workbook that cannot be read (not a zip archive, a missing or malformed part, a part over its
// size cap) or written; the message says why, in words for the user.
class WorkbookError : public std::runtime_error {
  public:
    explicit WorkbookError(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

  private:
    QString _message;
};

// A sliced read given up because its caller no longer wants it (the page that asked was closed).
class WorkbookReadStopped : public WorkbookError {
  public:
    WorkbookReadStopped() : WorkbookError(QStringLiteral("La lectura del archivo se detuvo.")) {}
};
