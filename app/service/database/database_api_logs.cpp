// The record first: its JSON conversions must come before the schema mechanism.
#include "model/respuesta_model.h"

#include <qcoro/qcorofuture.h>

#include "service/database/database_api_logs.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"

// The co_await covers only handing the transaction over, so a caller that resumes cannot take the
// record as stored.
QCoro::Task<void> DatabaseApiLogs::crearRepuesta(RespuestaModel respuesta) {
    QCoro::Task<void> started = onStorage([respuesta](DbHandle& h) {
        // The body may run after this lambda has returned, so it owns a shared handle and its own
        // copy of the answer rather than the reference h.
        h.writeTxnDetached(
            [h = h.shared_from_this(), respuesta]() mutable {
                // Throwing before the put leaves the collection untouched.
                if (!respuesta.fecha.isValid())
                    throw DatabaseError(QStringLiteral("Una respuesta de error sin fecha no se guarda"));
                h->collection<RespuestaModel>().put(respuesta);
            },
            QStringLiteral("crearRepuesta"));
    });
    co_await std::move(started);
}

QCoro::Task<std::vector<RespuestaModel>> DatabaseApiLogs::obtenerApiLogs() {
    QCoro::Task<std::vector<RespuestaModel>> read =
        onStorage([](DbHandle& h) { return h.collection<RespuestaModel>().findAll(); });
    co_return co_await std::move(read);
}
