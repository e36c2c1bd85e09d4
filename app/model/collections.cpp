#include "model/collections.h"

#include "model/cliente_model.h"
#include "model/producto_model.h"
#include "model/schema.h"
#include "model/tipo_pago_model.h"

const std::vector<const SchemaInfo*>& collectionSchemas() {
    static const std::vector<const SchemaInfo*> schemas = {
        &ProductoModel::schema(),
        &ClienteModel::schema(),
        &TipoPagoModel::schema(),
    };
    return schemas;
}
