#include "model/collections.h"

#include "model/schema.h"

const std::vector<const SchemaInfo*>& collectionSchemas() {
    static const std::vector<const SchemaInfo*> schemas = {
    };
    return schemas;
}
