/*
 * Lists the stored properties of a payment type in a schema built on first use, and writes the
 * record as JSON.
 */
#include "model/tipo_pago_model.h"

const CollectionSchema<TipoPagoModel>& TipoPagoModel::schema() {
    static const CollectionSchema<TipoPagoModel> s = [] {
        CollectionSchema<TipoPagoModel> s("TipoPagoModel", 1288595701487375876);
        s.id(&TipoPagoModel::id)
            .property("activo", &TipoPagoModel::activo)
            .property("codigo", &TipoPagoModel::codigo)
            .property("nombre", &TipoPagoModel::nombre);
        return s;
    }();
    return s;
}

ordered_json TipoPagoModel::toJson() const {
    ordered_json j = ordered_json::object();
    // An empty id is written as null, so the key is present either way.
    j["id"] = id ? ordered_json(*id) : ordered_json();
    j["nombre"] = nombre;
    j["codigo"] = codigo;
    j["activo"] = activo;
    return j;
}
