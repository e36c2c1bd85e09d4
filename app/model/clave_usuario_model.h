#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "model/usuario_model.h"

// A user's password. In the database `claveIngreso` holds the protected form of the password digest
// (helper/password_storage.h), never the digest itself; callers hand in the digest and compare
// through Database::verificarClaveUsuario / loginUserConClave, never by reading this field.
struct ClaveUsuarioModel {
    int64_t id = kAutoIncrement;
    Link<UsuarioModel> user;
    QString claveIngreso;  // must be set before the record is stored
    QDateTime fechaCreacion = QDateTime::currentDateTime();
    std::optional<QDateTime> fechaModificacion;

    static const CollectionSchema<ClaveUsuarioModel>& schema();
};
