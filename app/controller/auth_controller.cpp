#include "controller/auth_controller.h"

#include "controller/selling/selling_controller.h"
#include "enum/estado_enum.h"
#include "service/database/database.h"
#include "utils/logger.h"

namespace {

Observable<std::optional<UsuarioModel>>& vendedor() {
    return sellingController().usuarioSeleccionado;
}

}  // namespace

AuthController::AuthController()
    : sesion([this] {
          if (_published) return ready(*std::exchange(_published, std::nullopt));
          return fetchSesion();
      }) {}

QCoro::Task<std::optional<AuthModel>> AuthController::fetchSesion() {
    std::optional<AuthModel> guardada = co_await Database().authUser();
    if (!guardada) co_return std::nullopt;
    if (guardada->user.value && esDesactivado(guardada->user.value->estado)) {
        // Ended rather than left behind: a kept session would stay ahead of the next sign-in's.
        appLog().info(QStringLiteral("Sesión de un usuario desactivado cerrada al iniciar"));
        vendedor().set(std::nullopt);
        co_await Database().logoutUser(*guardada);
        co_return std::nullopt;
    }
    vendedor().set(guardada->user.value);
    co_return guardada;
}

QCoro::Task<std::optional<AuthModel>> AuthController::ready(std::optional<AuthModel> value) {
    co_return value;
}

void AuthController::setSesion(std::optional<AuthModel> value) {
    _published = std::move(value);
    sesion.refresh();
}

std::optional<UsuarioModel> AuthController::usuarioEnSesion() const {
    if (!sesion.value() || !*sesion.value()) return std::nullopt;
    return (*sesion.value())->user.value;
}

QCoro::Task<std::optional<UsuarioModel>> AuthController::iniciarSesion(QString correo, QString clave) {
    const std::optional<UsuarioModel> usuario = co_await Database().loginUserConClave(correo, clave);
    if (!usuario) co_return std::nullopt;
    std::optional<AuthModel> actual;
    try {
        actual = co_await sesion.result();
    } catch (const std::exception&) {
        // A session that could not be read is ended below all the same.
    }
    // Every stored session ends, also one this run has not read yet. (Named first: GCC 12 mishandles
    // a brace-initialised temporary inside a co_await expression.)
    const AuthModel anterior = actual.value_or(AuthModel());
    // Nobody sells under a session that is ending, even should its write fail.
    vendedor().set(std::nullopt);
    co_await Database().logoutUser(anterior);
    setSesion(std::nullopt);
    AuthModel nueva;
    nueva.user.set(*usuario);
    nueva.createdAt = QDateTime::currentDateTime();
    const AuthModel guardada = co_await Database().loginUser(nueva);
    setSesion(guardada);
    vendedor().set(guardada.user.value);
    co_return guardada.user.value;
}

QCoro::Task<void> AuthController::cerrarSesion() {
    const std::optional<AuthModel> actual = sesion.value() ? *sesion.value() : std::nullopt;
    const AuthModel anterior = actual.value_or(AuthModel());
    vendedor().set(std::nullopt);
    co_await Database().logoutUser(anterior);
    setSesion(std::nullopt);
}

AuthController& authController() {
    static auto* c = new AuthController;
    return *c;
}

TipoPerfil perfilEfectivo(const std::optional<UsuarioModel>& usuarioEnSesion,
                          std::optional<bool> existenUsuarios) {
    if (usuarioEnSesion) {
        if (esDesactivado(usuarioEnSesion->estado)) return TipoPerfil::user;
        return tipoPerfilFromTexto(usuarioEnSesion->perfil).value_or(TipoPerfil::user);
    }
    return existenUsuarios == false ? TipoPerfil::superAdmin : TipoPerfil::user;
}

QCoro::Task<TipoPerfil> perfilAlEjecutar() {
    // A deactivated or deleted user counts as "User", as nobody signed in does once users exist.
    const std::optional<UsuarioModel> enSesion = co_await usuarioActivo(authController().usuarioEnSesion());
    const bool hayUsuarios = co_await Database().hayUsuarios();
    co_return perfilEfectivo(enSesion, hayUsuarios);
}

bool puedeAdministrarUsuarios(TipoPerfil perfil) {
    return perfil != TipoPerfil::user;
}

QCoro::Task<bool> accionRestringidaPermitida() {
    QCoro::Task<TipoPerfil> perfil = perfilAlEjecutar();
    co_return puedeAdministrarUsuarios(co_await std::move(perfil));
}

bool puedeAdministrarUsuario(TipoPerfil actor, const QString& perfilDelUsuario) {
    if (!puedeAdministrarUsuarios(actor)) return false;
    return perfilDelUsuario != texto(TipoPerfil::superAdmin) || actor == TipoPerfil::superAdmin;
}

bool puedeEditarDatosFiscales(TipoPerfil perfil) {
    return perfil == TipoPerfil::superAdmin;
}
