#pragma once

#include <QString>
#include <stdexcept>
#include <vector>

// Every failure of the local database (a broken unique key, a closed handle, a corrupt value) is
// raised as a DatabaseError carrying a message.
class DatabaseError : public std::runtime_error {
  public:
    explicit DatabaseError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), _message(message), _code(code) {}

    const QString& message() const { return _message; }
    // The SQLite extended result code, or 0 for errors of our own.
    int code() const { return _code; }
    bool isUniqueViolation() const;
    // The column of the broken unique key ("correo" of "UNIQUE constraint failed: UsuarioModel.correo");
    // empty for any other failure.
    QString uniqueColumn() const;
    // Why the write failed, as the user reads it: a full disk, a value another record holds, the
    // database's own refusal with its words.
    QString motivo() const;

  private:
    QString _message;
    int _code;
};

// A stored value that cannot be decoded (for example a text that is not valid UTF-8).
class DatabaseFormatError : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// The records of a list that the database refused; nothing of the list was stored.
class RegistroRechazado : public DatabaseError {
  public:
    struct Rechazo {
        size_t index;  // position in the list, from 0
        DatabaseError cause;
    };
    explicit RegistroRechazado(std::vector<Rechazo> rechazos)
        : DatabaseError(rechazos.front().cause.message(), rechazos.front().cause.code()),
          _rechazos(std::move(rechazos)) {}
    // Every refused record, in list order (never empty).
    const std::vector<Rechazo>& rechazos() const { return _rechazos; }

  private:
    std::vector<Rechazo> _rechazos;
};
