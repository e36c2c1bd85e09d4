/*
 * Stores presence records and gives the presence screens a user lookup and the database's sync.
 * recordPresence checks the input first, then the profile, and builds and writes the record only
 * when both allow it.
 */
#include "controller/presence_operations.h"

#include "controller/presence_controller.h"
#include "service/database/database.h"
#include "utils/id_generator.h"

std::optional<QString> presenceStatusError(const PresenceInput& input) {
    if (input.status) return std::nullopt;
    return QStringLiteral("You need to select a status type.");
}

QCoro::Task<PresenceRecording> recordPresence(PresenceInput input) {
    // Starts as invalido, so the input check below can return it unchanged.
    PresenceRecording outcome{{RecordWrite::Resultado::invalido, {}}, {}};
    if (presenceStatusError(input) || !input.user) co_return outcome;
    QCoro::Task<std::optional<RecordWrite>> permiso = refusedByProfile();
    if (std::optional<RecordWrite> refused = co_await std::move(permiso)) {
        // The cast assigns only the RecordWrite part and leaves registro alone. On a refusal
        // registro is still blank; after the write it is filled in even if the write failed, so
        // read the result first.
        static_cast<RecordWrite&>(outcome) = *refused;
        co_return outcome;
    }
    PresenceModel& presence = outcome.registro;
    presence.id = nextClockId();
    presence.user = *input.user;
    presence.status = name(*input.status);
    presence.note = input.note;
    presence.createdAt = QDateTime::currentDateTime();
    QCoro::Task<RecordWrite> write =
        committedWrite(Database().addPresense(presence), QStringLiteral("No se pudo guardar la asistencia"),
                       &presenceController().presences);
    static_cast<RecordWrite&>(outcome) = co_await std::move(write);
    co_return outcome;
}

QCoro::Task<std::optional<UsuarioModel>> presenceUser(int64_t id) {
    co_return co_await Database().obtenerUserPorId(id);
}

QCoro::Task<void> syncPresences() {
    QCoro::Task<void> sync = Database().presenseSync();
    co_await std::move(sync);
}
