#pragma once

struct sqlite3;

// Registers the SQL function kv_centavos(amount): the amount as it is written with two decimals, in
// whole cents (centavos, the fixed-decimal rounding of the invoice request), so a report computed by
// the database agrees with its documents to the cent. NULL stays NULL. Gives SQLite's result code.
int registerCentavosFunction(sqlite3* db);
