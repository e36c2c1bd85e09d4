#pragma once

// The numbered documents a clearing ("Resetear") drops, kept by the installation: every sale,
// invoice and credit note with its lines, state, CUFE and the invoice it credits, in an owner-only
// SQLite file beside the master key and the issued-number record. A later restore brings back those
// the restored file lacks (restore_carry.h), so a note issued before a clearing still counts against
// its invoice and nothing issued is lost.
//
// Each clearing adds what it drops, matched as a restore matches (number without leading zeros and
// CUFE): a document archived before and dropped again keeps one record, at the further state. The
// file is replaced whole: a copy is brought up to date, synced and renamed over it, so a crash leaves
// the old archive or the new one.

#include <QString>
#include <memory>

class DbHandle;

class DocumentArchive {
  public:
    static QString filePath();

    // On the storage thread, before a clearing removes anything from `h`: its numbered documents are
    // added to the archive. Throws DatabaseError with a text for the user (nothing was removed, and
    // how to repair the archive) when the archive cannot be read or written: the clearing must then
    // remove nothing. Yields how many documents the archive gained.
    static int archivarAntesDeBorrar(DbHandle& h);

    // On the storage thread: the archive open for reading (brought up to this version's records), to
    // be closed by the caller; null when no clearing ever archived a document. Throws DatabaseError
    // with a text for the user when it cannot be read.
    static std::shared_ptr<DbHandle> abrirParaLeer();

    // Removes the archive, as on a machine where nothing was ever cleared.
    static void forgetForTesting();
};
