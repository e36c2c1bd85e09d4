/*
 * Logs database writes that failed, judges whether a full disk was the cause, and words that cause
 * for the user.
 */
#include "service/storage/db_write_failure.h"

#include <sqlite3.h>
#ifndef _WIN32
#include <sys/statvfs.h>
#endif

#include <QFile>

#include "utils/logger.h"

void reportDetachedWriteFailure(const QString& what, const QString& error) {
    appLog().severe("Fallo al escribir en la base de datos (" + what + ")", error);
}

bool discoLleno(int sqliteCode, const QString& carpeta) {
    // The low byte of an extended SQLite code is its primary code: SQLITE_IOERR_WRITE, 778, gives
    // 10, SQLITE_IOERR.
    if ((sqliteCode & 0xff) == SQLITE_FULL) return true;
    if (sqliteCode != 0 && (sqliteCode & 0xff) != SQLITE_IOERR) return false;
#ifndef _WIN32
    struct statvfs fs {};
    // A folder whose file system cannot be queried counts as not full.
    if (::statvfs(QFile::encodeName(carpeta).constData(), &fs) != 0) return false;
    // Less than a megabyte free: what a write that failed there ran into.
    return uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize) < 1024 * 1024;
#else
    (void)carpeta;
    // Here only SQLITE_FULL counts as a full disk.
    return false;
#endif
}

QString textoDiscoLleno(const QString& queNoSeGuardo) {
    return QStringLiteral("No queda espacio en el disco: no se guardó ") + queNoSeGuardo +
           QStringLiteral(
               ". No se perdió nada de lo que ya estaba guardado. Libere espacio en el disco y "
               "vuelva a intentarlo.");
}
