#include "model/collections.h"

#include "model/gasto_model.h"
#include "model/metodo_pago_model.h"
#include "model/presence_model.h"
#include "model/rent_item_model.h"
#include "model/rent_model.h"
#include "model/salary_model.h"
#include "model/schema.h"

const std::vector<const SchemaInfo*>& collectionSchemas() {
    static const std::vector<const SchemaInfo*> schemas = {
        &PresenceModel::schema(),
        &RentItemModel::schema(),
        &RentModel::schema(),
        &GastoModel::schema(),
        &SalaryModel::schema(),
        &MetodoPagoModel::schema(),
    };
    return schemas;
}
