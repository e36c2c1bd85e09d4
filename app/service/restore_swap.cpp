#include "service/restore_swap.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "model/collection_readers.h"
#include "model/database_error.h"
#include "model/schema.h"
#include "service/db_handle.h"
#include "utils/worker_thread.h"

using nlohmann::ordered_json;

namespace restore_swap {

namespace {

const QString kInvalid =
    QStringLiteral("El archivo elegido no es una copia de seguridad válida de la base de datos");

[[noreturn]] void refuse(const QString& why) {
    throw DatabaseError(kInvalid + ": " + why);
}

QString megabytes(qint64 bytes) {
    return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + " MB";
}

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Statement prepare(sqlite3* db, const QString& sql) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        refuse(msg);
    }
    return Statement(stmt, sqlite3_finalize);
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        refuse(QString::fromUtf8(sqlite3_errmsg(db)));
}

// Runs the statement to its end, handing each row to `row`.
template <typename Row>
void eachRow(sqlite3* db, sqlite3_stmt* stmt, Row&& row) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    if (rc != SQLITE_DONE) refuse(QString::fromUtf8(sqlite3_errmsg(db)));
}

QString textColumn(sqlite3_stmt* stmt, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return text ? QString::fromUtf8(text) : QString();
}

QStringList firstColumn(sqlite3* db, const QString& sql) {
    QStringList out;
    Statement stmt = prepare(db, sql);
    eachRow(db, stmt.get(), [&](sqlite3_stmt* s) { out << textColumn(s, 0); });
    return out;
}

// A column's value; `borrowed` leaves texts and blobs in SQLite's own memory, valid until the
// statement moves on: for a row that is read and dropped at once.
SqlValue columnValue(sqlite3_stmt* stmt, int i, bool borrowed = false) {
    const auto bytesOf = [borrowed](const char* data, int size) {
        return borrowed ? QByteArray::fromRawData(data, size) : QByteArray(data, size);
    };
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return int64_t(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, i);
        case SQLITE_TEXT: {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return SqlText{bytesOf(bytes, sqlite3_column_bytes(stmt, i))};
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            return SqlBlob{bytesOf(bytes, sqlite3_column_bytes(stmt, i))};
        }
        default:
            return SqlNull{};
    }
}

// The records of the collection that `where` selects (SQL over the schema's own columns), as the
// storage layer stores them: the properties in index order, then the links.
QString storedColumns(const SchemaInfo& schema) {
    QStringList columns{QStringLiteral("id")};
    for (int i = 0; i < schema.propertyCount(); ++i) columns << DbHandle::quoted(schema.propertyAt(i).name);
    for (const LinkInfo& l : schema.links()) columns << DbHandle::linkColumn(l.name);
    return columns.join(", ");
}

// With `borrowed`, the row's texts and blobs are SQLite's own until the next row: `row` must not keep
// them.
template <typename Row>
void eachStoredRowOf(sqlite3* db, const SchemaInfo& schema, sqlite3_stmt* rows, Row&& row,
                     bool borrowed = false) {
    eachRow(db, rows, [&](sqlite3_stmt* s) {
        if (sqlite3_column_type(s, 0) != SQLITE_INTEGER)
            refuse(QStringLiteral("la colección ") + schema.name() + " tiene un registro sin id numérico");
        const int count = sqlite3_column_count(s);
        StoredRow stored{sqlite3_column_int64(s, 0), {}};
        stored.columns.reserve(size_t(count - 1));
        for (int i = 1; i < count; ++i) stored.columns.push_back(columnValue(s, i, borrowed));
        row(std::move(stored));
    });
}

template <typename Row>
void eachStoredRow(sqlite3* db, const SchemaInfo& schema, const QString& where, Row&& row,
                   bool borrowed = false) {
    Statement rows = prepare(db, "SELECT " + storedColumns(schema) + " FROM " +
                                     DbHandle::quoted(schema.name()) + " WHERE " + where);
    eachStoredRowOf(db, schema, rows.get(), row, borrowed);
}

// The collection has the columns its schema reads, nothing that a write of ours could not fill, and
// every record reads back through the schema.
// How many records the check reads back, and how many it has read.
struct Counted {
    const Progress& progress;
    int64_t total = 0;
    int64_t done = 0;
    void one() {
        if (progress && ++done % 4096 == 0) progress(done, total);
    }
};

// `rows` (SQL over the collection's id, ours) picks the records read back.
void checkCollection(sqlite3* db, const SchemaInfo& schema, Counted& counted,
                     const QString& rows = QStringLiteral("1")) {
    const QString where = QStringLiteral("la colección ") + schema.name();
    QSet<QString> present;
    Statement info =
        prepare(db, "SELECT name, \"notnull\", dflt_value IS NOT NULL, pk FROM pragma_table_info(?)");
    const QByteArray table = schema.name().toUtf8();
    sqlite3_bind_text(info.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
    QStringList needed{QStringLiteral("id")};
    for (int i = 0; i < schema.propertyCount(); ++i) needed << schema.propertyAt(i).name;
    for (const LinkInfo& l : schema.links()) needed << "link_" + l.name;
    eachRow(db, info.get(), [&](sqlite3_stmt* s) {
        const QString name = textColumn(s, 0);
        present.insert(name);
        const bool notNull = sqlite3_column_int(s, 1) != 0;
        const bool hasDefault = sqlite3_column_int(s, 2) != 0;
        const bool primaryKey = sqlite3_column_int(s, 3) != 0;
        if (!needed.contains(name) && notNull && !hasDefault && !primaryKey)
            refuse(where + " tiene la columna " + name +
                   ", que esta versión no conoce y que no admite registros sin ella");
    });
    for (const QString& name : std::as_const(needed))
        if (!present.contains(name)) refuse(where + " no tiene la columna " + name);

    const RowReader read = rowReaderFor(schema);
    // Each record is read and dropped before the next: its bytes are not copied out of SQLite.
    eachStoredRow(
        db, schema, rows,
        [&](StoredRow&& row) {
            counted.one();
            if (!read) return;
            try {
                read(row.id, row.columns);
            } catch (const std::exception& e) {
                refuse(where + " tiene un registro ilegible (id " + QString::number(row.id) +
                       "): " + QString::fromUtf8(e.what()));
            }
        },
        /*borrowed*/ true);
}

// What the file holds besides records: no triggers or views, only our own text indexes as virtual
// tables, every collection this version needs (or one added later).
void checkStructure(sqlite3* db, const std::vector<const SchemaInfo*>& schemas) {
    if (!firstColumn(db, "SELECT name FROM sqlite_master WHERE type IN ('trigger', 'view')").isEmpty())
        refuse("contiene disparadores o vistas");
    // Virtual tables run code of their module when read: only the collections' own text indexes, as
    // this version defines them, are taken (they are rebuilt at opening when out of step).
    Statement virtuals = prepare(
        db, "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL%'");
    eachRow(db, virtuals.get(), [&](sqlite3_stmt* st) {
        const QString name = textColumn(st, 0);
        const QString sql = textColumn(st, 1);
        const bool ours = std::any_of(schemas.begin(), schemas.end(), [&](const SchemaInfo* s) {
            return !s->searchedText().empty() && name == s->name() + "_texto" &&
                   (sql == DbHandle::textIndexDefinition(*s) ||
                    DbHandle::formerTextIndexDefinitions(*s).contains(sql));
        });
        if (!ours) refuse("contiene la tabla virtual " + name + ", que esta versión no conoce");
    });
    const QStringList tables = firstColumn(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    for (const SchemaInfo* s : schemas)
        // A file from before the collection existed opens with the collection empty.
        if (!tables.contains(s->name()) && !s->addedLater()) refuse("le falta la colección " + s->name());
}

// The records of one collection above an id, read back by the worker thread instead of this one.
struct Share {
    const SchemaInfo* schema = nullptr;
    int64_t above = 0;
    int64_t count = 0;
    QString mine() const { return "id <= " + QString::number(above); }
    QString theirs() const { return "id > " + QString::number(above); }
};

int64_t rowCount(sqlite3* db, const SchemaInfo& schema, const QString& rows = QStringLiteral("1")) {
    return firstColumn(db, "SELECT count(*) FROM " + DbHandle::quoted(schema.name()) + " WHERE " + rows)
        .value(0)
        .toLongLong();
}

// The last rows of the largest collection: about as long to read back as the integrity check takes,
// so that both threads end together. None for a small file.
Share workerShare(sqlite3* db, const std::vector<const SchemaInfo*>& schemas, const QStringList& tables) {
    constexpr int64_t kWorthSharing = 20'000;
    Share share;
    int64_t largest = 0;
    for (const SchemaInfo* s : schemas) {
        if (!tables.contains(s->name())) continue;
        if (const int64_t n = rowCount(db, *s); n > largest) {
            largest = n;
            share.schema = s;
        }
    }
    if (largest < kWorthSharing) return {};
    Statement cut = prepare(
        db, "SELECT id FROM " + DbHandle::quoted(share.schema->name()) + " ORDER BY id LIMIT 1 OFFSET ?");
    sqlite3_bind_int64(cut.get(), 1, largest - largest * 3 / 10);
    eachRow(db, cut.get(), [&](sqlite3_stmt* st) { share.above = sqlite3_column_int64(st, 0); });
    share.count = rowCount(db, *share.schema, share.theirs());
    return share;
}

// Every collection's columns, and every record read back through its record type, but for the
// worker's share.
void checkRecords(sqlite3* db, const std::vector<const SchemaInfo*>& schemas, const QStringList& tables,
                  const Share& share, const Progress& progress) {
    Counted counted{progress};
    if (progress)
        for (const SchemaInfo* s : schemas)
            if (tables.contains(s->name())) counted.total += rowCount(db, *s);
    counted.total -= share.count;
    for (const SchemaInfo* s : schemas)
        if (tables.contains(s->name()))
            checkCollection(db, *s, counted, s == share.schema ? share.mine() : "1");
}

Connection openFile(const QString& path, int flags);

// The worker's share read back from the copy.
void checkShare(const QString& copy, const Share& share) {
    Connection db = openFile(copy, SQLITE_OPEN_READONLY);
    exec(db.get(), "PRAGMA trusted_schema=OFF");
    exec(db.get(), "BEGIN");
    const Progress none;
    Counted counted{none};
    checkCollection(db.get(), *share.schema, counted, share.theirs());
    exec(db.get(), "COMMIT");
}

// One self-contained copy of the source's snapshot, in a file of its own (no log beside it).
void copyThroughSqlite(sqlite3* source, const QString& target) {
    removeIfExists(target);
    {
        QFile f(target);
        if (!f.open(QIODevice::WriteOnly)) throw DatabaseError("No se pudo crear " + target);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    sqlite3* raw = nullptr;
    const int orc =
        sqlite3_open_v2(QFile::encodeName(target).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Connection dest(raw, sqlite3_close);
    QString error;
    if (orc != SQLITE_OK) {
        error = QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(orc));
    } else if (sqlite3_backup* backup = sqlite3_backup_init(dest.get(), "main", source, "main")) {
        const int rc = sqlite3_backup_step(backup, -1);
        const int frc = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE || frc != SQLITE_OK) error = QString::fromUtf8(sqlite3_errmsg(dest.get()));
    } else {
        error = QString::fromUtf8(sqlite3_errmsg(dest.get()));
    }
    if (error.isEmpty() &&
        sqlite3_exec(dest.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errmsg(dest.get()));
    if (sqlite3_close(dest.release()) != SQLITE_OK && error.isEmpty())
        error = QStringLiteral("no se pudo cerrar la copia");
    if (!error.isEmpty()) throw DatabaseError("No se pudo copiar el archivo elegido: " + error);
}

Connection openFile(const QString& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    Connection db(raw, sqlite3_close);
    if (rc != SQLITE_OK)
        throw DatabaseError("No se pudo abrir " + path + ": " +
                            QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    return db;
}

// Only the records are taken from the picked file: what the database derives from them (the text
// indexes, the per-line tables of the sales) is dropped from the copy and built again from the
// records as it opens, so a doctored or damaged derived table is never trusted. SQLite's integrity
// check does not look inside a text index.
void keepRecordsOnly(const QString& copy, const std::vector<const SchemaInfo*>& schemas) {
    QSet<QString> records{QStringLiteral("_collections")};
    for (const SchemaInfo* s : schemas) records.insert(s->name());
    {
        // A virtual table owns no page of the file: its row goes from the schema, and its own tables,
        // plain tables once it is gone, are dropped below. Dropping it through its module would read
        // the index, which may be garbage. Only the collections' own indexes were let in.
        Connection db = openFile(copy, SQLITE_OPEN_READWRITE);
        exec(db.get(), "PRAGMA trusted_schema=OFF");
        exec(db.get(), "PRAGMA writable_schema=ON");
        exec(db.get(), "DELETE FROM sqlite_master WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL%'");
        exec(db.get(), "PRAGMA writable_schema=OFF");
    }
    Connection db = openFile(copy, SQLITE_OPEN_READWRITE);
    exec(db.get(), "PRAGMA trusted_schema=OFF");
    QStringList derived;
    for (const QString& name : firstColumn(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table'"))
        if (!records.contains(name) && !name.startsWith(QLatin1String("sqlite_"))) derived << name;
    exec(db.get(), "BEGIN");
    for (const QString& name : std::as_const(derived))
        exec(db.get(), ("DROP TABLE " + DbHandle::quoted(name)).toUtf8().constData());
    exec(db.get(), "COMMIT");
}

// SQLite's integrity check of the copy, once it holds the records alone: every page of the file, the
// records' tables with their indexes, and the free pages the derived tables left. A damaged derived
// table of the picked file is never read, since it is rebuilt; one that shared a page with a record
// leaves that page both free and in use, which the check finds.
bool sound(const QString& copy) {
    Connection db = openFile(copy, SQLITE_OPEN_READONLY);
    exec(db.get(), "PRAGMA trusted_schema=OFF");
    exec(db.get(), "PRAGMA cache_size=-131072");
    return firstColumn(db.get(), "PRAGMA integrity_check") == QStringList{"ok"};
}

// The copy checked: its integrity on the worker thread (a file that is not the database yet, read
// alone, values in and a verdict out) while this thread reads the records back, then the worker reads
// back its share of them, so the passes over the file overlap. A damaged file is named as such,
// whichever pass met the damage first.
void checkCopy(const QString& copy, const std::vector<const SchemaInfo*>& schemas, const Progress& progress) {
    Connection db = openFile(copy, SQLITE_OPEN_READONLY);
    exec(db.get(), "PRAGMA trusted_schema=OFF");
    exec(db.get(), "PRAGMA cache_size=-131072");
    exec(db.get(), "BEGIN");
    const QStringList tables = firstColumn(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table'");
    const Share share = workerShare(db.get(), schemas, tables);
    QFuture<bool> integrity = workerThread().run([copy, share] {
        if (!sound(copy)) return false;
        if (share.schema) checkShare(copy, share);
        return true;
    });
    std::exception_ptr unreadable;
    try {
        checkRecords(db.get(), schemas, tables, share, progress);
        exec(db.get(), "COMMIT");
    } catch (...) {
        unreadable = std::current_exception();
    }
    db.reset();
    // Waited for in every case: the copy is removed on a refusal, and the worker still reads it.
    integrity.waitForFinished();
    if (!integrity.result()) refuse("el archivo está dañado");
    if (unreadable) std::rethrow_exception(unreadable);
}

ordered_json readJournal(const Files& files) {
    QFile f(files.journal);
    if (!f.open(QIODevice::ReadOnly)) throw DatabaseError("No se pudo leer " + files.journal);
    const QByteArray bytes = f.readAll();
    ordered_json carried = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr,
                                               /*allow_exceptions*/ false);
    // A journal that cannot be read still marks a swap; it only carries nothing over.
    return carried.is_object() ? carried : ordered_json::object();
}

void removeSideFiles(const QString& path) {
    for (const char* suffix : {"-wal", "-shm", "-journal"}) removeIfExists(path + suffix);
}

// The old database back under the live name, when it was moved aside. Its log goes with it (the
// carry-over only reads it, so it holds nothing of its own, but it is never thrown away).
void putPreviousBack(const Files& files) {
    if (!QFileInfo::exists(files.previous)) return;
    removeSideFiles(files.live);
    if (QFileInfo::exists(files.live)) removeIfExists(files.live);
    if (QFileInfo::exists(files.previous + "-wal")) renameOver(files.previous + "-wal", files.live + "-wal");
    renameOver(files.previous, files.live);
    removeSideFiles(files.previous);
}

std::function<void(int)>& stepHook() {
    static std::function<void(int)> hook;
    return hook;
}

qint64& limit() {
    static qint64 bytes = kDefaultSizeLimit;
    return bytes;
}

}  // namespace

qint64 sizeLimit() {
    return limit();
}

void setSizeLimitForTesting(qint64 bytes) {
    limit() = bytes;
}

void step(int number) {
    if (stepHook()) stepHook()(number);
}

void setStepHookForTesting(std::function<void(int)> hook) {
    stepHook() = std::move(hook);
}

Files Files::around(const QString& live) {
    return Files{live, live + ".restore", live + ".previous", live + ".restore-journal"};
}

void copyChecked(const QString& source, const QString& target, const std::vector<const SchemaInfo*>& schemas,
                 qint64 sizeLimit, const Progress& progress) {
    const QFileInfo info(source);
    if (!info.exists() || !info.isFile()) throw DatabaseError("No se encontró el archivo elegido: " + source);
    const qint64 size = info.size() + QFileInfo(source + "-wal").size();
    if (size > sizeLimit)
        throw DatabaseError("El archivo elegido es demasiado grande para ser una copia de seguridad (" +
                            megabytes(size) + "; máximo " + megabytes(sizeLimit) + ")");

    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(source).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Connection db(raw, sqlite3_close);
    if (rc != SQLITE_OK) refuse("no se puede abrir");
    try {
        exec(db.get(), "PRAGMA trusted_schema=OFF");
        exec(db.get(), "PRAGMA query_only=ON");
        // One snapshot for the check of what the file holds and the copy; the records are checked
        // in the copy itself, so what was checked is what is restored.
        exec(db.get(), "BEGIN");
        checkStructure(db.get(), schemas);
        copyThroughSqlite(db.get(), target);
        exec(db.get(), "COMMIT");
        db.reset();
        keepRecordsOnly(target, schemas);
        checkCopy(target, schemas, progress);
    } catch (...) {
        QFile::remove(target);
        throw;
    }
}

std::vector<StoredRow> readRows(const QString& file, const SchemaInfo& schema, const QString& where) {
    Connection db = openFile(file, SQLITE_OPEN_READONLY);
    exec(db.get(), "PRAGMA trusted_schema=OFF");
    std::vector<StoredRow> rows;
    exec(db.get(), "BEGIN");
    eachStoredRow(db.get(), schema, where, [&](StoredRow&& row) { rows.push_back(std::move(row)); });
    exec(db.get(), "COMMIT");
    return rows;
}

std::vector<StoredRow> readRowsById(const QString& file, const SchemaInfo& schema,
                                    const std::vector<int64_t>& ids) {
    Connection db = openFile(file, SQLITE_OPEN_READONLY);
    exec(db.get(), "PRAGMA trusted_schema=OFF");
    std::vector<StoredRow> rows;
    rows.reserve(ids.size());
    exec(db.get(), "BEGIN");
    Statement one = prepare(db.get(), "SELECT " + storedColumns(schema) + " FROM " +
                                          DbHandle::quoted(schema.name()) + " WHERE id = ?");
    for (const int64_t id : ids) {
        sqlite3_bind_int64(one.get(), 1, id);
        eachStoredRowOf(db.get(), schema, one.get(),
                        [&](StoredRow&& row) { rows.push_back(std::move(row)); });
        sqlite3_reset(one.get());
    }
    exec(db.get(), "COMMIT");
    return rows;
}

void forEachRow(const QString& file, const QString& sql, const std::function<void(sqlite3_stmt*)>& row) {
    Connection db = openFile(file, SQLITE_OPEN_READONLY);
    exec(db.get(), "PRAGMA trusted_schema=OFF");
    exec(db.get(), "BEGIN");
    Statement stmt = prepare(db.get(), sql);
    eachRow(db.get(), stmt.get(), row);
    exec(db.get(), "COMMIT");
}

void writeJournal(const Files& files, const ordered_json& carried) {
    QSaveFile f(files.journal);
    if (!f.open(QIODevice::WriteOnly)) throw DatabaseError("No se pudo escribir " + files.journal);
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const std::string text = carried.dump();
    f.write(text.data(), qint64(text.size()));
    if (!f.commit()) throw DatabaseError("No se pudo escribir " + files.journal);
}

bool journalExists(const Files& files) {
    return QFileInfo::exists(files.journal);
}

std::optional<ordered_json> recoverBeforeOpen(const Files& files) {
    if (!journalExists(files)) return std::nullopt;
    if (QFileInfo::exists(files.incoming) || !QFileInfo::exists(files.live)) {
        // The new file never reached the live name: the old database stays.
        putPreviousBack(files);
        removeIfExists(files.incoming);
        removeIfExists(files.journal);
        return std::nullopt;
    }
    return readJournal(files);
}

void removeLeftovers(const Files& files) {
    if (journalExists(files)) return;
    for (const QString& path : {files.incoming, files.previous}) {
        removeSideFiles(path);
        removeIfExists(path);
    }
}

void finish(const Files& files) {
    removeIfExists(files.journal);
    removeIfExists(files.previous);
    // Reading the old database for the carry-over leaves its log and shared memory beside it.
    removeSideFiles(files.previous);
}

void undo(const Files& files) {
    putPreviousBack(files);
    removeIfExists(files.incoming);
    removeIfExists(files.journal);
}

void renameOver(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), ec);
    if (ec)
        throw DatabaseError("No se pudo mover " + from + " a " + to + ": " +
                            QString::fromStdString(ec.message()));
}

void removeIfExists(const QString& path) {
    if (QFileInfo::exists(path) && !QFile::remove(path)) throw DatabaseError("No se pudo borrar " + path);
}

}  // namespace restore_swap
