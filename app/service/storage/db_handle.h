#pragma once

// The open local database: one SQLite connection shared by the whole process, its collections and
// its queries; its write transactions go through its WriteQueue. Only the Database service
// (service/database/database.h) opens one.

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/schema.h"
#include "service/storage/linked_rows_reader.h"
#include "service/storage/opening_steps.h"
#include "service/storage/query_filter.h"
#include "service/storage/statement_progress.h"
#include "service/storage/text_index.h"
#include "service/storage/write_observers.h"
#include "service/storage/write_queue.h"

struct sqlite3;
struct sqlite3_stmt;

template <typename T>
class Collection;
template <typename T>
class Query;

class DbHandle : public QObject, public std::enable_shared_from_this<DbHandle> {
  public:
    // Told, on the thread that opens, how far the upgrade of a database being opened has got: `done`
    // of `total` units of work (rows, mostly). Called only when the file needs an upgrade: first with
    // done 0, last with done == total.
    using OpeningProgress = std::function<void(int64_t done, int64_t total)>;
    // Told of each part of an opening's upgrade as it is done: how many units of work it was.
    using Advance = OpeningSteps::Advance;
    // Opens (creating when absent) the instance `name` in `directory` with the given collections,
    // upgrading a file written by an earlier version. The handle belongs to the thread that opens it
    // (moveToThread hands it on): it refuses to run statements on any other.
    // With Links::refuse the file is opened only when it is a regular file of this user reached
    // without a symbolic link (checked where it is opened, so no link swapped in after an earlier
    // check is followed); anything else is refused with a DatabaseError and left as it is.
    enum class Links { follow, refuse };
    static std::shared_ptr<DbHandle> open(const QString& directory, const QString& name,
                                          const std::vector<const SchemaInfo*>& schemas,
                                          const OpeningProgress& progress = {}, Links links = Links::follow);
    // The open instance of that name in this process, or null.
    static std::shared_ptr<DbHandle> openInstance(const QString& name);
    static QString fileExtension() { return QStringLiteral(".sqlite"); }
    static int openCountForTesting();

    ~DbHandle() override;

    QString filePath() const;
    bool isOpen() const { return _db != nullptr; }
    const std::vector<const SchemaInfo*>& schemas() const { return _schemas; }
    const SchemaInfo* schemaNamed(const QString& name) const;

    template <typename T>
    Collection<T> collection() {
        const auto& schema = T::schema();
        if (!schemaNamed(schema.name())) throw DatabaseError("Colección desconocida: " + schema.name());
        return Collection<T>(*this, schema);
    }

    // Synchronous write transaction: committed when the call returns; a failure rolls everything back
    // and is rethrown. Writes still queued are run first, so writes keep the order in which they start.
    void writeTxnSync(const std::function<void()>& body);
    // Asynchronous write transaction: queued now, run on the event loop in start order; the future
    // ends when it has committed and carries its failure.
    QFuture<void> writeTxnAsync(std::function<void()> body);
    // As writeTxnAsync for writes nobody awaits: a failure is logged at SEVERE instead of being lost.
    void writeTxnDetached(std::function<void()> body, const QString& what);
    void flushPendingWrites();
    // The order of the write transactions and what waits for them (afterCommit, a sliced write still
    // open and what waits for its end).
    WriteQueue& writes() { return _writes; }

    // A write transaction too long for one turn of the event loop (a list import): BEGIN IMMEDIATE
    // now, after the writes already queued; then `writeSome()` is called once per turn of the loop,
    // each call writing the next slice, until it answers true; then COMMIT. The loop runs between
    // slices, but no other write gets inside: queued writes wait for the commit, a synchronous write,
    // a backup copy or a close first finishes the remaining slices in one go. A failure of a slice
    // or of the commit rolls back the whole transaction and is carried by the future.
    QFuture<void> writeTxnInSlices(std::function<bool()> writeSome);
    // The log's length, in pages, past which a commit folds it into the file (SQLite's own default).
    static constexpr int kAutoCheckpointPages = 1000;
    // Whether the current write transaction is still open: SQLite rolls one back on its own after
    // some failures (a full disk, an I/O error), and nothing written afterwards may count as part of it.
    bool transactionActive() const;

    // A consistent copy of the whole database, written to `path` (replaced when present); `links` as
    // for open.
    void copyToFile(const QString& path, Links links = Links::follow);
    // Closes after the queued writes have run; with deleteFiles the database files are removed.
    void close(bool deleteFiles);

    // Used by Collection and Query.
    std::optional<StoredRow> selectById(const SchemaInfo& schema, int64_t id);
    std::vector<StoredRow> select(const SchemaInfo& schema, const QuerySpec& spec);
    int64_t count(const SchemaInfo& schema, const Filter& filter);
    // The count of the matching records up to `cap`: min(count, cap), reading at most `cap` of them.
    int64_t countUpTo(const SchemaInfo& schema, const Filter& filter, int64_t cap);
    std::vector<SqlValue> selectProperty(const SchemaInfo& schema, const PropertyInfo& property,
                                         const QuerySpec& spec);
    int64_t upsert(const SchemaInfo& schema, int64_t id, const std::vector<SqlValue>& columns);
    bool deleteById(const SchemaInfo& schema, int64_t id);
    int64_t deleteWhere(const SchemaInfo& schema, const Filter& filter);
    void clearCollection(const SchemaInfo& schema);

    // The collections' trigram index of searched text, kept by the write calls of this class in the
    // transaction of the record's own write.
    TextIndex& textIndex() { return _text; }

    // Storage-layer SQL on tables the database keeps beside the collections (derived data that the
    // write observers keep in step with a collection). The SQL is the storage layer's own, never outside
    // input; values come in as bound parameters only. execInWriteTxn needs a write transaction.
    void execInWriteTxn(const QString& sql);
    void execInWriteTxn(const QString& sql, const std::vector<SqlValue>& binds);
    void forEachRow(const QString& sql, const std::vector<SqlValue>& binds,
                    const std::function<void(sqlite3_stmt*)>& row);
    // The text of column `i` of a row forEachRow hands over; empty for NULL.
    static QString textAt(sqlite3_stmt* row, int i);
    // While `tick` is set, SQLite calls it every few thousand instructions of this connection's
    // statements, on the thread that runs them: a long step with no progress of its own (a restore's
    // carry-over) still shows its progress moving. An empty function takes it off.
    void setProgressTick(std::function<void()> tick);

    static QString quoted(const QString& identifier);
    // The SQL of a query on a collection: its FROM (the collection, the collection joined with its
    // trigram index, or the index alone), its condition and the values bound to it, made together.
    struct QueryParts {
        QString from;
        QString where;
        std::vector<SqlValue> binds;
        bool textIndexed = false;  // the index is in the FROM
    };
    // With indexAlone, a filter that only searches the text reads the index without the collection.
    // Not const: a text search reads the index's vocabulary to make its condition.
    QueryParts queryParts(const SchemaInfo& schema, const Filter& filter, bool indexAlone = false);
    // "(SELECT id FROM <collection> WHERE <filter>)", the index joined in when the filter needs it.
    QString idsWhere(const SchemaInfo& schema, const Filter& filter, std::vector<SqlValue>& binds);
    static QString linkColumn(const QString& linkName) { return quoted("link_" + linkName); }

    // The statements of the connection, for the storage units that keep tables of their own in it
    // (the text index, the opening steps): prepared once and cached for the handle's life, reset
    // after each use (StatementReset); a failure is thrown as a DatabaseError.
    sqlite3_stmt* prepare(const QString& sql);
    void bindAll(sqlite3_stmt* stmt, const std::vector<SqlValue>& values, int from = 1);
    [[noreturn]] void fail(int rc, const QString& context) const;
    void requireWriteTxn() const;
    bool objectExists(const char* type, const QString& name);
    // The number of records of the collection; 0 when its table is missing.
    int64_t rowCount(const SchemaInfo& schema);

  private:
    DbHandle(QString directory, QString name, std::vector<const SchemaInfo*> schemas);
    void openConnection();
    // The work an opening has to do on this file, as the sum of what each part tells.
    int64_t pendingUpgrade();
    void requireOpen() const;
    void exec(const char* sql);
    QString columnList(const SchemaInfo& schema) const;
    QString upsertSql(const SchemaInfo& schema) const;
    QString selectSql(const SchemaInfo& schema, const QString& columns, const QuerySpec& spec,
                      std::vector<SqlValue>& binds);
    // The records' condition for statements that cannot join (DELETE, aggregates).
    QString whereClause(const SchemaInfo& schema, const Filter& filter, std::vector<SqlValue>& binds);
    std::vector<int64_t> matchingIds(const SchemaInfo& schema, const Filter& filter);
    void runQueued() { _writes.runQueued(); }
    // Folds the log into the file, unless a write is open.
    void foldLog();

    QString _directory;
    QString _name;
    std::vector<const SchemaInfo*> _schemas;
    Links _links = Links::follow;
    sqlite3* _db = nullptr;
    QHash<QString, sqlite3_stmt*> _statements;
    QHash<const SchemaInfo*, sqlite3_stmt*> _upsertStatements;
    TextIndex _text{*this};
    WriteQueue _writes;
    StatementProgress _progress;
};

template <typename T>
class Query {
  public:
    Query(DbHandle& handle, const CollectionSchema<T>& schema, Filter filter) : _h(handle), _s(schema) {
        _spec.filter = std::move(filter);
    }
    Query& sortBy(const QString& property, bool descending = false) {
        _s.requireProperty(property);
        _spec.sortProperty = property;
        _spec.descending = descending;
        return *this;
    }
    Query& limit(int64_t n) {
        _spec.limit = n;
        return *this;
    }
    Query& offset(int64_t n) {
        _spec.offset = n;
        return *this;
    }
    std::vector<T> findAll() {
        std::vector<T> out;
        for (auto& row : _h.select(_s, _spec)) out.push_back(read(row));
        return out;
    }
    std::optional<T> findFirst() {
        QuerySpec one = _spec;
        one.limit = 1;
        auto rows = _h.select(_s, one);
        if (rows.empty()) return std::nullopt;
        return read(rows.front());
    }
    int64_t count() { return _h.count(_s, _spec.filter); }
    int64_t countUpTo(int64_t cap) { return _h.countUpTo(_s, _spec.filter, cap); }
    // The values of one property of the matching records, read by its index.
    std::vector<DbValue> propertyValues(int index) {
        const PropertyInfo& p = _s.requireProperty(index);
        std::vector<DbValue> out;
        for (const auto& v : _h.selectProperty(_s, p, _spec)) out.push_back(_s.decodeProperty(index, v));
        return out;
    }
    int64_t deleteAll() { return _h.deleteWhere(_s, _spec.filter); }

  private:
    T read(const StoredRow& row) {
        T r = _s.decode(row.id, row.columns);
        LinkedRowsReader links(_h);
        _s.loadLinks(r, links);
        return r;
    }
    DbHandle& _h;
    const CollectionSchema<T>& _s;
    QuerySpec _spec;
};

template <typename T>
class Collection {
  public:
    Collection(DbHandle& handle, const CollectionSchema<T>& schema) : _h(handle), _s(schema) {}

    std::optional<T> get(int64_t id) {
        auto row = _h.selectById(_s, id);
        if (!row) return std::nullopt;
        T r = _s.decode(row->id, row->columns);
        LinkedRowsReader links(_h);
        _s.loadLinks(r, links);
        return r;
    }
    // Inside a write transaction: inserts, or replaces the record with the same id. A record to be
    // numbered gets its new id written back at once. A unique key held by another record is refused.
    int64_t put(T& record) {
        std::vector<SqlValue> columns = _s.encode(record);
        for (auto& l : _s.encodeLinks(record)) columns.push_back(std::move(l));
        const int64_t id = _h.upsert(_s, _s.getId(record), columns);
        _s.setId(record, id);
        return id;
    }
    bool remove(int64_t id) { return _h.deleteById(_s, id); }
    void clear() { _h.clearCollection(_s); }
    Query<T> where(Filter filter = Filter::all()) { return Query<T>(_h, _s, std::move(filter)); }
    std::vector<T> findAll() { return where().findAll(); }
    int64_t count() { return where().count(); }

  private:
    DbHandle& _h;
    const CollectionSchema<T>& _s;
};
