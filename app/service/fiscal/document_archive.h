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
//
// Whose archive it is: a mark made from the master key, and the issuers (tax number, branch, point)
// it was written for, each marked the same way: the store at each clearing and the issuers the CUFEs
// of what it took name, so this installation's earlier enrolments belong to it. An archive whose mark
// or listed issuers are not this installation's, or that holds a document of an issuer it does not
// list, is another's: it is set aside, never read into a restore nor written over.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class DbHandle;
struct VentaModel;
struct Secuencial;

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

    // On the storage thread, when a numbered document is deleted by hand: its copy leaves the archive
    // and its identity (type, number, CUFE) is kept there as deleted, so that no restore brings it
    // back. Throws DatabaseError when that cannot be written: the document must then stay.
    static void anotarBorrado(const VentaModel& documento);
    // Inside a restore's write transaction on `h`: the documents deleted by hand (read from the open
    // archive `archivo`) are removed from the restored database. Yields how many were removed.
    static int aplicarBorrados(DbHandle& h, DbHandle& archivo);

    // The highest document number the archive holds for the point of `serie` (0 when none), on the
    // storage thread; documents archived by an earlier version, of no known point, count for every
    // point. A damaged or foreign archive is set aside first. Throws DatabaseError when the archive
    // cannot be read.
    static int64_t numeroMasAlto(const Secuencial& serie);

    // At start: what a kill left of a clearing's copy is removed. Never throws.
    static void limpiarRestos();
    // What the archive's last opening had to tell the user (a file set aside, and why), taken once.
    static QStringList tomarAvisos();

    // The tag that marks an archive as this installation's.
    static QString marcaDeInstalacion();

    // Removes the archive, as on a machine where nothing was ever cleared.
    static void forgetForTesting();
};
