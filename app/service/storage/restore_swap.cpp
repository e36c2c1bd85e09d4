#include "service/storage/restore_swap.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#ifdef __linux__
#include <unistd.h>
#endif

#include "model/collection_readers.h"
#include "model/database_error.h"
#include "model/schema.h"
#include "service/storage/collection_tables.h"
#include "service/storage/db_handle.h"
#include "service/storage/db_write_failure.h"
#include "service/storage/restore_beat_vfs.h"
#include "service/storage/restore_heartbeat.h"
#include "utils/worker_thread.h"

using nlohmann::ordered_json;

namespace restore_swap {

namespace {

const QString kInvalid =
    QStringLiteral("El archivo elegido no es una copia de seguridad válida de la base de datos");

void removeSideFiles(const QString& path);

// Where the copy of the picked file is made and its derived tables built before it takes its own name.
QString buildingCopy(const QString& copy) {
    return copy + DbHandle::fileExtension();
}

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

// The collection has the columns its schema reads, and nothing that a write of ours could not fill.
void checkColumns(sqlite3* db, const SchemaInfo& schema) {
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
}

// Every record of the copy read back through its record type, a range of ids at a time, by whichever
// of the two threads is free: the worker once its integrity check is done, this one once the derived
// tables are built.
struct ReadBack {
    struct Range {
        const SchemaInfo* schema;
        QString ids;  // SQL over the collection's id, ours
    };
    std::vector<Range> ranges;
    int64_t total = 0;
    std::atomic<size_t> next = 0;
    std::atomic<int64_t> done = 0;
    std::atomic<bool> stop = false;
    // Moved on every few thousand instructions of the integrity check, which tells no count of its own.
    std::atomic<int64_t> checking = 0;
    std::mutex failed;
    std::exception_ptr failure;  // the first record that did not read back

    // The ranges of the collection, about a hundred for a large one, the first and the last open-ended
    // so that together they take every record, one whose id is not a number among them.
    void plan(sqlite3* db, const SchemaInfo& schema) {
        const QString table = DbHandle::quoted(schema.name());
        total += firstColumn(db, "SELECT count(*) FROM " + table).value(0).toLongLong();
        // One query per bound: asked together, min() and max() read the whole table.
        const QString numberedIds =
            " FROM " + table + " WHERE id BETWEEN -9223372036854775808 AND 9223372036854775807)";
        Statement bounds =
            prepare(db, "SELECT (SELECT min(id)" + numberedIds + ", (SELECT max(id)" + numberedIds);
        std::optional<std::pair<int64_t, int64_t>> numbered;
        eachRow(db, bounds.get(), [&](sqlite3_stmt* s) {
            if (sqlite3_column_type(s, 0) != SQLITE_NULL)
                numbered.emplace(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1));
        });
        if (!numbered) {
            ranges.push_back({&schema, QStringLiteral("1")});
            return;
        }
        const auto [lowest, highest] = *numbered;
        const int64_t span = std::max<int64_t>(2048, highest / 128 - lowest / 128 + 1);
        for (int64_t from = lowest; from <= highest; from += span) {
            const bool first = from == lowest, last = __int128(highest) - from < span;
            QString ids = first ? QString() : "id >= " + QString::number(from);
            if (!last) ids += QString(first ? "" : " AND ") + "id < " + QString::number(from + span);
            if (last) ids += QString(first ? "" : " OR ") + "id IS NULL";
            if (first && last) ids = QStringLiteral("1");
            ranges.push_back({&schema, ids});
            if (last) break;
        }
    }

    // Reads ranges on `db` until none is left, or another range failed; `tick`, when given, after
    // each range, on this thread.
    void take(sqlite3* db, const std::function<void()>& tick = {}) {
        size_t i;
        while (!stop && (i = next++) < ranges.size()) {
            try {
                readRange(db, ranges[i]);
                if (tick) tick();
            } catch (...) {
                const std::lock_guard lock(failed);
                if (!failure) failure = std::current_exception();
                stop = true;
            }
        }
    }

    void readRange(sqlite3* db, const Range& range) {
        const SchemaInfo& schema = *range.schema;
        const RowReader read = rowReaderFor(schema);
        int64_t counted = 0;
        // Each record is read and dropped before the next: its bytes are not copied out of SQLite.
        eachStoredRow(
            db, schema, range.ids,
            [&](StoredRow&& row) {
                if (++counted % 1024 == 0) done += 1024;
                if (!read) return;
                try {
                    read(row.id, row.columns);
                } catch (const std::exception& e) {
                    refuse(QStringLiteral("la colección ") + schema.name() +
                           " tiene un registro ilegible (id " + QString::number(row.id) +
                           "): " + QString::fromUtf8(e.what()));
                }
            },
            /*borrowed*/ true);
        done += counted % 1024;
    }
};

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
                   (sql == TextIndex::definition(*s) || TextIndex::formerDefinitions(*s).contains(sql));
        });
        if (!ours) refuse("contiene la tabla virtual " + name + ", que esta versión no conoce");
    });
    const QStringList tables = firstColumn(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    for (const SchemaInfo* s : schemas)
        // A file from before the collection existed opens with the collection empty.
        if (!tables.contains(s->name()) && !s->addedLater()) refuse("le falta la colección " + s->name());
}

// A picked file with no log or journal beside it is copied byte for byte, under the read lock its
// check holds (no write gets into it meanwhile): as fast as a file copy, where SQLite's copy goes a
// page at a time. False, with nothing made, for any other file.
bool copiedAsItIs(const QString& source, const QString& target, const std::function<void(double)>& progress) {
    if (QFileInfo(source + "-wal").size() > 0 || QFileInfo::exists(source + "-journal")) return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    removeIfExists(target);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        throw DatabaseError("No se pudo crear " + target + ": " + out.errorString());
    const qint64 size = in.size();
    constexpr qint64 kStep = 32 * 1024 * 1024;
    qint64 copied = 0;
#ifdef __linux__
    // Inside the kernel, as a file copy goes, without a pass through this process's memory; the
    // loop below takes over where the kernel cannot (another kind of file system).
    while (copied < size) {
        const ssize_t moved = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr,
                                                size_t(std::min(size - copied, kStep)), 0);
        if (moved <= 0) break;
        copied += moved;
        if (progress) progress(double(copied) / double(size));
    }
    in.seek(copied);
    out.seek(copied);
#endif
    QByteArray chunk(4 * 1024 * 1024, Qt::Uninitialized);
    while (copied < size) {
        const qint64 read = in.read(chunk.data(), chunk.size());
        if (read <= 0 || out.write(chunk.constData(), read) != read) break;
        copied += read;
        if (progress) progress(double(copied) / double(size));
    }
    out.close();
    if (copied != size || out.error() != QFileDevice::NoError)
        throw DatabaseError(
            discoLleno(0, QFileInfo(target).absolutePath())
                ? textoDiscoLleno(QStringLiteral("la copia del archivo elegido; la base de datos "
                                                 "sigue como estaba"))
                : "No se pudo copiar el archivo elegido: " + out.errorString());
    return true;
}

// One self-contained copy of the source's snapshot, in a file of its own (no log beside it).
// `progress` is told the part copied, from 0 to 1.
void copyThroughSqlite(sqlite3* source, const QString& target, const std::function<void(double)>& progress) {
    removeIfExists(target);
    {
        QFile f(target);
        if (!f.open(QIODevice::WriteOnly)) throw DatabaseError("No se pudo crear " + target);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    sqlite3* raw = nullptr;
    const int orc =
        sqlite3_open_v2(QFile::encodeName(target).constData(), &raw, SQLITE_OPEN_READWRITE, beatingVfs());
    Connection dest(raw, sqlite3_close);
    QString error;
    // The copy waits on no disk write here: the fully synced checkpoint and switch out of write-ahead
    // mode at the end of checkAndBuild put the whole of it on the disk before anything names it.
    if (orc != SQLITE_OK) {
        error = QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(orc));
    } else if (sqlite3_exec(dest.get(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(dest.get()));
    } else if (sqlite3_backup* backup = sqlite3_backup_init(dest.get(), "main", source, "main")) {
        int rc;
        do {
            rc = sqlite3_backup_step(backup, 4096);
            if (const int pages = sqlite3_backup_pagecount(backup); progress && pages > 0)
                progress(1.0 - double(sqlite3_backup_remaining(backup)) / double(pages));
        } while (rc == SQLITE_OK);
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
    if (!error.isEmpty())
        throw DatabaseError(
            discoLleno(0, QFileInfo(target).absolutePath())
                ? textoDiscoLleno(QStringLiteral("la copia del archivo elegido; la base de datos "
                                                 "sigue como estaba"))
                : "No se pudo copiar el archivo elegido: " + error);
}

Connection openFile(const QString& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, beatingVfs());
    Connection db(raw, sqlite3_close);
    if (rc != SQLITE_OK)
        throw DatabaseError("No se pudo abrir " + path + ": " +
                            QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    Heartbeat::attach(db.get());
    // The copy is read by the check while this thread builds it: a lock one of them holds for a
    // moment is waited for, not taken as a damaged file.
    sqlite3_busy_timeout(db.get(), 60000);
    return db;
}

// Only the records are taken from the picked file: what the database derives from them (the text
// indexes, the per-line tables of the sales) is dropped from the copy and built again from the
// records, so a doctored or damaged derived table is never trusted. SQLite's integrity check does not
// look inside a text index.
// `dropped` is told the part of the step done, from 0 to 1, as it moves.
void keepRecordsOnly(const QString& copy, const std::vector<const SchemaInfo*>& schemas,
                     const std::function<void(double)>& dropped) {
    QSet<QString> records{QStringLiteral("_collections")};
    for (const SchemaInfo* s : schemas) records.insert(s->name());
    {
        // A virtual table owns no page of the file: its row goes from the schema, and its own tables,
        // plain tables once it is gone, are dropped below. Dropping it through its module would read
        // the index, which may be garbage. Only the collections' own indexes were let in.
        Connection db = openFile(copy, SQLITE_OPEN_READWRITE);
        exec(db.get(), "PRAGMA trusted_schema=OFF");
        exec(db.get(), "PRAGMA synchronous=OFF");
        exec(db.get(), "PRAGMA writable_schema=ON");
        exec(db.get(), "DELETE FROM sqlite_master WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL%'");
        exec(db.get(), "PRAGMA writable_schema=OFF");
    }
    Connection db = openFile(copy, SQLITE_OPEN_READWRITE);
    exec(db.get(), "PRAGMA trusted_schema=OFF");
    exec(db.get(), "PRAGMA synchronous=OFF");
    // The pages the drops below free are put on the free list as they are, not overwritten with
    // zeros first (the library's default), which journals and writes every page of the derived
    // tables once more: seconds of a large file for bytes the picked file holds anyway. Pages that
    // stay in use are still cleared of what is deleted from them.
    exec(db.get(), "PRAGMA secure_delete=FAST");
    // A backup of an earlier version lacks the optional properties added since: their columns are
    // added empty, as an opening adds them, and its records read as they did.
    const QStringList tablas = firstColumn(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table'");
    for (const SchemaInfo* s : schemas) {
        if (!tablas.contains(s->name())) continue;
        Statement info = prepare(db.get(), "SELECT name FROM pragma_table_info(?)");
        const QByteArray table = s->name().toUtf8();
        sqlite3_bind_text(info.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        QSet<QString> present;
        eachRow(db.get(), info.get(), [&](sqlite3_stmt* st) { present.insert(textColumn(st, 0)); });
        for (int i = 0; i < s->propertyCount(); ++i) {
            const PropertyInfo& p = s->propertyAt(i);
            if (present.contains(p.name) || !p.nullable || !std::holds_alternative<SqlNull>(p.absentStored))
                continue;
            exec(db.get(), ("ALTER TABLE " + DbHandle::quoted(s->name()) + " ADD COLUMN " +
                            CollectionTables::columnDefinition(p))
                               .toUtf8()
                               .constData());
        }
    }
    QStringList derived;
    for (const QString& name : firstColumn(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table'"))
        if (!records.contains(name) && !name.startsWith(QLatin1String("sqlite_"))) derived << name;
    exec(db.get(), "BEGIN");
    // One statement per table, each a single step of SQLite however large the table, which runs no
    // instruction of its own for seconds: the progress moves as the pages the drops read beat, over
    // the whole step, since the tables' sizes are not known before they are dropped.
    const Heartbeat beating(creeping(0, 1000, [&dropped](int64_t at) { dropped(double(at) / 1000); }));
    for (const QString& table : std::as_const(derived))
        exec(db.get(), ("DROP TABLE " + DbHandle::quoted(table)).toUtf8().constData());
    dropped(1.0);
    exec(db.get(), "COMMIT");
    // Read by the check while the derived tables are written: each under a snapshot of its own.
    exec(db.get(), "PRAGMA journal_mode=WAL");
}

// SQLite's integrity check of the copy, once it holds the records alone: every page of the file, the
// records' tables with their indexes, and the free pages the derived tables left. A damaged derived
// table of the picked file is never read, since it is rebuilt; one that shared a page with a record
// leaves that page both free and in use, which the check finds.
// A connection that only reads the copy, which is in write-ahead mode while its derived tables are
// built: each of its transactions reads a snapshot of its own.
Connection openReader(const QString& copy) {
    Connection db = openFile(copy, SQLITE_OPEN_READWRITE);
    exec(db.get(), "PRAGMA trusted_schema=OFF");
    exec(db.get(), "PRAGMA query_only=ON");
    exec(db.get(), "PRAGMA cache_size=-131072");
    return db;
}

// The parts of checkAndBuild's progress: the building and the reading back, then the wait for the
// integrity check, then the log's fold and the sync.
constexpr double kBuiltPart = 0.85;
constexpr double kCheckedPart = 0.9;

// checkAndBuild's progress, from 0 to 1. Up to kBuiltPart, half of it is the records read back, half
// the derived tables built; the wait for the integrity check moves it on toward kCheckedPart. It only
// goes forward.
class BuildProgress {
  public:
    BuildProgress(const std::function<void(double)>& progress, const ReadBack& readBack)
        : _progress(progress), _readBack(readBack) {}

    void show(double part) {
        if (!_progress || part <= _shown) return;
        _shown = part;
        _progress(part);
    }
    // The records read back and the derived tables built so far.
    void tell() {
        const double read = _readBack.total > 0 ? double(_readBack.done) / double(_readBack.total) : 1.0;
        show(kBuiltPart * std::min(1.0, (read + _built) / 2));
    }
    void built(double part) { _built = part; }
    double shown() const { return _shown; }
    // For a creep, whose points are thousandths.
    std::function<void(int64_t)> inThousandths() {
        return [this](int64_t at) { show(double(at) / 1000); };
    }

  private:
    const std::function<void(double)>& _progress;
    const ReadBack& _readBack;
    std::atomic<double> _built = 0;
    double _shown = 0;
};

// The worker's part, started under a snapshot taken while the copy holds the records alone: SQLite's
// integrity check, then the records read back. Each collection's columns are checked and its ranges
// planned under the same snapshot before the worker starts.
QFuture<bool> startCheck(const QString& copy, const std::vector<const SchemaInfo*>& schemas,
                         const std::shared_ptr<ReadBack>& readBack) {
    auto checker = std::make_shared<Connection>(openReader(copy));
    exec(checker->get(), "BEGIN");
    const QStringList tables =
        firstColumn(checker->get(), "SELECT name FROM sqlite_master WHERE type = 'table'");
    for (const SchemaInfo* s : schemas)
        if (tables.contains(s->name())) {
            checkColumns(checker->get(), *s);
            readBack->plan(checker->get(), *s);
        }
    sqlite3_progress_handler(
        checker->get(), 10'000,
        [](void* data) -> int {
            ++static_cast<ReadBack*>(data)->checking;
            return 0;
        },
        readBack.get());
    return workerThread().run([checker, readBack] {
        bool sound = false;
        try {
            sound = firstColumn(checker->get(), "PRAGMA integrity_check") == QStringList{"ok"};
        } catch (const DatabaseError&) {
            sound = false;
        }
        // The records are read back under the snapshot the check read: each later one would find the
        // log grown by the building and start this connection's page cache over.
        if (sound)
            readBack->take(checker->get());
        else
            readBack->stop = true;
        sqlite3_exec(checker->get(), "COMMIT", nullptr, nullptr, nullptr);
        checker->reset();
        return sound;
    });
}

// What this thread's part leaves for the fold: the copy opened as a database, its derived tables
// built, or why it failed.
struct Built {
    std::shared_ptr<DbHandle> opened;
    // A snapshot held from before the building until the fold: the building's commits then never fold
    // the log into the file themselves (SQLite's automatic checkpoint, a silent step of seconds at the
    // commit after the check lets its own snapshot go), and the fold does it all, beating as it goes.
    std::optional<Connection> pinned;
    std::exception_ptr failure;
};

// This thread's part: the derived tables built as an opening does, then the records read back beside
// the worker. A failure stops the reading on both threads.
Built build(const QString& copy, const std::vector<const SchemaInfo*>& schemas, ReadBack& readBack,
            BuildProgress& progress) {
    const QFileInfo file(copy);
    Built out;
    try {
        out.pinned.emplace(openReader(copy));
        exec(out.pinned->get(), "BEGIN");
        firstColumn(out.pinned->get(), "SELECT count(*) FROM sqlite_master");
        out.opened = DbHandle::open(file.absolutePath(), file.completeBaseName(), schemas,
                                    [&progress](int64_t done, int64_t total) {
                                        progress.built(total > 0 ? double(done) / double(total) : 1.0);
                                        progress.tell();
                                    });
        progress.built(1.0);
        // The progress moves on with the ranges this thread reads, not only once they are all read.
        readBack.take(openReader(copy).get(), [&progress] { progress.tell(); });
    } catch (...) {
        out.failure = std::current_exception();
        readBack.stop = true;
    }
    return out;
}

// Waited for in every case: the copy is removed on a refusal, and the worker still reads it. While
// the check runs, the progress moves as long as it does.
void waitForCheck(const QFuture<bool>& integrity, const ReadBack& readBack, BuildProgress& progress) {
    const std::function<void()> checked =
        creeping(int64_t(progress.shown() * 1000), int64_t(kCheckedPart * 1000), progress.inThousandths());
    for (int64_t seen = readBack.checking; !integrity.isFinished();) {
        progress.tell();
        if (const int64_t now = readBack.checking; now != seen) {
            seen = now;
            checked();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    progress.tell();
}

// The building's snapshot let go, and the log folded into the copy when it passed (`sound`): by a
// connection of ours, whose every page moved beats, while the building's is still open, since its
// closing would fold the whole log as one silent step. What this could not fold, the closing folds.
void foldLog(const QString& copy, Built& built, bool sound) {
    if (built.pinned) sqlite3_exec(built.pinned->get(), "COMMIT", nullptr, nullptr, nullptr);
    built.pinned.reset();
    if (!built.opened) return;
    std::optional<Connection> folder;
    try {
        if (sound) {
            folder.emplace(openFile(copy, SQLITE_OPEN_READWRITE));
            exec(folder->get(), "PRAGMA synchronous=FULL");
            sqlite3_wal_checkpoint_v2(folder->get(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        }
        built.opened->close(false);
    } catch (...) {
        if (!built.failure) built.failure = std::current_exception();
    }
}

// A file of its own again, its log folded in, as it is moved into place. Leaving write-ahead mode
// rewrites the header in a transaction of its own, which a full sync ends with the whole file on the
// disk, what the unsynced copy and drops wrote included.
void leaveWriteAhead(const QString& copy) {
    Connection db = openFile(copy, SQLITE_OPEN_READWRITE);
    exec(db.get(), "PRAGMA synchronous=FULL");
    exec(db.get(), "PRAGMA journal_mode=DELETE");
}

// The copy checked and its derived tables built side by side: the worker runs SQLite's integrity
// check under a snapshot taken while the copy holds the records alone (every page of the file, the
// records' tables with their indexes, the free pages the derived tables left: one that shared a page
// with a record leaves it both free and in use), while this thread builds the derived tables as an
// opening does; then both read the records back. The copy becomes the database only once every part
// has passed. A damaged file is named as such, whatever else failed with it.
void checkAndBuild(const QString& copy, const std::vector<const SchemaInfo*>& schemas,
                   const std::function<void(double)>& progress) {
    auto readBack = std::make_shared<ReadBack>();
    const QFuture<bool> integrity = startCheck(copy, schemas, readBack);
    BuildProgress shown(progress, *readBack);
    Built built = build(copy, schemas, *readBack, shown);
    waitForCheck(integrity, *readBack, shown);
    // The rest, the log folded into the file and the file synced, moves the progress as its pages are
    // read and written.
    const Heartbeat folding(
        creeping(int64_t(std::max(shown.shown(), kCheckedPart) * 1000), 1000, shown.inThousandths()));
    foldLog(copy, built, integrity.result() && !readBack->failure && !built.failure);
    if (!integrity.result()) refuse("el archivo está dañado");
    if (readBack->failure) std::rethrow_exception(readBack->failure);
    if (built.failure) std::rethrow_exception(built.failure);
    leaveWriteAhead(copy);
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

    const QString building = buildingCopy(target);
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(source).constData(), &raw, SQLITE_OPEN_READONLY, beatingVfs());
    Connection db(raw, sqlite3_close);
    if (rc != SQLITE_OK) refuse("no se puede abrir");
    try {
        exec(db.get(), "PRAGMA trusted_schema=OFF");
        exec(db.get(), "PRAGMA query_only=ON");
        // One snapshot for the check of what the file holds and the copy; the records are checked
        // in the copy itself, so what was checked is what is restored.
        exec(db.get(), "BEGIN");
        checkStructure(db.get(), schemas);
        // In thousandths: the copy to 100, the derived tables dropped to 220, then the check and the
        // tables built again.
        const auto part = [&progress](int from, int to) {
            return [&progress, from, to](double done) {
                if (progress) progress(from + int64_t(double(to - from) * done), 1000);
            };
        };
        // Made and built under a database's name of its own, which an opening takes, and moved to
        // `target` once it has passed.
        removeSideFiles(building);
        if (!copiedAsItIs(source, building, part(0, 100)))
            copyThroughSqlite(db.get(), building, part(0, 100));
        exec(db.get(), "COMMIT");
        db.reset();
        keepRecordsOnly(building, schemas, part(100, 220));
        checkAndBuild(building, schemas, part(220, 1000));
        renameOver(building, target);
    } catch (...) {
        for (const QString& path : {building, target}) {
            removeSideFiles(path);
            QFile::remove(path);
        }
        throw;
    }
}

void readPicked(const QString& source, const std::vector<const SchemaInfo*>& schemas,
                const std::function<void(const Query&)>& body) {
    const QFileInfo info(source);
    if (!info.exists() || !info.isFile()) throw DatabaseError("No se encontró el archivo elegido: " + source);
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(source).constData(), &raw, SQLITE_OPEN_READONLY, beatingVfs());
    Connection db(raw, sqlite3_close);
    if (rc != SQLITE_OK) refuse("no se puede abrir");
    Heartbeat::attach(db.get());
    exec(db.get(), "PRAGMA trusted_schema=OFF");
    exec(db.get(), "PRAGMA query_only=ON");
    exec(db.get(), "BEGIN");
    // What runs code when read (triggers, views, unknown virtual tables) refuses the file before any
    // of its tables is read.
    checkStructure(db.get(), schemas);
    const QStringList tables = firstColumn(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table'");
    body([&](const QString& table, const QString& sql, const std::function<void(sqlite3_stmt*)>& row) {
        if (!tables.contains(table)) return;
        Statement stmt = prepare(db.get(), sql);
        eachRow(db.get(), stmt.get(), row);
    });
    exec(db.get(), "COMMIT");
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
    for (const QString& path : {buildingCopy(files.incoming), files.incoming, files.previous}) {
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
