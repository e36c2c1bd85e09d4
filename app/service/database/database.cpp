#include "service/database/database.h"

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>

#include "model/collections.h"
#include "service/database/archivos_propios.h"
#include "service/database/upgrade_progress_reporter.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/avisos_fiscales.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/emisor_documento.h"
#include "service/fiscal/issuing_guard.h"
#include "service/fiscal/ledger_numbers.h"
#include "service/fiscal/restore_carry.h"
#include "service/fiscal/store_sequence.h"
#include "service/storage/restore_swap.h"
#include "service/storage/shared_handle.h"
#include "service/storage/storage_run.h"
#include "service/storage/storage_thread.h"
#include "utils/logger.h"
#include "utils/loop_pause.h"

namespace {

std::optional<std::vector<const SchemaInfo*>>& testSchemas() {
    static std::optional<std::vector<const SchemaInfo*>> schemas;
    return schemas;
}

// The database is never swapped or emptied under an exchange with the service: its number, its
// record and its answer would go to no database, or to another document. Waits for it, saying so.
QCoro::Task<IssuingGuard::Turn> holdIssuingOff(QString what, std::function<void(QString)> esperando) {
    QCoro::Task<IssuingGuard::Turn> holding = IssuingGuard::holdOff(std::move(what), std::move(esperando));
    co_return co_await std::move(holding);
}

// Closes the handle on the storage thread, waiting for the close (its queued writes run first).
void closeOnItsThread(const Database::Handle& h, bool deleteFiles) {
    StorageThread::instance().runAndWait([h, deleteFiles] { h->close(deleteFiles); });
}

using restore_swap::removeIfExists;
using restore_swap::renameOver;

// Opens the live database after finishing or undoing a restore that a crash cut off.
Database::Handle openRecovering(const QString& directory, const std::vector<const SchemaInfo*>& collections,
                                const DbHandle::OpeningProgress& progress) {
    const QString name = Database::databaseName();
    const auto files = restore_swap::Files::around(directory + "/" + name + DbHandle::fileExtension());
    const std::optional<ordered_json> carried = restore_swap::recoverBeforeOpen(files);
    if (!carried) {
        // Without a journal, a copy or an old database beside the live one is what a restore cut off
        // before its swap, or after it had ended, left behind.
        restore_swap::removeLeftovers(files);
        return DbHandle::open(directory, name, collections, progress);
    }
    // The restore was cut off after its file reached the live name: finished once that file opens.
    Database::Handle h;
    try {
        h = DbHandle::open(directory, name, collections, progress);
        conservarTrasRestaurar(*h, *carried, files.previous);
    } catch (const std::exception& e) {
        appLog().severe(
            QStringLiteral("La restauración interrumpida no se pudo terminar; se vuelve a la base anterior"),
            errorText(e));
        if (h) h->close(false);
        restore_swap::undo(files);
        return DbHandle::open(directory, name, collections);
    }
    restore_swap::finish(files);
    return h;
}

}  // namespace

QFuture<Database::Handle> Database::db() const {
    return _dbCache();
}

Database::Database() {
    if (!_dbCache().isValid()) _dbCache() = openDB();
}

QFuture<Database::Handle>& Database::_dbCache() {
    return shared_handle::current();
}

namespace {

// An operation that reaches the shared handle before any Database was made opens it as one would.
[[maybe_unused]] const bool opensTheSharedHandle = (shared_handle::setOpening(&Database::openDB), true);

}  // namespace

const std::vector<const SchemaInfo*>& Database::schemas() {
    return testSchemas() ? *testSchemas() : collectionSchemas();
}

namespace {

Database::UpgradeProgress& upgradeProgress() {
    static Database::UpgradeProgress listener;
    return listener;
}

// Tells the window's thread how far the upgrade has got, once per tenth of a percent.
DbHandle::OpeningProgress upgradeReporter() {
    auto last = std::make_shared<int64_t>(-1);
    return [last](int64_t done, int64_t total) {
        const int64_t tenths = total > 0 ? std::min<int64_t>(1000, done * 1000 / total) : 1000;
        if (tenths == *last) return;
        *last = tenths;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [percent = double(tenths) / 10] {
                if (const Database::UpgradeProgress& listener = upgradeProgress()) listener(percent);
            },
            Qt::QueuedConnection);
    };
}

}  // namespace

void Database::setUpgradeProgress(UpgradeProgress listener) {
    upgradeProgress() = std::move(listener);
}

std::function<void(int64_t, int64_t)> upgradeProgressReporter() {
    return upgradeReporter();
}

QFuture<Database::Handle> Database::openDB() {
    // At a normal exit the database is closed, its log folded back into the file, so the file alone
    // holds the data (a copy taken by hand is whole); queued writes run first.
    static const bool closesAtExit = [] {
        qAddPostRoutine([] {
            const QFuture<Handle>& cache = _dbCache();
            if (!cache.isValid() || !cache.isFinished() || cache.resultCount() == 0) return;
            try {
                if (Handle open = cache.result()) closeOnItsThread(open, false);
            } catch (...) {
                // Nothing to fold back: the exit goes on.
            }
        });
        return true;
    }();
    (void)closesAtExit;
    // Opened, and upgraded when the file comes from an earlier version, on the storage thread: the
    // window keeps painting (the upgrade's progress among others). Every Database made meanwhile
    // shares this one opening.
    return StorageThread::instance().run([collections = schemas()]() -> Handle {
        Handle h = DbHandle::openInstance(databaseName());
        if (!h) {
            h = openRecovering(documentsFolder(), collections, upgradeReporter());
            // Open entries and unseen notices a clearing set aside before removing them.
            AttemptJournal::recuperarTrasBorrado(*h);
            AvisosFiscales::recuperarTrasBorrado(*h);
        }
        return h;
    });
}

QCoro::Task<void> Database::createBackUp() {
    Handle h = co_await db();
    // The copy is read on the storage thread, after the writes started before it; the backup's path
    // (read from the user's folders) and its check look at the disk, so they are made there too.
    QFuture<void> written = StorageThread::instance().run([h] {
        const QString target = backupPath();
        ArchivosPropios::comprobar(target, true);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The new copy is written beside the old one and renamed over it: a failed backup keeps the old.
        const QString part = target + ".part";
        removeIfExists(part);
        try {
            h->copyToFile(part);
            renameOver(part, target);
        } catch (...) {
            QFile::remove(part);
            throw;
        }
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    });
    co_await written;
}

QCoro::Task<void> Database::clearAllData(std::function<void(QString)> esperando) {
    QCoro::Task<IssuingGuard::Turn> holding =
        holdIssuingOff(QStringLiteral("borrar los datos"), std::move(esperando));
    const IssuingGuard::Turn hold = co_await std::move(holding);
    Handle h = co_await db();
    QFuture<void> closed = StorageThread::instance().run([h] {
        const auto paso = [](int n) {
            if (const auto& hook = AttemptJournal::pasoDeBorradoForTesting()) hook(n);
        };
        // Everything the clearing drops that the ledger must keep is durable before anything is
        // removed: the numbered documents in the archive, the highest number in the issued-number
        // record, the journal's open entries and the notices not yet seen in files the next opening
        // takes back. When any of them cannot be written, nothing is removed (the database stays
        // open, and the opening below finds it).
        try {
            DocumentArchive::archivarAntesDeBorrar(*h);
            paso(1);
            ponerAlDiaRegistroDeNumeros(*h, std::nullopt);
            AttemptJournal::guardarParaBorrado(*h);
            AvisosFiscales::guardarParaBorrado(*h);
        } catch (const DatabaseError& e) {
            throw BorradoRechazado(e.message());
        }
        paso(2);
        const auto all = h->schemas();
        DbHandle* raw = h.get();
        h->writeTxnDetached(
            [raw, all] {
                for (const SchemaInfo* s : all) raw->clearCollection(*s);
            },
            QStringLiteral("clearAllData"));
        // Closing runs the queued clearing first, then deletes the files.
        h->close(true);
        paso(3);
    });
    // The new opening runs on the storage thread after the close, and takes the journal's open
    // entries back; every operation from now on waits for it.
    _dbCache() = openDB();
    co_await closed;
    Handle reabierta = co_await db();
    (void)reabierta;
}

namespace {

// What the swap of a restore ended with: the handle in use afterwards (the restored database, or the
// old one put back) and, when it failed, why.
struct SwapOutcome {
    Database::Handle inUse;
    Database::Restauracion result;
    std::exception_ptr failure;
};

// The restore's progress, told to the window as the upgrade's, in thousandths: the picked file
// checked and copied, its derived tables built, up to 800, then what this database holds that the
// file does not take, the opening and the carry-over.
class SwapProgress {
  public:
    void at(int64_t thousandths) const { _told(thousandths, 1000); }
    // A step that tells how far it has got, from `from` to `to`.
    DbHandle::OpeningProgress fase(int64_t from, int64_t to) const {
        return [told = _told, from, to](int64_t done, int64_t total) {
            told(from + (to - from) * (total > 0 ? std::min(done, total) : 1) / std::max<int64_t>(total, 1),
                 1000);
        };
    }
    // A step that tells nothing of its own (a read of every document) moves the progress on as
    // SQLite works, toward the step's end without reaching it.
    std::function<void()> hacia(int64_t from, int64_t to) const {
        return restore_swap::creeping(from, to, [told = _told](int64_t at) { told(at, 1000); });
    }

  private:
    DbHandle::OpeningProgress _told = upgradeReporter();
};

// Checked and copied before the live database is touched; a refusal leaves it as it was. The
// documents of this database that the restored file does not take (another store's, branch's or
// point's than its own) are archived first: they stay in the archive rather than go into another
// store's file or be lost.
void takeInPicked(DbHandle& h, const QString& picked, const restore_swap::Files& files,
                  const std::vector<const SchemaInfo*>& collections, const SwapProgress& progress) {
    try {
        restore_swap::copyChecked(picked, files.incoming, collections, restore_swap::sizeLimit(),
                                  progress.fase(0, 800));
        progress.at(800);
        h.setProgressTick(progress.hacia(800, 830));
        if (!documentosQueNoLleva(h, emisorDeArchivo(files.incoming), emisorDeBase(h)).empty())
            DocumentArchive::archivarAntesDeBorrar(h);
        h.setProgressTick({});
    } catch (...) {
        h.setProgressTick({});
        throw;
    }
}

// The journal that marks the swap, written before the live database is touched. The restored store
// keeps the live invoice sequence when that one is further along, so no number issued after the
// backup is issued again.
ordered_json journalBeforeSwap(DbHandle& h, const restore_swap::Files& files) {
    ordered_json carried = ordered_json::object();
    if (const std::optional<QString> vigente = secuencialVigente(h))
        carried["secuencial"] = vigente->toStdString();
    // A previous file without a journal is what an earlier restore left after its new database had
    // opened: no longer needed.
    removeIfExists(files.previous);
    restore_swap::writeJournal(files, carried);
    return carried;
}

// The live database closed and let go, moved aside, and the copy moved under its name.
void moveIntoPlace(Database::Handle& h, const restore_swap::Files& files) {
    h->close(false);
    h.reset();
    // The close folds the log into the file; a log left behind would belong to no file after the
    // rename, so the swap stops here.
    if (QFileInfo(files.live + "-wal").size() > 0)
        throw DatabaseError(QStringLiteral("La base de datos actual no se pudo cerrar limpiamente"));
    restore_swap::step(2);
    renameOver(files.live, files.previous);
    for (const char* suffix : {"-wal", "-shm"}) removeIfExists(files.live + suffix);
    restore_swap::step(3);
    renameOver(files.incoming, files.live);
    restore_swap::step(4);
}

// The documents the restored database lacks carried into it from the replaced one, which is read
// whole, document by document, on this thread.
void carryOver(DbHandle& restored, const ordered_json& carried, const restore_swap::Files& files,
               const SwapProgress& progress, Database::Restauracion& result) {
    {
        const std::function<void()> paso = progress.hacia(840, 990);
        const restore_swap::Heartbeat beating(paso);
        restored.setProgressTick(paso);
        result.documentosConservados = conservarTrasRestaurar(restored, carried, files.previous).documentos;
        restored.setProgressTick({});
    }
    result.entradasIlegibles = AttemptJournal::ilegiblesSinCerrarEn(restored);
    restore_swap::step(6);
}

// The old database back under its name and in use; when it was never closed, it still is.
Database::Handle putOldBack(const restore_swap::Files& files, const QString& docs, const QString& name,
                            const std::vector<const SchemaInfo*>& collections) {
    restore_swap::undo(files);
    Database::Handle old = DbHandle::openInstance(name);
    return old ? old : DbHandle::open(docs, name, collections);
}

// The whole swap, on the thread that owns the connection: the picked file checked and copied, the
// live database closed and moved aside, the copy opened under the live name and the documents it
// lacks carried into it.
SwapOutcome swapIn(Database::Handle h, const QString& picked, const QString& docs) {
    SwapOutcome out;
    const SwapProgress progress;
    progress.at(0);
    const QString name = Database::databaseName();
    const auto files = restore_swap::Files::around(h->filePath());
    const auto collections = h->schemas();
    ordered_json carried;
    try {
        takeInPicked(*h, picked, files, collections, progress);
        carried = journalBeforeSwap(*h, files);
    } catch (...) {
        QFile::remove(files.incoming);
        out.inUse = h;
        out.failure = std::current_exception();
        return out;
    }
    restore_swap::step(1);
    try {
        moveIntoPlace(h, files);
    } catch (...) {
        out.failure = std::current_exception();
        out.inUse = putOldBack(files, docs, name, collections);
        return out;
    }
    Database::Handle restored;
    try {
        progress.at(830);
        restored = DbHandle::open(docs, name, collections, progress.fase(830, 840));
        progress.at(840);
        restore_swap::step(5);
        carryOver(*restored, carried, files, progress, out.result);
    } catch (...) {
        out.failure = std::current_exception();
        if (restored) restored->close(false);
        out.inUse = putOldBack(files, docs, name, collections);
        return out;
    }
    appLog().info(QStringLiteral("Base de datos restaurada en ") + files.live);
    out.inUse = restored;
    restore_swap::finish(files);
    restore_swap::step(7);
    out.result.restaurada = true;
    progress.at(1000);
    return out;
}

}  // namespace

QCoro::Task<Database::Restauracion> Database::restoreDB(QString file,
                                                        std::function<void(QString)> esperando) {
    if (file.isEmpty()) co_return Restauracion{};
    // After the exchange under way; documents started during the restore wait for it and then take
    // their numbers from the restored database.
    QCoro::Task<IssuingGuard::Turn> holding =
        holdIssuingOff(QStringLiteral("restaurar una copia de seguridad"), std::move(esperando));
    const IssuingGuard::Turn hold = co_await std::move(holding);
    Handle h = co_await db();
    // Operations started from now on wait for the database the swap leaves in use; those started
    // before it run first, on the old one. The documents folder is looked up there too: finding it
    // reads the user's folders file.
    QFuture<SwapOutcome> swapped =
        StorageThread::instance().run([h, file] { return swapIn(h, file, documentsFolder()); });
    h.reset();
    _dbCache() = swapped.then([](const SwapOutcome& out) { return out.inUse; });
    const SwapOutcome out = co_await swapped;
    if (out.failure) std::rethrow_exception(out.failure);
    co_return out.result;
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
            if (Handle h = cache.result()) closeOnItsThread(h, false);
        } catch (...) {
        }
    }
    cache = QFuture<Handle>();
}
