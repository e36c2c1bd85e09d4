/*
 * Interprets the SQLite code and message an error carries, to tell which unique key was broken and
 * to word the failure for the user. Code 0 marks the application's own errors, whose text is
 * passed on unchanged.
 */
#include "model/database_error.h"

#include <sqlite3.h>

bool DatabaseError::isUniqueViolation() const {
    return _code == SQLITE_CONSTRAINT_UNIQUE || _code == SQLITE_CONSTRAINT_PRIMARYKEY;
}

QString DatabaseError::uniqueColumn() const {
    // A broken primary key also counts in isUniqueViolation, but gives an empty column here.
    if (_code != SQLITE_CONSTRAINT_UNIQUE) return {};
    // SQLite names the first column of the key as "table.column".
    const QString columns = _message.section(u':', 1).trimmed();
    // With "UNIQUE constraint failed: Tabla.a, Tabla.b" the part after the colon is "Tabla.a,
    // Tabla.b", its first item "Tabla.a", and the result "a".
    return columns.section(u',', 0, 0).section(u'.', 1).trimmed();
}

QString DatabaseError::motivo() const {
    if (_code == 0) return _message;  // our own texts are already the user's
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives
    // 19, SQLITE_CONSTRAINT.
    switch (_code & 0xff) {
        case SQLITE_FULL:
            // The storage layer says a full disk in full already: what was not saved, nothing lost.
            if (_message.startsWith(QStringLiteral("No queda espacio en el disco"))) return _message;
            return QStringLiteral("No queda espacio en el disco: el cambio no se guardó.");
        case SQLITE_CONSTRAINT:
            if (isUniqueViolation())
                return QStringLiteral("Otro registro ya tiene ese valor: el cambio no se guardó.");
            return QStringLiteral("La base de datos rechazó el cambio: ") + _message;
        case SQLITE_READONLY:
            return QStringLiteral("La base de datos es de solo lectura: el cambio no se guardó.");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("La base de datos está ocupada: vuelva a intentarlo.");
        case SQLITE_IOERR:
            // A message about a full disk can arrive under an I/O code too; it is returned whole,
            // and other I/O errors share the text for a damaged file.
            if (_message.startsWith(QStringLiteral("No queda espacio en el disco"))) return _message;
            [[fallthrough]];
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral("No se pudo escribir en la base de datos (") + _message +
                   QStringLiteral(").");
        default:
            return QStringLiteral("La base de datos rechazó el cambio: ") + _message;
    }
}
