/*
 * Manages the life of the shared local database: opening it, backing it up, clearing it, replacing
 * it from a file, and writing a list in one transaction. One cached future holds the handle; the
 * first Database starts the opening and later ones find it there. Clearing and restoring close the
 * handle and must then put a new future in the cache, because the old one still yields the closed
 * handle. Backup and restore prepare a file beside its target and rename it into place only once
 * it is complete.
 */
#include "service/database.h"

#include <sqlite3.h>

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>
#include <filesystem>

#include "model/collections.h"

namespace {

// Returns a reference so that setFilePicker can replace the picker. A cancelled dialog gives an
// empty path, turned here into no value.
Database::FilePicker& filePicker() {
    static Database::FilePicker picker = []() -> QCoro::Task<std::optional<QString>> {
        const QString path = QFileDialog::getOpenFileName(nullptr);
        co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    return picker;
}

// No value means the application's own collections; a list that is set replaces them, even an
// empty one.
std::optional<std::vector<const SchemaInfo*>>& testSchemas() {
    static std::optional<std::vector<const SchemaInfo*>> schemas;
    return schemas;
}

// Wraps a handle that is already open in a finished future, the form the cache holds.
QFuture<Database::Handle> readyHandle(Database::Handle h) {
    QPromise<Database::Handle> p;
    p.start();
    p.addResult(std::move(h));
    p.finish();
    return p.future();
}

// Replaces an existing target, which QFile::rename would refuse to do. A rename cannot cross file
// systems, so callers keep both paths in the same folder.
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

// The files SQLite keeps beside a database. One left from the old database must not stay next to a
// new file of the same name, where SQLite could take it for that file's own journal.
const QStringList& sideFiles() {
    static const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-journal")};
    return suffixes;
}

// A restore source must be a sound SQLite file holding our collections and nothing that runs code.
void checkRestoreSource(const QString& path, const std::vector<const SchemaInfo*>& schemas) {
    const QString invalid =
        QStringLiteral("El archivo elegido no es una copia de seguridad válida de la base de datos");
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. SQLite
    // usually hands back a connection even on failure, so it is closed here too.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        throw DatabaseError(invalid + ": no se puede abrir");
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> guard(db, sqlite3_close);
    // Keeps the file's schema from calling application functions not marked as harmless; it is set
    // before the first query reads that schema.
    sqlite3_exec(db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr);
    const auto firstColumn = [&](const char* sql) {
        QStringList out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(stmt);
            throw DatabaseError(invalid + ": " + msg);
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        // Copied before the statement is finalised, which may change the connection's message. The
        // statement must be gone before any throw, since sqlite3_close refuses to close while one
        // is open.
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) throw DatabaseError(invalid + ": " + msg);
        return out;
    };
    // A sound file gives exactly one row, "ok"; a damaged one gives rows describing the problems.
    if (firstColumn("PRAGMA integrity_check") != QStringList{"ok"})
        throw DatabaseError(invalid + ": el archivo está dañado");
    if (!firstColumn("SELECT name FROM sqlite_master WHERE type IN ('trigger', 'view')").isEmpty())
        throw DatabaseError(invalid + ": contiene disparadores o vistas");
    const QStringList tables = firstColumn("SELECT name FROM sqlite_master WHERE type = 'table'");
    // Only missing collections are refused; extra tables in the file are accepted.
    for (const SchemaInfo* s : schemas)
        if (!tables.contains(s->name()))
            throw DatabaseError(invalid + ": le falta la colección " + s->name());
}

}  // namespace

Database::Database() {
    if (!_dbCache().isValid()) _dbCache() = openDB();
}

QFuture<Database::Handle>& Database::_dbCache() {
    static QFuture<Handle> cache;
    return cache;
}

const std::vector<const SchemaInfo*>& Database::schemas() {
    return testSchemas() ? *testSchemas() : collectionSchemas();
}

QString Database::documentsFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) throw DatabaseError("No se encontró la carpeta de documentos del usuario");
    return dir;
}

QString Database::backupPath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // With an empty folder the path below would become "/backup_db" plus the extension, at the
    // root of the disk.
    if (dir.isEmpty()) throw DatabaseError("No se encontró la carpeta de descargas del usuario");
    return dir + "/backup_db" + DbHandle::fileExtension();
}

QFuture<Database::Handle> Database::openDB() {
    // Shared with the timer's lambda, because the promise must outlive this function.
    auto promise = std::make_shared<QPromise<Handle>>();
    promise->start();
    QFuture<Handle> future = promise->future();
    // Opened on the event loop, so every Database made before then shares this one opening. The
    // timer is a child of the application: when the process ends before the loop ran it, the
    // unfinished promise is cancelled as the application's children go, not inside Qt's clean-up of
    // posted events, where cancelling it would wait forever for the event lock.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, promise] {
        timer->deleteLater();
        try {
            Handle h = DbHandle::openInstance(databaseName());
            if (!h) h = DbHandle::open(documentsFolder(), databaseName(), schemas());
            promise->addResult(std::move(h));
        } catch (...) {
            // Qt does not support exceptions leaving a slot, so a failed opening travels through
            // the future to whoever awaits it.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    timer->start(0);
    return future;
}

QCoro::Task<void> Database::createBackUp() {
    Handle h = co_await db();
    const QString target = backupPath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The new copy is written beside the old one and renamed over it: a failed backup keeps the old.
    const QString part = target + ".part";
    removeIfExists(part);
    try {
        h->copyToFile(part);
        renameOver(part, target);
    } catch (...) {
        // The result is ignored so that the caller gets the error that stopped the backup.
        QFile::remove(part);
        throw;
    }
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

QCoro::Task<void> Database::clearAllData() {
    Handle h = co_await db();
    const auto all = h->schemas();
    // The queued body uses a plain pointer; h, held by this coroutine until after close, keeps the
    // object alive while it runs.
    DbHandle* raw = h.get();
    h->writeTxnDetached(
        [raw, all] {
            for (const SchemaInfo* s : all) raw->clearCollection(*s);
        },
        QStringLiteral("clearAllData"));
    // Closing runs the queued clearing first, then deletes the files.
    h->close(true);
    _dbCache() = openDB();
}

QCoro::Task<bool> Database::restoreDB() {
    const QString docs = documentsFolder();
    Handle h = co_await db();
    const std::optional<QString> picked = co_await filePicker()();
    if (!picked || picked->isEmpty()) co_return false;

    const QString live = h->filePath();
    const QString incoming = live + ".restore";
    const QString previous = live + ".previous";
    // QFile::copy does not overwrite, so a copy left by an interrupted restore would block this
    // one.
    removeIfExists(incoming);
    if (!QFile::copy(*picked, incoming))
        throw DatabaseError("No se pudo copiar el archivo elegido: " + *picked);
    // QFile::copy brings the source's permissions along; a read-only pick could not be opened for
    // writing by the check.
    QFile::setPermissions(incoming, QFile::ReadOwner | QFile::WriteOwner);
    try {
        // The private copy is checked, not the picked file, so the bytes checked are the ones
        // installed and SQLite never opens the user's own file.
        checkRestoreSource(incoming, h->schemas());
    } catch (...) {
        QFile::remove(incoming);
        throw;
    }

    const auto collections = h->schemas();
    // Closed before its file is moved; from here to the end of the swap the cached handle is a
    // closed one.
    h->close(false);
    removeIfExists(previous);
    renameOver(live, previous);
    for (const QString& s : sideFiles()) removeIfExists(live + s);
    try {
        renameOver(incoming, live);
        qDebug().noquote() << "Correctly copied to " + live;
        // Opening is part of the attempt: a file that was renamed into place but does not open is
        // also rolled back.
        Handle restored = DbHandle::open(docs, databaseName(), collections);
        _dbCache() = readyHandle(restored);
    } catch (...) {
        // Put the old database back and keep working on it.
        for (const QString& s : sideFiles()) QFile::remove(live + s);
        QFile::remove(live);
        renameOver(previous, live);
        _dbCache() = readyHandle(DbHandle::open(docs, databaseName(), collections));
        QFile::remove(incoming);
        throw;
    }
    // The old database is deleted only after the restored one has opened.
    QFile::remove(previous);
    co_return true;
}

void Database::setFilePicker(FilePicker picker) {
    filePicker() = std::move(picker);
}

void Database::setSchemasForTesting(std::vector<const SchemaInfo*> schemas) {
    testSchemas() = std::move(schemas);
}

void Database::resetForTesting() {
    QFuture<Handle>& cache = _dbCache();
    if (cache.isValid()) {
        // The opening runs on the event loop: let it end before closing.
        while (!cache.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        try {
            // result() throws again the error of a failed opening, which left no handle to close.
            if (Handle h = cache.result()) h->close(false);
        } catch (...) {
        }
    }
    cache = QFuture<Handle>();
}

void Database::putListInOneTransaction(DbHandle& h, size_t count, const std::function<void(size_t)>& putOne,
                                       const ListProgress& progress) {
    // One commit for the whole list: a workbook of 10,000 rows stores in well under a second. A
    // refused record (a key already held) is undone by SQLite alone, so the ones before it commit.
    std::optional<RegistroRechazado> refused;
    h.writeTxnSync([&] {
        for (size_t i = 0; i < count; ++i) {
            try {
                putOne(i);
            } catch (const DatabaseError& e) {
                if (!e.isUniqueViolation()) throw;
                // Kept and thrown only after the transaction, because throwing here would leave
                // its body with an error. With 1,200 records and a duplicate at position 700,
                // records 0 to 699 are committed, the rest are not tried, and the caller then gets
                // the refusal.
                refused.emplace(e, i, i);
                break;
            }
            // Reports every 500 records and at the last: 1,200 records give 500, 1,000 and 1,200.
            // The records counted are not committed yet.
            if (progress && ((i + 1) % 500 == 0 || i + 1 == count)) progress(i + 1, count);
        }
    });
    if (refused) throw *refused;
}
