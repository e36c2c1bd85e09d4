#pragma once

#include <QString>
#include <stdexcept>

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

  private:
    QString _message;
    int _code;
};

// A stored value that cannot be decoded (for example a text that is not valid UTF-8).
class DatabaseFormatError : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// A record of a list that the database refused; the records before it in the list were stored.
class RegistroRechazado : public DatabaseError {
  public:
    RegistroRechazado(const DatabaseError& cause, size_t index, size_t guardados)
        : DatabaseError(cause.message(), cause.code()), _index(index), _guardados(guardados) {}

    // Position of the refused record in the list, from 0.
    size_t index() const { return _index; }
    size_t guardados() const { return _guardados; }

  private:
    size_t _index;
    size_t _guardados;
};
