#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/api/paged_result.h"
#include "model/cliente_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The customer search shared by the customers page and the sales counter's customer picker.
class ClienteController {
  public:
    ClienteController();

    // The search text, by name or identification.
    Observable<std::optional<QString>> busqueda;
    // The page `pagina` of the customers matching `busqueda`, with their count: the customers page
    // reads only the rows it shows, however many customers there are. Follows `busqueda`.
    Computed<PagedResult<ClienteModel>> paginaClientes;
    // Every customer matching `busqueda`, for the picker: read only when refreshed (the picker does so
    // when it opens and as its search changes), so typing on the customers page does not read them all.
    Computed<std::vector<ClienteModel>> clientes;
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

    static QCoro::Task<std::vector<ClienteModel>> fetchClientes(std::optional<QString> busqueda);
    static QCoro::Task<PagedResult<ClienteModel>> fetchPagina(std::optional<QString> busqueda,
                                                              int64_t pagina);
};

ClienteController& clienteController();
