/*
 * Recovers the Super Admin's password in three steps: ask the back-end for a code, confirm the
 * code, then write the hash of the new password to the local database. The first two identify the
 * store by the tax number read from that database. The steps share the process-wide flag
 * g_codigoConfirmado: a confirmation sets it from the back-end's answer, and the password update
 * requires it and clears it once the write is done.
 */
#include "controller/password_recovery.h"

#include <QUrl>
#include <exception>
#include <optional>

#include "controller/record_write.h"
#include "controller/user_passwords.h"
#include "helper/password_hash.h"
#include "service/backend/api/recuperar_clave_service.h"
#include "service/database/database.h"
#include "utils/logger.h"

namespace {

// Whether the back-end has confirmed a recovery code that no update has used yet.
bool g_codigoConfirmado = false;

// The store's tax number as stored locally, trimmed; none when there is none to send.
QCoro::Task<std::optional<QString>> rucTienda() {
    // A failed read is logged and leaves this empty, so the callers report it as sinTienda, just
    // like a missing store or a tax number made only of blanks.
    std::optional<TiendaModel> tienda;
    try {
        QCoro::Task<std::optional<TiendaModel>> leida = Database().obtenerTienda();
        tienda = co_await std::move(leida);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo leer la tienda para recuperar la contraseña"),
                        errorText(e));
    }
    const QString ruc = tienda ? tienda->identificacion.trimmed() : QString();
    if (ruc.isEmpty()) co_return std::nullopt;
    co_return ruc;
}

}  // namespace

QCoro::Task<SolicitudDeRecuperacion> solicitarCodigoDeRecuperacion() {
    using R = SolicitudDeRecuperacion::Resultado;
    QCoro::Task<std::optional<QString>> leido = rucTienda();
    const std::optional<QString> ruc = co_await std::move(leido);
    if (!ruc) co_return SolicitudDeRecuperacion{R::sinTienda};
    bool enviado = false;
    try {
        QCoro::Task<bool> solicitud = RecuperarClaveService::instance().solicitarReset(*ruc);
        enviado = co_await std::move(solicitud);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("Solicitud de código de recuperación fallida"), errorText(e));
    }
    co_return SolicitudDeRecuperacion{enviado ? R::enviada : R::fallida};
}

QCoro::Task<ConfirmacionDeRecuperacion> confirmarCodigoDeRecuperacion(QString codigo) {
    using R = ConfirmacionDeRecuperacion::Resultado;
    // Withdrawn before any check or wait: a new attempt cancels an earlier confirmation even if it
    // ends early, for example with an empty code.
    g_codigoConfirmado = false;
    codigo = codigo.trimmed();
    if (codigo.isEmpty()) co_return ConfirmacionDeRecuperacion{R::sinCodigo};
    QCoro::Task<std::optional<QString>> leido = rucTienda();
    const std::optional<QString> ruc = co_await std::move(leido);
    if (!ruc) co_return ConfirmacionDeRecuperacion{R::sinTienda};
    bool valido = false;
    try {
        QCoro::Task<bool> confirmacion = RecuperarClaveService::instance().confirmarReset(*ruc, codigo);
        valido = co_await std::move(confirmacion);
    } catch (const std::exception& e) {
        // A transport error's text may name the address, which holds the code.
        QString texto = errorText(e);
        // The code is masked both as it looks in a URL and as typed: "a b" would appear there as
        // "a%20b", which the plain replacement below would not find. It cannot be empty here,
        // which matters because replacing an empty text would put the mask between all the
        // characters.
        texto.replace(QString::fromLatin1(QUrl::toPercentEncoding(codigo)), QStringLiteral("***"));
        texto.replace(codigo, QStringLiteral("***"));
        appLog().warning(QStringLiteral("Confirmación de código de recuperación fallida"), texto);
    }
    g_codigoConfirmado = valido;
    co_return ConfirmacionDeRecuperacion{valido ? R::confirmada : R::invalida};
}

QCoro::Task<QString> correoDelSuperAdmin() {
    // A failed read is not caught here, unlike in the other functions, so the exception reaches
    // the caller.
    QCoro::Task<std::optional<UsuarioModel>> leido = Database().obtenerSuperAdmin();
    const std::optional<UsuarioModel> superAdmin = co_await std::move(leido);
    co_return superAdmin ? superAdmin->correo.value_or(QString()) : QString();
}

QCoro::Task<ClaveDeSuperAdmin> actualizarClaveSuperAdmin(QString nueva, QString repetida) {
    using R = ClaveDeSuperAdmin::Resultado;
    try {
        QCoro::Task<std::optional<UsuarioModel>> leido = Database().obtenerSuperAdmin();
        const std::optional<UsuarioModel> superAdmin = co_await std::move(leido);
        // The first check that fails decides the answer: an empty password without a confirmed
        // code gives faltaClave, not sinConfirmar.
        if (!superAdmin) co_return ClaveDeSuperAdmin{R::sinSuperAdmin, {}};
        if (nueva.isEmpty() || repetida.isEmpty()) co_return ClaveDeSuperAdmin{R::faltaClave, {}};
        if (nueva != repetida) co_return ClaveDeSuperAdmin{R::noCoinciden, {}};
        if (!g_codigoConfirmado) co_return ClaveDeSuperAdmin{R::sinConfirmar, {}};
        // The confirmed code is what allows it, nobody being signed in: written here, not through
        // escribirClaveDeUsuario, which asks for a profile.
        QCoro::Task<void> escrita = Database().cambiarClaveUsuario(superAdmin->id, hashPassword(nueva));
        co_await std::move(escrita);
        // Cleared only after the write has finished, so a failed write leaves the confirmation in
        // place and the user can try again without a new code.
        g_codigoConfirmado = false;
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo actualizar la contraseña del Super Admin"), errorText(e));
        co_return ClaveDeSuperAdmin{R::fallida, motivoDelFallo(e)};
    }
    co_return ClaveDeSuperAdmin{R::actualizada, {}};
}
