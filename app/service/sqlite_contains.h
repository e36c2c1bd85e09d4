#pragma once

#include <QString>

struct sqlite3;

// Registers the SQL function kv_contains(haystack, needle) on `db`: 1 when the needle stands in the
// text with letter case and accents ignored (both sides folded as foldedForSearch does it), the needle taken
// literally
// (% and _ are ordinary characters); 0 when either is NULL; 1 for an empty needle. Gives SQLite's
// result code.
int registerContainsFunction(sqlite3* db);

// The text as text searches compare it: Unicode case folding, with the accents and other
// non-spacing marks taken off ("Peña" is "pena"); the form kv_contains gives both sides.
QString foldedForSearch(const QString& text);

// Registers the SQL function kv_fold(text): the text folded as foldedForSearch does it (NULL stays
// NULL). The trigram index of a collection holds its searched text in this form.
int registerFoldFunction(sqlite3* db);
