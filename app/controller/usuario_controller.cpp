#include "controller/usuario_controller.h"

#include "service/database.h"

UsuarioController::UsuarioController()
    : usuarios([this] { return fetchUsuarios(busqueda.value()); }, {&busqueda}),
      existenUsuarios([] { return fetchExistenUsuarios(); }) {}

QCoro::Task<std::vector<UsuarioModel>> UsuarioController::fetchUsuarios(std::optional<QString> busqueda) {
    co_return co_await Database().obtenerUsersPorCampo(std::move(busqueda));
}

QCoro::Task<bool> UsuarioController::fetchExistenUsuarios() {
    co_return co_await Database().hayUsuarios();
}

UsuarioController& usuarioController() {
    static auto* c = new UsuarioController;
    return *c;
}
