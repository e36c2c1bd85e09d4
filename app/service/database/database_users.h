#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>
#include <vector>

#include "model/clave_usuario_model.h"
#include "model/database_error.h"
#include "model/usuario_model.h"

// Refused because it would leave the installation without an active Super Admin (an edit, a
// deactivation or a deletion of the last one), or make a first user that is not one: nothing of the
// write is kept.
class SinSuperAdminActivo : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// A password change with no account to change: the user is gone, or has no password record.
class ClaveSinCambiar : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// The users and their passwords.
//
// Passwords arrive as digests (hashPassword) and are kept in the protected form of
// helper/password_storage.h; every comparison goes through verificarClaveUsuario or
// loginUserConClave. A stored legacy digest that verifies is replaced by the protected form.
class DatabaseUsers {
  public:
    // read: whether any user exists.
    QCoro::Task<bool> hayUsuarios();
    // read: users whose nombre or identificacion contains the text, ignoring case; none matches all.
    QCoro::Task<std::vector<UsuarioModel>> obtenerUsersPorCampo(std::optional<QString> texto);
    // read
    QCoro::Task<std::optional<UsuarioModel>> obtenerUserPorId(int64_t id);
    // read: the first user whose perfil is exactly "Super Admin".
    QCoro::Task<std::optional<UsuarioModel>> obtenerSuperAdmin();
    // synchronous write: puts the user; false on any failure of the write (a unique identificacion
    // or correo held by another user among them), with nothing stored. Stores no password: prefer
    // registrarUsuarioConClaveInicial, which cannot leave an account that can never sign in.
    QCoro::Task<bool> registrarUsuarioConClave(UsuarioModel usuario);
    // synchronous write: the user and his first password (a digest) in one transaction; false, with
    // nothing stored, when either is refused (see PasswordStorage::rejectionReason).
    QCoro::Task<bool> registrarUsuarioConClaveInicial(UsuarioModel usuario, QString clave);
    // synchronous write, as registrarUsuarioConClaveInicial, whose failure reaches the caller with
    // its reason: the refused password (std::invalid_argument), a unique key held by another user,
    // a first user who is not an active "Super Admin" (SinSuperAdminActivo), the database's refusal.
    QCoro::Task<void> registrarUsuarioNuevo(UsuarioModel usuario, QString clave);
    // synchronous write: puts the user, and its failure reaches the caller;
    // SinSuperAdminActivo when it would leave no active "Super Admin" where there was one.
    QCoro::Task<void> actualizarUserConfirmado(UsuarioModel usuario);
    // synchronous write: removes the user, and its failure reaches the caller; his password record,
    // logs and session stay. SinSuperAdminActivo when it would remove the last active "Super Admin".
    QCoro::Task<void> borrarUser(int64_t id);
    // asynchronous write, not awaited: puts the password record (claveIngreso holding the digest,
    // stored protected) with its user link. A record without a user link or whose digest is refused
    // fails the operation before anything starts.
    QCoro::Task<void> agregarClaveUsuario(ClaveUsuarioModel clave);
    // read: the user's first password record; its claveIngreso is the protected form.
    QCoro::Task<std::optional<ClaveUsuarioModel>> obtenerClaveUsuario(UsuarioModel usuario);
    // synchronous write: the user's new password digest, committed when it ends. Its failure reaches
    // the caller with its reason: no such user or no password record (ClaveSinCambiar), a refused
    // digest (std::invalid_argument), the database's refusal (DatabaseError::motivo).
    QCoro::Task<void> cambiarClaveUsuario(int64_t userId, QString clave);
    // As cambiarClaveUsuario, false on any failure (logged).
    QCoro::Task<bool> actualizarClaveUsuario(int64_t userId, QString clave);
    // read (then, for a legacy digest, an awaited upgrade): whether the digest is the user's password.
    QCoro::Task<bool> verificarClaveUsuario(int64_t userId, QString clave);
    // read (then, for a legacy digest, an awaited upgrade): the user whose correo equals the e-mail
    // exactly and whose password the digest is; none otherwise, and none for a deactivated ("DES")
    // user. Opens no session.
    QCoro::Task<std::optional<UsuarioModel>> loginUserConClave(QString correo, QString clave);

  protected:
    // Reached through Database, which opens the shared handle.
    DatabaseUsers() = default;
};
