#include "service/storage/db_handle.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "service/storage/collection_tables.h"
#include "service/storage/db_write_failure.h"
#include "service/storage/sqlite_centavos.h"
#include "service/storage/sqlite_contains.h"
#include "service/storage/statement_reset.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <cerrno>

namespace {

// SQLite keeps memory statistics that nothing here reads, under one process-wide lock that every
// allocation of every connection takes: the storage thread and the worker would wait on each other
// for it. Set before the first connection opens (a no-op once SQLite has started).
const bool kNoMemoryStatistics = (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0), true);

QHash<QString, std::weak_ptr<DbHandle>>& instances() {
    // Never destroyed: the shared handle held by a static closes at process exit and looks itself
    // up here, possibly after this function's statics would have been destroyed.
    static auto* const map = new QHash<QString, std::weak_ptr<DbHandle>>;
    return *map;
}
// The list of open instances is read by the window's thread and written by the one that opens.
std::mutex& instancesMutex() {
    static auto* const m = new std::mutex;
    return *m;
}
std::atomic<int> g_openCount = 0;

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// Creates the file owner-only before SQLite opens it, so its -wal and -shm files are owner-only too.
void createOwnerOnly(const QString& path) {
#ifndef _WIN32
    if (!QFileInfo::exists(path)) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
#endif
    if (QFileInfo::exists(path)) QFile::setPermissions(path, kOwnerOnly);
}

// The file at `path` (created when absent) opened without following a link and checked as opened: a
// regular file of this user, made owner-only. Throws DatabaseError and changes nothing when it is not.
void createOwnRegularFile(const QString& path) {
#ifndef _WIN32
    const auto refuse = [&path](const QString& why) {
        throw DatabaseError("No se abrió " + path + ": " + why + ". Se dejó como está.");
    };
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        refuse(errno == ELOOP ? QStringLiteral("es un enlace simbólico")
                              : QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    const bool examined = ::fstat(fd, &st) == 0;
    const bool regular = examined && S_ISREG(st.st_mode);
    const bool own = examined && st.st_uid == ::geteuid();
    if (regular && own) ::fchmod(fd, 0600);
    ::close(fd);
    if (!regular) refuse(QStringLiteral("no es un archivo común"));
    if (!own) refuse(QStringLiteral("pertenece a otro usuario"));
#else
    createOwnerOnly(path);
#endif
}

SqlValue columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return int64_t(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, i);
        case SQLITE_TEXT:
            return SqlText{QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                      sqlite3_column_bytes(stmt, i))};
        case SQLITE_BLOB:
            return SqlBlob{QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                      sqlite3_column_bytes(stmt, i))};
        default:
            return SqlNull{};
    }
}

}  // namespace

DbHandle::DbHandle(QString directory, QString name, std::vector<const SchemaInfo*> schemas)
    : _directory(std::move(directory)),
      _name(std::move(name)),
      _schemas(std::move(schemas)),
      _writes(WriteQueue::Connection{
          [this](const char* sql) { exec(sql); },
          [this] { _text.writeTermChanges(); },
          [this] {
              _text.forgetChanges();
              if (_db && !sqlite3_get_autocommit(_db))
                  sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
          },
          [this] { requireOpen(); },
          [this] { return _db != nullptr; },
          this,
          _name,
      }) {}

DbHandle::~DbHandle() {
    try {
        if (_db) close(false);
    } catch (...) {
    }
}

namespace {

// How far each of SQLite's calls back during an opening's upgrade moves the progress at most (in
// rows): a call comes every few thousand instructions, a few rows of an index or a text index.
constexpr int64_t kRowsPerProgressTick = 20;

// A handle is an object of the thread that opened it, and its queued writes are posted to it there.
// Freed from another thread, it could go while its own thread is delivering one of them to it: the
// last holder elsewhere has it freed on its own thread, after what was posted to it before.
void freeOnItsThread(DbHandle* h) {
    const QThread* own = h->thread();
    if (!own || own == QThread::currentThread() || !own->isRunning())
        delete h;
    else
        h->deleteLater();
}

}  // namespace

std::shared_ptr<DbHandle> DbHandle::open(const QString& directory, const QString& name,
                                         const std::vector<const SchemaInfo*>& schemas,
                                         const OpeningProgress& progress, Links links) {
    if (auto existing = openInstance(name))
        throw DatabaseError("La base de datos «" + name + "» ya está abierta");
    if (!QDir().mkpath(directory)) throw DatabaseError("No se pudo crear la carpeta " + directory);
    std::shared_ptr<DbHandle> h(new DbHandle(directory, name, schemas), freeOnItsThread);
    h->_links = links;
    h->openConnection();
    // Each part of an upgrade commits on its own and checks what is left before it starts: a kill
    // at any moment leaves the file as it was before that part, and the next opening goes on.
    const int64_t total = progress ? h->pendingUpgrade() : 0;
    int64_t done = 0;
    // What the window was last told: never less than before. Inside one long statement (an index
    // over every row, the terms of a text index) SQLite calls back every few thousand instructions,
    // and each call moves the shown progress on a little, never past half of what is left, so it
    // moves while the statement runs and reaches the end only with the work.
    int64_t shown = 0;
    const auto tell = [&](int64_t value) {
        if (value <= shown && value != 0) return;
        shown = std::max(shown, value);
        progress(shown, total);
    };
    const Advance advance = [&](int64_t n) {
        if (total <= 0) return;
        done = std::min(total, done + std::max<int64_t>(n, 0));
        tell(done);
    };
    const auto creep = [&] {
        const int64_t base = std::max(done, shown);
        const int64_t room = (total - base) / 2;
        if (room > 0) tell(base + std::max<int64_t>(1, std::min<int64_t>(kRowsPerProgressTick, room / 64)));
    };
    if (total > 0) {
        progress(0, total);
        // Asked to stop (the application is ending): the statement ends, its transaction rolls back
        // and the next opening does the step again.
        h->_progress.install(h->_db, creep, /*stopWhenAsked*/ true);
    }
    struct HandlerOff {
        DbHandle* h;
        ~HandlerOff() {
            if (h) h->_progress.install(h->_db, {});
        }
    } handlerOff{total > 0 ? h.get() : nullptr};
    // An upgrade (a restored file's derived tables among others) writes every row of a table in one
    // transaction: with the default cache of a few megabytes its pages would be written and read back
    // again many times over. The usual cache comes back with the opening done.
    struct LargerCache {
        sqlite3* db = nullptr;
        ~LargerCache() {
            if (db) sqlite3_exec(db, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr);
        }
    } largerCache;
    if (total > 0) {
        h->exec("PRAGMA cache_size=-131072");
        largerCache.db = h->_db;
    }
    CollectionTables::bringUpToDate(*h, advance);
    for (const SchemaInfo* s : h->_schemas) h->_text.bringUpToDate(*s, advance);
    OpeningSteps::run(*h, advance);
    if (total > 0 && done < total) progress(total, total);
    {
        const std::lock_guard lock(instancesMutex());
        instances().insert(name, h);
    }
    ++g_openCount;
    return h;
}

void DbHandle::setProgressTick(std::function<void()> tick) {
    _progress.install(_db, std::move(tick));
}

bool DbHandle::objectExists(const char* type, const QString& name) {
    bool found = false;
    forEachRow(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"),
               {stored::textValue(QString::fromLatin1(type)), stored::textValue(name)},
               [&](sqlite3_stmt*) { found = true; });
    return found;
}

int64_t DbHandle::rowCount(const SchemaInfo& schema) {
    if (!objectExists("table", schema.name())) return 0;
    int64_t n = 0;
    forEachRow("SELECT count(*) FROM " + quoted(schema.name()), {},
               [&](sqlite3_stmt* row) { n = sqlite3_column_int64(row, 0); });
    return n;
}

int64_t DbHandle::pendingUpgrade() {
    int64_t work = 0;
    for (const SchemaInfo* s : _schemas) {
        if (!objectExists("table", s->name())) continue;  // a new collection: nothing to build from
        bool indexMissing = false;
        for (const auto& idx : s->indexes())
            indexMissing = indexMissing || !objectExists("index", s->name() + "_" + idx.property);
        const bool textStale = _text.needsRebuild(*s);
        if (indexMissing || textStale) work += rowCount(*s) * ((indexMissing ? 1 : 0) + (textStale ? 1 : 0));
    }
    return work + OpeningSteps::pending(*this);
}

std::shared_ptr<DbHandle> DbHandle::openInstance(const QString& name) {
    const std::lock_guard lock(instancesMutex());
    auto it = instances().find(name);
    if (it == instances().end()) return nullptr;
    auto h = it->lock();
    if (!h || !h->isOpen()) {
        instances().erase(it);
        return nullptr;
    }
    return h;
}

int DbHandle::openCountForTesting() {
    return g_openCount;
}

QString DbHandle::filePath() const {
    return _directory + "/" + _name + fileExtension();
}

const SchemaInfo* DbHandle::schemaNamed(const QString& name) const {
    for (const auto* s : _schemas)
        if (s->name() == name) return s;
    return nullptr;
}

QString DbHandle::quoted(const QString& identifier) {
    QString s = identifier;
    s.replace("\"", "\"\"");
    return "\"" + s + "\"";
}

void DbHandle::openConnection() {
    const QString path = filePath();
    const bool noLinks = _links == Links::refuse;
    if (noLinks)
        createOwnRegularFile(path);
    else
        createOwnerOnly(path);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                                       (noLinks ? SQLITE_OPEN_NOFOLLOW : 0),
                                   nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QStringLiteral("sin memoria");
        sqlite3_close(_db);
        _db = nullptr;
        throw DatabaseError("No se pudo abrir la base de datos " + path + ": " + msg, rc);
    }
    sqlite3_extended_result_codes(_db, 1);
    sqlite3_busy_timeout(_db, 5000);
    try {
        // A committed write must survive a crash or a power cut.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA trusted_schema=OFF");
        exec("PRAGMA foreign_keys=OFF");
        const int frc = registerContainsFunction(_db);
        if (frc != SQLITE_OK) fail(frc, "registrar funciones");
        if (const int rc = registerFoldFunction(_db); rc != SQLITE_OK) fail(rc, "registrar funciones");
        if (const int rc = registerCentavosFunction(_db); rc != SQLITE_OK) fail(rc, "registrar funciones");
    } catch (...) {
        sqlite3_close(_db);
        _db = nullptr;
        throw;
    }
}

void DbHandle::requireOpen() const {
    if (!_db) throw DatabaseError("La base de datos «" + _name + "» está cerrada");
    // One connection, one thread: a statement from any other would race with the owner's.
    if (QThread::currentThread() != thread())
        throw DatabaseError("La base de datos «" + _name + "» se usó fuera de su hilo");
}

void DbHandle::requireWriteTxn() const {
    requireOpen();
    if (!_writes.inTransaction()) throw DatabaseError("Escritura fuera de una transacción de escritura");
    // After SQLite rolled the transaction back on its own, a write would commit by itself.
    if (sqlite3_get_autocommit(_db))
        throw DatabaseError("La transacción de escritura se deshizo tras un fallo anterior");
}

void DbHandle::exec(const char* sql) {
    requireOpen();
    // A write transaction's own statements run at every write: prepared once and kept.
    if (std::strcmp(sql, "BEGIN IMMEDIATE") == 0 || std::strcmp(sql, "COMMIT") == 0) {
        sqlite3_stmt* stmt = prepare(QString::fromLatin1(sql));
        StatementReset reset{stmt};
        if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(_db)), sqlite3_extended_errcode(_db));
        return;
    }
    char* err = nullptr;
    const int rc = sqlite3_exec(_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw DatabaseError(msg, sqlite3_extended_errcode(_db));
    }
}

sqlite3_stmt* DbHandle::prepare(const QString& sql) {
    requireOpen();
    if (auto it = _statements.find(sql); it != _statements.end()) return it.value();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc, "preparar consulta");
    _statements.insert(sql, stmt);
    return stmt;
}

void DbHandle::bindAll(sqlite3_stmt* stmt, const std::vector<SqlValue>& values, int from) {
    int i = from;
    for (const auto& v : values) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<SqlNull>(v))
            rc = sqlite3_bind_null(stmt, i);
        else if (auto* n = std::get_if<int64_t>(&v))
            rc = sqlite3_bind_int64(stmt, i, *n);
        else if (auto* d = std::get_if<double>(&v))
            rc = sqlite3_bind_double(stmt, i, *d);
        else if (auto* t = std::get_if<SqlText>(&v))
            rc = sqlite3_bind_text64(stmt, i, t->utf8.constData(), sqlite3_uint64(t->utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        else if (auto* b = std::get_if<SqlBlob>(&v))
            rc = sqlite3_bind_blob64(stmt, i, b->bytes.constData(), sqlite3_uint64(b->bytes.size()),
                                     SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) fail(rc, "enlazar valor");
        ++i;
    }
}

void DbHandle::fail(int rc, const QString& context) const {
    const int code = _db ? sqlite3_extended_errcode(_db) : rc;
    const QString msg = _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // A full disk is said in the user's words, never as SQLite's English.
    if (discoLleno(code, _directory))
        throw DatabaseError(textoDiscoLleno(QStringLiteral("el cambio en la base de datos (") + context +
                                            QStringLiteral(")")),
                            code);
    throw DatabaseError(msg.isEmpty() ? context : msg, code);
}

void DbHandle::writeTxnSync(const std::function<void()>& body) {
    _writes.runSync(body);
}

QFuture<void> DbHandle::writeTxnInSlices(std::function<bool()> writeSome) {
    QFuture<void> committed = _writes.startSliced(std::move(writeSome));
    // A list import writes every record, its index rows and its unique keys in one transaction: with
    // the usual cache of a few megabytes its pages would be spilled to the log and read back again
    // many times over. The usual cache comes back once it has committed or rolled back.
    //
    // Nor is its log folded into the file inside its COMMIT, as SQLite does by itself once the log is
    // long: at a million rows that takes a second and more, after the last progress the user saw. It
    // is folded on a turn of its own once the commit has been told.
    if (_writes.slicedOpen()) {
        sqlite3_exec(_db, "PRAGMA cache_size=-131072", nullptr, nullptr, nullptr);
        sqlite3_wal_autocheckpoint(_db, 0);
        _writes.afterSliced([this] {
            if (!_db) return;
            sqlite3_exec(_db, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr);
            sqlite3_wal_autocheckpoint(_db, kAutoCheckpointPages);
            QTimer::singleShot(0, this, [this] { foldLog(); });
        });
    }
    return committed;
}

void DbHandle::foldLog() {
    // A write that opened meanwhile folds the log at its own commit, or schedules this again.
    if (!_db || _writes.inTransaction() || _writes.slicedOpen() || !sqlite3_get_autocommit(_db)) return;
    sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

bool DbHandle::transactionActive() const {
    return _db && !sqlite3_get_autocommit(_db);
}

QFuture<void> DbHandle::writeTxnAsync(std::function<void()> body) {
    return _writes.enqueue(std::move(body));
}

void DbHandle::writeTxnDetached(std::function<void()> body, const QString& what) {
    _writes.enqueueDetached(std::move(body), what);
}

void DbHandle::flushPendingWrites() {
    _writes.runQueued();
}

QString DbHandle::columnList(const SchemaInfo& schema) const {
    QStringList cols{"id"};
    for (int i = 0; i < schema.propertyCount(); ++i) cols << quoted(schema.propertyAt(i).name);
    for (const auto& l : schema.links()) cols << linkColumn(l.name);
    return cols.join(", ");
}

std::optional<StoredRow> DbHandle::selectById(const SchemaInfo& schema, int64_t id) {
    runQueued();
    sqlite3_stmt* stmt =
        prepare("SELECT " + columnList(schema) + " FROM " + quoted(schema.name()) + " WHERE id = ?");
    StatementReset reset{stmt};
    bindAll(stmt, {id});
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(rc, "leer registro");
    StoredRow row{sqlite3_column_int64(stmt, 0), {}};
    const int n = sqlite3_column_count(stmt);
    for (int i = 1; i < n; ++i) row.columns.push_back(columnValue(stmt, i));
    return row;
}

std::vector<StoredRow> DbHandle::select(const SchemaInfo& schema, const QuerySpec& spec) {
    runQueued();
    std::vector<SqlValue> binds;
    sqlite3_stmt* stmt = prepare(selectSql(schema, columnList(schema), spec, binds));
    StatementReset reset{stmt};
    bindAll(stmt, binds);
    std::vector<StoredRow> rows;
    const int n = sqlite3_column_count(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        StoredRow row{sqlite3_column_int64(stmt, 0), {}};
        row.columns.reserve(size_t(n - 1));
        for (int i = 1; i < n; ++i) row.columns.push_back(columnValue(stmt, i));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) fail(rc, "consultar");
    return rows;
}

std::vector<SqlValue> DbHandle::selectProperty(const SchemaInfo& schema, const PropertyInfo& property,
                                               const QuerySpec& spec) {
    runQueued();
    std::vector<SqlValue> binds;
    sqlite3_stmt* stmt = prepare(selectSql(schema, quoted(property.name), spec, binds));
    StatementReset reset{stmt};
    bindAll(stmt, binds);
    std::vector<SqlValue> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) out.push_back(columnValue(stmt, 0));
    if (rc != SQLITE_DONE) fail(rc, "consultar");
    return out;
}

void DbHandle::execInWriteTxn(const QString& sql) {
    requireWriteTxn();
    exec(sql.toUtf8().constData());
}

void DbHandle::forEachRow(const QString& sql, const std::vector<SqlValue>& binds,
                          const std::function<void(sqlite3_stmt*)>& row) {
    runQueued();
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset reset{stmt};
    bindAll(stmt, binds);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    if (rc != SQLITE_DONE) fail(rc, "consultar");
}

QString DbHandle::textAt(sqlite3_stmt* row, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(row, i)) : QString();
}

void DbHandle::execInWriteTxn(const QString& sql, const std::vector<SqlValue>& binds) {
    requireWriteTxn();
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset reset{stmt};
    bindAll(stmt, binds);
    if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE && rc != SQLITE_ROW) fail(rc, "escribir");
}

int64_t DbHandle::count(const SchemaInfo& schema, const Filter& filter) {
    runQueued();
    const QueryParts q = queryParts(schema, filter, /*indexAlone*/ true);
    sqlite3_stmt* stmt = prepare("SELECT count(*) FROM " + q.from + " WHERE " + q.where);
    StatementReset reset{stmt};
    bindAll(stmt, q.binds);
    if (const int rc = sqlite3_step(stmt); rc != SQLITE_ROW) fail(rc, "contar");
    return sqlite3_column_int64(stmt, 0);
}

int64_t DbHandle::countUpTo(const SchemaInfo& schema, const Filter& filter, int64_t cap) {
    runQueued();
    QueryParts q = queryParts(schema, filter, /*indexAlone*/ true);
    sqlite3_stmt* stmt =
        prepare("SELECT count(*) FROM (SELECT 1 FROM " + q.from + " WHERE " + q.where + " LIMIT ?)");
    std::vector<SqlValue> binds = std::move(q.binds);
    binds.push_back(std::max<int64_t>(cap, 0));
    StatementReset reset{stmt};
    bindAll(stmt, binds);
    if (const int rc = sqlite3_step(stmt); rc != SQLITE_ROW) fail(rc, "contar");
    return sqlite3_column_int64(stmt, 0);
}

int64_t DbHandle::upsert(const SchemaInfo& schema, int64_t id, const std::vector<SqlValue>& columns) {
    requireWriteTxn();
    sqlite3_stmt* stmt = _upsertStatements.value(&schema);
    if (!stmt) stmt = _upsertStatements[&schema] = prepare(upsertSql(schema));
    StatementReset reset{stmt};
    const bool numbered = id == kAutoIncrement;
    bindAll(stmt, {numbered ? SqlValue(SqlNull{}) : SqlValue(id)});
    bindAll(stmt, columns, 2);
    if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE) fail(rc, "guardar registro");
    const int64_t stored = numbered ? sqlite3_last_insert_rowid(_db) : id;
    WriteObservers::notify(*this, schema, stored, numbered);
    // A record numbered by this insert has a row id no record held, so the index holds nothing for it.
    if (!schema.searchedText().empty()) _text.reindex(schema, stored, &columns, /*fresh*/ numbered);
    return stored;
}

QString DbHandle::upsertSql(const SchemaInfo& schema) const {
    QStringList names{"id"}, marks{"?"}, updates;
    for (int i = 0; i < schema.propertyCount(); ++i) names << quoted(schema.propertyAt(i).name);
    for (const auto& l : schema.links()) names << linkColumn(l.name);
    for (int i = 1; i < names.size(); ++i) {
        marks << "?";
        updates << names[i] + " = excluded." + names[i];
    }
    // Never INSERT OR REPLACE: that would silently delete another record holding the same unique key.
    return "INSERT INTO " + quoted(schema.name()) + " (" + names.join(", ") + ") VALUES (" +
           marks.join(", ") + ") ON CONFLICT(id) DO " +
           (updates.isEmpty() ? QStringLiteral("NOTHING") : "UPDATE SET " + updates.join(", "));
}

bool DbHandle::deleteById(const SchemaInfo& schema, int64_t id) {
    requireWriteTxn();
    sqlite3_stmt* stmt = prepare("DELETE FROM " + quoted(schema.name()) + " WHERE id = ?");
    StatementReset reset{stmt};
    bindAll(stmt, {id});
    if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE) fail(rc, "borrar registro");
    const bool removed = sqlite3_changes(_db) > 0;
    if (removed) WriteObservers::notify(*this, schema, id);
    if (removed && !schema.searchedText().empty()) _text.unindex(schema, id);
    return removed;
}

std::vector<int64_t> DbHandle::matchingIds(const SchemaInfo& schema, const Filter& filter) {
    std::vector<SqlValue> binds;
    const QString ids = idsWhere(schema, filter, binds);
    sqlite3_stmt* stmt = prepare("SELECT id FROM " + quoted(schema.name()) + " WHERE id IN " + ids);
    StatementReset reset{stmt};
    bindAll(stmt, binds);
    std::vector<int64_t> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) out.push_back(sqlite3_column_int64(stmt, 0));
    if (rc != SQLITE_DONE) fail(rc, "consultar");
    return out;
}

int64_t DbHandle::deleteWhere(const SchemaInfo& schema, const Filter& filter) {
    requireWriteTxn();
    const bool indexed = !schema.searchedText().empty();
    if (indexed && !filter.matchesAll()) {
        // The matching records are found first (the filter may read the index), then each one leaves
        // the collection and the index.
        int64_t removed = 0;
        for (const int64_t id : matchingIds(schema, filter)) {
            sqlite3_stmt* stmt = prepare("DELETE FROM " + quoted(schema.name()) + " WHERE id = ?");
            StatementReset reset{stmt};
            bindAll(stmt, {id});
            if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE) fail(rc, "borrar registros");
            removed += sqlite3_changes64(_db);
            _text.unindex(schema, id);
        }
        if (removed > 0) WriteObservers::notify(*this, schema, std::nullopt);
        return removed;
    }
    std::vector<SqlValue> binds;
    sqlite3_stmt* stmt =
        prepare("DELETE FROM " + quoted(schema.name()) + " WHERE " + whereClause(schema, filter, binds));
    StatementReset reset{stmt};
    bindAll(stmt, binds);
    if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE) fail(rc, "borrar registros");
    const int64_t removed = sqlite3_changes64(_db);
    if (removed > 0) WriteObservers::notify(*this, schema, std::nullopt);
    if (indexed && filter.matchesAll()) _text.clear(schema);
    return removed;
}

void DbHandle::clearCollection(const SchemaInfo& schema) {
    deleteWhere(schema, Filter::all());
}

void DbHandle::copyToFile(const QString& path, Links links) {
    requireOpen();
    // A copy never holds half of an import.
    _writes.finishSliced();
    runQueued();
    const bool noLinks = links == Links::refuse;
    if (noLinks)
        createOwnRegularFile(path);
    else
        createOwnerOnly(path);
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &dest,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (noLinks ? SQLITE_OPEN_NOFOLLOW : 0), nullptr);
    QString error;
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(dest, "main", _db, "main");
        if (!backup) {
            rc = sqlite3_errcode(dest);
        } else {
            rc = sqlite3_backup_step(backup, -1);
            const int frc = sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE) rc = frc;
        }
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        error = QString::fromUtf8(dest ? sqlite3_errmsg(dest) : sqlite3_errstr(rc));
    // The copy is a self-contained file: fold its log back into it before it is closed.
    if (error.isEmpty() &&
        sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errmsg(dest));
    if (sqlite3_close(dest) != SQLITE_OK && error.isEmpty())
        error = QStringLiteral("no se pudo cerrar la copia");
    if (!error.isEmpty())
        throw DatabaseError("No se pudo copiar la base de datos a " + path + ": " + error, rc);
}

void DbHandle::close(bool deleteFiles) {
    if (!_db) return;
    // An import still being written is finished and committed before the queued writes run.
    _writes.finishSliced();
    runQueued();
    for (sqlite3_stmt* s : std::as_const(_statements)) sqlite3_finalize(s);
    _statements.clear();
    _upsertStatements.clear();
    _text.forgetChanges();
    // The file alone holds the data afterwards, so a copy of it taken outside the application is whole.
    sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    const int rc = sqlite3_close(_db);
    if (rc != SQLITE_OK) throw DatabaseError("No se pudo cerrar la base de datos", rc);
    _db = nullptr;
    {
        const std::lock_guard lock(instancesMutex());
        if (auto it = instances().find(_name); it != instances().end()) {
            auto other = it->lock();
            if (!other || other.get() == this) instances().erase(it);
        }
    }
    if (deleteFiles) {
        const QString path = filePath();
        for (const QString& suffix :
             {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            if (QFileInfo::exists(path + suffix) && !QFile::remove(path + suffix))
                throw DatabaseError("No se pudo borrar " + path + suffix);
        }
    }
}
