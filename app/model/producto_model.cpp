#include "model/producto_model.h"

namespace {

// nlohmann converts a double to an integer silently; a quantity or id must be an integer.
int64_t integerAt(const ordered_json& json, const char* key) {
    const ordered_json& v = json.at(key);
    if (!v.is_number_integer())
        throw ordered_json::type_error::create(302, std::string("\"") + key + "\" no es un entero", &v);
    return v.get<int64_t>();
}

double numberAt(const ordered_json& json, const char* key) {
    const ordered_json& v = json.at(key);
    if (!v.is_number())
        throw ordered_json::type_error::create(302, std::string("\"") + key + "\" no es un número", &v);
    return v.get<double>();
}

// Missing and null both read as none.
const ordered_json* present(const ordered_json& json, const char* key) {
    auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

const CollectionSchema<ProductoModel>& ProductoModel::schema() {
    static const CollectionSchema<ProductoModel> s = [] {
        CollectionSchema<ProductoModel> s("ProductoModel", -8283790178398363742);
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
                   /*caseSensitive*/ true);
        return s;
    }();
    return s;
}

ordered_json ProductoModel::toJson() const {
    ordered_json j = ordered_json::object();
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
    if (present(json, "id")) p.id = integerAt(json, "id");
    p.descripcion = json.at("descripcion").get<QString>();
    p.codigoPrincipal = json.at("codigoPrincipal").get<QString>();
    if (const ordered_json* v = present(json, "codigoAuxiliar")) p.codigoAuxiliar = v->get<QString>();
    p.cantidadProducto = integerAt(json, "cantidadProducto");
    if (const ordered_json* v = present(json, "medida")) p.medida = v->get<QString>();
    p.precioUnitario = numberAt(json, "precioUnitario");
    p.descuentoUnitario = numberAt(json, "descuentoUnitario");
    if (present(json, "fechaCreacion")) p.fechaCreacion = dateTimeFromJson(json.at("fechaCreacion"));
    p.esSincronizado = true;
    p.estado = json.at("estado").get<QString>();
    p.cantidad = integerAt(json, "cantidad");
    if (present(json, "itbms")) p.itbms = numberAt(json, "itbms");
    p.kardex = json.at("kardex").get<bool>();
    if (const ordered_json* v = present(json, "codigoCPBS")) p.codigoCPBS = v->get<QString>();
    if (present(json, "idCPBS")) p.idCPBS = integerAt(json, "idCPBS");
    return p;
}
