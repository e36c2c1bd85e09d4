/*
 * Describes the stored form of a user's password record, linked to its owner. The mapping names
 * claveIngreso as it stands and does no protecting of its own.
 */
#include "model/clave_usuario_model.h"

const CollectionSchema<ClaveUsuarioModel>& ClaveUsuarioModel::schema() {
    static const CollectionSchema<ClaveUsuarioModel> s = [] {
        CollectionSchema<ClaveUsuarioModel> s("ClaveUsuarioModel", -2527444341285950511);
        s.id(&ClaveUsuarioModel::id)
            .property("claveIngreso", &ClaveUsuarioModel::claveIngreso)
            .property("fechaCreacion", &ClaveUsuarioModel::fechaCreacion)
            .property("fechaModificacion", &ClaveUsuarioModel::fechaModificacion)
            .link("user", -5728573110822917382, &ClaveUsuarioModel::user);
        return s;
    }();
    return s;
}
