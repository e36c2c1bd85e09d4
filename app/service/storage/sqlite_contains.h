#pragma once

#include <QByteArray>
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

// The UTF-8 text folded as kv_fold gives it back: what the trigram index holds, made without a
// statement when the text is at hand.
QByteArray foldedUtf8ForSearch(const char* text, qsizetype bytes);

// Registers the SQL function kv_fold(text): the text folded as foldedForSearch does it (NULL stays
// NULL). The trigram index of a collection holds its searched text in this form.
int registerFoldFunction(sqlite3* db);
