#include "pages/users/admin_access.h"

#include "controller/auth_controller.h"
#include "controller/usuario_controller.h"
#include "service/database.h"

TipoPerfil perfilMostrado() {
    const auto& existen = usuarioController().existenUsuarios;
    const std::optional<bool> cuenta =
        existen.isLoading() || existen.hasError() ? std::nullopt : existen.value();
    return perfilEfectivo(authController().usuarioEnSesion(), cuenta);
}

QCoro::Task<TipoPerfil> perfilAlEjecutar() {
    std::optional<UsuarioModel> enSesion = authController().usuarioEnSesion();
    // The stored user, not the copy the session took at sign-in: his profile or state may have
    // changed since. A user deleted since counts as nobody signed in.
    if (enSesion) enSesion = co_await Database().obtenerUserPorId(enSesion->id);
    const bool hayUsuarios = co_await Database().hayUsuarios();
    co_return perfilEfectivo(enSesion, hayUsuarios);
}

bool puedeAdministrarUsuarios(TipoPerfil perfil) {
    return perfil != TipoPerfil::user;
}

bool puedeEditarDatosFiscales(TipoPerfil perfil) {
    return perfil == TipoPerfil::superAdmin;
}
