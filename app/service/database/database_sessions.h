#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>
#include <vector>

#include "model/auth_model.h"
#include "model/user_log_model.h"

// The signed-in session and the login logs of the users.
class DatabaseSessions {
  public:
    // asynchronous write, awaited: opens a login log and stores the session linked to the same user;
    // yields the stored session, carrying its id and userLogId. A session whose user is not stored
    // or is deactivated is refused before anything is written.
    QCoro::Task<AuthModel> loginUser(AuthModel sesion);
    // asynchronous write, awaited: closes the session's login log and removes every stored session.
    QCoro::Task<void> logoutUser(AuthModel sesion);
    // read: the session's login log; none when the session carries no userLogId or the log is gone.
    QCoro::Task<std::optional<UserLogModel>> obtenerUserLogPorId(AuthModel sesion);
    // read: the first stored session, or none, with its user as stored now (none when the user is
    // gone). AuthController restores it at start: a session of a deactivated user it signs out.
    QCoro::Task<std::optional<AuthModel>> authUser();
    // read: the logs whose user's nombre contains the text, ignoring case; oldest first. Logs of a
    // deleted user, or without a user, are never listed.
    QCoro::Task<std::vector<UserLogModel>> obtenerUserLogs(std::optional<QString> texto);

  protected:
    // Reached through Database, which opens the shared handle.
    DatabaseSessions() = default;
};
