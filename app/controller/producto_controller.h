#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "controller/paged_search.h"
#include "controller/seleccion_de_filas.h"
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
    // The rows of the import preview and those chosen for import.
    SeleccionDeFilas productosSeleccionados;

    // The page of the list asked for, and the moves to a page and to a new search (PaginaDeBusqueda).
    int64_t pagina() const { return _paginado.pagina(); }
    void irAPagina(int64_t pagina) { _paginado.irAPagina(pagina); }
    void buscar(std::optional<QString> texto) { _paginado.buscar(std::move(texto)); }

    // Every product matching `busqueda`, on every page: what the CSV export writes.
    static QCoro::Task<std::vector<ProductoModel>> productosBuscados(std::optional<QString> busqueda);

  private:
    PaginaDeBusqueda _paginado{busqueda, productos};

    static QCoro::Task<PagedResult<ProductoModel>> fetchProductos(std::optional<QString> busqueda,
                                                                  int64_t pagina);
};

InventoryController& productoController();
