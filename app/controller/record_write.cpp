/*
 * Turns the end of a database write or of a profile check into an outcome a form can show.
 * Exceptions derived from std::exception stop here: one from a write becomes fallido, one from the
 * check becomes a refusal.
 */
#include "controller/record_write.h"

#include <exception>

#include "controller/auth_controller.h"
#include "model/database_error.h"
#include "utils/logger.h"
#include "utils/reactive/computed.h"

QString motivoDelFallo(const std::exception& e) {
    // The cast gives null for other exception types, which fall through to errorText.
    if (const auto* db = dynamic_cast<const DatabaseError*>(&e)) return db->motivo();
    return errorText(e);
}

QString textoSinPermiso() {
    return QStringLiteral("Su perfil no permite esta acción.");
}

QCoro::Task<RecordWrite> committedWrite(QCoro::Task<void> write, QString what, ComputedBase* list) {
    try {
        // A failed write throws at this await, so the return below leaves the list unrefreshed.
        co_await std::move(write);
    } catch (const std::exception& e) {
        appLog().severe(what, errorText(e));
        co_return RecordWrite{RecordWrite::Resultado::fallido, motivoDelFallo(e)};
    }
    list->refresh();
    co_return RecordWrite{RecordWrite::Resultado::hecho, {}};
}

QCoro::Task<std::optional<RecordWrite>> refusedByProfile() {
    // Starts as false, so a check that throws ends in the refusal.
    bool permitida = false;
    try {
        QCoro::Task<bool> check = accionRestringidaPermitida();
        permitida = co_await std::move(check);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer el perfil del usuario"), errorText(e));
    }
    if (permitida) co_return std::nullopt;
    co_return RecordWrite{RecordWrite::Resultado::sinPermiso, textoSinPermiso()};
}
