#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>
#include <vector>

#include "model/usuario_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The users for the users list and forms: the list under the current search, whether any user
// exists (the home page offers the first administrator while none does) and the user being edited.
// The screens refresh `usuarios` and `existenUsuarios` after their changes.
class UsuarioController {
  public:
    UsuarioController();

    Observable<std::optional<QString>> busqueda;
    // The user the form edits; none for a new one.
    Observable<std::optional<UsuarioModel>> usuarioSeleccionado;
    Computed<std::vector<UsuarioModel>> usuarios;
    Computed<bool> existenUsuarios;

    // Whether any user is stored, read now (what `existenUsuarios` computes), for a screen that must
    // know before it offers anything.
    static QCoro::Task<bool> fetchExistenUsuarios();

  private:
    static QCoro::Task<std::vector<UsuarioModel>> fetchUsuarios(std::optional<QString> busqueda);
};

UsuarioController& usuarioController();

// What the user form holds when "Guardar" is pressed.
struct DatosDeUsuario {
    std::optional<UsuarioModel> editado;  // the user being edited as the form read him; none: a new one
    QString identificacion;
    QString nombre;
    QString telefono;
    QString correo;
    QString estado;
    QString perfil;
    QString clave;         // a new user's first password as typed, and its confirmation
    QString confirmacion;  // (unused when editing: editing leaves the password alone)
};

// The message under each field of the user form; empty where the field is right.
struct ErroresDeUsuario {
    QString identificacion;
    QString nombre;
    QString correo;
    QString clave;
    QString confirmacion;
    bool ninguno() const;
};
ErroresDeUsuario erroresDeUsuario(const DatosDeUsuario& datos);

struct GuardadoDeUsuario {
    enum class Resultado {
        registrado,     // a new user with his first password
        actualizado,    // the edited user was written
        invalido,       // erroresDeUsuario has messages; nothing was written
        sinPermiso,     // the profile (checked when it runs) may not touch this user or give this profile
        noRegistrado,   // the new user or his password was refused (a taken e-mail, say); nothing stored
        fallido,        // the write failed (logged)
        sinSuperAdmin,  // it would leave no active Super Admin, or a first user who is not one
    };
    Resultado resultado;
    QString detalle;  // for every outcome but success and `invalido`: what the form tells, in Spanish
};

// Adds the user of the form (his id and creation date made here) or writes the edited one (his id,
// creation date and sending state kept), once committed refreshes the users list, and the user
// count for a new or removed user. The e-mail is stored normalised (normalizarCorreo). The first
// user must be an active Super Admin, and no edit may leave the shop without one.
QCoro::Task<GuardadoDeUsuario> guardarUsuario(DatosDeUsuario datos);

struct CambioDeUsuario {
    enum class Resultado {
        hecho,
        sinPermiso,     // the profile (checked when it runs) may not touch this user; nothing changed
        fallido,        // the write failed (logged)
        sinSuperAdmin,  // it would remove the last active Super Admin; nothing changed
    };
    Resultado resultado;
    QString detalle;  // for every outcome but `hecho`: what the screen tells, in Spanish
};

// Removes the user once committed (never the last active Super Admin); his password record, logs
// and session stay.
QCoro::Task<CambioDeUsuario> borrarUsuario(UsuarioModel usuario);
// An administrator gives the user a new password, typed by him (never the user's identification).
QCoro::Task<CambioDeUsuario> resetearClaveDeUsuario(UsuarioModel usuario, QString clave);
