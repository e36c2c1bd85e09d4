#pragma once

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "model/agotados_del_tablero.h"
#include "model/api/paged_result.h"
#include "model/producto_model.h"
#include "service/database/list_feed.h"
#include "service/database/list_progress.h"
#include "service/database/sync_flag.h"

class DbHandle;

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

// The products: the catalogue, its searches, its list imports and the stock a sale lowers.
class DatabaseProductos {
  public:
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
    // How many products have a stock below 1, and the first `primeros` of them by id.
    QCoro::Task<AgotadosDelTablero> agotadosDelTablero(int64_t primeros);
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
    // As agregarProductosLista for a list that arrives while it is written (a workbook read on the
    // worker thread meanwhile): the write transaction opens now and takes each chunk as it comes; it
    // commits only when the feed ends to be kept and nothing was refused, else nothing is stored
    // (RegistroRechazado names the refused ones, by their place in the whole list). The feed is
    // closed once the write is over, whatever its end.
    QCoro::Task<void> agregarProductosAlLlegar(std::shared_ptr<ListFeed<ProductoModel>> feed);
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
    // Inside the caller's write transaction: the stored product `productoId` lowered by `cantidad`,
    // as descontarStock does for one line; a product that is gone is passed over.
    static void descontarStockEn(DbHandle& h, int64_t productoId, int64_t cantidad);
    // Asynchronous write, awaited: an id that is not stored removes nothing. The deleted product's
    // main code is remembered, so that a refresh from the back-end does not bring it back.
    QCoro::Task<void> eliminarProducto(int64_t id);
    // The main codes of the products deleted with eliminarProducto.
    QCoro::Task<QSet<QString>> obtenerCodigosBorrados();
    // Asynchronous write, awaited: every product goes; the stored sales keep their lines.
    QCoro::Task<void> limpiarProducto();

  protected:
    // Reached through Database, which opens the shared handle, or as a facade of its own inside the
    // family's operations (the first operation on the storage opens it then).
    DatabaseProductos() = default;
};
