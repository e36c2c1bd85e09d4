/*
 * Opens and closes the signed-in session and reads it back along with the login logs. Signing in
 * checks the linked user, then writes a log and the session in one transaction; signing out closes
 * that log and clears the sessions in another. The session's userLogId ties the two records. Both
 * writes are awaited twice: until the body has queued them, then until they finish.
 */
#include <qcoro/qcorofuture.h>

#include <stdexcept>

#include "enum/estado_enum.h"
#include "service/database/database_sessions.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"

namespace {

// A loaded user wins over the bare id: with value id 7 and targetId 3 the result is 7. Empty only
// when the link has neither.
std::optional<int64_t> linkedUserId(const Link<UsuarioModel>& link) {
    if (link.value) return link.value->id;
    return link.targetId;
}

bool isDeactivated(const UsuarioModel& u) {
    return esDesactivado(u.estado);
}

}  // namespace

QCoro::Task<AuthModel> DatabaseSessions::loginUser(AuthModel sesion) {
    const std::optional<int64_t> userId = linkedUserId(sesion.user);
    if (!userId) throw std::invalid_argument("La sesión no tiene usuario");
    // Filled on the storage thread; read here only once the write has finished.
    auto stored = std::make_shared<AuthModel>(std::move(sesion));
    QCoro::Task<QFuture<void>> queued = onStorage([userId = *userId, stored](DbHandle& h) {
        const std::optional<UsuarioModel> usuario = usuarioModels(h).get(userId);
        if (!usuario) throw std::invalid_argument("El usuario de la sesión no existe");
        if (isDeactivated(*usuario)) throw std::runtime_error("El usuario está desactivado");
        // The record just read replaces the caller's copy, so the log and the session both link to
        // the user as stored now.
        stored->user.set(*usuario);
        return h.writeTxnAsync([h = h.shared_from_this(), stored] {
            UserLogModel log;
            log.user.set(*stored->user.value);
            log.fechaLogin = QDateTime::currentDateTime();
            // The log goes first because the session takes its id two lines below.
            userLogModels(*h).put(log);
            AuthModel session = *stored;
            session.userLogId = log.id;
            authModels(*h).put(session);
            *stored = std::move(session);
        });
    });
    QFuture<void> written = co_await std::move(queued);
    co_await written;
    co_return *stored;
}

QCoro::Task<void> DatabaseSessions::logoutUser(AuthModel sesion) {
    QCoro::Task<QFuture<void>> queued = onStorage([sesion](DbHandle& h) {
        return h.writeTxnAsync([h = h.shared_from_this(), sesion] {
            std::optional<int64_t> logId = sesion.userLogId;
            // A caller's copy without userLogId can still close its log through the stored session
            // of the same id; one that still has kAutoIncrement has no record to look up.
            if (!logId && sesion.id != kAutoIncrement) {
                if (const auto stored = authModels(*h).get(sesion.id)) logId = stored->userLogId;
            }
            if (logId) {
                if (std::optional<UserLogModel> log = userLogModels(*h).get(*logId)) {
                    log->fechaLogOut = QDateTime::currentDateTime();
                    userLogModels(*h).put(*log);
                }
            }
            // Runs even when no log was found, so signing out does not depend on one.
            authModels(*h).clear();
        });
    });
    QFuture<void> written = co_await std::move(queued);
    co_await written;
}

QCoro::Task<std::optional<UserLogModel>> DatabaseSessions::obtenerUserLogPorId(AuthModel sesion) {
    if (!sesion.userLogId) co_return std::nullopt;
    QCoro::Task<std::optional<UserLogModel>> read =
        onStorage([logId = *sesion.userLogId](DbHandle& h) { return userLogModels(h).get(logId); });
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<AuthModel>> DatabaseSessions::authUser() {
    QCoro::Task<std::vector<AuthModel>> read = onStorage([](DbHandle& h) { return authModels(h).findAll(); });
    const std::vector<AuthModel> sesiones = co_await std::move(read);
    if (sesiones.empty()) co_return std::nullopt;
    co_return sesiones.front();
}

QCoro::Task<std::vector<UserLogModel>> DatabaseSessions::obtenerUserLogs(std::optional<QString> texto) {
    QCoro::Task<std::vector<UserLogModel>> read = onStorage([t = texto.value_or(QString())](DbHandle& h) {
        return userLogModels(h).where(Filter::link("user", Filter::contains("nombre", t))).findAll();
    });
    co_return co_await std::move(read);
}
