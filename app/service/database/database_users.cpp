/*
 * Keeps the users and their password records, changes both, and answers sign-ins. Each operation
 * hands a body to onStorage and awaits its result. User and password are separate records joined
 * by a link, and firstClaveOf decides which password record counts when one is read, checked or
 * changed. Sign-in and verification share checkPassword, and a match may be followed by
 * upgradeStoredPassword in a write of its own. Edits and deletions run inside keepingASuperAdmin,
 * within the transaction that holds the write.
 */
#include <qcoro/qcorofuture.h>

#include <functional>
#include <stdexcept>

#include "enum/estado_enum.h"
#include "helper/password_storage.h"
#include "service/database/database_users.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/logger.h"

namespace {

// Settles which record counts should a user have several. Registering and changing a password look
// it up here too, so they rewrite the same record that sign-in reads.
std::optional<ClaveUsuarioModel> firstClaveOf(DbHandle& h, int64_t userId) {
    return claveUsuarioModels(h).where(Filter::linkTo("user", userId)).findFirst();
}

// The user a password record is linked to, as its link would store it.
std::optional<int64_t> linkedUserId(const Link<UsuarioModel>& link) {
    if (link.value) return link.value->id;
    return link.targetId;
}

// One key derivation on a throw-away value, so that an unknown e-mail or a user without a password
// takes as long to refuse as a wrong password.
void spendVerification(const QString& clave) {
    // Built at the first call and reused, so a later call costs one verify, as a real check does.
    // The verdict is dropped because only the work counts.
    static const QString dummy = PasswordStorage::protect(QString(64, u'0'));
    PasswordStorage::verify(dummy, clave);
}

// What a password check found: whether it matched, and the stored legacy digest (or weaker
// protected form) to replace now that it has verified.
struct PasswordCheck {
    bool matches = false;
    // Set only after a match on a form that needs upgrading; when empty, upgradeStoredPassword
    // does nothing.
    std::optional<int64_t> upgradeClaveId;
    // The stored form as it was read, not the clave that was given; the upgrade compares it with
    // the record to notice a change in between.
    QString verified;
};

// Runs in a body on the storage thread: the comparison's key derivation stays off the window's.
PasswordCheck checkPassword(DbHandle& h, int64_t userId, const QString& clave) {
    const std::optional<ClaveUsuarioModel> record = firstClaveOf(h, userId);
    if (!record) {
        spendVerification(clave);
        return {};
    }
    if (!PasswordStorage::verify(record->claveIngreso, clave)) return {};
    PasswordCheck check{true, std::nullopt, QString()};
    if (PasswordStorage::needsUpgrade(record->claveIngreso)) {
        check.upgradeClaveId = record->id;
        check.verified = record->claveIngreso;
    }
    return check;
}

// Replaces the form that has just verified, when it asked for it. A failure only delays the
// upgrade to the next sign-in: the password itself checked out.
QCoro::Task<void> upgradeStoredPassword(PasswordCheck check, QString clave) {
    if (!check.upgradeClaveId) co_return;
    try {
        QCoro::Task<QFuture<void>> queued =
            onStorage([claveId = *check.upgradeClaveId, verified = check.verified, clave](DbHandle& h) {
                // Derived before the transaction is queued, so the key derivation does not run
                // inside it.
                const QString upgraded = PasswordStorage::protect(clave);
                return h.writeTxnAsync([h = h.shared_from_this(), claveId, verified, upgraded] {
                    // Read again because the check ran in an earlier body and other writes may
                    // have come between. If the record held A when checked and holds B now, B
                    // differs from verified and is left alone.
                    auto record = claveUsuarioModels(*h).get(claveId);
                    // Changed meanwhile: the newer password stays.
                    if (!record || record->claveIngreso != verified) return;
                    record->claveIngreso = upgraded;
                    claveUsuarioModels(*h).put(*record);
                });
            });
        QFuture<void> written = co_await std::move(queued);
        co_await written;
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo proteger una contraseña guardada en el formato anterior"),
                         errorText(e));
    }
}

// A sign-in's lookup: the user with the e-mail, if any, and how his password compared.
struct SignInCheck {
    // Empty when no user has the e-mail; password then keeps its defaults, which count as no
    // match.
    std::optional<UsuarioModel> usuario;
    PasswordCheck password;
};

bool isDeactivated(const UsuarioModel& u) {
    return esDesactivado(u.estado);
}

const QString kSuperAdmin = QStringLiteral("Super Admin");

int64_t activeSuperAdmins(DbHandle& h) {
    int64_t n = 0;
    // The query selects by perfil alone and estado is tested in the loop, so a deactivated Super
    // Admin is read but not counted.
    for (const UsuarioModel& u : usuarioModels(h).where(Filter::equalTo("perfil", kSuperAdmin)).findAll())
        if (!isDeactivated(u)) ++n;
    return n;
}

// Inside the write's transaction: runs `write`, then refuses it (rolling it back) when it took away
// the last active Super Admin.
void keepingASuperAdmin(DbHandle& h, const std::function<void()>& write) {
    // Counted first, since only losing the last one is refused: 1 to 0 throws, 2 to 1 passes, and
    // 0 to 0 passes, so an installation that has none can still be edited.
    const int64_t before = activeSuperAdmins(h);
    write();
    if (before > 0 && activeSuperAdmins(h) == 0)
        throw SinSuperAdminActivo(QStringLiteral("La tienda debe conservar al menos un Super Admin activo."));
}

// The user and his first password in one transaction; with firstMustBeSuperAdmin, a first user
// who is not an active Super Admin is refused.
QCoro::Task<void> registerWithPassword(UsuarioModel usuario, QString clave, bool firstMustBeSuperAdmin) {
    // Refused before the storage thread is used. The exception stays in the task and surfaces when
    // the caller awaits it.
    if (const auto reason = PasswordStorage::rejectionReason(clave, usuario.identificacion))
        throw std::invalid_argument(reason->toStdString());
    QCoro::Task<void> written = onStorage([usuario, clave, firstMustBeSuperAdmin](DbHandle& h) mutable {
        const QString protegida = PasswordStorage::protect(clave);
        h.writeTxnSync([&] {
            // The first user is the shop's Super Admin: anything else would lock the owner out.
            if (firstMustBeSuperAdmin && usuarioModels(h).count() == 0 &&
                (usuario.perfil != kSuperAdmin || isDeactivated(usuario)))
                throw SinSuperAdminActivo(
                    QStringLiteral("El primer usuario debe ser un Super Admin activo."));
            // The user goes before his password because the lookup and the link below need his id.
            // The count above has to come earlier still: after this put a first user would be
            // counted himself, and the check would see 1 instead of 0.
            usuarioModels(h).put(usuario);
            // Registering a stored user again gives him this password, not a second record behind
            // the one that counts.
            std::optional<ClaveUsuarioModel> record = firstClaveOf(h, usuario.id);
            // An existing record keeps its id and fechaCreacion and is replaced by the put; a new
            // one is linked to the user just stored.
            if (record) {
                record->claveIngreso = protegida;
                record->fechaModificacion = QDateTime::currentDateTime();
            } else {
                record.emplace();
                record->user.set(usuario);
                record->claveIngreso = protegida;
                record->fechaCreacion = QDateTime::currentDateTime();
            }
            claveUsuarioModels(h).put(*record);
        });
    });
    co_await std::move(written);
}

}  // namespace

QCoro::Task<bool> DatabaseUsers::hayUsuarios() {
    QCoro::Task<bool> read = onStorage([](DbHandle& h) { return usuarioModels(h).count() > 0; });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<UsuarioModel>> DatabaseUsers::obtenerUsersPorCampo(std::optional<QString> texto) {
    QCoro::Task<std::vector<UsuarioModel>> read = onStorage([t = texto.value_or(QString())](DbHandle& h) {
        return usuarioModels(h)
            .where(Filter::contains("nombre", t) || Filter::contains("identificacion", t))
            .findAll();
    });
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<UsuarioModel>> DatabaseUsers::obtenerUserPorId(int64_t id) {
    QCoro::Task<std::optional<UsuarioModel>> read =
        onStorage([id](DbHandle& h) { return usuarioModels(h).get(id); });
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<UsuarioModel>> DatabaseUsers::obtenerSuperAdmin() {
    QCoro::Task<std::optional<UsuarioModel>> read = onStorage([](DbHandle& h) {
        // Takes the first match whatever its estado, so this can yield a deactivated user, unlike
        // the count in activeSuperAdmins.
        return usuarioModels(h).where(Filter::equalTo("perfil", QStringLiteral("Super Admin"))).findFirst();
    });
    co_return co_await std::move(read);
}

QCoro::Task<bool> DatabaseUsers::registrarUsuarioConClave(UsuarioModel usuario) {
    QCoro::Task<void> written =
        onStorage([usuario](DbHandle& h) mutable { h.writeTxnSync([&] { usuarioModels(h).put(usuario); }); });
    try {
        co_await std::move(written);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo registrar el usuario"), errorText(e));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> DatabaseUsers::registrarUsuarioConClaveInicial(UsuarioModel usuario, QString clave) {
    // Creating the task outside the try loses nothing: registerWithPassword is a coroutine, so
    // what it throws, a refused clave included, is kept in the task and rethrown at the co_await.
    // The false leaves out the check on the first user.
    QCoro::Task<void> written = registerWithPassword(std::move(usuario), std::move(clave), false);
    try {
        co_await std::move(written);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se registró el usuario"), errorText(e));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> DatabaseUsers::registrarUsuarioNuevo(UsuarioModel usuario, QString clave) {
    QCoro::Task<void> written = registerWithPassword(std::move(usuario), std::move(clave), true);
    co_await std::move(written);
}

QCoro::Task<void> DatabaseUsers::actualizarUserConfirmado(UsuarioModel usuario) {
    QCoro::Task<void> written = onStorage([usuario](DbHandle& h) mutable {
        // An edit can take away the last active Super Admin by changing perfil or estado, so the
        // put runs between the two counts.
        h.writeTxnSync([&] { keepingASuperAdmin(h, [&] { usuarioModels(h).put(usuario); }); });
    });
    co_await std::move(written);
}

QCoro::Task<void> DatabaseUsers::borrarUser(int64_t id) {
    QCoro::Task<void> written = onStorage([id](DbHandle& h) {
        h.writeTxnSync([&] { keepingASuperAdmin(h, [&] { usuarioModels(h).remove(id); }); });
    });
    co_await std::move(written);
}

QCoro::Task<void> DatabaseUsers::agregarClaveUsuario(ClaveUsuarioModel clave) {
    const std::optional<int64_t> userId = linkedUserId(clave.user);
    if (!userId) throw std::invalid_argument("La contraseña no está vinculada a un usuario");
    QCoro::Task<void> started = onStorage([clave, userId = *userId](DbHandle& h) mutable {
        // The rules and protect apply only to a bare digest, so a record that already holds the
        // protected form is not protected twice.
        if (!PasswordStorage::isProtected(clave.claveIngreso)) {
            const std::optional<UsuarioModel> stored = usuarioModels(h).get(userId);
            const QString identificacion =
                stored ? stored->identificacion
                       : (clave.user.value ? clave.user.value->identificacion : QString());
            if (const auto reason = PasswordStorage::rejectionReason(clave.claveIngreso, identificacion))
                throw std::invalid_argument(reason->toStdString());
            clave.claveIngreso = PasswordStorage::protect(clave.claveIngreso);
        }
        // The caller's await ends once this write is handed over, so a failure inside the
        // transaction is not thrown to him, while the refusals above are. The captured handle
        // stays alive until the write has run.
        h.writeTxnDetached([h = h.shared_from_this(), clave]() mutable { claveUsuarioModels(*h).put(clave); },
                           QStringLiteral("agregarClaveUsuario"));
    });
    co_await std::move(started);
}

QCoro::Task<std::optional<ClaveUsuarioModel>> DatabaseUsers::obtenerClaveUsuario(UsuarioModel usuario) {
    QCoro::Task<std::optional<ClaveUsuarioModel>> read =
        onStorage([userId = usuario.id](DbHandle& h) { return firstClaveOf(h, userId); });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabaseUsers::cambiarClaveUsuario(int64_t userId, QString clave) {
    QCoro::Task<void> written = onStorage([userId, clave](DbHandle& h) {
        const std::optional<UsuarioModel> usuario = usuarioModels(h).get(userId);
        if (!usuario) throw ClaveSinCambiar(QStringLiteral("El usuario ya no existe."));
        if (const auto reason = PasswordStorage::rejectionReason(clave, usuario->identificacion))
            throw std::invalid_argument(reason->toStdString());
        const QString protegida = PasswordStorage::protect(clave);
        h.writeTxnSync([&] {
            // Looked up inside the transaction, so no other write can fall between reading the
            // record and putting it back. Without a record the throw leaves before the put.
            std::optional<ClaveUsuarioModel> record = firstClaveOf(h, userId);
            if (!record)
                throw ClaveSinCambiar(QStringLiteral("El usuario no tiene una contraseña registrada."));
            record->claveIngreso = protegida;
            record->fechaModificacion = QDateTime::currentDateTime();
            claveUsuarioModels(h).put(*record);
        });
    });
    co_await std::move(written);
}

QCoro::Task<bool> DatabaseUsers::actualizarClaveUsuario(int64_t userId, QString clave) {
    try {
        QCoro::Task<void> written = cambiarClaveUsuario(userId, std::move(clave));
        co_await std::move(written);
        co_return true;
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo cambiar la contraseña"), errorText(e));
    }
    co_return false;
}

QCoro::Task<bool> DatabaseUsers::verificarClaveUsuario(int64_t userId, QString clave) {
    QCoro::Task<PasswordCheck> checking =
        onStorage([userId, clave](DbHandle& h) { return checkPassword(h, userId, clave); });
    const PasswordCheck check = co_await std::move(checking);
    if (!check.matches) co_return false;
    // Awaited before answering, but a failed upgrade is only logged there, so a correct clave
    // still gives true.
    co_await upgradeStoredPassword(check, clave);
    co_return true;
}

QCoro::Task<std::optional<UsuarioModel>> DatabaseUsers::loginUserConClave(QString correo, QString clave) {
    QCoro::Task<SignInCheck> checking = onStorage([correo, clave](DbHandle& h) {
        SignInCheck found;
        found.usuario = usuarioModels(h).where(Filter::equalTo("correo", correo)).findFirst();
        if (!found.usuario) {
            spendVerification(clave);
            return found;
        }
        found.password = checkPassword(h, found.usuario->id, clave);
        return found;
    });
    const SignInCheck found = co_await std::move(checking);
    if (!found.usuario || !found.password.matches) co_return std::nullopt;
    // Runs ahead of the estado test, so a deactivated user's older form is replaced too before he
    // is refused.
    co_await upgradeStoredPassword(found.password, clave);
    // Tested after the password and answered like a wrong one: the caller gets none in both cases
    // and cannot tell them apart.
    if (isDeactivated(*found.usuario)) co_return std::nullopt;
    co_return found.usuario;
}
