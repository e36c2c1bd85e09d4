#pragma once

// The pieces of a restore that touch files: checking and copying the picked file through SQLite, and
// the journalled swap of the database files, so that a process killed at any step leaves either the
// old or the new database in place, and the next start finishes or undoes the swap.
//
// The swap, around the live file "default.sqlite":
//   1. the picked file is copied to "default.sqlite.restore.sqlite", checked there while its derived
//      tables are built, and renamed "default.sqlite.restore";
//   2. the journal "default.sqlite.restore-journal" is written: from now on the copy is meant to
//      replace the live file;
//   3. the live database is closed and renamed to "default.sqlite.previous";
//   4. the copy is renamed to the live name and opened;
//   5. the journal is removed, then the previous file (with the log and shared memory that reading it
//      for the carry-over left).
// While the journal exists, a copy still under its ".restore" name means the swap did not get its new
// file in place: it is undone. A copy already under the live name means it did: the swap is finished
// once that file opens, and undone when it does not.

#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "service/storage/restore_heartbeat.h"

struct StoredRow;
class SchemaInfo;
struct sqlite3;
struct sqlite3_stmt;

namespace restore_swap {

struct Files {
    QString live;
    QString incoming;  // the checked copy of the picked file
    QString previous;  // the old database while the swap runs
    QString journal;

    static Files around(const QString& live);
};

// The largest picked file (with its write-ahead log) that a restore takes by default.
inline constexpr qint64 kDefaultSizeLimit = qint64(2) * 1024 * 1024 * 1024;

// Checks the picked file and copies it to `target` as one self-contained file, under one read
// snapshot of the source, which is opened read-only and never changed (its write-ahead log, when it
// has one, is read with it); the records and the file's integrity are checked in the copy, once its
// derived tables are gone. Refused with a DatabaseError naming what is wrong (and the collection,
// when one is): a file above `sizeLimit`, not a sound SQLite file, holding triggers or views, a
// collection missing or lacking a column its schema needs, a column unknown to the schema that is
// NOT NULL without a default, or a record that does not read back through its record type (for the
// application's collections, model/collection_readers.h). On a refusal `target` is removed. The copy
// holds the collections' records and the derived tables (text indexes, the sales' per-line tables)
// built again from them as an opening builds them, while the check runs: none is taken from the file.
// `progress`, when given, is told how far the copy, the check and the building have got: `done` of
// `total`.
using Progress = std::function<void(int64_t done, int64_t total)>;
void copyChecked(const QString& source, const QString& target, const std::vector<const SchemaInfo*>& schemas,
                 qint64 sizeLimit, const Progress& progress = {});

// Reads the picked file before anything is copied or changed, for what the user is told before a
// restore: the file opened read-only, refused as copyChecked refuses a file holding what runs code
// when read (triggers, views, virtual tables that are not ours); then `body` runs its queries under
// one snapshot. A query on a table the file does not hold yields no row. `sql` is storage-layer SQL,
// never outside input.
using Query = std::function<void(const QString& table, const QString& sql,
                                 const std::function<void(sqlite3_stmt*)>& row)>;
void readPicked(const QString& source, const std::vector<const SchemaInfo*>& schemas,
                const std::function<void(const Query&)>& body);

// The records of `schema` that `where` selects (storage-layer SQL over the schema's columns, never
// outside input), read from a database file that nothing has open; the file is only read.
std::vector<StoredRow> readRows(const QString& file, const SchemaInfo& schema, const QString& where);

// The records of `schema` with the given ids (those it holds), read as readRows does.
std::vector<StoredRow> readRowsById(const QString& file, const SchemaInfo& schema,
                                    const std::vector<int64_t>& ids);
// Each row of `sql` (storage-layer SQL, never outside input), read from a database file that nothing
// has open, under one snapshot; the file is only read.
void forEachRow(const QString& file, const QString& sql, const std::function<void(sqlite3_stmt*)>& row);

// Written atomically; what the swap must carry over to the new database.
void writeJournal(const Files& files, const nlohmann::ordered_json& carried);
// Whether a swap is under way (the journal exists).
bool journalExists(const Files& files);

// Before anything opens the live file. Undoes a swap that did not get its new file in place; when it
// did, yields what the journal carries: the caller opens the live file, applies that and calls
// finish(), or undo() when the file does not open.
std::optional<nlohmann::ordered_json> recoverBeforeOpen(const Files& files);
// No swap under way (no journal): a copy or an old database left beside the live file goes.
void removeLeftovers(const Files& files);
// The new file is in place and open: the journal goes, then the old database.
void finish(const Files& files);
// The new file (closed) is taken away and the old database put back under the live name.
void undo(const Files& files);

// The size limit of copyChecked for the restores of the application.
qint64 sizeLimit();
void setSizeLimitForTesting(qint64 bytes);
// Called after each step of a restore's swap: 1 journal written, 2 old database closed, 3 moved aside,
// 4 new file under the live name, 5 opened, 6 sequence kept, 7 journal and old file removed.
void step(int number);
void setStepHookForTesting(std::function<void(int)> hook);

// Moves `from` over `to`, atomically.
void renameOver(const QString& from, const QString& to);
void removeIfExists(const QString& path);

}  // namespace restore_swap
