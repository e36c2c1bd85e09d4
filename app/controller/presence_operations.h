#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>

#include "controller/record_write.h"
#include "enum/absense_enum.h"
#include "model/presence_model.h"
#include "model/usuario_model.h"

// What the presence sheet holds.
struct PresenceInput {
    std::optional<int64_t> user;  // none while nobody is chosen
    std::optional<AbsenseEnum> status;
    QString note;
};

// "You need to select a status type." while no status is chosen.
std::optional<QString> presenceStatusError(const PresenceInput& input);

// The outcome of recording a presence, with the record as stored when it was.
struct PresenceRecording : RecordWrite {
    PresenceModel registro;
};

// Stores a check-in or check-out of the chosen user, made now. Nothing is stored without a status or
// a user (`invalido`). Once committed, the list reads again.
QCoro::Task<PresenceRecording> recordPresence(PresenceInput input);

// The name a presence row shows for its user; none when the user is no longer stored.
QCoro::Task<std::optional<UsuarioModel>> presenceUser(int64_t id);

// The presence page's "Sync".
QCoro::Task<void> syncPresences();
