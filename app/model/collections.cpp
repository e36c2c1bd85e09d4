#include "model/collections.h"

#include "model/respuesta_model.h"
#include "model/schema.h"
#include "model/venta_model.h"

const std::vector<const SchemaInfo*>& collectionSchemas() {
    static const std::vector<const SchemaInfo*> schemas = {
        &VentaModel::schema(),
        &RespuestaModel::schema(),
    };
    return schemas;
}
