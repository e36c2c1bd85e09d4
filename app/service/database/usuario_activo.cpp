#include "service/database/usuario_activo.h"

#include "enum/estado_enum.h"
#include "service/database/database.h"

QCoro::Task<std::optional<UsuarioModel>> usuarioActivo(std::optional<UsuarioModel> usuario) {
    if (!usuario) co_return std::nullopt;
    std::optional<UsuarioModel> stored = co_await Database().obtenerUserPorId(usuario->id);
    // The same test as sign-in: a state of "des" or " DES " is deactivated too.
    if (!stored || esDesactivado(stored->estado)) co_return std::nullopt;
    co_return stored;
}
