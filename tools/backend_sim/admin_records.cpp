/*
 * Turns a registration body into the JSON record the simulated back-end keeps for a customer or a
 * product. Values are copied from the body, completed from the country, location and goods tables,
 * and stamped with fixed defaults. Both builders take their id from the same SimState::nextId, so
 * customers and products share one number sequence and each call uses up a number. Storing the
 * record is left to the caller.
 */
#include "backend_sim/admin_records.h"

#include <QDateTime>

#include "backend_sim/endpoints.h"

namespace kestrova::sim {

namespace {

// A body that is not an object, a missing key and a key holding null all come out as null, so
// callers need no checks of their own.
Json valueOr(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? Json() : *found;
}

// Returns a copy of the first entry whose `key` equals `id`, compared as JSON values: the string
// "1" does not match the number 1. Null means no match.
Json entryWith(const Json& table, const char* key, const Json& id) {
    for (const Json& entry : table) {
        if (entry[key] == id) return entry;
    }
    return nullptr;
}

std::string now() {
    // The fixed offset makes the stamp independent of the machine's time zone: 17:00 UTC is
    // written as 12:00 with the suffix -05:00.
    return QDateTime::currentDateTime().toOffsetFromUtc(-5 * 3600).toString(Qt::ISODateWithMs).toStdString();
}

// Prefers the table's entry for an integer id; an id that is not in the table falls through to the
// location text, and without that text the location is null.
Json locationOf(const Json& registration) {
    const Json id = valueOr(registration, "idUbicacionGeografica");
    if (id.is_number_integer()) {
        if (Json entry = entryWith(ubicacionesTable(), "idUbicacionGeografica", id); !entry.is_null())
            return entry;
    }
    // The customer's location text is its name, "/" and its code.
    const auto text = textField(registration, "secuencial");
    if (!text) return nullptr;
    // The last slash splits the text, so a name may hold slashes itself: "Norte/Sur / 0102" gives
    // the name "Norte/Sur" and the code "0102". Without a slash the whole text is the name and the
    // code is empty.
    const qsizetype slash = text->lastIndexOf(u'/');
    return {{"idUbicacionGeografica", id},
            {"nombre", (slash < 0 ? *text : text->left(slash)).trimmed().toStdString()},
            {"secuencial", (slash < 0 ? QString() : text->mid(slash + 1)).trimmed().toStdString()}};
}

}  // namespace

Json customerAssignment(const Json& registration, SimState& state) {
    const Json pais = valueOr(registration, "paisReceptor");
    const Json paisEntry = entryWith(paisesTable(), "codigo", pais);
    // Read once, so the assignment and the customer nested in it carry the same registration time.
    const std::string registered = now();
    return {{"idAsignacionEmpresaCliente", state.nextId++},
            {"nombres", valueOr(registration, "nombres")},
            {"correo", valueOr(registration, "correoCliente")},
            {"direccion", valueOr(registration, "direccion")},
            {"telefono", valueOr(registration, "telefono")},
            {"sucursal", "0001"},
            {"coordenadaSucursal", state.config.coordenadas.toStdString()},
            {"tipo", "CLIENTE"},
            {"estado", true},
            {"fechaRegistro", registered},
            {"cliente",
             {{"idCliente", valueOr(registration, "idCliente")},
              {"nombres", valueOr(registration, "nombres")},
              {"digitoVerificador", valueOr(registration, "digitoVerificador")},
              {"direccion", valueOr(registration, "direccion")},
              {"telefono", valueOr(registration, "telefono")},
              {"tipoContribuyente", valueOr(registration, "tipoContribuyente")},
              {"tipoReceptor", valueOr(registration, "tipoReceptor")},
              {"paisReceptor", pais},
              {"paisReceptorDesc", paisEntry.is_null() ? Json() : paisEntry["nombre"]},
              {"paisExtranjero", nullptr},
              {"identificacionExtranjera", nullptr},
              {"existeTablaPaises", valueOr(registration, "existeTablaPaises")},
              {"verifiedInfo", false},
              {"fechaRegistro", registered}}},
            {"ubicacionGeografica", locationOf(registration)}};
}

Json productRecord(const Json& registration, SimState& state) {
    return {{"idProducto", state.nextId++},
            {"codigoPrincipal", valueOr(registration, "codigoPrincipal")},
            {"codigoAuxiliar", valueOr(registration, "codigoAuxiliar")},
            {"descripcion", valueOr(registration, "descripcion")},
            {"precioUnitario", valueOr(registration, "precioUnitario")},
            {"estado", true},
            {"gtinInventario", nullptr},
            {"gtinComercializacion", nullptr},
            {"unidadMedida", {{"idUnidadMedida", 1}, {"nombre", "Unidad"}, {"simbolo", "und"}}},
            {"codificacionBienesServicios", entryWith(bienesServiciosTable(), "idCodificacionBienesServicios",
                                                      valueOr(registration, "codigoBienesServicios"))}};
}

}  // namespace kestrova::sim
