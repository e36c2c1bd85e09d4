/*
 * Resolves the user's documents folder and the backup file's path, throwing DatabaseError when the
 * platform offers no such folder.
 */
#include "service/database/database_paths.h"

#include <QStandardPaths>

#include "model/database_error.h"
#include "service/storage/db_handle.h"

QString DatabasePaths::documentsFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) throw DatabaseError("No se encontró la carpeta de documentos del usuario");
    return dir;
}

QString DatabasePaths::backupPath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Without this check an empty folder would give a path starting at "/backup_db", in the file
    // system's root.
    if (dir.isEmpty()) throw DatabaseError("No se encontró la carpeta de descargas del usuario");
    return dir + "/backup_db" + DbHandle::fileExtension();
}
