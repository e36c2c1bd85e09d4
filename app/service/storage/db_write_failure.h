#pragma once

#include <QString>

// Called when a database write that nobody awaits fails: the failure is logged, never lost.
void reportDetachedWriteFailure(const QString& what, const QString& error);

// Whether a failed write of a file in `carpeta` was the disk running out of room: SQLite said so
// (`sqliteCode` SQLITE_FULL), or the write failed with an I/O error, or no code at all, while the
// folder's file system has almost no room left.
bool discoLleno(int sqliteCode, const QString& carpeta);

// A full disk as the user reads it: what was not saved (`queNoSeGuardo`), that nothing saved before
// was lost, and what to do.
QString textoDiscoLleno(const QString& queNoSeGuardo);
