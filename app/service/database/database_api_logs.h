#pragma once

#include <qcoro/qcorotask.h>
#include <vector>

struct RespuestaModel;

// The stored error answers of the back-end and of the invoicing service.
class DatabaseApiLogs {
  public:
    // asynchronous write, not awaited: an answer whose fecha was never set is not stored (the failure
    // is logged at SEVERE).
    QCoro::Task<void> crearRepuesta(RespuestaModel respuesta);
    // read: every answer, oldest first.
    QCoro::Task<std::vector<RespuestaModel>> obtenerApiLogs();

  protected:
    // Reached through Database, which opens the shared handle.
    DatabaseApiLogs() = default;
};
