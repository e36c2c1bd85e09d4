#include "controller/producto_controller.h"

#include "service/database.h"

InventoryController::InventoryController()
    : productos([this] { return fetchProductos(busqueda.value()); }, {&busqueda}) {}

QCoro::Task<std::vector<ProductoModel>> InventoryController::fetchProductos(std::optional<QString> busqueda) {
    co_return co_await Database().obtenerProductos(std::move(busqueda));
}

InventoryController& productoController() {
    static auto* c = new InventoryController;
    return *c;
}
