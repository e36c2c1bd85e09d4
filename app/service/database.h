#pragma once

// The local database service: every read and write of a local record is one operation of this
// facade. A Database has no state of its own; all of them share the one process-wide handle, so one
// may be created anywhere and dropped at any time.
//
// Every operation is a coroutine that first awaits db(), the shared handle of that moment. Because a
// Database may be a temporary (`Database().obtenerTienda()`), operations never keep state in the
// object: they only call static members and other operations.
//
// Operation kinds (each record's operations name theirs):
// - read: one query;
// - synchronous write: writeTxnSync, committed when the operation completes; every insert;
// - asynchronous write, not awaited: writeTxnDetached; a failure is logged at SEVERE;
// - asynchronous write, awaited: co_await writeTxnAsync; a failure fails the operation.

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "service/db_handle.h"

// Records of the operations below; their headers come before this one where they are used.
struct BusquedaVentas;
struct RespuestaModel;
struct VentaModel;
struct VentasDelDia;

class Database {
public:
    using Handle = std::shared_ptr<DbHandle>;
    using FilePicker = std::function<QCoro::Task<std::optional<QString>>()>;

    // Makes sure the shared handle is being opened (or is open).
    Database();

    // The future of the shared handle at this moment.
    QFuture<Handle> db() const { return _dbCache(); }
    static QFuture<Handle> openDB();

    // Maintenance operations of the drawer's account menu.
    QCoro::Task<void> createBackUp();
    QCoro::Task<void> clearAllData();
    // Checks the picked file before anything is touched, and puts the old database back when the
    // swap fails; only a file that really replaced the database counts as restored. Completes with
    // false when no file was picked.
    QCoro::Task<bool> restoreDB();

    static QString databaseName() { return QStringLiteral("default"); }
    static QString documentsFolder();
    static QString backupPath();

    // The platform's open-file dialog by default; tests give a path instead.
    static void setFilePicker(FilePicker picker);
    // The collections to open; the application's own by default.
    static void setSchemasForTesting(std::vector<const SchemaInfo*> schemas);
    // Closes the shared handle and empties it, as at process start.
    static void resetForTesting();

    // Record operations, one section per group of records.
    // -- products

    // -- customers

    // -- users, passwords, sessions and login logs

    // -- payment types

    // -- store

    // -- sales and reports
    // Every write of a sale records a fiscal fact: it finishes after commit and its failure reaches
    // the caller. Date windows take whole local days, the window's end first and its start second.

    // synchronous write: stores the sale as its caller set it (the synchronisation flag included); a
    // sale whose id is none is numbered by the database. Yields the stored sale, carrying its id.
    QCoro::Task<VentaModel> agregarVenta(VentaModel venta);
    // The sale half of storing a sale or credit note: puts it inside the write transaction the caller
    // holds, writing its new id back, so the invoice-sequence advance can commit with it or not at all.
    static void putVentaIn(DbHandle& h, VentaModel& venta);
    // asynchronous write, awaited: replaces the sale with its id, else inserts it.
    QCoro::Task<void> actualizarVenta(VentaModel venta);
    // asynchronous write, awaited: an id that is not stored removes nothing.
    QCoro::Task<void> eliminarVenta(int64_t id);
    // read
    QCoro::Task<std::optional<VentaModel>> obtenerVentaPorId(int64_t id);
    // read: the sales whose esSincronizado is false (not none), by id.
    QCoro::Task<std::vector<VentaModel>> obtenerVentasNoSincronizadas();
    // read: authorised sales (estado 1), newest fechaCreacion first, found by invoice number when one
    // is given (the customer name is then ignored), else by customer name; both blank finds nothing.
    QCoro::Task<BusquedaVentas> buscarVentas(std::optional<QString> numeroFactura = std::nullopt,
                                             std::optional<QString> clienteNombre = std::nullopt);
    // read: every sale of the window, whatever its state, by id.
    QCoro::Task<std::vector<VentaModel>> obtenerReportes(QDateTime end, QDateTime start);
    // read: the sales of the window grouped by local day, the days in the order of their first sale.
    QCoro::Task<std::vector<VentasDelDia>> obtenerVentasPorFecha(QDateTime end, QDateTime start);
    // read: the sales of now's local day.
    QCoro::Task<std::vector<VentaModel>> obtenerReporteHoy(QDateTime now = QDateTime::currentDateTime());
    // read: the sales of the calendar day before now's day.
    QCoro::Task<std::vector<VentaModel>> obtenerReporteAyer(QDateTime now = QDateTime::currentDateTime());
    // read: the window's sales made by that user (0 when none), by id.
    QCoro::Task<std::vector<VentaModel>> obtenerReportePorId(QDateTime end, QDateTime start,
                                                             std::optional<int64_t> usuario);

    // -- stored error answers
    // asynchronous write, not awaited: an answer whose fecha was never set is not stored (the failure
    // is logged at SEVERE).
    QCoro::Task<void> crearRepuesta(RespuestaModel respuesta);
    // read: every answer, oldest first.
    QCoro::Task<std::vector<RespuestaModel>> obtenerApiLogs();

    // -- certificates

    // -- expenses

    // -- presence

    // -- due payments

    // -- rentals and rentable items

    // -- salary slips

private:
    static QFuture<Handle>& _dbCache();
    static const std::vector<const SchemaInfo*>& schemas();
};
