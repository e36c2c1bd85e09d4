/*
 * Maps a due payment to its stored collection and to a JSON object. The schema pairs stored names
 * with struct members, while toJson and fromJson share one set of keys, so a field added to all
 * forms needs a line in each of the three. esSincronizado is in the schema alone: a payment read
 * from JSON has the default true, whatever the flag was when it was written.
 */
#include "model/metodo_pago_model.h"

#include "model/json_fields.h"

const CollectionSchema<MetodoPagoModel>& MetodoPagoModel::schema() {
    // The lambda runs once, on the first call; later calls return the same object. Its inner s is
    // a separate, non-const object, so the chained calls can fill it before it becomes the const
    // one.
    static const CollectionSchema<MetodoPagoModel> s = [] {
        CollectionSchema<MetodoPagoModel> s("MetodoPagoModel", -3428341120686136794);
        s.id(&MetodoPagoModel::id)
            .property("cantidad", &MetodoPagoModel::cantidad)
            .property("esSincronizado", &MetodoPagoModel::esSincronizado, true)
            .property("estado", &MetodoPagoModel::estado)
            .property("factura", &MetodoPagoModel::factura)
            .property("fechaCreacion", &MetodoPagoModel::fechaCreacion)
            .property("fechaIngreso", &MetodoPagoModel::fechaIngreso)
            .property("fechaVencimiento", &MetodoPagoModel::fechaVencimiento)
            .property("itemCantidad", &MetodoPagoModel::itemCantidad)
            .property("itemNombre", &MetodoPagoModel::itemNombre)
            .property("nombre", &MetodoPagoModel::nombre)
            .property("nota", &MetodoPagoModel::nota);
        return s;
    }();
    return s;
}

ordered_json MetodoPagoModel::toJson() const {
    // Each inner pair starts with a string, so nlohmann builds an object, and ordered_json keeps
    // the keys in this order.
    return ordered_json{{"id", id},
                        {"nombre", nombre},
                        {"factura", factura},
                        {"itemNombre", itemNombre},
                        {"itemCantidad", itemCantidad},
                        {"cantidad", cantidad},
                        {"estado", estado},
                        {"nota", nota},
                        {"fechaIngreso", isoDateTimeJson(fechaIngreso)},
                        {"fechaVencimiento", isoDateTimeJson(fechaVencimiento)},
                        {"fechaCreacion", isoDateTimeJson(fechaCreacion)}};
}

MetodoPagoModel MetodoPagoModel::fromJson(const ordered_json& json) {
    using namespace json_fields;
    // A bad field throws before m is returned, so no half-filled payment gets out. With several
    // bad fields, the first in this order is reported.
    MetodoPagoModel m;
    m.id = requiredField<int64_t>(json, "id");
    m.nombre = requiredField<QString>(json, "nombre");
    m.factura = optionalField<QString>(json, "factura");
    m.itemNombre = optionalField<QString>(json, "itemNombre");
    m.itemCantidad = requiredField<int64_t>(json, "itemCantidad");
    m.cantidad = requiredField<int64_t>(json, "cantidad");
    m.estado = requiredField<QString>(json, "estado");
    m.nota = optionalField<QString>(json, "nota");
    m.fechaIngreso = requiredDateTimeField(json, "fechaIngreso");
    m.fechaVencimiento = requiredDateTimeField(json, "fechaVencimiento");
    m.fechaCreacion = optionalDateTimeField(json, "fechaCreacion");
    return m;
}
