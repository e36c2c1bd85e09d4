#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "model/user_log_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The login logs for the log screen, searched by the user's name.
class UserLogController {
  public:
    UserLogController();

    Observable<std::optional<QString>> busqueda;
    Computed<std::vector<UserLogModel>> userLogs;

  private:
    static QCoro::Task<std::vector<UserLogModel>> fetchUserLogs(std::optional<QString> busqueda);
};

UserLogController& userLogController();
