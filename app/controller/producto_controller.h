#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "model/producto_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The product list and the state of the products page, its form and its CSV import preview.
class InventoryController {
  public:
    InventoryController();

    // The search text of the product list.
    Observable<std::optional<QString>> busqueda;
    // The products matching `busqueda`, active or not; refreshed by the screens after each change.
    Computed<std::vector<ProductoModel>> productos;
    // The product being edited; none means a new product.
    Observable<std::optional<ProductoModel>> productoSeleccionado;
    // Path of the CSV file chosen for the import preview.
    Observable<std::optional<QString>> archivoImportado;
    Observable<bool> seleccionarTodos{false};
    // The rows of the import preview chosen for import.
    ObservableList<ProductoModel> productosSeleccionados;

  private:
    static QCoro::Task<std::vector<ProductoModel>> fetchProductos(std::optional<QString> busqueda);
};

InventoryController& productoController();
