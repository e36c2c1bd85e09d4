#pragma once

// The next number of a point of issue is past the highest that any store of the ledger knows: the
// documents and the sequence of the database, the journal's entries (readable or not), the archive
// of cleared documents and the issued-number record. The record is the one that outlives the
// others, so it is brought up to all of them whenever one of them may be dropped or a store set
// (a clearing, an enrolment, the start), never trusted alone when it was deleted or lowered.

#include <QString>
#include <optional>

#include "model/tienda_model.h"
#include "service/fiscal/numeros_mas_altos.h"

class DbHandle;

// On the storage thread: raises the record of `serie` (the store's own in `h` when none) to the
// highest number any store knows. Yields the line that says so when the record was behind; none
// when it was up to date or no series is known. Throws DatabaseError when a store cannot be read or
// the record cannot be written.
std::optional<QString> ponerAlDiaRegistroDeNumeros(DbHandle& h, std::optional<Secuencial> serie);
