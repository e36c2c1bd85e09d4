#include "controller/cliente_controller.h"

#include "service/database.h"

ClienteController::ClienteController()
    : clientes([this] { return fetchClientes(busqueda.value()); }, {&busqueda}) {}

QCoro::Task<std::vector<ClienteModel>> ClienteController::fetchClientes(std::optional<QString> busqueda) {
    co_return co_await Database().obtenerClientesPorCampo(std::move(busqueda));
}

ClienteController& clienteController() {
    static auto* c = new ClienteController;
    return *c;
}
