#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// json_text.h first: its JSON conversions of QString must be declared before schema.h is read.
#include "utils/json_text.h"

#include "model/schema.h"

// A person who signs in at the counter and in the back office. His password lives apart, in a
// ClaveUsuarioModel linked to him.
struct UsuarioModel {
    // The user form gives a new user the clock in microseconds and keeps it on edits.
    int64_t id = 0;
    QString nombre;
    QString identificacion;         // unique among users
    std::optional<QString> correo;  // the sign-in e-mail; unique among users
    std::optional<QString> telefono;
    QString perfil;  // a text of TipoPerfil
    QString estado;  // a text of TipoEstado
    QDateTime fechaCreacion;
    std::optional<bool> esSincronizado;  // no operation sets it

    bool operator==(const UsuarioModel&) const = default;

    static const CollectionSchema<UsuarioModel>& schema();

    // "id", "nombre", "identificacion", "correo", "telefono", "perfil", "estado", "fechaCreacion".
    ordered_json toJson() const;
    static UsuarioModel fromJson(const ordered_json& json);
};
