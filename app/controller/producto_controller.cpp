/*
 * Supplies the product list one page at a time from the database, and every match at once for the
 * export.
 */
#include "controller/producto_controller.h"

#include "service/database/database.h"

// Only busqueda is a dependency; the page number is read when the lambda runs, so a new page shows
// once the value is computed again.
InventoryController::InventoryController()
    : productos([this] { return fetchProductos(busqueda.value(), _paginado.pagina()); }, {&busqueda}) {}

QCoro::Task<PagedResult<ProductoModel>> InventoryController::fetchProductos(std::optional<QString> busqueda,
                                                                            int64_t pagina) {
    co_return co_await Database().obtenerPaginaProductos(std::move(busqueda), pagina);
}

QCoro::Task<std::vector<ProductoModel>> InventoryController::productosBuscados(
    std::optional<QString> busqueda) {
    co_return co_await Database().obtenerProductos(std::move(busqueda));
}

InventoryController& productoController() {
    static auto* c = new InventoryController;
    return *c;
}
