/*
 * Lists the login logs for the current search through one shared controller; the list names
 * `busqueda` as its source and passes its value to the database query.
 */
#include "controller/user_log_controller.h"

#include "service/database/database.h"

UserLogController::UserLogController()
    : userLogs([this] { return fetchUserLogs(busqueda.value()); }, {&busqueda}) {}

QCoro::Task<std::vector<UserLogModel>> UserLogController::fetchUserLogs(std::optional<QString> busqueda) {
    co_return co_await Database().obtenerUserLogs(std::move(busqueda));
}

UserLogController& userLogController() {
    static auto* c = new UserLogController;
    return *c;
}
