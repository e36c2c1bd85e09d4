#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "controller/paged_search.h"
#include "model/api/paged_result.h"
#include "model/cliente_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// What the sales counter's customer picker lists: the first matches of the search, and whether
// more match than it shows.
struct ClientesDelSelector {
    std::vector<ClienteModel> items;
    bool hayMas = false;

    bool empty() const { return items.empty(); }
};

// The customer search shared by the customers page and the sales counter's customer picker.
class ClienteController {
  public:
    ClienteController();

    // The search text, by name or identification.
    Observable<std::optional<QString>> busqueda;
    // The page `pagina` of the customers matching `busqueda`, with their count: the customers page
    // reads only the rows it shows, however many customers there are. Follows `busqueda`.
    Computed<PagedResult<ClienteModel>> paginaClientes;
    // The customers the picker lists: at most kClientesEnSelector of those matching `busqueda`, read
    // only when refreshed (the picker does so when it opens and as its search changes), so neither a
    // keystroke there nor typing on the customers page reads every customer.
    static constexpr int64_t kClientesEnSelector = 50;
    Computed<ClientesDelSelector> clientes;
    // The customer being edited; none means a new customer.
    Observable<std::optional<ClienteModel>> clienteSeleccionado;
    // New customers whose sending to the back-end (started by guardarCliente) has not ended.
    Observable<int> enviosEnCurso{0};

    // The page of the list asked for, and the moves to a page and to a new search (PaginaDeBusqueda).
    int64_t pagina() const { return _paginado.pagina(); }
    void irAPagina(int64_t pagina) { _paginado.irAPagina(pagina); }
    void buscar(std::optional<QString> texto) { _paginado.buscar(std::move(texto)); }

  private:
    PaginaDeBusqueda _paginado{busqueda, paginaClientes};

    static QCoro::Task<ClientesDelSelector> fetchClientes(std::optional<QString> busqueda);
    static QCoro::Task<PagedResult<ClienteModel>> fetchPagina(std::optional<QString> busqueda,
                                                              int64_t pagina);
};

ClienteController& clienteController();
