// The record first: its JSON conversions must come before the schema mechanism.
#include "model/respuesta_model.h"

#include <qcoro/qcorofuture.h>

#include "service/database.h"

QCoro::Task<void> Database::crearRepuesta(RespuestaModel respuesta) {
    Handle h = co_await db();
    // The lambda takes its own copies of the handle and the record, since this coroutine does not
    // await the write and may have ended when it runs.
    h->writeTxnDetached(
        [h, respuesta]() mutable {
            // Thrown ahead of the put, so an undated record never reaches the collection.
            if (!respuesta.fecha.isValid())
                throw DatabaseError(QStringLiteral("Una respuesta de error sin fecha no se guarda"));
            h->collection<RespuestaModel>().put(respuesta);
        },
        QStringLiteral("crearRepuesta"));
}

QCoro::Task<std::vector<RespuestaModel>> Database::obtenerApiLogs() {
    Handle h = co_await db();
    co_return h->collection<RespuestaModel>().findAll();
}
