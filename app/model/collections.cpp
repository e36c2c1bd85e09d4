#include "model/collections.h"

#include "model/firma_model.h"
#include "model/schema.h"

const std::vector<const SchemaInfo*>& collectionSchemas() {
    static const std::vector<const SchemaInfo*> schemas = {
        &FirmaModel::schema(),
    };
    return schemas;
}
