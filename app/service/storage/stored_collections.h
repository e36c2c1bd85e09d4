/*
 * Gives callers one short, typed way from an open DbHandle to the collection of each record type,
 * so the template argument is written here and not at each use. Every function forwards to the
 * handle's collection template and keeps no state of its own. The handle is the one an onStorage
 * body receives, so these calls belong inside that body, on the storage thread that owns the
 * connection.
 */
#pragma once

// The collections of the open database by their records: authModels(h) is h.collection<AuthModel>().

#include "model/auth_model.h"
#include "model/aviso_fiscal_model.h"
#include "model/clave_usuario_model.h"
#include "model/cliente_model.h"
#include "model/firma_model.h"
#include "model/gasto_model.h"
#include "model/intento_model.h"
#include "model/metodo_pago_model.h"
#include "model/presence_model.h"
#include "model/producto_borrado_model.h"
#include "model/producto_model.h"
#include "model/rent_item_model.h"
#include "model/rent_model.h"
#include "model/respuesta_model.h"
#include "model/salary_model.h"
#include "model/tienda_model.h"
#include "model/tipo_pago_model.h"
#include "model/user_log_model.h"
#include "model/usuario_model.h"
#include "model/venta_model.h"
#include "service/storage/db_handle.h"

// Defined in the header, so inline is needed: without it, two source files including this header
// would each define the function and the link would fail.
inline Collection<AuthModel> authModels(DbHandle& h) {
    return h.collection<AuthModel>();
}

inline Collection<AvisoFiscalModel> avisoFiscalModels(DbHandle& h) {
    return h.collection<AvisoFiscalModel>();
}

inline Collection<ClaveUsuarioModel> claveUsuarioModels(DbHandle& h) {
    return h.collection<ClaveUsuarioModel>();
}

inline Collection<ClienteModel> clienteModels(DbHandle& h) {
    return h.collection<ClienteModel>();
}

inline Collection<FirmaModel> firmaModels(DbHandle& h) {
    return h.collection<FirmaModel>();
}

inline Collection<GastoModel> gastoModels(DbHandle& h) {
    return h.collection<GastoModel>();
}

inline Collection<IntentoModel> intentoModels(DbHandle& h) {
    return h.collection<IntentoModel>();
}

inline Collection<MetodoPagoModel> metodoPagoModels(DbHandle& h) {
    return h.collection<MetodoPagoModel>();
}

inline Collection<PresenceModel> presenceModels(DbHandle& h) {
    return h.collection<PresenceModel>();
}

// ProductoBorradoModel and ProductoModel are separate record types, so this collection and the one
// from productoModels are different C++ types.
inline Collection<ProductoBorradoModel> productoBorradoModels(DbHandle& h) {
    return h.collection<ProductoBorradoModel>();
}

inline Collection<ProductoModel> productoModels(DbHandle& h) {
    return h.collection<ProductoModel>();
}

inline Collection<RentItemModel> rentItemModels(DbHandle& h) {
    return h.collection<RentItemModel>();
}

// The handle is taken by non-const reference, so a const DbHandle or a temporary one does not
// compile here.
inline Collection<RentModel> rentModels(DbHandle& h) {
    return h.collection<RentModel>();
}

inline Collection<RespuestaModel> respuestaModels(DbHandle& h) {
    return h.collection<RespuestaModel>();
}

inline Collection<SalaryModel> salaryModels(DbHandle& h) {
    return h.collection<SalaryModel>();
}

inline Collection<TiendaModel> tiendaModels(DbHandle& h) {
    return h.collection<TiendaModel>();
}

inline Collection<TipoPagoModel> tipoPagoModels(DbHandle& h) {
    return h.collection<TipoPagoModel>();
}

inline Collection<UserLogModel> userLogModels(DbHandle& h) {
    return h.collection<UserLogModel>();
}

inline Collection<UsuarioModel> usuarioModels(DbHandle& h) {
    return h.collection<UsuarioModel>();
}

// A further record type needs its model header included above and a function of this same form,
// with the same type in the return and in the call.
inline Collection<VentaModel> ventaModels(DbHandle& h) {
    return h.collection<VentaModel>();
}
