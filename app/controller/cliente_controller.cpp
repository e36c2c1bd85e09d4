#include "controller/cliente_controller.h"

#include <algorithm>

#include "service/database.h"

ClienteController::ClienteController()
    : paginaClientes([this] { return fetchPagina(busqueda.value(), _pagina); }, {&busqueda}),
      clientes([this] { return fetchClientes(busqueda.value()); }) {}

void ClienteController::irAPagina(int64_t pagina) {
    _pagina = std::max<int64_t>(pagina, 0);
    paginaClientes.refresh();
}

void ClienteController::buscar(std::optional<QString> texto) {
    _pagina = 0;
    if (busqueda.value() == texto)
        paginaClientes.refresh();
    else
        busqueda.set(std::move(texto));
}

QCoro::Task<ClientesDelSelector> ClienteController::fetchClientes(std::optional<QString> busqueda) {
    // One row more than is shown tells whether more match.
    ClientesDelSelector out;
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
