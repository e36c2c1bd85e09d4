#include <qcoro/qcorofuture.h>
#include <sqlite3.h>
#include <algorithm>
#include <cstdio>

#include "enum/estado_enum.h"
#include "service/database.h"
#include "service/paged_read.h"
#include "utils/online_flag.h"

namespace {

// The searches of the product list and of the sales counter: the description or the main code
// contains the text (letter case ignored), through the products' trigram index. None and the empty
// text are contained in every product.
Filter descripcionOCodigoContiene(const std::optional<QString>& value) {
    return Filter::textSearch(value);
}

QString motivoRechazo(const DatabaseError& e) {
    if (e.isUniqueViolation()) return QStringLiteral("El código principal ya existe");
    return e.message();
}

Filter activo() {
    return Filter::equalTo("estado", texto(TipoEstado::act));
}

}  // namespace

QCoro::Task<std::vector<ProductoModel>> Database::obtenerProductos(std::optional<QString> value) {
    Handle h = co_await db();
    co_return productoModels(*h).where(descripcionOCodigoContiene(value)).findAll();
}

QCoro::Task<PagedResult<ProductoModel>> Database::obtenerPaginaProductos(std::optional<QString> value,
                                                                         int64_t pagina) {
    Handle h = co_await db();
    co_return readPage(productoModels(*h).where(descripcionOCodigoContiene(value)), pagina);
}

QCoro::Task<std::vector<ProductoModel>> Database::obtenerProductosPorCampo(std::optional<QString> value,
                                                                           std::optional<int64_t> limit) {
    Handle h = co_await db();
    auto query = productoModels(*h).where(activo() && descripcionOCodigoContiene(value));
    if (limit) query.limit(*limit);
    co_return query.findAll();
}

QCoro::Task<std::optional<ProductoModel>> Database::buscarPorBarcode(QString code) {
    Handle h = co_await db();
    // The keyboard-wedge scanner reports the minus key as "½".
    code.replace(QChar(0x00BD), QChar('-'));
    // An empty scan is contained in every code; it must find nothing rather than the first product.
    if (code.isEmpty()) co_return std::nullopt;
    // Through the main code's column of the text index: the same "contains, ignoring case", without
    // reading every product for a code none holds.
    co_return productoModels(*h).where(activo() && Filter::textSearchIn("codigoPrincipal", code)).findFirst();
}

QCoro::Task<std::optional<ProductoModel>> Database::obtenerProductoPorId(int64_t id) {
    Handle h = co_await db();
    co_return productoModels(*h).get(id);
}

QCoro::Task<std::vector<ProductoModel>> Database::obtenerProdcutoSinStock() {
    Handle h = co_await db();
    // Through the stock index, even though the list is given in id order: left to itself SQLite would
    // rather walk every product in id order than sort the few out of stock.
    std::vector<int64_t> ids;
    h->forEachRow("SELECT id FROM " + DbHandle::quoted(ProductoModel::schema().name()) +
                      " INDEXED BY \"ProductoModel_cantidadProducto\" WHERE \"cantidadProducto\" < 1",
                  {}, [&](sqlite3_stmt* s) { ids.push_back(sqlite3_column_int64(s, 0)); });
    std::sort(ids.begin(), ids.end());
    std::vector<ProductoModel> productos;
    auto coleccion = productoModels(*h);
    for (const int64_t id : ids)
        if (auto p = coleccion.get(id)) productos.push_back(std::move(*p));
    co_return productos;
}

QCoro::Task<std::vector<ProductoModel>> Database::obtenerProductosNoSincronizados() {
    Handle h = co_await db();
    co_return productoModels(*h).where(Filter::equalTo("esSincronizado", false)).findAll();
}

QCoro::Task<void> Database::checkIsInventorySynced() {
    Handle h = co_await db();
    // A facade of its own: this one may be a temporary that is gone by now.
    co_await Database().obtenerProductosPorCampo(std::nullopt);
}

QCoro::Task<void> Database::agregarProducto(ProductoModel producto) {
    producto.esSincronizado = isDeviceConnected().value();
    Handle h = co_await db();
    h->writeTxnSync([&] { productoModels(*h).put(producto); });
}

QCoro::Task<void> Database::agregarProductosLista(std::vector<ProductoModel> productos,
                                                  ListProgress progress) {
    Handle h = co_await db();
    const bool enLinea = isDeviceConnected().value();
    for (ProductoModel& producto : productos) producto.esSincronizado = enLinea;
    auto lista = std::make_shared<std::vector<ProductoModel>>(std::move(productos));
    DbHandle* raw = h.get();
    QCoro::Task<ListStored> storing = putListInSlices(
        h, lista->size(), [raw, lista](size_t i) { productoModels(*raw).put((*lista)[i]); }, true,
        std::move(progress));
    const ListStored stored = co_await std::move(storing);
    if (!stored.refused.empty()) {
        const ListRefusal& first = stored.refused.front();
        throw RegistroRechazado(first.cause, first.index, stored.guardados);
    }
}

QCoro::Task<ImportacionProductos> Database::importarProductos(std::vector<ProductoModel> productos,
                                                              ListProgress progress) {
    Handle h = co_await db();
    const bool enLinea = isDeviceConnected().value();
    for (ProductoModel& producto : productos) producto.esSincronizado = enLinea;
    auto lista = std::make_shared<std::vector<ProductoModel>>(std::move(productos));
    DbHandle* raw = h.get();
    QCoro::Task<ListStored> storing = putListInSlices(
        h, lista->size(), [raw, lista](size_t i) { productoModels(*raw).put((*lista)[i]); }, false,
        std::move(progress));
    const ListStored stored = co_await std::move(storing);
    ImportacionProductos resultado;
    resultado.guardados = int64_t(stored.guardados);
    for (const ListRefusal& r : stored.refused)
        resultado.rechazados.push_back(
            {int64_t(r.index), (*lista)[r.index].codigoPrincipal, motivoRechazo(r.cause)});
    co_return resultado;
}

QCoro::Task<void> Database::actualizarProducto(ProductoModel producto, SyncFlag flag) {
    if (!producto.id) throw DatabaseError("No se puede actualizar un producto sin id");
    Handle h = co_await db();
    // Started outside the co_await: GCC 12 destroys a capturing lambda temporary twice when it sits in
    // a co_await expression.
    QFuture<void> write = h->writeTxnAsync([h, producto, flag]() mutable {
        auto productos = productoModels(*h);
        const std::optional<ProductoModel> stored = productos.get(*producto.id);
        if (!stored) {
            std::fputs("Producto no encontrado para actualizar\n", stdout);
            std::fflush(stdout);
            return;
        }
        if (flag == SyncFlag::keepUnsent && !stored->esSincronizado) producto.esSincronizado = false;
        productos.put(producto);
    });
    co_await write;
}

QCoro::Task<void> Database::descontarStock(std::vector<ProductoModel> lineas) {
    Handle h = co_await db();
    // One commit for the whole sale: a flush per line would hold the counter up.
    QFuture<void> write = h->writeTxnAsync([h, lineas = std::move(lineas)] {
        auto productos = productoModels(*h);
        for (const ProductoModel& linea : lineas) {
            if (!linea.id) continue;
            std::optional<ProductoModel> producto = productos.get(*linea.id);
            if (!producto) continue;
            producto->cantidadProducto -= linea.cantidad;
            producto->cantidad = 1;
            productos.put(*producto);
        }
    });
    co_await write;
}

QCoro::Task<void> Database::eliminarProducto(int64_t id) {
    Handle h = co_await db();
    QFuture<void> write = h->writeTxnAsync([h, id] { productoModels(*h).remove(id); });
    co_await write;
}

QCoro::Task<void> Database::limpiarProducto() {
    Handle h = co_await db();
    QFuture<void> write = h->writeTxnAsync([h] { productoModels(*h).clear(); });
    co_await write;
}
