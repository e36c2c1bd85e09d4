#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The files the application keeps for itself: the database (with its journal, WAL and the files a
// restore leaves beside it) in the documents folder, everything in the application-data folder (the
// master key, the archive of cleared documents, the issued-number record, the logs) and the backup.
// No save writes onto one of them, nor onto a link to one: a workbook written over the database
// leaves a shop that no longer starts.
class ArchivosPropios {
  public:
    ArchivosPropios() = delete;

    // The folders holding them, where no file dialog opens (the backup's folder is not among them: the
    // user picks the backup there).
    static QStringList carpetas();
    // Whether `dir` is one of those folders or lies inside one.
    static bool esCarpetaPropia(const QString& dir);

    // Why nothing may be written at `path`: a clear text for the user when it is, or links to, one of
    // the application's own files; none when it may be written. The backup's own save passes
    // `copiaDeSeguridad` and may replace the backup.
    static std::optional<QString> rechazo(const QString& path, bool copiaDeSeguridad = false);
    // The same as a std::runtime_error carrying that text.
    static void comprobar(const QString& path, bool copiaDeSeguridad = false);
};
