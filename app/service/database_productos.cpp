#include <qcoro/qcorofuture.h>
#include <cstdio>

#include "enum/estado_enum.h"
#include "service/database.h"
#include "utils/online_flag.h"

namespace {

// The searches of the product list and of the sales counter. None and the empty text are contained
// in every product.
Filter descripcionOCodigoContiene(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return Filter::all();
    return Filter::contains("descripcion", value) || Filter::contains("codigoPrincipal", value);
}

Filter activo() {
    return Filter::equalTo("estado", texto(TipoEstado::act));
}

}  // namespace

QCoro::Task<std::vector<ProductoModel>> Database::obtenerProductos(std::optional<QString> value) {
    Handle h = co_await db();
    co_return productoModels(*h).where(descripcionOCodigoContiene(value)).findAll();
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
    co_return productoModels(*h).where(activo() && Filter::contains("codigoPrincipal", code)).findFirst();
}

QCoro::Task<std::optional<ProductoModel>> Database::obtenerProductoPorId(int64_t id) {
    Handle h = co_await db();
    co_return productoModels(*h).get(id);
}

QCoro::Task<std::vector<ProductoModel>> Database::obtenerProdcutoSinStock() {
    Handle h = co_await db();
    co_return productoModels(*h).where(Filter::lessThan("cantidadProducto", int64_t(1))).findAll();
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

QCoro::Task<void> Database::agregarProductosLista(std::vector<ProductoModel> productos) {
    Handle h = co_await db();
    for (ProductoModel& producto : productos) {
        producto.esSincronizado = isDeviceConnected().value();
        h->writeTxnSync([&] { productoModels(*h).put(producto); });
    }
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

QCoro::Task<void> Database::eliminarProducto(int64_t id) {
    Handle h = co_await db();
    h->writeTxnDetached([h, id] { productoModels(*h).remove(id); }, QStringLiteral("eliminarProducto"));
}

QCoro::Task<void> Database::limpiarProducto() {
    Handle h = co_await db();
    h->writeTxnDetached([h] { productoModels(*h).clear(); }, QStringLiteral("limpiarProducto"));
}
