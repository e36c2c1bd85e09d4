/*
 * Checks and carries out what is done to user accounts: saving the form, deleting a user and
 * giving a new password. Each operation asks for the acting profile when it runs, weighs it
 * against the profile of the user concerned, and awaits its write before it answers. Failures of
 * these steps are caught and come back as outcome values with a text for the screen, so callers
 * look at `resultado` instead of catching.
 */
#include "controller/usuario_controller.h"

#include <exception>

#include "controller/auth_controller.h"
#include "controller/record_write.h"
#include "controller/user_passwords.h"
#include "service/database/database.h"
#include "utils/id_generator.h"
#include "utils/logger.h"
#include "utils/user_input_caps.h"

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

namespace {

// The user's reason for a write the database refused: which of his unique fields another user
// holds, the Super Admin the shop must keep, or the database's own reason.
QString motivoDeUsuario(const std::exception& e) {
    if (const auto* db = dynamic_cast<const DatabaseError*>(&e)) {
        // Two unique columns have a text of their own; a clash on another column, or an error that
        // names none, falls through to the general reason below.
        const QString columna = db->uniqueColumn();
        if (columna == u"correo") return QStringLiteral("Ya existe un usuario con ese correo.");
        if (columna == u"identificacion")
            return QStringLiteral("Ya existe un usuario con esa identificación.");
    }
    return motivoDelFallo(e);
}

// The profile the user has in the database now; his copy's when he is no longer stored.
QCoro::Task<QString> perfilGuardado(UsuarioModel usuario) {
    // `usuario` is a by-value parameter because its profile may still be read after the
    // suspension, when an object of the caller's could be gone.
    QCoro::Task<std::optional<UsuarioModel>> leido = Database().obtenerUserPorId(usuario.id);
    const std::optional<UsuarioModel> guardado = co_await std::move(leido);
    co_return guardado ? guardado->perfil : usuario.perfil;
}

// Whether the profile of the signed-in user, as stored now, may touch `usuario` as stored now.
QCoro::Task<bool> puedeTocar(TipoPerfil actor, UsuarioModel usuario) {
    QCoro::Task<QString> leido = perfilGuardado(std::move(usuario));
    const QString perfil = co_await std::move(leido);
    co_return puedeAdministrarUsuario(actor, perfil);
}

UsuarioModel usuarioDeLosDatos(const DatosDeUsuario& datos) {
    const std::optional<UsuarioModel>& editado = datos.editado;
    UsuarioModel u;
    u.id = editado ? editado->id : nextClockId();
    u.fechaCreacion = editado ? editado->fechaCreacion : QDateTime::currentDateTime();
    u.esSincronizado = editado ? editado->esSincronizado : std::nullopt;
    u.identificacion = datos.identificacion;
    u.nombre = datos.nombre;
    u.telefono = datos.telefono;
    // Sign-in normalises the typed e-mail with the same function, so storing it in another form
    // would keep the user from being found.
    u.correo = normalizarCorreo(datos.correo);
    u.estado = datos.estado;
    u.perfil = datos.perfil;
    return u;
}

}  // namespace

bool ErroresDeUsuario::ninguno() const {
    return identificacion.isEmpty() && nombre.isEmpty() && correo.isEmpty() && clave.isEmpty() &&
           confirmacion.isEmpty();
}

ErroresDeUsuario erroresDeUsuario(const DatosDeUsuario& d) {
    ErroresDeUsuario e;
    if (d.identificacion.isEmpty()) e.identificacion = QStringLiteral("Identificación es requerido");
    if (d.nombre.isEmpty()) e.nombre = QStringLiteral("Nombre es requerido");
    // Emptiness and length are judged on the normalised text, since that is what gets stored; an
    // entry that normalises to nothing counts as missing.
    const QString correo = normalizarCorreo(d.correo);
    if (correo.isEmpty())
        e.correo = QStringLiteral("Correo is requirido");
    else if (const std::optional<QString> largo = correoDemasiadoLargo(correo))
        e.correo = *largo;
    // Leaving here keeps the messages for `clave` and `confirmacion` empty, so `ninguno()` can be
    // true for an edit whose password fields were never filled in.
    if (d.editado) return e;
    if (d.clave.isEmpty())
        e.clave = QStringLiteral("Ingrese la contraseña");
    else if (const std::optional<QString> larga = claveDemasiadoLarga(d.clave))
        e.clave = *larga;
    else if (d.clave == d.identificacion)
        e.clave = QStringLiteral("La contraseña no puede ser la identificación");
    // Judged apart from the password, so both fields can carry a message at once: with both left
    // empty, one asks for the password and the other for its confirmation.
    if (d.confirmacion.isEmpty())
        e.confirmacion = QStringLiteral("Confirme la contraseña");
    else if (d.confirmacion != d.clave)
        e.confirmacion = QStringLiteral("Las contraseñas no coinciden");
    return e;
}

QCoro::Task<GuardadoDeUsuario> guardarUsuario(DatosDeUsuario datos) {
    using R = GuardadoDeUsuario::Resultado;
    // Checked again whatever the form did before, and ahead of the first read, so an invalid entry
    // costs no database access.
    if (!erroresDeUsuario(datos).ninguno()) co_return GuardadoDeUsuario{R::invalido, {}};
    const UsuarioModel usuario = usuarioDeLosDatos(datos);
    try {
        const TipoPerfil actor = co_await perfilAlEjecutar();
        // Both the profile the user had and the one he is given count.
        bool permitido = puedeAdministrarUsuario(actor, usuario.perfil);
        // The new profile alone is not enough: a user with a higher profile could otherwise be
        // edited by giving him a lower one. The old profile is read from the database, as the
        // form's copy may be out of date, and only once the first check has passed.
        if (permitido && datos.editado) {
            QCoro::Task<bool> anterior = puedeTocar(actor, *datos.editado);
            permitido = co_await std::move(anterior);
        }
        if (!permitido) co_return GuardadoDeUsuario{R::sinPermiso, textoSinPermiso()};
        if (!datos.editado) {
            // This call asks for the acting profile once more and turns the typed password into
            // its digest; a refusal arrives as an exception and ends in the handlers below.
            QCoro::Task<void> registrado = registrarUsuarioNuevoConClave(usuario, datos.clave);
            co_await std::move(registrado);
            usuarioController().usuarios.refresh();
            // Adding a user can change whether any exists, for instance from none to one. An edit
            // cannot, so its path below refreshes the list alone.
            usuarioController().existenUsuarios.refresh();
            co_return GuardadoDeUsuario{R::registrado, {}};
        }
        QCoro::Task<void> escrito = Database().actualizarUserConfirmado(usuario);
        co_await std::move(escrito);
        usuarioController().usuarios.refresh();
    } catch (const SinSuperAdminActivo& e) {
        // This handler stands ahead of the general one so that the refusal gets its own outcome
        // and no severe log entry.
        co_return GuardadoDeUsuario{R::sinSuperAdmin, e.message()};
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al guardar el usuario"), errorText(e));
        // Both the insert and the edit can end here, so `editado` decides which of the two
        // outcomes is reported.
        co_return GuardadoDeUsuario{datos.editado ? R::fallido : R::noRegistrado, motivoDeUsuario(e)};
    }
    co_return GuardadoDeUsuario{R::actualizado, {}};
}

QCoro::Task<CambioDeUsuario> borrarUsuario(UsuarioModel usuario) {
    using R = CambioDeUsuario::Resultado;
    try {
        const TipoPerfil actor = co_await perfilAlEjecutar();
        QCoro::Task<bool> permitido = puedeTocar(actor, usuario);
        if (!co_await std::move(permitido)) co_return CambioDeUsuario{R::sinPermiso, textoSinPermiso()};
        QCoro::Task<void> borrado = Database().borrarUser(usuario.id);
        co_await std::move(borrado);
        usuarioController().usuarios.refresh();
        // Deleting may leave no user at all, so the existence value is refreshed together with the
        // list.
        usuarioController().existenUsuarios.refresh();
    } catch (const SinSuperAdminActivo& e) {
        co_return CambioDeUsuario{R::sinSuperAdmin, e.message()};
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al borrar el usuario"), errorText(e));
        co_return CambioDeUsuario{R::fallido, motivoDeUsuario(e)};
    }
    co_return CambioDeUsuario{R::hecho, {}};
}

QCoro::Task<CambioDeUsuario> resetearClaveDeUsuario(UsuarioModel usuario, QString clave) {
    using R = CambioDeUsuario::Resultado;
    try {
        const TipoPerfil actor = co_await perfilAlEjecutar();
        QCoro::Task<bool> permitido = puedeTocar(actor, usuario);
        if (!co_await std::move(permitido)) co_return CambioDeUsuario{R::sinPermiso, textoSinPermiso()};
        // Length comes after permission: a profile without the right is told so even when the
        // password is too long. This refusal is answered directly and not logged.
        if (const std::optional<QString> larga = claveDemasiadoLarga(clave))
            co_return CambioDeUsuario{R::fallido, *larga};
        // Unless the target is the signed-in user, this call checks the stored profile again; its
        // refusal is thrown and becomes `fallido`, not `sinPermiso`.
        QCoro::Task<void> escrita = escribirClaveDeUsuario(usuario.id, clave);
        co_await std::move(escrita);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al resetear la contraseña"), errorText(e));
        co_return CambioDeUsuario{R::fallido, motivoDelFallo(e)};
    }
    co_return CambioDeUsuario{R::hecho, {}};
}
