#pragma once

// The local database service: every read and write of a local record is one operation of this
// facade. A Database has no state of its own; all of them share the one process-wide handle, so one
// may be created anywhere and dropped at any time.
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
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/api/paged_result.h"
#include "model/auth_model.h"
#include "model/clave_usuario_model.h"
#include "model/cliente_model.h"
#include "model/firma_model.h"
#include "model/producto_model.h"
#include "model/resumen_ventas.h"
#include "model/tienda_model.h"
#include "model/tipo_pago_model.h"
#include "model/user_log_model.h"
#include "model/usuario_model.h"
#include "service/database_error.h"
#include "service/db_handle.h"
#include "service/sync_flag.h"

struct GastoModel;
struct MetodoPagoModel;
struct PresenceModel;
struct RentItemModel;
struct RentModel;
struct SalaryModel;

// Records of the operations below; their headers come before this one where they are used.
struct BusquedaVentas;
struct RespuestaModel;
struct ProductItemModel;
struct VentaModel;
struct VentasDelDia;

// A product the database refused while storing a list: its position in the list (from 0), its main
// code and why.
struct RechazoProducto {
    int64_t posicion = 0;
    QString codigoPrincipal;
    QString motivo;
};

// What importarProductos stored and what it refused: all or nothing, so guardados is 0 whenever
// rechazados is not empty.
struct ImportacionProductos {
    int64_t guardados = 0;
    std::vector<RechazoProducto> rechazados;
};

class Database {
  public:
    using Handle = std::shared_ptr<DbHandle>;
    using FilePicker = std::function<QCoro::Task<std::optional<QString>>()>;
    // Told how many records of a list are stored so far, and how many there are; after each slice of
    // the write. Runs inside the write transaction: it may update a progress bar (the event loop
    // paints it before the next slice), but must not touch the database.
    using ListProgress = std::function<void(size_t stored, size_t total)>;

    // Makes sure the shared handle is being opened (or is open).
    Database();

    // The future of the shared handle at this moment (being opened, open, or being replaced by a
    // restore or a clearing). The handle lives on the storage thread: an operation reaches it only
    // through onStorage (storage_run.h), which also waits there for an open list import to end.
    QFuture<Handle> db() const;
    static QFuture<Handle> openDB();
    // Told, on the window's thread, the percentage done of the upgrade of a database written by an
    // earlier version, while its opening runs; never called when the file needs none.
    using UpgradeProgress = std::function<void(int percent)>;
    static void setUpgradeProgress(UpgradeProgress listener);

    // Maintenance operations of the drawer's account menu.
    QCoro::Task<void> createBackUp();
    QCoro::Task<void> clearAllData();
    // What a restore did: whether the picked file replaced the database (false when no file was
    // picked), and how many numbered documents of the replaced database, missing from the file,
    // were kept in the restored one.
    struct Restauracion {
        bool restaurada = false;
        int documentosConservados = 0;
        explicit operator bool() const { return restaurada; }
    };
    // Checks the picked file before anything is touched, and puts the old database back when the
    // swap fails; only a file that really replaced the database counts as restored. Only the records
    // come from the file: text indexes and per-line tables are built again from them. No document
    // the database holds is lost (restore_carry.h) and the sequence never goes back.
    QCoro::Task<Restauracion> restoreDB();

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
    // read: one page of obtenerProductos(value), the requested page clamped to the pages there are,
    // with the count of every match. Reads at most one page of records, whatever the catalogue holds.
    QCoro::Task<PagedResult<ProductoModel>> obtenerPaginaProductos(std::optional<QString> value,
                                                                   int64_t pagina);
    // As obtenerProductos, only products whose estado is exactly "ACT". With a limit, only the first
    // that many: a list of suggestions need not read the whole catalogue at every keystroke.
    QCoro::Task<std::vector<ProductoModel>> obtenerProductosPorCampo(
        std::optional<QString> value = std::nullopt, std::optional<int64_t> limit = std::nullopt);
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
    // The whole list in one write transaction, in order, written in slices with the event loop running
    // between them (no other write gets inside). All or nothing: when the database refuses one or
    // more products (a main code already stored or repeated in the list), nothing is stored and
    // RegistroRechazado names every refused one; any other failure stores nothing either.
    QCoro::Task<void> agregarProductosLista(std::vector<ProductoModel> productos, ListProgress progress = {});
    // As agregarProductosLista, each sync flag the online flag of this moment, answering instead of
    // throwing for refused products: when `rechazados` is not empty, nothing was stored. A failure
    // that is not a refusal of one product (a full disk, say) is thrown and stores nothing.
    QCoro::Task<ImportacionProductos> importarProductos(std::vector<ProductoModel> productos,
                                                        ListProgress progress = {});
    // The products importarProductos would refuse now, found by writing the list in a transaction
    // that is always rolled back: the same rule as the import itself; nothing is stored.
    QCoro::Task<std::vector<RechazoProducto>> rechazosDeProductos(std::vector<ProductoModel> productos,
                                                                  ListProgress progress = {});
    // Asynchronous write, awaited. A product whose id is not stored is not written ("Producto no
    // encontrado para actualizar" logged at WARNING); an id of none fails before any write.
    QCoro::Task<void> actualizarProducto(ProductoModel producto, SyncFlag flag = SyncFlag::keepUnsent);
    // Asynchronous write, awaited, one transaction: each sold line lowers the stock of the stored
    // product with its id by its quantity (no lower bound); lines without an id or whose product is
    // gone are passed over. The products keep their sync flag.
    QCoro::Task<void> descontarStock(std::vector<ProductoModel> lineas);
    // Asynchronous write, awaited: an id that is not stored removes nothing. The deleted product's
    // main code is remembered, so that a refresh from the back-end does not bring it back.
    QCoro::Task<void> eliminarProducto(int64_t id);
    // The main codes of the products deleted with eliminarProducto.
    QCoro::Task<QSet<QString>> obtenerCodigosBorrados();
    // Asynchronous write, awaited: every product goes; the stored sales keep their lines.
    QCoro::Task<void> limpiarProducto();

    // -- customers
    QCoro::Task<std::vector<ClienteModel>> obtenerClientes();
    QCoro::Task<std::optional<ClienteModel>> obtenerClientePorId(int64_t id);
    // Active or not, whose name or identification contains the text (letter case ignored); none or
    // empty lists every customer. With `limite`, only the first that many are read.
    QCoro::Task<std::vector<ClienteModel>> obtenerClientesPorCampo(
        std::optional<QString> text, std::optional<int64_t> limite = std::nullopt);
    // read: one page of obtenerClientesPorCampo(text), the requested page clamped to the pages there
    // are, with the count of every match. Reads at most one page of records, whatever the list holds.
    QCoro::Task<PagedResult<ClienteModel>> obtenerPaginaClientes(std::optional<QString> text, int64_t pagina);
    QCoro::Task<std::vector<ClienteModel>> obtenerClientesNoSincronizados();
    // Synchronous write; the sync flag is the online flag of this moment. An identification held by
    // another customer is refused and nothing is stored.
    QCoro::Task<void> agregarCliente(ClienteModel cliente);
    // As agregarProductosLista, for customers.
    QCoro::Task<void> agregarClientesLista(std::vector<ClienteModel> clientes, ListProgress progress = {});
    // The list store of both: one sliced write transaction (DbHandle::writeTxnInSlices) in which
    // `putOne(i)` writes the list's record i, a slice at most kListSliceRows records or about
    // kListSliceTime long. A record refused by SQLite (its statement alone undone) is reported with
    // its position and the list goes on, to name every refused record; at the end the transaction
    // commits only when nothing was refused (and never for a trial), else it is rolled back. A
    // transaction SQLite rolled back on its own (a full disk) fails the whole list.
    using ListRefusal = RegistroRechazado::Rechazo;
    struct ListStored {
        size_t guardados = 0;  // 0 whenever `refused` is not empty: nothing was committed
        std::vector<ListRefusal> refused;
    };
    enum class ListWrite { store, trial };
    static constexpr size_t kListSliceRows = 500;
    static constexpr int kListSliceTimeMs = 8;
    static QCoro::Task<ListStored> putListInSlices(Handle h, size_t count, std::function<void(size_t)> putOne,
                                                   ListWrite mode, ListProgress progress);
    // Asynchronous writes, not awaited: the customer replaces the one with its id, or is inserted.
    QCoro::Task<void> actualizarCliente(ClienteModel cliente, SyncFlag flag = SyncFlag::keepUnsent);
    QCoro::Task<void> borrarCliente(int64_t id);

    // -- users, passwords, sessions and login logs
    // Passwords arrive as digests (hashPassword) and are kept in the protected form of
    // helper/password_storage.h; every comparison goes through verificarClaveUsuario or
    // loginUserConClave. A stored legacy digest that verifies is replaced by the protected form.

    // read: whether any user exists.
    QCoro::Task<bool> hayUsuarios();
    // read: users whose nombre or identificacion contains the text, ignoring case; none matches all.
    QCoro::Task<std::vector<UsuarioModel>> obtenerUsersPorCampo(std::optional<QString> texto);
    // read
    QCoro::Task<std::optional<UsuarioModel>> obtenerUserPorId(int64_t id);
    // read: the first user whose perfil is exactly "Super Admin".
    QCoro::Task<std::optional<UsuarioModel>> obtenerSuperAdmin();
    // synchronous write: puts the user; false on any failure of the write (a unique identificacion
    // or correo held by another user among them), with nothing stored. Stores no password: prefer
    // registrarUsuarioConClaveInicial, which cannot leave an account that can never sign in.
    QCoro::Task<bool> registrarUsuarioConClave(UsuarioModel usuario);
    // synchronous write: the user and his first password (a digest) in one transaction; false, with
    // nothing stored, when either is refused (see PasswordStorage::rejectionReason).
    QCoro::Task<bool> registrarUsuarioConClaveInicial(UsuarioModel usuario, QString clave);
    // asynchronous write, not awaited
    QCoro::Task<void> actualizarUser(UsuarioModel usuario);
    // asynchronous write, not awaited; his password record, logs and session stay.
    QCoro::Task<void> borrarUser(int64_t id);
    // asynchronous write, not awaited: puts the password record (claveIngreso holding the digest,
    // stored protected) with its user link. A record without a user link or whose digest is refused
    // fails the operation before anything starts.
    QCoro::Task<void> agregarClaveUsuario(ClaveUsuarioModel clave);
    // read: the user's first password record; its claveIngreso is the protected form.
    QCoro::Task<std::optional<ClaveUsuarioModel>> obtenerClaveUsuario(UsuarioModel usuario);
    // asynchronous write, awaited: the user's new password digest; false when he has no password
    // record, the digest is refused or the write fails.
    QCoro::Task<bool> actualizarClaveUsuario(int64_t userId, QString clave);
    // read (then, for a legacy digest, an awaited upgrade): whether the digest is the user's password.
    QCoro::Task<bool> verificarClaveUsuario(int64_t userId, QString clave);
    // read (then, for a legacy digest, an awaited upgrade): the user whose correo equals the e-mail
    // exactly and whose password the digest is; none otherwise, and none for a deactivated ("DES")
    // user. Opens no session.
    QCoro::Task<std::optional<UsuarioModel>> loginUserConClave(QString correo, QString clave);

    // asynchronous write, awaited: opens a login log and stores the session linked to the same user;
    // yields the stored session, carrying its id and userLogId. A session whose user is not stored
    // or is deactivated is refused before anything is written.
    QCoro::Task<AuthModel> loginUser(AuthModel sesion);
    // asynchronous write, awaited: clears the sales counter's seller, then closes the session's login
    // log and removes every stored session.
    QCoro::Task<void> logoutUser(AuthModel sesion);
    // read: the session's login log; none when the session carries no userLogId or the log is gone.
    QCoro::Task<std::optional<UserLogModel>> obtenerUserLogPorId(AuthModel sesion);
    // read, then hands the session's user to the sales counter (SellingController from
    // serviceLocator). The first stored session, or none; a session of a deactivated user is not
    // restored: it is signed out, the seller cleared, and none yielded.
    QCoro::Task<std::optional<AuthModel>> authUser();
    // read: the logs whose user's nombre contains the text, ignoring case; oldest first. Logs of a
    // deleted user, or without a user, are never listed.
    QCoro::Task<std::vector<UserLogModel>> obtenerUserLogs(std::optional<QString> texto);

    // -- payment types
    // Synchronous write; a record whose nombre or codigo was never set is refused.
    QCoro::Task<void> addTipoPago(TipoPagoModel tipoPago);
    // Every payment type in ascending id order.
    QCoro::Task<std::vector<TipoPagoModel>> getTiposPago();

    // -- store
    // One store record, the first of its collection (the lowest id). The API key and the web
    // administrator password are sealed at rest under the installation's master key; a value stored
    // in clear by an earlier version still reads and is sealed at the next write. No write of the
    // whole record brings the invoice sequence back (secuencialQuePrevalece).

    // read
    QCoro::Task<std::optional<TiendaModel>> obtenerTienda();
    // read
    QCoro::Task<std::optional<TiendaModel>> obtenerTiendaPorId(int64_t id);
    // synchronous write: inserts, or replaces the record with the same id.
    QCoro::Task<void> agregarTienda(TiendaModel tienda);
    // asynchronous write, not awaited: as agregarTienda.
    QCoro::Task<void> actualizarTienda(TiendaModel tienda);
    // asynchronous write, awaited, read and write in one transaction: the first store's sequence
    // advances by one. Fails with "No hay tienda configurada", "Formato de secuencial inválido" or
    // the number's format error, writing nothing.
    QCoro::Task<void> actualizarSecuencial();
    // read: vimpresora of the first store; none without a store.
    QCoro::Task<std::optional<QString>> obtenerImpresora();
    // asynchronous write, awaited, read and write in one transaction: the first store's printer,
    // exactly as given; without a store nothing is stored.
    QCoro::Task<void> guardarImpresora(QString nombre);
    // read: reads the first store and discards it.
    QCoro::Task<void> syncTienda();
    // Inside an open write transaction (a sale or credit note being stored): advances the first
    // store's sequence as actualizarSecuencial does and gives the sequence the document takes, so the
    // document and its number commit together. Fails as actualizarSecuencial.
    // Every advance of the sequence goes through here. With `pasado`, a number the service says is
    // already used: the sequence moves past it when it is not already further along.
    static QString avanzarSecuencialEnTransaccion(DbHandle& h, std::optional<int64_t> pasado = std::nullopt);
    // Fails with the reason when a document numbered from `secuencial` could not be stored because the
    // sequence cannot advance (not three parts, a number that is not one, the largest number): such a
    // document is not sent.
    static void comprobarQueAvanza(const QString& secuencial);
    // synchronous write, one transaction: the number `numero` (the document number a request carried,
    // which the service may have authorised) is consumed together with the stored record of the attempt,
    // so it is never issued again and someone can check it with the service.
    QCoro::Task<void> consumirNumero(QString numero, RespuestaModel constancia);
    // synchronous write: the service refused `numero` as already used; the sequence moves past it.
    // Yields the sequence the next document takes.
    QCoro::Task<QString> saltarNumeroUsado(QString numero);

    // -- sales and reports
    // Every write of a sale records a fiscal fact: it finishes after commit and its failure reaches
    // the caller. Date windows take whole local days, the window's end first and its start second.

    // synchronous write: stores the sale as its caller set it (the synchronisation flag included); a
    // sale whose id is none is numbered by the database. Yields the stored sale, carrying its id.
    QCoro::Task<VentaModel> agregarVenta(VentaModel venta);
    // The sale half of storing a sale or credit note: puts it inside the write transaction the caller
    // holds, writing its new id back, so the invoice-sequence advance can commit with it or not at all.
    static void putVentaIn(DbHandle& h, VentaModel& venta);
    // synchronous write, one transaction: stores a sale or credit note and advances the store's
    // invoice sequence, so a document number is consumed exactly when its document is stored. Fails
    // with nothing stored when either half fails. Yields the stored document, carrying its id.
    QCoro::Task<VentaModel> agregarVentaConSecuencial(VentaModel venta);
    // asynchronous write, awaited: replaces the sale with its id, else inserts it.
    QCoro::Task<void> actualizarVenta(VentaModel venta);
    // asynchronous write, awaited, one transaction: the outcome of a submission or a cancellation on
    // the document as stored at that moment (its state; with `enviada`, also marked as sent with the
    // time of the change). A document no longer stored is not brought back: false.
    QCoro::Task<bool> registrarEstadoVenta(int64_t id, int64_t estado, bool enviada);
    // asynchronous write, awaited: an id that is not stored removes nothing.
    QCoro::Task<void> eliminarVenta(int64_t id);
    // read
    QCoro::Task<std::optional<VentaModel>> obtenerVentaPorId(int64_t id);
    // read: the sales whose esSincronizado is false (not none), by id.
    QCoro::Task<std::vector<VentaModel>> obtenerVentasNoSincronizadas();
    // read: authorised sales (estado 1, or 13 while a cancellation awaits confirmation), newest
    // fechaCreacion first, found by invoice number when one
    // is given (the customer name is then ignored), else by customer name; both blank finds nothing.
    QCoro::Task<BusquedaVentas> buscarVentas(std::optional<QString> numeroFactura = std::nullopt,
                                             std::optional<QString> clienteNombre = std::nullopt);
    // read: the credit notes that still credit `factura` (neither refused nor cancelled), by id: those
    // that name its id, and those stored before notes named their invoice whose text names its number.
    QCoro::Task<std::vector<VentaModel>> notasDeCredito(VentaModel factura);
    // read: every sale of the window, whatever its state, by id.
    // The figures of the sales of whole local days from start's day to end's day, computed by the
    // database from the date index without reading the sales' lines.
    QCoro::Task<ResumenVentas> resumenVentas(QDateTime end, QDateTime start);
    // The same per local day, days with a sale only, in the order in which they first occur among the
    // sales by id.
    QCoro::Task<std::vector<ResumenDelDia>> resumenPorDia(QDateTime end, QDateTime start);
    QCoro::Task<std::vector<VentaModel>> obtenerReportes(QDateTime end, QDateTime start);
    // The products sold in the window: per product id a copy of its first line (sales by id, lines in
    // order) whose `cantidad` is the quantity summed over every line. Refused, cancelled and
    // credit-note documents sold nothing; lines without a product id are passed over. In order of
    // first occurrence, or, with `masVendidos`, only that many, most sold first (ties by first
    // occurrence). Summed by the database from per-line data it keeps beside the sales.
    QCoro::Task<std::vector<ProductItemModel>> productosVendidos(
        QDateTime end, QDateTime start, std::optional<int> masVendidos = std::nullopt);
    // The window's `cuantas` latest sales (highest ids first), whatever their state.
    QCoro::Task<std::vector<VentaModel>> ultimasVentas(QDateTime end, QDateTime start, int cuantas);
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
    // Synchronous write; the synchronisation flag is the online flag at this moment.
    QCoro::Task<void> addExpenses(GastoModel gasto);
    // Read: the expenses dated in the whole local days from start's day to end's day, in id order.
    QCoro::Task<std::vector<GastoModel>> getExpenses(QDateTime end, QDateTime start);
    // Asynchronous write, awaited: removes the expense with that id; an id not stored removes nothing.
    QCoro::Task<void> deleteExpenses(int64_t id);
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
    // Asynchronous writes, awaited, so the form reads the list again only once they have committed
    // and reports a failure. The update stores the record as given, inserted when the id is not stored.
    QCoro::Task<void> updateDuePayment(MetodoPagoModel payment);
    // Removes the due payment with that id, if any.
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
