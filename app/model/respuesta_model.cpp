/*
 * Declares how an error answer is stored. The schema is built once, on the first call, and later
 * calls return the same object; property indexes follow name order, not call order.
 */
#include "model/respuesta_model.h"

const CollectionSchema<RespuestaModel>& RespuestaModel::schema() {
    static const CollectionSchema<RespuestaModel> s = [] {
        CollectionSchema<RespuestaModel> s("RespuestaModel", -2636811032696486767);
        s.id(&RespuestaModel::id)
            .property("errors", &RespuestaModel::errors)
            .property("fecha", &RespuestaModel::fecha)
            .property("idVenta", &RespuestaModel::idVenta)
            .property("message", &RespuestaModel::message)
            .property("statusCode", &RespuestaModel::statusCode);
        return s;
    }();
    return s;
}
