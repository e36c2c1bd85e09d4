/*
 * Describes sales and their lines to the database and writes them as JSON. A sale holds its lines
 * as embedded values, each with its own schema, and VentaModel::toJson calls the line's toJson for
 * every item. The signed document is kept as a list of integers; setXmlFirmado and xmlFirmadoUint8
 * convert between that list and bytes, so a change to one needs the matching change in the other.
 * Lines can be read back from JSON, whole sales cannot.
 */
#include "model/venta_model.h"

#include "model/json_fields.h"

using json_fields::optionalField;
using json_fields::orNull;

// Made on first use and then shared. There is no id() call as in a collection: a line's id is an
// ordinary property holding the product sold, so two lines may carry the same one.
const EmbeddedSchema<ProductItemModel>& ProductItemModel::schema() {
    static const EmbeddedSchema<ProductItemModel> s = [] {
        EmbeddedSchema<ProductItemModel> s("ProductItemModel", 7456034504976285148);
        s.property("cantidad", &ProductItemModel::cantidad)
            .property("cantidadProducto", &ProductItemModel::cantidadProducto)
            .property("codigoAuxiliar", &ProductItemModel::codigoAuxiliar)
            .property("codigoCPBS", &ProductItemModel::codigoCPBS)
            .property("codigoPrincipal", &ProductItemModel::codigoPrincipal)
            .property("descripcion", &ProductItemModel::descripcion)
            .property("descuentoUnitario", &ProductItemModel::descuentoUnitario)
            .property("esSincronizado", &ProductItemModel::esSincronizado)
            .property("estado", &ProductItemModel::estado)
            .property("fechaCreacion", &ProductItemModel::fechaCreacion)
            .property("id", &ProductItemModel::id)
            .property("itbms", &ProductItemModel::itbms)
            .property("itbmsLinea", &ProductItemModel::itbmsLinea)
            .property("medida", &ProductItemModel::medida)
            .property("netoLinea", &ProductItemModel::netoLinea)
            .property("precioUnitario", &ProductItemModel::precioUnitario);
        return s;
    }();
    return s;
}

ordered_json ProductItemModel::toJson() const {
    ordered_json j = ordered_json::object();
    j["id"] = orNull(id);
    j["descripcion"] = descripcion;
    j["codigoPrincipal"] = codigoPrincipal;
    j["codigoAuxiliar"] = codigoAuxiliar;
    j["cantidadProducto"] = orNull(cantidadProducto);
    j["medida"] = medida;
    j["precioUnitario"] = orNull(precioUnitario);
    j["descuentoUnitario"] = orNull(descuentoUnitario);
    j["fechaCreacion"] = isoDateTimeJson(fechaCreacion);
    j["estado"] = estado;
    j["cantidad"] = orNull(cantidad);
    j["itbms"] = orNull(itbms);
    j["codigoCPBS"] = codigoCPBS;
    // Only on the lines that carry them, so every other line's form is as it always was.
    if (netoLinea) j["netoLinea"] = *netoLinea;
    if (itbmsLinea) j["itbmsLinea"] = *itbmsLinea;
    return j;
}

// No field is required, so a line written without netoLinea and itbmsLinea still loads, with both
// none.
ProductItemModel ProductItemModel::fromJson(const ordered_json& j) {
    ProductItemModel p;
    p.id = optionalField<int64_t>(j, "id");
    p.descripcion = optionalField<QString>(j, "descripcion");
    p.codigoPrincipal = optionalField<QString>(j, "codigoPrincipal");
    p.codigoAuxiliar = optionalField<QString>(j, "codigoAuxiliar");
    p.cantidadProducto = optionalField<int64_t>(j, "cantidadProducto");
    p.medida = optionalField<QString>(j, "medida");
    p.precioUnitario = optionalField<double>(j, "precioUnitario");
    p.descuentoUnitario = optionalField<double>(j, "descuentoUnitario");
    p.fechaCreacion = json_fields::optionalDateTimeField(j, "fechaCreacion");
    p.esSincronizado = optionalField<bool>(j, "esSincronizado");
    p.estado = optionalField<QString>(j, "estado");
    p.cantidad = optionalField<int64_t>(j, "cantidad");
    p.itbms = optionalField<double>(j, "itbms");
    p.codigoCPBS = optionalField<QString>(j, "codigoCPBS");
    p.netoLinea = optionalField<double>(j, "netoLinea");
    p.itbmsLinea = optionalField<double>(j, "itbmsLinea");
    return p;
}

// The indexes name properties registered above them. The one on fechaCreacion also holds estado,
// tipoDocumento and precioTotal; a report that needs a further field can no longer be answered
// from it alone unless that field is added to the list. numeroFactura is indexed without regard to
// case and is not unique, so one number may lead to several sales.
const CollectionSchema<VentaModel>& VentaModel::schema() {
    static const CollectionSchema<VentaModel> s = [] {
        CollectionSchema<VentaModel> s("VentaModel", -5279231218934115143);
        s.id(&VentaModel::id)
            .property("cliente", &VentaModel::cliente)
            .property("consumidorFinal", &VentaModel::consumidorFinal)
            .property("cufe", &VentaModel::cufe)
            .property("descuento", &VentaModel::descuento)
            .property("esSincronizado", &VentaModel::esSincronizado)
            .property("estado", &VentaModel::estado)
            .property("fechaActualizacion", &VentaModel::fechaActualizacion)
            .property("facturaCufe", &VentaModel::facturaCufe)
            .property("facturaId", &VentaModel::facturaId)
            .property("fechaCreacion", &VentaModel::fechaCreacion)
            .property("informacion", &VentaModel::informacion)
            .property("items", &VentaModel::items)
            .property("numeroFactura", &VentaModel::numeroFactura)
            .property("precioTotal", &VentaModel::precioTotal)
            .property("productoTotal", &VentaModel::productoTotal)
            .property("tipoDocumento", &VentaModel::tipoDocumento)
            .property("tipoPago", &VentaModel::tipoPago)
            .property("tipoReceptor", &VentaModel::tipoReceptor)
            .property("usuario", &VentaModel::usuario)
            .property("xmlFirmadoBytes", &VentaModel::xmlFirmadoBytes)
            .index("cliente", 6226935461345587899, /*unique*/ false, /*hash*/ false)
            // The reports read a date window's figures from this index alone.
            .coveringIndex("fechaCreacion", 3081594415127262591, {"estado", "tipoDocumento", "precioTotal"})
            .index("numeroFactura", -403869598338707480, /*unique*/ false, /*hash*/ true,
                   /*caseSensitive*/ false)
            // The earlier credit notes of an invoice, read when another one is issued.
            .index("facturaId", 7847922338650857098, /*unique*/ false, /*hash*/ false)
            // Going online sends the sales not yet sent: read from this index, not the whole table.
            .index("esSincronizado", 5170378944109371573, /*unique*/ false, /*hash*/ false);
        return s;
    }();
    return s;
}

// None and empty stay apart: a stored list of length zero gives an empty array, not none.
std::optional<QByteArray> VentaModel::xmlFirmadoUint8() const {
    if (!xmlFirmadoBytes) return std::nullopt;
    QByteArray bytes;
    bytes.reserve(qsizetype(xmlFirmadoBytes->size()));
    // The cast keeps the low eight bits. Values stored by setXmlFirmado lie between 0 and 255 and
    // come back unchanged: 195 gives the byte 0xC3.
    for (int64_t b : *xmlFirmadoBytes) bytes.append(char(uint8_t(b)));
    return bytes;
}

// Replaces any document held before. An empty one is stored as an empty list and still counts as
// present.
void VentaModel::setXmlFirmado(const QByteArray& document) {
    std::vector<int64_t> list;
    list.reserve(size_t(document.size()));
    // char may be signed, and the byte 0xC3 would then widen to -61. Going through uint8_t first
    // stores it as 195.
    for (char c : document) list.push_back(int64_t(uint8_t(c)));
    xmlFirmadoBytes = std::move(list);
}

// facturaId and facturaCufe are left out too, so the JSON of a credit note does not lead back to
// its invoice.
ordered_json VentaModel::toJson() const {
    ordered_json lines = ordered_json::array();
    for (const auto& item : items) lines.push_back(item.toJson());
    ordered_json j = ordered_json::object();
    j["id"] = orNull(id);
    j["tipoPago"] = tipoPago;
    // The lines go in as one string of JSON text, not as a nested array, so a reader has to parse
    // that string a second time.
    j["items"] = textForm(lines);
    j["productoTotal"] = productoTotal;
    j["precioTotal"] = precioTotal;
    j["descuento"] = descuento;
    j["usuario"] = usuario;
    j["cliente"] = orNull(cliente);
    j["informacion"] = informacion;
    j["fechaCreacion"] = isoDateTime(fechaCreacion).toStdString();
    j["consumidorFinal"] = consumidorFinal;
    j["tipoReceptor"] = tipoReceptor;
    // Tests presence, not length: an empty stored document still gives the key. Base64 is needed
    // because JSON text cannot hold raw bytes; the three bytes 3C 3F 78 become "PD94".
    if (auto bytes = xmlFirmadoUint8()) j["xmlFirmadoBytes"] = bytes->toBase64().toStdString();
    j["cufe"] = cufe;
    j["estado"] = estado;
    return j;
}
