/*
 * Describes the stored form of a product and converts it to and from JSON. fromJson takes most
 * values through the json_fields readers, which give none for a missing or null key, and required
 * turns that none into an error for the fields that must be there. The round trip is not exact,
 * because toJson replaces some none values with defaults: a product whose itbms is none comes back
 * with 0.0 and no longer compares equal to the first.
 */
#include "model/producto_model.h"

#include "model/json_fields.h"

using json_fields::required;

const CollectionSchema<ProductoModel>& ProductoModel::schema() {
    static const CollectionSchema<ProductoModel> s = [] {
        CollectionSchema<ProductoModel> s("ProductoModel", -8283790178398363742);
        // The index on cantidadProducto is not unique because many products can share one stock
        // figure, such as 0. Both names given to searchedText are properties registered above it.
        s.id(&ProductoModel::id)
            .property("cantidad", &ProductoModel::cantidad)
            .property("cantidadProducto", &ProductoModel::cantidadProducto)
            .property("codigoAuxiliar", &ProductoModel::codigoAuxiliar)
            .property("codigoCPBS", &ProductoModel::codigoCPBS)
            .property("codigoPrincipal", &ProductoModel::codigoPrincipal)
            .property("descripcion", &ProductoModel::descripcion)
            .property("descuentoUnitario", &ProductoModel::descuentoUnitario)
            .property("esSincronizado", &ProductoModel::esSincronizado, true)
            .property("estado", &ProductoModel::estado)
            .property("fechaCreacion", &ProductoModel::fechaCreacion)
            .property("idCPBS", &ProductoModel::idCPBS)
            .property("itbms", &ProductoModel::itbms)
            .property("kardex", &ProductoModel::kardex)
            .property("medida", &ProductoModel::medida)
            .property("precioUnitario", &ProductoModel::precioUnitario)
            .index("codigoPrincipal", 4758620022346715222, /*unique*/ true, /*hash*/ true,
                   /*caseSensitive*/ true)
            // The out-of-stock list reads its few products from this index.
            .index("cantidadProducto", -2871946631520489310, /*unique*/ false, /*hash*/ false)
            .searchedText({"descripcion", "codigoPrincipal"});
        return s;
    }();
    return s;
}

ordered_json ProductoModel::toJson() const {
    // The object keeps insertion order, so the order of these assignments is the order of the keys
    // in the output.
    ordered_json j = ordered_json::object();
    // A default-built ordered_json is null, so a product without an id still writes the key, and
    // fromJson reads that null as none.
    j["id"] = id ? ordered_json(*id) : ordered_json();
    j["descripcion"] = descripcion;
    j["codigoPrincipal"] = codigoPrincipal;
    j["codigoAuxiliar"] = codigoAuxiliar.value_or(QString(""));
    j["cantidadProducto"] = cantidadProducto;
    j["medida"] = medida.value_or(QString(""));
    j["precioUnitario"] = precioUnitario;
    j["descuentoUnitario"] = descuentoUnitario;
    j["fechaCreacion"] = isoDateTimeJson(fechaCreacion);
    j["estado"] = estado;
    j["cantidad"] = cantidad;
    j["itbms"] = itbms.value_or(0.0);
    j["kardex"] = kardex ? ordered_json(*kardex) : ordered_json();
    j["codigoCPBS"] = codigoCPBS;
    j["idCPBS"] = idCPBS ? ordered_json(*idCPBS) : ordered_json();
    return j;
}

ProductoModel ProductoModel::fromJson(const ordered_json& json) {
    ProductoModel p;
    // The readers do not fail on a json that is not an object. Given [], id is none, then
    // descripcion is none, and required throws out_of_range 403 with: falta "descripcion".
    p.id = json_fields::integer(json, "id");
    p.descripcion = required(json_fields::text(json, "descripcion"), "descripcion");
    p.codigoPrincipal = required(json_fields::text(json, "codigoPrincipal"), "codigoPrincipal");
    p.codigoAuxiliar = json_fields::text(json, "codigoAuxiliar");
    p.cantidadProducto = required(json_fields::integer(json, "cantidadProducto"), "cantidadProducto");
    p.medida = json_fields::text(json, "medida");
    // number accepts 2 as well as 2.5, whereas the integer reader used for the quantities refuses
    // 2.0.
    p.precioUnitario = required(json_fields::number(json, "precioUnitario"), "precioUnitario");
    p.descuentoUnitario = required(json_fields::number(json, "descuentoUnitario"), "descuentoUnitario");
    p.fechaCreacion = json_fields::optionalDateTimeField(json, "fechaCreacion");
    // The flag is set here whatever the JSON holds, so a copy made through JSON from a product
    // with false comes out true.
    p.esSincronizado = true;
    p.estado = required(json_fields::text(json, "estado"), "estado");
    p.cantidad = required(json_fields::integer(json, "cantidad"), "cantidad");
    p.itbms = json_fields::number(json, "itbms");
    p.kardex = required(json_fields::boolean(json, "kardex"), "kardex");
    p.codigoCPBS = json_fields::text(json, "codigoCPBS");
    p.idCPBS = json_fields::integer(json, "idCPBS");
    return p;
}
