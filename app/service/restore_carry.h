#pragma once

// What a restore keeps of the database it replaces, so that no document issued after the backup
// was made is lost and no number is issued again.

#include <QString>

#include "model/stored_types.h"

class DbHandle;

// One write transaction on the restored database, open in `h`: every numbered document (sale or
// credit note) of the replaced database, the closed file `previousFile`, that the restored one does
// not hold (the same number and CUFE) is stored again, under its own id when that id is free; then
// the store's sequence is taken past the highest number of the restored documents, the replaced
// database's sequence (`carried`) and every number this installation has issued. Yields how many
// documents were carried over. Running it again after a crash carries nothing twice.
int conservarTrasRestaurar(DbHandle& h, const ordered_json& carried, const QString& previousFile);
