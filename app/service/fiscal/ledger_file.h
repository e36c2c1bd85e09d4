#pragma once

// The files the ledger keeps beside the master key (the archive, the issued-number record, their new
// and side files) are opened only as what they should be: a regular file of this user, never through
// a symbolic link. Anything else found under one of their names is refused and left as it is; a file
// that is the ledger's in form but damaged or another installation's is set aside under a new name,
// never overwritten nor deleted.

#include <sys/types.h>

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace ledger_file {

// The user this process runs as, the owner every file of the ledger must have: asked of the system
// once, as the application never changes it.
uid_t usuario();

// Why `path` may not be opened as a file of the ledger (a link, a folder, a device, another user's
// file); none when it may, or when nothing is there.
std::optional<QString> rechazo(const QString& path);

// Throws DatabaseError naming `que` and `path` when rechazo refuses it.
void exigirPropio(const QString& path, const QString& que);

// Renames `path` (and its side files, when `conLaterales`) to a free name beside it, marked with
// `marca` and the time; yields the new name. Throws DatabaseError when it cannot be moved.
QString apartar(const QString& path, const QString& marca, bool conLaterales);

// Writes `bytes` as the whole of `path`, owner-only: under a temporary name, synced, renamed over it
// and the folder synced, so a crash leaves the old file or the new one. Throws DatabaseError.
void escribirEntero(const QString& path, const QByteArray& bytes);

// `path` opened with the open(2) `flags`, never through a link, and checked as opened (no link can
// be swapped in between a check and the opening): a regular file of this user. Yields the descriptor,
// the caller's to close. Throws DatabaseError naming `que` and `path` when it is refused or cannot be
// opened.
int abrirPropio(const QString& path, int flags, const QString& que);

// The whole of `path`, read without following a link; none when nothing is there. Throws
// DatabaseError when it is refused or cannot be read.
std::optional<QByteArray> leerEntero(const QString& path, const QString& que);

// The rows a clearing keeps in `path` until the next opening takes them back: `filas`, with those of
// an earlier clearing's file not yet taken back (none lost, none twice); the file is removed when
// nothing is left to keep. `que` names the file for the user. Throws DatabaseError.
void guardarPendientes(const QString& path, const QString& que, nlohmann::ordered_json filas);
// The rows of such a file; none when there is none. Throws DatabaseError when it cannot be read or
// is not a list of `deQue` ("entradas", "avisos"), leaving it as it is.
std::optional<nlohmann::ordered_json> leerPendientes(const QString& path, const QString& que,
                                                     const QString& deQue);

}  // namespace ledger_file
