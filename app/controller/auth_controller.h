#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "enum/perfil_enum.h"
#include "model/auth_model.h"
#include "model/usuario_model.h"
#include "service/database/usuario_activo.h"
#include "utils/reactive/computed.h"

// The current sign-in session. Its first run reads the session kept from an earlier run
// (Database::authUser) and hands its user to the sales counter as seller; a kept session of a
// deactivated user is signed out instead (the seller cleared) and none is restored.
class AuthController {
  public:
    AuthController();

    Computed<std::optional<AuthModel>> sesion;

    // Publishes a session (or none) as `sesion`'s value without a query.
    void setSesion(std::optional<AuthModel> value);

    // Sign-in: checks the credentials (e-mail and password digest), ends the session held now, opens
    // a new one and makes its user the seller. None when the credentials do not check out or the
    // user is deactivated; nothing changes then. Screens sign in with the password as typed
    // (iniciarSesionConClave, controller/user_passwords.h).
    QCoro::Task<std::optional<UsuarioModel>> iniciarSesion(QString correo, QString clave);
    // Sign-out: ends every stored session, closes the current one's login log, clears the seller and
    // sets `sesion` to none.
    QCoro::Task<void> cerrarSesion();

    // The user of the session `sesion` holds now; none while nobody is signed in or it is loading.
    std::optional<UsuarioModel> usuarioEnSesion() const;

  private:
    static QCoro::Task<std::optional<AuthModel>> fetchSesion();
    static QCoro::Task<std::optional<AuthModel>> ready(std::optional<AuthModel> value);

    std::optional<std::optional<AuthModel>> _published;
};

AuthController& authController();

// The profile that access checks use. A signed-in, active user has his own profile, an empty or
// unknown text counting as "User"; a deactivated one counts as "User". Nobody signed in counts as
// "User", except while no user exists at all (first set-up: `existenUsuarios` false), when every
// right is open so that the first administrator can be registered. A count still pending
// (`existenUsuarios` none) counts as users existing.
TipoPerfil perfilEfectivo(const std::optional<UsuarioModel>& usuarioEnSesion,
                          std::optional<bool> existenUsuarios);

// The profile that drawing goes by is perfilMostrado (controller/perfil_mostrado.h).
// The profile that an action goes by when it runs: the signed-in user's stored record and whether
// any user exists, both read again, so a profile changed or a user deactivated since counts.
QCoro::Task<TipoPerfil> perfilAlEjecutar();

// Whether a profile may see the users pages and the drawer's restricted entries: every profile but
// "User".
bool puedeAdministrarUsuarios(TipoPerfil perfil);
// The one rule of restricted actions (the drawer's restricted entries, the users pages, the back
// office, the request notes), checked when the action runs: puedeAdministrarUsuarios of
// perfilAlEjecutar.
QCoro::Task<bool> accionRestringidaPermitida();
// Whether a profile may change, remove or reset the password of a user whose stored profile is
// `perfilDelUsuario` (or give a user that profile): a profile that may administer users, and only a
// "Super Admin" may touch a "Super Admin".
bool puedeAdministrarUsuario(TipoPerfil actor, const QString& perfilDelUsuario);
// Whether a profile may change the store's identification, invoice sequence and taxpayer kind:
// only "Super Admin" (also nobody signed in while no user exists at all).
bool puedeEditarDatosFiscales(TipoPerfil perfil);
