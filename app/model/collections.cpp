#include "model/collections.h"

#include "model/auth_model.h"
#include "model/clave_usuario_model.h"
#include "model/cliente_model.h"
#include "model/producto_model.h"
#include "model/tienda_model.h"
#include "model/tipo_pago_model.h"
#include "model/user_log_model.h"
#include "model/usuario_model.h"
#include "model/schema.h"

const std::vector<const SchemaInfo*>& collectionSchemas() {
    static const std::vector<const SchemaInfo*> schemas = {
        &ProductoModel::schema(),
        &ClienteModel::schema(),
        &UsuarioModel::schema(),
        &AuthModel::schema(),
        &TiendaModel::schema(),
        &ClaveUsuarioModel::schema(),
        &UserLogModel::schema(),
        &TipoPagoModel::schema(),
    };
    return schemas;
}
