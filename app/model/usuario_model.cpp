/*
 * Ties a user to storage and to JSON. schema() names the stored fields and the indexes used to
 * look users up, while toJson and fromJson carry the user as a JSON object. The two forms are kept
 * by hand: a new field has to be added to each, and esSincronizado is in the schema only.
 */
#include "model/usuario_model.h"

#include "model/json_fields.h"
#include "utils/json_text.h"

using json_fields::optionalDateTimeField;
using json_fields::optionalField;
using json_fields::requiredField;

// Built on the first call and shared by every later one, so the reference stays valid while the
// program runs. Each index names a field registered above it.
const CollectionSchema<UsuarioModel>& UsuarioModel::schema() {
    static const CollectionSchema<UsuarioModel> s = [] {
        CollectionSchema<UsuarioModel> s("UsuarioModel", 2482984709579779713);
        s.id(&UsuarioModel::id)
            .property("correo", &UsuarioModel::correo)
            .property("esSincronizado", &UsuarioModel::esSincronizado)
            .property("estado", &UsuarioModel::estado)
            .property("fechaCreacion", &UsuarioModel::fechaCreacion)
            .property("identificacion", &UsuarioModel::identificacion)
            .property("nombre", &UsuarioModel::nombre)
            .property("perfil", &UsuarioModel::perfil)
            .property("telefono", &UsuarioModel::telefono)
            .index("identificacion", -3330327338442821166, /*unique*/ true, /*hash*/ true,
                   /*caseSensitive*/ true)
            .index("correo", -6928770995677321851, /*unique*/ true, /*hash*/ true, /*caseSensitive*/ true);
        return s;
    }();
    return s;
}

ordered_json UsuarioModel::toJson() const {
    return ordered_json{
        {"id", id},
        {"nombre", nombre},
        {"identificacion", identificacion},
        {"correo", correo},
        {"telefono", telefono},
        {"perfil", perfil},
        {"estado", estado},
        {"fechaCreacion", isoDateTimeJson(fechaCreacion)},
    };
}

// Without a creation date the user gets a null QDateTime, not the current time. esSincronizado
// stays none, so a user who had it set no longer compares equal after toJson and fromJson.
UsuarioModel UsuarioModel::fromJson(const ordered_json& json) {
    UsuarioModel u;
    u.id = requiredField<int64_t>(json, "id");
    u.nombre = requiredField<QString>(json, "nombre");
    u.identificacion = requiredField<QString>(json, "identificacion");
    u.correo = optionalField<QString>(json, "correo");
    u.telefono = optionalField<QString>(json, "telefono");
    u.perfil = requiredField<QString>(json, "perfil");
    u.estado = requiredField<QString>(json, "estado");
    u.fechaCreacion = optionalDateTimeField(json, "fechaCreacion").value_or(QDateTime());
    return u;
}
