#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/api/paged_result.h"
#include "model/producto_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The product list and the state of the products page, its form and its CSV import preview.
class InventoryController {
  public:
    InventoryController();

    // The search text of the product list.
    Observable<std::optional<QString>> busqueda;
    // The page `pagina` of the products matching `busqueda`, active or not, with their count: the
    // catalogue may hold a million products, so only the rows shown are read. Refreshed by the
    // screens after each change.
    Computed<PagedResult<ProductoModel>> productos;
    // The product being edited; none means a new product.
    Observable<std::optional<ProductoModel>> productoSeleccionado;
    // Path of the CSV file chosen for the import preview.
    Observable<std::optional<QString>> archivoImportado;
    Observable<bool> seleccionarTodos{false};
    // The rows of the import preview chosen for import.
    ObservableList<ProductoModel> productosSeleccionados;

    // The page of the list asked for, from 0; the page shown is this one clamped to the pages there are.
    int64_t pagina() const { return _pagina; }
    // Shows that page of the list (one read).
    void irAPagina(int64_t pagina);
    // A new search text: the list reads its first page again (one read, also for the same text).
    void buscar(std::optional<QString> texto);

  private:
    int64_t _pagina = 0;

    static QCoro::Task<PagedResult<ProductoModel>> fetchProductos(std::optional<QString> busqueda,
                                                                  int64_t pagina);
};

InventoryController& productoController();
