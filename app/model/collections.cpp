#include "model/collections.h"

#include "model/auth_model.h"
#include "model/clave_usuario_model.h"
#include "model/cliente_model.h"
#include "model/firma_model.h"
#include "model/gasto_model.h"
#include "model/metodo_pago_model.h"
#include "model/presence_model.h"
#include "model/producto_model.h"
#include "model/rent_item_model.h"
#include "model/rent_model.h"
#include "model/respuesta_model.h"
#include "model/salary_model.h"
#include "model/schema.h"
#include "model/tienda_model.h"
#include "model/tipo_pago_model.h"
#include "model/user_log_model.h"
#include "model/usuario_model.h"
#include "model/venta_model.h"

const std::vector<const SchemaInfo*>& collectionSchemas() {
    static const std::vector<const SchemaInfo*> schemas = {
        &ProductoModel::schema(),     &ClienteModel::schema(),  &VentaModel::schema(),
        &UsuarioModel::schema(),      &AuthModel::schema(),     &TiendaModel::schema(),
        &PresenceModel::schema(),     &RentItemModel::schema(), &RentModel::schema(),
        &GastoModel::schema(),        &SalaryModel::schema(),   &MetodoPagoModel::schema(),
        &ClaveUsuarioModel::schema(), &UserLogModel::schema(),  &FirmaModel::schema(),
        &RespuestaModel::schema(),    &TipoPagoModel::schema(),
    };
    return schemas;
}
