#pragma once

// The highest document numbers one database holds, read from its rows as they are stored: each of
// the stores the ledger takes the next number past (ledger_numbers.h).

#include <cstdint>

class DbHandle;

// The highest number among the numbered documents of `h` (0 when none): a point of issue's numbers
// have ten digits at most, anything else is not counted.
int64_t numeroMasAltoDeDocumentos(DbHandle& h);

// The highest number among the journal's entries of `h` not closed (readable or not) of invoices and
// credit notes, up to the number its store's sequence stands at (an entry is opened under that one,
// so one past it is not the store's); 0 when none.
int64_t numeroMasAltoDelDiario(DbHandle& h);
// The same up to `tope`: every entry not closed may be the service's, also one whose other values
// cannot be read; an entry of a cancellation or a later submission names a document already counted.
int64_t numeroMasAltoDelDiario(DbHandle& h, int64_t tope);
