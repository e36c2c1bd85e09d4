#pragma once

#include <vector>

#include "model/respuesta_model.h"
#include "utils/reactive/computed.h"

// The stored error answers of the authorisation service, for the API log screen.
class ApiLogController {
  public:
    ApiLogController();

    // Oldest first; storing an answer does not refresh it.
    Computed<std::vector<RespuestaModel>> apiLogs;

  private:
    static QCoro::Task<std::vector<RespuestaModel>> fetchApiLogs();
};

ApiLogController& apiLogController();
