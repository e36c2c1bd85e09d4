/*
 * Describes how a customer is stored and indexed, and writes one out as JSON. The two are
 * independent: the schema covers the synchronisation flag, while toJson leaves it out, so a new
 * field has to be added to each by hand.
 */
#include "model/cliente_model.h"

const CollectionSchema<ClienteModel>& ClienteModel::schema() {
    static const CollectionSchema<ClienteModel> s = [] {
        CollectionSchema<ClienteModel> s("ClienteModel", -8935630899739365906);
        // The two indexes differ on purpose: names may repeat and are indexed without regard to
        // case, while an identification is unique with case counting, so "ab-1" and "AB-1" can be
        // two customers.
        s.id(&ClienteModel::id)
            .property("correo", &ClienteModel::correo)
            .property("direccion", &ClienteModel::direccion)
            .property("dv", &ClienteModel::dv)
            .property("esSincronizado", &ClienteModel::esSincronizado, true)
            .property("estado", &ClienteModel::estado)
            .property("fechaCreacion", &ClienteModel::fechaCreacion)
            .property("idUbicacionGeografica", &ClienteModel::idUbicacionGeografica)
            .property("identificacion", &ClienteModel::identificacion)
            .property("nombre", &ClienteModel::nombre)
            .property("pais", &ClienteModel::pais)
            .property("telefono", &ClienteModel::telefono)
            .property("tipoContribuyente", &ClienteModel::tipoContribuyente)
            .property("tipoReceptor", &ClienteModel::tipoReceptor)
            .property("ubicacionSecuencial", &ClienteModel::ubicacionSecuencial)
            .index("nombre", -8239814765453414572, /*unique*/ false, /*hash*/ true, /*caseSensitive*/ false)
            .index("identificacion", -3330327338442821166, /*unique*/ true, /*hash*/ true,
                   /*caseSensitive*/ true)
            .searchedText({"nombre", "identificacion"});
        return s;
    }();
    return s;
}

ordered_json ClienteModel::toJson() const {
    // ordered_json keeps keys in the order they are assigned, so moving a line below changes the
    // order of the output.
    ordered_json j = ordered_json::object();
    // An absent number is written as null, so the key is there either way.
    j["id"] = id ? ordered_json(*id) : ordered_json();
    j["nombre"] = nombre;
    j["telefono"] = telefono;
    j["identificacion"] = identificacion;
    j["direccion"] = direccion;
    j["estado"] = estado;
    j["fechaCreacion"] = isoDateTimeJson(fechaCreacion);
    j["correo"] = correo;
    j["tipoReceptor"] = tipoReceptor;
    j["tipoContribuyente"] = tipoContribuyente;
    j["ubicacionSecuencial"] = ubicacionSecuencial;
    j["pais"] = pais;
    j["dv"] = dv;
    j["idUbicacionGeografica"] =
        idUbicacionGeografica ? ordered_json(*idUbicacionGeografica) : ordered_json();
    return j;
}
