#include "service/db_write_failure.h"

#include <QDebug>

void reportDetachedWriteFailure(const QString& what, const QString& error) {
    qWarning().noquote() << "Fallo al escribir en la base de datos (" + what + "):" << error;
}
