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

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "service/db_handle.h"

struct GastoModel;
struct MetodoPagoModel;
struct PresenceModel;
struct RentItemModel;
struct RentModel;
struct SalaryModel;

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

    // -- stored error answers

    // -- certificates

    // -- expenses
    // Synchronous write; the synchronisation flag is the online flag at this moment.
    QCoro::Task<void> addExpenses(GastoModel gasto);
    // Read: the expenses dated in the whole local days from start's day to end's day, in id order.
    QCoro::Task<std::vector<GastoModel>> getExpenses(QDateTime end, QDateTime start);
    // Read: reads every expense and discards them.
    QCoro::Task<void> expensesSync();

    // -- presence
    // Synchronous write; the synchronisation flag is the online flag at this moment.
    QCoro::Task<void> addPresense(PresenceModel presence);
    // Read: the records made in the whole local days from start's day to end's day, in id order.
    QCoro::Task<std::vector<PresenceModel>> getPresense(QDateTime end, QDateTime start);
    // Read: reads every presence record and discards them.
    QCoro::Task<void> presenseSync();

    // -- due payments
    // Read: every due payment, in id order.
    QCoro::Task<std::vector<MetodoPagoModel>> getDuePayments();
    // Synchronous write; the synchronisation flag is the online flag at this moment.
    QCoro::Task<void> addDuePayment(MetodoPagoModel payment);
    // Asynchronous write, not awaited: stored as given, inserted when the id is not stored.
    QCoro::Task<void> updateDuePayment(MetodoPagoModel payment);
    // Asynchronous write, not awaited: removes the due payment with that id, if any.
    QCoro::Task<void> deleteDuePayment(int64_t id);
    // Read: reads every due payment and discards them.
    QCoro::Task<void> duePaymentSync();

    // -- rentals and rentable items
    // Read: every rentable item, in id order.
    QCoro::Task<std::vector<RentItemModel>> getRentItem();
    // Read: none when no item has that id.
    QCoro::Task<std::optional<RentItemModel>> getRentItemById(int64_t id);
    // Synchronous write; the synchronisation flag is the online flag at this moment.
    QCoro::Task<void> addRentItem(RentItemModel item);
    // Asynchronous write, not awaited: stored as given.
    QCoro::Task<void> updateRentItem(RentItemModel item);
    // Asynchronous write, not awaited: the rentals naming the item are left as they are.
    QCoro::Task<void> deleteRentItem(int64_t id);
    // Read: reads every rentable item and discards them.
    QCoro::Task<void> rentItemSync();
    // Read: every rental, in id order.
    QCoro::Task<std::vector<RentModel>> getRent();
    // Synchronous write; the synchronisation flag is the online flag at this moment.
    QCoro::Task<void> addRent(RentModel rent);
    // Asynchronous write, not awaited: stored as given.
    QCoro::Task<void> updateRent(RentModel rent);
    // Read: reads every rental and discards them.
    QCoro::Task<void> rentSync();

    // -- salary slips
    // Read: every slip with its lines, in id order.
    QCoro::Task<std::vector<SalaryModel>> getSalary();
    // Synchronous write of the slip and its lines; the synchronisation flag is the online flag.
    QCoro::Task<void> addSalary(SalaryModel salary);

private:
    static QFuture<Handle>& _dbCache();
    static const std::vector<const SchemaInfo*>& schemas();
};
