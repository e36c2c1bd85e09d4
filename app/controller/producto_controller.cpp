#include "controller/producto_controller.h"

#include <algorithm>

#include "service/database.h"

InventoryController::InventoryController()
    : productos([this] { return fetchProductos(busqueda.value(), _pagina); }, {&busqueda}) {}

void InventoryController::irAPagina(int64_t pagina) {
    _pagina = std::max<int64_t>(pagina, 0);
    productos.refresh();
}

void InventoryController::buscar(std::optional<QString> texto) {
    _pagina = 0;
    if (busqueda.value() == texto)
        productos.refresh();
    else
        busqueda.set(std::move(texto));
}

QCoro::Task<PagedResult<ProductoModel>> InventoryController::fetchProductos(std::optional<QString> busqueda,
                                                                            int64_t pagina) {
    co_return co_await Database().obtenerPaginaProductos(std::move(busqueda), pagina);
}

InventoryController& productoController() {
    static auto* c = new InventoryController;
    return *c;
}
