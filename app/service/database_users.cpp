/*
 * Keeps users and their password records, and answers sign-ins. A password is held apart from its
 * user, in a record linked to him, and is put through PasswordStorage before it is written.
 * Sign-in finds the user by e-mail, then checkPassword verifies the first linked record and renews
 * an outdated stored form. Some writes are awaited and report their result; the detached ones
 * return to the caller without it.
 */
#include <qcoro/qcorofuture.h>

#include <stdexcept>

#include "enum/estado_enum.h"
#include "helper/password_storage.h"
#include "service/database.h"
#include "utils/logger.h"

namespace {

// Both the check and the change of a password go through this lookup, so they act on the same
// first record; none when the user has no password.
std::optional<ClaveUsuarioModel> firstClaveOf(DbHandle& h, int64_t userId) {
    return claveUsuarioModels(h).where(Filter::linkTo("user", userId)).findFirst();
}

// The user a password record is linked to, as its link would store it.
std::optional<int64_t> linkedUserId(const Link<UsuarioModel>& link) {
    // A loaded user wins over the bare id. With neither, the result is empty and
    // agregarClaveUsuario throws.
    if (link.value) return link.value->id;
    return link.targetId;
}

// One key derivation on a throw-away value, so that an unknown e-mail or a user without a password
// takes as long to refuse as a wrong password.
void spendVerification(const QString& clave) {
    // Built once, on first use; later calls pay only for the verification.
    static const QString dummy = PasswordStorage::protect(QString(64, u'0'));
    // The result is dropped on purpose: only the time spent matters.
    PasswordStorage::verify(dummy, clave);
}

// Replaces a stored legacy digest (or a weaker protected form) that has just verified. A failure
// only delays the upgrade to the next sign-in: the password itself checked out.
QCoro::Task<void> upgradeStoredPassword(Database::Handle h, int64_t claveId, QString verified,
                                        QString clave) {
    // Derived before the transaction, so the slow step does not hold it open.
    const QString upgraded = PasswordStorage::protect(clave);
    try {
        // Named before it is awaited: GCC 12 mishandles a capturing lambda inside a co_await expression.
        QFuture<void> written = h->writeTxnAsync([h, claveId, verified, upgraded] {
            // Read again inside the transaction, because the record may have changed since
            // checkPassword read it.
            auto record = claveUsuarioModels(*h).get(claveId);
            // Changed meanwhile: the newer password stays.
            if (!record || record->claveIngreso != verified) return;
            record->claveIngreso = upgraded;
            claveUsuarioModels(*h).put(*record);
        });
        // Awaited inside the try, so a failed write ends in the log and not in a refused sign-in.
        co_await written;
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo proteger una contraseña guardada en el formato anterior"),
                         errorText(e));
    }
}

QCoro::Task<bool> checkPassword(Database::Handle h, int64_t userId, QString clave) {
    const std::optional<ClaveUsuarioModel> record = firstClaveOf(*h, userId);
    if (!record) {
        spendVerification(clave);
        co_return false;
    }
    if (!PasswordStorage::verify(record->claveIngreso, clave)) co_return false;
    // Only after a successful verification: the new form is derived from the plain password, which
    // must be the right one.
    if (PasswordStorage::needsUpgrade(record->claveIngreso))
        co_await upgradeStoredPassword(h, record->id, record->claveIngreso, clave);
    co_return true;
}

bool isDeactivated(const UsuarioModel& u) {
    return esDesactivado(u.estado);
}

}  // namespace

QCoro::Task<bool> Database::hayUsuarios() {
    Handle h = co_await db();
    co_return usuarioModels(*h).count() > 0;
}

QCoro::Task<std::vector<UsuarioModel>> Database::obtenerUsersPorCampo(std::optional<QString> texto) {
    Handle h = co_await db();
    // No text searches with an empty string; the filter is still applied.
    const QString t = texto.value_or(QString());
    co_return usuarioModels(*h)
        .where(Filter::contains("nombre", t) || Filter::contains("identificacion", t))
        .findAll();
}

QCoro::Task<std::optional<UsuarioModel>> Database::obtenerUserPorId(int64_t id) {
    Handle h = co_await db();
    co_return usuarioModels(*h).get(id);
}

QCoro::Task<std::optional<UsuarioModel>> Database::obtenerSuperAdmin() {
    Handle h = co_await db();
    co_return usuarioModels(*h).where(Filter::equalTo("perfil", QStringLiteral("Super Admin"))).findFirst();
}

// Writes the user alone. registrarUsuarioConClaveInicial is the one that writes a password record
// with him.
QCoro::Task<bool> Database::registrarUsuarioConClave(UsuarioModel usuario) {
    Handle h = co_await db();
    // db() is awaited before the try: its failure reaches the caller as an exception, while a
    // failed write becomes false.
    try {
        h->writeTxnSync([&] { usuarioModels(*h).put(usuario); });
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo registrar el usuario"), errorText(e));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Database::registrarUsuarioConClaveInicial(UsuarioModel usuario, QString clave) {
    Handle h = co_await db();
    if (const auto reason = PasswordStorage::rejectionReason(clave, usuario.identificacion)) {
        appLog().warning(QStringLiteral("No se registró el usuario: ") + *reason);
        co_return false;
    }
    const QString protegida = PasswordStorage::protect(clave);
    try {
        // One transaction for both puts, so a failure on the password does not leave a new user
        // stored without one.
        h->writeTxnSync([&] {
            // Must come first: the lookup and the link below use usuario.id, which a new user
            // receives from this put.
            usuarioModels(*h).put(usuario);
            // Registering a stored user again gives him this password, not a second record behind
            // the one that counts.
            std::optional<ClaveUsuarioModel> record = firstClaveOf(*h, usuario.id);
            if (record) {
                record->claveIngreso = protegida;
                record->fechaModificacion = QDateTime::currentDateTime();
            } else {
                record.emplace();
                record->user.set(usuario);
                record->claveIngreso = protegida;
                record->fechaCreacion = QDateTime::currentDateTime();
            }
            claveUsuarioModels(*h).put(*record);
        });
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo registrar el usuario"), errorText(e));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> Database::actualizarUser(UsuarioModel usuario) {
    Handle h = co_await db();
    // Not awaited: the task may finish before the write does, so the lambda owns copies of the
    // handle and the user.
    h->writeTxnDetached([h, usuario]() mutable { usuarioModels(*h).put(usuario); },
                        QStringLiteral("actualizarUser"));
}

QCoro::Task<void> Database::borrarUser(int64_t id) {
    Handle h = co_await db();
    h->writeTxnDetached([h, id] { usuarioModels(*h).remove(id); }, QStringLiteral("borrarUser"));
}

QCoro::Task<void> Database::agregarClaveUsuario(ClaveUsuarioModel clave) {
    Handle h = co_await db();
    const std::optional<int64_t> userId = linkedUserId(clave.user);
    if (!userId) throw std::invalid_argument("La contraseña no está vinculada a un usuario");
    // A value already protected is stored as it is, since the password rules can only be checked
    // on plain text.
    if (!PasswordStorage::isProtected(clave.claveIngreso)) {
        // The stored user's identification is preferred to the linked copy's, which may be out of
        // date.
        const std::optional<UsuarioModel> stored = usuarioModels(*h).get(*userId);
        const QString identificacion =
            stored ? stored->identificacion
                   : (clave.user.value ? clave.user.value->identificacion : QString());
        if (const auto reason = PasswordStorage::rejectionReason(clave.claveIngreso, identificacion))
            throw std::invalid_argument(reason->toStdString());
        clave.claveIngreso = PasswordStorage::protect(clave.claveIngreso);
    }
    h->writeTxnDetached([h, clave]() mutable { claveUsuarioModels(*h).put(clave); },
                        QStringLiteral("agregarClaveUsuario"));
}

QCoro::Task<std::optional<ClaveUsuarioModel>> Database::obtenerClaveUsuario(UsuarioModel usuario) {
    Handle h = co_await db();
    co_return firstClaveOf(*h, usuario.id);
}

QCoro::Task<bool> Database::actualizarClaveUsuario(int64_t userId, QString clave) {
    // Here db() is inside the try as well, so each failure is logged and answered with false.
    try {
        Handle h = co_await db();
        const std::optional<UsuarioModel> usuario = usuarioModels(*h).get(userId);
        if (!usuario) co_return false;
        if (const auto reason = PasswordStorage::rejectionReason(clave, usuario->identificacion)) {
            appLog().warning(QStringLiteral("No se cambió la contraseña: ") + *reason);
            co_return false;
        }
        const QString protegida = PasswordStorage::protect(clave);
        // Shared by the lambda and this coroutine. It turns true only after the put, so a user
        // without a password record gives false: this method changes a record and never creates
        // one.
        auto changed = std::make_shared<bool>(false);
        QFuture<void> written = h->writeTxnAsync([h, userId, protegida, changed] {
            std::optional<ClaveUsuarioModel> record = firstClaveOf(*h, userId);
            if (!record) return;
            record->claveIngreso = protegida;
            record->fechaModificacion = QDateTime::currentDateTime();
            claveUsuarioModels(*h).put(*record);
            *changed = true;
        });
        co_await written;
        co_return *changed;
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo cambiar la contraseña"), errorText(e));
    } catch (...) {
        appLog().warning(QStringLiteral("No se pudo cambiar la contraseña"));
    }
    co_return false;
}

// Not a pure read: a correct password may also rewrite the stored record in a newer form.
QCoro::Task<bool> Database::verificarClaveUsuario(int64_t userId, QString clave) {
    Handle h = co_await db();
    co_return co_await checkPassword(h, userId, clave);
}

QCoro::Task<std::optional<UsuarioModel>> Database::loginUserConClave(QString correo, QString clave) {
    Handle h = co_await db();
    const std::optional<UsuarioModel> usuario =
        usuarioModels(*h).where(Filter::equalTo("correo", correo)).findFirst();
    if (!usuario) {
        spendVerification(clave);
        co_return std::nullopt;
    }
    const bool matches = co_await checkPassword(h, usuario->id, clave);
    // Tested after the password, so a deactivated user takes as long to refuse as an active one.
    // Unknown e-mail, wrong password and deactivated user all give the same empty result.
    if (!matches || isDeactivated(*usuario)) co_return std::nullopt;
    co_return usuario;
}
