/*
 * Feeds the customers page and the sales counter's picker from one shared search text, each
 * through its own database query.
 */
#include "controller/cliente_controller.h"

#include "service/database/database.h"

// Only paginaClientes names busqueda as a dependency; clientes reads the text it finds when it is
// refreshed.
ClienteController::ClienteController()
    : paginaClientes([this] { return fetchPagina(busqueda.value(), _paginado.pagina()); }, {&busqueda}),
      clientes([this] { return fetchClientes(busqueda.value()); }) {}

QCoro::Task<ClientesDelSelector> ClienteController::fetchClientes(std::optional<QString> busqueda) {
    // One row more than is shown tells whether more match.
    ClientesDelSelector out;
    // With the limit at 50, 51 rows read set hayMas and the last is dropped; exactly 50 leave it
    // false.
    out.items = co_await Database().obtenerClientesPorCampo(std::move(busqueda), kClientesEnSelector + 1);
    out.hayMas = int64_t(out.items.size()) > kClientesEnSelector;
    if (out.hayMas) out.items.resize(std::size_t(kClientesEnSelector));
    co_return out;
}

QCoro::Task<PagedResult<ClienteModel>> ClienteController::fetchPagina(std::optional<QString> busqueda,
                                                                      int64_t pagina) {
    co_return co_await Database().obtenerPaginaClientes(std::move(busqueda), pagina);
}

ClienteController& clienteController() {
    static auto* c = new ClienteController;
    return *c;
}
