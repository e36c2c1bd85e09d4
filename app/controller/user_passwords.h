#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>

#include "model/usuario_model.h"

// The operations that take a user's password as it was typed. The typed text becomes its digest
// (helper/password_hash.h) here, never on a screen; the database keeps and compares the protected
// form of that digest.

struct InicioDeSesion {
    enum class Resultado {
        iniciada,   // the session is open and its user is the seller
        rechazada,  // unknown e-mail, wrong password or a deactivated user; nothing changed
        fallida,    // the sign-in could not run; `detalle` says why
    };
    Resultado resultado;
    std::optional<UsuarioModel> usuario;  // the signed-in user once iniciada
    QString detalle;
};

// Sign-in with the e-mail and the password as typed (AuthController::iniciarSesion).
QCoro::Task<InicioDeSesion> iniciarSesionConClave(QString correo, QString clave);

// Whether `clave`, as typed, is the password of `usuario`'s stored account; false for none and for
// an empty entry. A failure of the read reaches the caller.
QCoro::Task<bool> claveDeUsuarioCorrecta(std::optional<UsuarioModel> usuario, QString clave);

// The user's new password as typed, committed when it ends; a refusal (empty, his identification,
// no account) or a failed write reaches the caller with its reason (motivoDelFallo gives the
// user's text). Callers check who may set it.
QCoro::Task<void> escribirClaveDeUsuario(int64_t userId, QString clave);
// A new user with his first password as typed, in one transaction; a refusal or a failed write
// reaches the caller with its reason (Database::registrarUsuarioNuevo): a first user must be an
// active Super Admin.
QCoro::Task<void> registrarUsuarioNuevoConClave(UsuarioModel usuario, QString clave);

struct CambioDeClave {
    enum class Resultado {
        cambiada,
        sinUsuario,             // nobody signed in: nothing to change
        claveActualIncorrecta,  // the current password did not check out; nothing changed
        fallida,                // the new password was refused or not written (logged); `detalle` says why
    };
    Resultado resultado;
    QString detalle;
};

// The signed-in user replaces his own password, confirming with the current one.
QCoro::Task<CambioDeClave> cambiarClavePropia(QString actual, QString nueva);
