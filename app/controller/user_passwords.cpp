#include "controller/user_passwords.h"

#include <exception>

#include "controller/auth_controller.h"
#include "controller/record_write.h"
#include "helper/password_hash.h"
#include "service/database/database.h"
#include "utils/logger.h"
#include "utils/user_input_caps.h"

QCoro::Task<InicioDeSesion> iniciarSesionConClave(QString correo, QString clave) {
    using R = InicioDeSesion::Resultado;
    try {
        // Checks the credentials, ends a session still open, opens the new one and makes its user
        // the seller; a deactivated user is refused like a wrong password. The e-mail is read as
        // the users form stores it.
        QCoro::Task<std::optional<UsuarioModel>> sesion =
            authController().iniciarSesion(normalizarCorreo(correo), hashPassword(clave));
        std::optional<UsuarioModel> usuario = co_await std::move(sesion);
        if (!usuario) co_return InicioDeSesion{R::rechazada, std::nullopt, {}};
        co_return InicioDeSesion{R::iniciada, std::move(usuario), {}};
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al iniciar sesión"), errorText(e));
        co_return InicioDeSesion{R::fallida, std::nullopt, errorText(e)};
    }
}

QCoro::Task<bool> claveDeUsuarioCorrecta(std::optional<UsuarioModel> usuario, QString clave) {
    if (!usuario || clave.isEmpty()) co_return false;
    QCoro::Task<bool> comprobada = Database().verificarClaveUsuario(usuario->id, hashPassword(clave));
    co_return co_await std::move(comprobada);
}

QCoro::Task<void> escribirClaveDeUsuario(int64_t userId, QString clave) {
    // Checked here, whoever calls: the signed-in user's own password, or one his profile, as stored
    // now, may administer (a "Super Admin"'s only by a "Super Admin").
    const std::optional<UsuarioModel> enSesion = authController().usuarioEnSesion();
    if (!enSesion || enSesion->id != userId) {
        const TipoPerfil actor = co_await perfilAlEjecutar();
        QCoro::Task<std::optional<UsuarioModel>> leido = Database().obtenerUserPorId(userId);
        const std::optional<UsuarioModel> destino = co_await std::move(leido);
        if (!destino || !puedeAdministrarUsuario(actor, destino->perfil))
            throw DatabaseError(textoSinPermiso());
    }
    QCoro::Task<void> escrita = Database().cambiarClaveUsuario(userId, hashPassword(clave));
    co_await std::move(escrita);
}

QCoro::Task<void> registrarUsuarioNuevoConClave(UsuarioModel usuario, QString clave) {
    // Only a profile that may give the new user his profile registers him (anyone while no user
    // exists at all, for the first "Super Admin").
    const TipoPerfil actor = co_await perfilAlEjecutar();
    if (!puedeAdministrarUsuario(actor, usuario.perfil)) throw DatabaseError(textoSinPermiso());
    QCoro::Task<void> registrado = Database().registrarUsuarioNuevo(usuario, hashPassword(clave));
    co_await std::move(registrado);
}

QCoro::Task<CambioDeClave> cambiarClavePropia(QString actual, QString nueva) {
    using R = CambioDeClave::Resultado;
    const std::optional<UsuarioModel> usuario = authController().usuarioEnSesion();
    if (!usuario) co_return CambioDeClave{R::sinUsuario, {}};
    if (const std::optional<QString> larga = claveDemasiadoLarga(nueva))
        co_return CambioDeClave{R::fallida, *larga};
    try {
        QCoro::Task<bool> comprobada = claveDeUsuarioCorrecta(usuario, actual);
        if (!co_await std::move(comprobada)) co_return CambioDeClave{R::claveActualIncorrecta, {}};
        QCoro::Task<void> escrita = escribirClaveDeUsuario(usuario->id, nueva);
        co_await std::move(escrita);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al cambiar la contraseña"), errorText(e));
        co_return CambioDeClave{R::fallida, motivoDelFallo(e)};
    }
    co_return CambioDeClave{R::cambiada, {}};
}
