/*
 * Logs the failed write as severe, with its name in parentheses.
 */
#include "service/db_write_failure.h"

#include "utils/logger.h"

void reportDetachedWriteFailure(const QString& what, const QString& error) {
    appLog().severe("Fallo al escribir en la base de datos (" + what + ")", error);
}
