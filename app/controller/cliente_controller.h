#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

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

    // The page of the list asked for, from 0; the page shown is this one clamped to the pages there are.
    int64_t pagina() const { return _pagina; }
    // Shows that page of the list (one read).
    void irAPagina(int64_t pagina);
    // A new search text: the list reads its first page again (one read, also for the same text).
    void buscar(std::optional<QString> texto);

  private:
    int64_t _pagina = 0;

    static QCoro::Task<ClientesDelSelector> fetchClientes(std::optional<QString> busqueda);
    static QCoro::Task<PagedResult<ClienteModel>> fetchPagina(std::optional<QString> busqueda,
                                                              int64_t pagina);
};

ClienteController& clienteController();
