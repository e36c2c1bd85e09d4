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

#include "model/firma_model.h"
#include "service/db_handle.h"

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
    // Puts the record (a new one is numbered by the database); completes once committed, and a
    // failure reaches the caller: the certificate written by enrolment is a fiscal fact.
    QCoro::Task<void> crearFirma(FirmaModel firma);
    // Puts a record read from the database over the stored one with its id, as crearFirma does.
    QCoro::Task<void> actualizarFirma(FirmaModel firma);
    // The record in use: the one with the highest id; none when there is none.
    QCoro::Task<std::optional<FirmaModel>> obtenerFirma();
    // Every record, in ascending id order.
    QCoro::Task<std::vector<FirmaModel>> listarFirmas();

    // -- expenses

    // -- presence

    // -- due payments

    // -- rentals and rentable items

    // -- salary slips

private:
    static QFuture<Handle>& _dbCache();
    static const std::vector<const SchemaInfo*>& schemas();
};
