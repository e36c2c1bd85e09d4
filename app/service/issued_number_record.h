#pragma once

// The highest document number this installation has issued, per branch and point of issue, kept
// outside the database: in an owner-only file beside the master key, so that neither clearing the
// data, nor restoring an older backup, nor enrolling the store again can bring a number back.
//
// The file is a small JSON object {"<branch>-<point>": highest number, ...} (001 and 1 are one
// branch), written whole under a temporary name and renamed into place.

#include <QString>
#include <cstdint>
#include <optional>

struct Secuencial;

class IssuedNumberRecord {
  public:
    static QString filePath();

    // The highest number recorded for the series of `serie` (its branch and point); none when this
    // installation never issued one there. Throws DatabaseError when the file cannot be read.
    static std::optional<int64_t> highest(const Secuencial& serie);
    // Records that the number of `usado` has been issued; a lower number leaves the record as it
    // is. Called before the document's transaction commits; throws DatabaseError when the file
    // cannot be written, so a number that could not be recorded is not consumed.
    static void note(const Secuencial& usado);
    // The sequence whose number comes after both its own and the highest one recorded: the
    // sequence itself when it is already past the record, or not a sequence at all.
    static QString pastHighest(const QString& secuencial);
    // Why a store may not take this sequence (its number was already issued here), naming the next
    // free number; none when it may.
    static std::optional<QString> refusal(const QString& secuencial);

    // Removes the file, as on a machine where nothing was ever issued.
    static void forgetForTesting();
};
