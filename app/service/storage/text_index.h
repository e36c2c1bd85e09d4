#pragma once

// The trigram index of the collections' searched text on one open database: its tables, its upkeep
// in the transaction of every record's write, its rebuilding at opening and the reading of its
// vocabulary for the text searches.

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/stored_types.h"

class DbHandle;
class SchemaInfo;

class TextIndex {
  public:
    // Told how many of a collection's rows each part of a rebuild took, as DbHandle::Advance.
    using Advance = std::function<void(int64_t done)>;

    // The index of `handle`'s collections, written through its statements.
    explicit TextIndex(DbHandle& handle) : _h(handle) {}
    TextIndex(const TextIndex&) = delete;
    TextIndex& operator=(const TextIndex&) = delete;

    // The index of a collection's searched text, quoted: an FTS5 table whose row id is the record's
    // id and whose columns hold the folded searched properties. Rebuilt at opening when it is
    // missing, of another definition or out of step with its collection.
    static QString table(const SchemaInfo& schema);
    // The statement that creates it, as sqlite_master keeps it; empty for a collection without one.
    static QString definition(const SchemaInfo& schema);
    // Definitions of the index written by earlier versions: taken from a backup, rebuilt at opening.
    static QStringList formerDefinitions(const SchemaInfo& schema);
    // Column i of the index (the folded searched property i, followed by two U+0003 end marks).
    static QString column(std::size_t i);
    // The index's vocabulary (fts5vocab, one row per distinct trigram with the records holding it),
    // a table of the connection's temporary schema: nothing of it is written to the file.
    static QString vocabularyTable(const SchemaInfo& schema);
    // The number of records holding each trigram of the index, kept in step with it in the
    // transaction of every write (a table of the file, rebuilt with the index).
    static QString termsTable(const SchemaInfo& schema);

    // The index's trigrams beginning with the (folded) text, each held by at least one record.
    QStringList trigramsBeginningWith(const SchemaInfo& schema, const QString& text);
    // How many records hold each of the trigrams (0 for one no record holds).
    QHash<QString, int64_t> trigramCounts(const SchemaInfo& schema, const QStringList& trigrams);

    // Whether the opening has to rebuild the collection's index or its trigram counts.
    bool needsRebuild(const SchemaInfo& schema);
    // At opening: rebuilds the index (each in its own transaction, a slice of ids at a time) when it
    // is stale, or only its trigram counts when they are missing.
    void bringUpToDate(const SchemaInfo& schema, const Advance& advance);

    // Inside the record's write transaction. `written`, when given, holds the record's stored
    // columns as just written: its searched texts are folded from them instead of being read back.
    // A `fresh` record (just numbered) is known to have no row in the index, which is then not
    // looked up.
    void reindex(const SchemaInfo& schema, int64_t id, const std::vector<SqlValue>* written = nullptr,
                 bool fresh = false);
    // Takes the record out of the index (its trigrams no longer counted).
    void unindex(const SchemaInfo& schema, int64_t id);
    // Empties the collection's index and its counts, in the current write transaction.
    void clear(const SchemaInfo& schema);
    // The trigram counts changed by the transaction's writes, written just before it commits;
    // forgetChanges drops them when it rolls back.
    void writeTermChanges();
    void forgetChanges() { _termChanges.clear(); }

  private:
    // Whether the index is missing, of another definition or out of step.
    bool stale(const SchemaInfo& schema);
    // Whether its trigram counts are missing (an index written by a version that kept none).
    bool termsMissing(const SchemaInfo& schema);
    void rebuild(const SchemaInfo& schema, const Advance& advance);
    void rebuildTerms(const SchemaInfo& schema);
    // The folded texts the index holds for the record, none when it holds none.
    std::optional<QStringList> indexedTexts(const SchemaInfo& schema, int64_t id);
    void countTrigrams(const SchemaInfo& schema, const QStringList& texts, int64_t delta);

    DbHandle& _h;
    // Keyed by the trigram's three code points packed in one number: a text is made only for the
    // distinct trigrams, when they are written.
    QHash<const SchemaInfo*, QHash<quint64, int64_t>> _termChanges;
    std::vector<quint64> _trigramScratch;  // reused by countTrigrams, one record at a time
};
