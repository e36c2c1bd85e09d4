#pragma once

// What a restore keeps of the database it replaces, so that no document issued after the backup
// was made is lost, reverted to an earlier state or issued again.

#include <QString>

#include "model/stored_types.h"
#include "service/fiscal/document_carry.h"

class DbHandle;

// One write transaction on the restored database, open in `h`. Every numbered document (sale or
// credit note) of the replaced database, the closed file `previousFile`, is matched with the
// restored ones by its number (leading zeros aside) and CUFE:
// - held by both: the restored one takes the live state when that one is further along (states only
//   move forward), so no cancellation or authorisation is undone;
// - held only by the live one: stored again, under its own id unless the restored file uses it; a
//   carried credit note is linked to its invoice as the restored file holds it, found by the
//   invoice's number and CUFE, never by the live id.
// The documents that earlier clearings archived (document_archive.h) are then kept the same way, as
// if they were live ones: a document once issued comes back with every restore.
// Then the store's sequence is taken past the highest number of the restored documents, the replaced
// database's sequence (`carried`) and every number this installation has issued. Yields how many
// documents were carried over (and how many were left out). Running it again after a crash carries nothing
// twice (the archive is only read). Only documents of the restored file's own store (its tax number, branch
// and point) are carried or brought up to date: a document is known by the issuer its CUFE names, one without
// a CUFE by the store of the file it comes from. The others stay where they are (the archive), counted apart.
struct ConservadoTrasRestaurar {
    int documentos = 0;    // carried into the restored file
    int deOtroEmisor = 0;  // left in the archive: another store's, branch's or point's
};
ConservadoTrasRestaurar conservarTrasRestaurar(DbHandle& h, const ordered_json& carried,
                                               const QString& previousFile);
