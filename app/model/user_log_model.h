#pragma once

#include <QDateTime>
#include <optional>

#include "model/usuario_model.h"

// One sign-in: when it began and, once the session has ended, when it ended.
struct UserLogModel {
    int64_t id = kAutoIncrement;
    Link<UsuarioModel> user;
    QDateTime fechaLogin = QDateTime::currentDateTime();
    std::optional<QDateTime> fechaLogOut;  // none while the session is open

    static const CollectionSchema<UserLogModel>& schema();
};
