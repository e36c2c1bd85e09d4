#pragma once

#include <QDateTime>
#include <optional>

#include "model/usuario_model.h"

// The sign-in session: the signed-in user, kept across restarts until he signs out.
struct AuthModel {
    int64_t id = kAutoIncrement;
    Link<UsuarioModel> user;
    QDateTime createdAt = QDateTime::currentDateTime();
    std::optional<int64_t> userLogId;  // the session's login log

    static const CollectionSchema<AuthModel>& schema();
};
