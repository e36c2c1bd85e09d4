#pragma once

struct sqlite3;

// Registers the SQL function kv_contains(haystack, needle) on `db`: 1 when the needle stands in the
// text with letter case ignored (Unicode case folding on both sides), the needle taken literally
// (% and _ are ordinary characters); 0 when either is NULL; 1 for an empty needle. Gives SQLite's
// result code.
int registerContainsFunction(sqlite3* db);
