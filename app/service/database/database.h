#pragma once

// The local database service: every read and write of a local record is one operation of this
// facade. A Database has no state of its own; all of them share the one process-wide handle, so one
// may be created anywhere and dropped at any time.
//
// The record operations come in families, one header and one class each, which Database joins:
// products and customers (database_productos.h, database_clientes.h), users and sessions, payment
// types, the store and its invoice sequence, sales and reports, stored error answers, certificates,
// and the back office's expenses, presence, due payments, rentals and salary slips. Every operation
// is still reached as `Database().operation(...)`; this class itself keeps the shared handle and the
// maintenance of the drawer's account menu, and joins the database's paths (database_paths.h) and
// the list store (list_store.h).
//
// Every operation is a coroutine whose statements run in a body given to onStorage (storage_run.h), on
// the storage thread that owns the one connection; the window's thread only awaits. Because a
// Database may be a temporary (`Database().obtenerTienda()`), operations never keep state in the
// object: they only call static members and other operations.
//
// Operation kinds (each record's operations name theirs):
// - read: one query;
// - synchronous write: writeTxnSync, committed when the operation completes; every insert;
// - asynchronous write, not awaited: writeTxnDetached; a failure is logged at SEVERE;
// - asynchronous write, awaited: co_await writeTxnAsync; a failure fails the operation.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/api/paged_result.h"
#include "model/auth_model.h"
#include "model/clave_usuario_model.h"
#include "model/cliente_model.h"
#include "model/database_error.h"
#include "model/firma_model.h"
#include "model/producto_model.h"
#include "model/resumen_ventas.h"
#include "model/tienda_model.h"
#include "model/tipo_pago_model.h"
#include "model/user_log_model.h"
#include "model/usuario_model.h"
#include "service/database/database_api_logs.h"
#include "service/database/database_certificates.h"
#include "service/database/database_clientes.h"
#include "service/database/database_due_payments.h"
#include "service/database/database_expenses.h"
#include "service/database/database_paths.h"
#include "service/database/database_presence.h"
#include "service/database/database_productos.h"
#include "service/database/database_rentals.h"
#include "service/database/database_salary.h"
#include "service/database/database_sales.h"
#include "service/database/database_sessions.h"
#include "service/database/database_store.h"
#include "service/database/database_tipos_pago.h"
#include "service/database/database_users.h"
#include "service/database/list_progress.h"
#include "service/database/list_store.h"
#include "service/database/sync_flag.h"
#include "service/storage/db_handle.h"
#include "service/storage/stored_collections.h"

// A clearing that removed nothing: the documents it would drop could not be kept first.
class BorradoRechazado : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

class Database : public DatabaseProductos,
                 public DatabaseClientes,
                 public DatabaseUsers,
                 public DatabaseSessions,
                 public DatabaseTiposPago,
                 public DatabaseStore,
                 public DatabaseSales,
                 public DatabaseApiLogs,
                 public DatabaseCertificates,
                 public DatabaseExpenses,
                 public DatabasePresence,
                 public DatabaseDuePayments,
                 public DatabaseRentals,
                 public DatabaseSalary,
                 public DatabasePaths,
                 public ListStore {
  public:
    using Handle = std::shared_ptr<DbHandle>;
    using ListProgress = ::ListProgress;

    // Makes sure the shared handle is being opened (or is open).
    Database();

    // The future of the shared handle at this moment (being opened, open, or being replaced by a
    // restore or a clearing). The handle lives on the storage thread: an operation reaches it only
    // through onStorage (storage_run.h), which also waits there for an open list import to end.
    QFuture<Handle> db() const;
    static QFuture<Handle> openDB();
    // Told, on the window's thread, the percentage done (to a tenth) of the upgrade of a database
    // written by an earlier version, while its opening runs, and of a restore; never called when the
    // file needs none. A tenth moves the shown figure often enough for a restore of minutes.
    using UpgradeProgress = std::function<void(double percent)>;
    static void setUpgradeProgress(UpgradeProgress listener);

    // Maintenance operations of the drawer's account menu.
    QCoro::Task<void> createBackUp();
    // Every numbered document is archived (document_archive.h) before anything is removed; the
    // attempts not yet settled and the issued numbers outlive it. Throws BorradoRechazado, with
    // nothing removed, when the archive cannot be written. Waits for the exchange with the service
    // under way (IssuingGuard::holdOff), telling `esperando` what it waits for.
    QCoro::Task<void> clearAllData(std::function<void(QString)> esperando = {});
    // What a restore did: whether the file replaced the database (false when no file was given), and
    // how many numbered documents of the replaced database, missing from the file, were kept in the
    // restored one.
    struct Restauracion {
        bool restaurada = false;
        int documentosConservados = 0;
        // The journal's entries not closed that cannot be read, in the restored file or carried from
        // the replaced one: restored as stored, each told by number with how to repair it.
        QStringList entradasIlegibles;
        explicit operator bool() const { return restaurada; }
    };
    // Restores the backup `file` the user picked; an empty path does nothing. Checks the file before
    // anything is touched, and puts the old database back when the swap fails; only a file that
    // really replaced the database counts as restored. Only the records come from the file: text
    // indexes and per-line tables are built again from them. No document the database holds is lost
    // (restore_carry.h) and the sequence never goes back. Waits as clearAllData does.
    QCoro::Task<Restauracion> restoreDB(QString file, std::function<void(QString)> esperando = {});

    // The collections to open; the application's own by default.
    static void setSchemasForTesting(std::vector<const SchemaInfo*> schemas);
    // Closes the shared handle and empties it, as at process start.
    static void resetForTesting();

  private:
    static QFuture<Handle>& _dbCache();
    static const std::vector<const SchemaInfo*>& schemas();
};
