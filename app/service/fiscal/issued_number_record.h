#pragma once

// The highest document number this installation has issued, per branch and point of issue, kept
// outside the database: in an owner-only file beside the master key, so that neither clearing the
// data, nor restoring an older backup, nor enrolling the store again can bring a number back.
//
// The file holds JSON objects {"<branch>-<point>": number, ...} (001 and 1 are one branch), one per
// line; a series' highest is the highest over all lines. The lines end at the first zero byte: the
// file is padded with zeros, and a number is added as one line written over the padding and its
// data synced (no rename, no folder sync, no change of size, so the sync commits the line alone), or
// sent to the disk just before the COMMIT that issues it, whose own sync makes it durable; the
// file is written whole, one line per series and its padding, under a temporary name renamed into
// place when it is new, when its lines have grown past a few kilobytes, when it has no padding left
// (as older files have none) and after a kill cut a line short. A link, a folder or
// another user's file in its place is refused and left as it is. A value that is not a
// whole number from 0 to the largest 64-bit one, or a file that is no such object (or a folder),
// is a damaged record: never read as "nothing issued". The file this process last read or wrote is
// not read again while it is unchanged on disk (the same file, size and time of change), and its
// lines are added through the descriptor kept open on it.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

struct Secuencial;
class WriteQueue;

class IssuedNumberRecord {
  public:
    static QString filePath();

    // The highest number recorded for the series of `serie` (its branch and point); none when this
    // installation never issued one there. Throws DatabaseError when the file cannot be read.
    static std::optional<int64_t> highest(const Secuencial& serie);
    // Records that the number of `usado` has been issued; a lower number leaves the record as it
    // is. Throws DatabaseError when the file cannot be read or written.
    static void note(const Secuencial& usado);
    // As note, once the number may be the service's: a document that was sent is stored whatever
    // becomes of the record. A failure is logged and the number left for catchUp at the next start.
    static void noteIssued(const Secuencial& usado);
    // As noteIssued, for the number `usado` issued inside the open write transaction of `writes` on
    // the database file `databaseFile`, whose journal entry is already durable (so the number is never
    // issued again, whatever becomes of that transaction): recorded before the transaction's caller goes
    // on, and never for a transaction whose body fails. When a line added in place will do and the
    // COMMIT's sync covers the record too, the line is written just before that COMMIT; otherwise it is
    // added and synced once the transaction has committed.
    static void noteWithCommit(WriteQueue& writes, const Secuencial& usado, const QString& databaseFile);
    // Brings the record up to the number before `secuencial` (the store's next sequence), as at
    // start: a write that failed after a send is made now. Throws DatabaseError as note.
    static void catchUp(const QString& secuencial);
    // Checked before a document is sent: the record can be read, is a regular file of this user,
    // and its folder takes the temporary file a write makes. Throws DatabaseError with a text
    // telling how to repair it; nothing is sent then. Once passed, the check is not asked of the
    // system again while the folder and the record stay as it found them.
    static void checkWritable();
    // Both checks of a send from one reading of the record: checkWritable (throws as it does), then
    // refusal of `secuencial`, the store's sequence the document takes its number from.
    static std::optional<QString> checkBeforeSending(const QString& secuencial);
    // The sequence whose number comes after both its own and the highest one recorded: the
    // sequence itself when it is already past the record, or not a sequence at all.
    static QString pastHighest(const QString& secuencial);
    // Why a store may not take this sequence (its number was already issued here), naming the next
    // free number; none when it may.
    static std::optional<QString> refusal(const QString& secuencial);

    // The steps of a write a test may cut off, as a kill would: a line added (then synced, or, ahead
    // of the commit, sent to the disk), or the record written whole (the temporary file synced, then
    // renamed into place).
    enum class Paso { lineaEscrita, lineaSincronizada, lineaEnviada, temporalEscrito, renombrado };
    static std::function<void(Paso)>& pasoForTesting();
    // While set, the record is taken to be on another filesystem than any database.
    static bool& otroSistemaDeArchivosForTesting();

    // Removes the file, as on a machine where nothing was ever issued.
    static void forgetForTesting();
};
