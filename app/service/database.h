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

#include "model/cliente_model.h"
#include "model/producto_model.h"
#include "model/tipo_pago_model.h"
#include "service/db_handle.h"
#include "service/sync_flag.h"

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
    // Active or not, whose description or main code contains `value` (letter case ignored); none or
    // empty lists every product.
    QCoro::Task<std::vector<ProductoModel>> obtenerProductos(std::optional<QString> value = std::nullopt);
    // As obtenerProductos, only products whose estado is exactly "ACT". With a limit, only the first
    // that many: a list of suggestions need not read the whole catalogue at every keystroke.
    QCoro::Task<std::vector<ProductoModel>> obtenerProductosPorCampo(std::optional<QString> value = std::nullopt,
                                                                     std::optional<int64_t> limit = std::nullopt);
    // The first active product, by id, whose main code contains the scanned code; the scanner's "½"
    // stands for "-". An empty code finds nothing.
    QCoro::Task<std::optional<ProductoModel>> buscarPorBarcode(QString code);
    QCoro::Task<std::optional<ProductoModel>> obtenerProductoPorId(int64_t id);
    // Stock below 1, active or not.
    QCoro::Task<std::vector<ProductoModel>> obtenerProdcutoSinStock();
    QCoro::Task<std::vector<ProductoModel>> obtenerProductosNoSincronizados();
    // Reads the active products and discards them; nothing is changed or sent.
    QCoro::Task<void> checkIsInventorySynced();
    // Synchronous write; the sync flag is the online flag of this moment. A main code held by another
    // product is refused and nothing is stored.
    QCoro::Task<void> agregarProducto(ProductoModel producto);
    // One synchronous write per product, in order; the first refused product ends the list with its
    // error, the products before it staying stored.
    QCoro::Task<void> agregarProductosLista(std::vector<ProductoModel> productos);
    // Asynchronous write, awaited. A product whose id is not stored is not written ("Producto no
    // encontrado para actualizar" on the standard output); an id of none fails before any write.
    QCoro::Task<void> actualizarProducto(ProductoModel producto, SyncFlag flag = SyncFlag::keepUnsent);
    // Asynchronous writes, not awaited.
    QCoro::Task<void> eliminarProducto(int64_t id);
    QCoro::Task<void> limpiarProducto();

    // -- customers
    QCoro::Task<std::vector<ClienteModel>> obtenerClientes();
    QCoro::Task<std::optional<ClienteModel>> obtenerClientePorId(int64_t id);
    // Active or not, whose name or identification contains the text (letter case ignored); none or
    // empty lists every customer.
    QCoro::Task<std::vector<ClienteModel>> obtenerClientesPorCampo(std::optional<QString> text);
    QCoro::Task<std::vector<ClienteModel>> obtenerClientesNoSincronizados();
    // Synchronous write; the sync flag is the online flag of this moment. An identification held by
    // another customer is refused and nothing is stored.
    QCoro::Task<void> agregarCliente(ClienteModel cliente);
    // One synchronous write per customer, in order; the first refused customer ends the list with its
    // error, the customers before it staying stored.
    QCoro::Task<void> agregarClientesLista(std::vector<ClienteModel> clientes);
    // Asynchronous writes, not awaited: the customer replaces the one with its id, or is inserted.
    QCoro::Task<void> actualizarCliente(ClienteModel cliente, SyncFlag flag = SyncFlag::keepUnsent);
    QCoro::Task<void> borrarCliente(int64_t id);

    // -- users, passwords, sessions and login logs

    // -- payment types
    // Synchronous write; a record whose nombre or codigo was never set is refused.
    QCoro::Task<void> addTipoPago(TipoPagoModel tipoPago);
    // Every payment type in ascending id order.
    QCoro::Task<std::vector<TipoPagoModel>> getTiposPago();

    // -- store

    // -- sales and reports

    // -- stored error answers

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
