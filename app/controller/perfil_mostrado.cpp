/*
 * Takes both controllers' present values without waiting, and passes nullopt for a user count that
 * is loading or failed.
 */
#include "controller/perfil_mostrado.h"

#include "controller/auth_controller.h"
#include "controller/usuario_controller.h"

TipoPerfil perfilMostrado() {
    const auto& existen = usuarioController().existenUsuarios;
    const std::optional<bool> cuenta =
        existen.isLoading() || existen.hasError() ? std::nullopt : existen.value();
    return perfilEfectivo(authController().usuarioEnSesion(), cuenta);
}
