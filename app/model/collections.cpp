#include "model/collections.h"

#include "model/auth_model.h"
#include "model/clave_usuario_model.h"
#include "model/schema.h"
#include "model/tienda_model.h"
#include "model/user_log_model.h"
#include "model/usuario_model.h"

const std::vector<const SchemaInfo*>& collectionSchemas() {
    static const std::vector<const SchemaInfo*> schemas = {
        &UsuarioModel::schema(),      &AuthModel::schema(),    &TiendaModel::schema(),
        &ClaveUsuarioModel::schema(), &UserLogModel::schema(),
    };
    return schemas;
}
