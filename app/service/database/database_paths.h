#pragma once

// Where the database lives: its name, the folder that holds it, and the backup's path. Database
// joins these; what only needs the paths (the application's own files) reads them here.

#include <QString>

class DatabasePaths {
  public:
    static QString databaseName() { return QStringLiteral("default"); }
    static QString documentsFolder();
    static QString backupPath();

  protected:
    DatabasePaths() = default;
};
