#include "model/usuario_model.h"

#include "utils/json_text.h"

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

UsuarioModel UsuarioModel::fromJson(const ordered_json& json) {
    UsuarioModel u;
    u.id = json.at("id").get<int64_t>();
    u.nombre = json.at("nombre").get<QString>();
    u.identificacion = json.at("identificacion").get<QString>();
    u.correo = json.value("correo", ordered_json()).get<std::optional<QString>>();
    u.telefono = json.value("telefono", ordered_json()).get<std::optional<QString>>();
    u.perfil = json.at("perfil").get<QString>();
    u.estado = json.at("estado").get<QString>();
    u.fechaCreacion = dateTimeFromJson(json.value("fechaCreacion", ordered_json())).value_or(QDateTime());
    return u;
}
