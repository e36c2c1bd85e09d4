/*
 * Holds one process-wide computed value whose evaluation reads the stored API answers from the
 * local database.
 */
#include "controller/api_log_controller.h"

#include "service/database/database.h"

ApiLogController::ApiLogController() : apiLogs([] { return fetchApiLogs(); }) {}

QCoro::Task<std::vector<RespuestaModel>> ApiLogController::fetchApiLogs() {
    co_return co_await Database().obtenerApiLogs();
}

ApiLogController& apiLogController() {
    static auto* c = new ApiLogController;
    return *c;
}
