/*
 * Converts customers between the back-end's JSON and the local ClienteModel, in both directions.
 * Incoming, an assignment's reader calls the readers of the customer summary and the location
 * nested in it, and toClienteModel then flattens the three records into one local customer.
 * Outgoing, fromClienteModel fills a registration request from a local customer and toJson writes
 * its body. The functions share no state, and a reader that fails throws before it returns a
 * record, so no half-read one reaches the mapper.
 */
#include "model/api/cliente_api_models.h"
#include "enum/estado_enum.h"

#include "model/json_fields.h"
#include "utils/id_generator.h"

using nlohmann::ordered_json;

ClienteResumen ClienteResumen::fromJson(const ordered_json& json) {
    json_fields::requireObject(json, "cliente");
    ClienteResumen r;
    r.idCliente = json_fields::text(json, "idCliente");
    r.nombres = json_fields::text(json, "nombres");
    r.digitoVerificador = json_fields::text(json, "digitoVerificador");
    r.direccion = json_fields::text(json, "direccion");
    r.telefono = json_fields::text(json, "telefono");
    r.tipoContribuyente = json_fields::integer(json, "tipoContribuyente");
    r.tipoReceptor = json_fields::text(json, "tipoReceptor");
    r.paisReceptor = json_fields::text(json, "paisReceptor");
    // The values are dropped; these calls matter for their failure. Without them an answer with,
    // say, a number under "paisExtranjero" would be accepted.
    json_fields::checkText(json, "paisReceptorDesc");
    json_fields::checkText(json, "paisExtranjero");
    json_fields::checkText(json, "identificacionExtranjera");
    json_fields::checkBoolean(json, "existeTablaPaises");
    json_fields::checkBoolean(json, "verifiedInfo");
    r.fechaRegistro = json_fields::dateTime(json, "fechaRegistro");
    return r;
}

UbicacionGeograficaResumen UbicacionGeograficaResumen::fromJson(const ordered_json& json) {
    json_fields::requireObject(json, "ubicacionGeografica");
    UbicacionGeograficaResumen r;
    r.idUbicacionGeografica = json_fields::integer(json, "idUbicacionGeografica");
    r.nombre = json_fields::text(json, "nombre");
    r.secuencial = json_fields::text(json, "secuencial");
    return r;
}

AsignacionEmpresaClienteResponse AsignacionEmpresaClienteResponse::fromJson(const ordered_json& json) {
    json_fields::requireObject(json, "asignación del cliente");
    AsignacionEmpresaClienteResponse r;
    json_fields::checkInteger(json, "idAsignacionEmpresaCliente");
    r.nombres = json_fields::text(json, "nombres");
    r.correo = json_fields::text(json, "correo");
    r.direccion = json_fields::text(json, "direccion");
    r.telefono = json_fields::text(json, "telefono");
    json_fields::checkText(json, "sucursal");
    json_fields::checkText(json, "coordenadaSucursal");
    json_fields::checkText(json, "tipo");
    r.estado = json_fields::boolean(json, "estado");
    r.fechaRegistro = json_fields::dateTime(json, "fechaRegistro");
    // The nested readers run inside this one, so a wrong kind deep in the summary rejects the
    // whole assignment too.
    r.cliente = json_fields::object(json, "cliente", &ClienteResumen::fromJson);
    r.ubicacionGeografica =
        json_fields::object(json, "ubicacionGeografica", &UbicacionGeograficaResumen::fromJson);
    return r;
}

RegistroClienteRequest RegistroClienteRequest::fromClienteModel(const ClienteModel& cliente,
                                                                const QString& idEmpresa) {
    RegistroClienteRequest r;
    // The request's plain texts have no unset state: a missing mail, check digit or country
    // becomes an empty text, and toJson still writes its key.
    r.correoCliente = cliente.correo.value_or(QString());
    r.digitoVerificador = cliente.dv.value_or(QString());
    r.existeTablaPaises = true;
    r.idCliente = cliente.identificacion;
    r.idEmpresa = idEmpresa;
    r.nombres = cliente.nombre;
    r.paisReceptor = cliente.pais.value_or(QString());
    bool whole = false;
    // `whole` turns true only when the entire text parses as a decimal integer: "2" gives 2, while
    // "2.0", an empty text or no value gives 1. A parsed "0" stays 0.
    const qlonglong tipo = cliente.tipoContribuyente ? cliente.tipoContribuyente->toLongLong(&whole, 10) : 0;
    r.tipoContribuyente = whole ? tipo : 1;
    r.tipoReceptor = cliente.tipoReceptor;
    r.direccion = cliente.direccion;
    r.idUbicacionGeografica = cliente.idUbicacionGeografica;
    // A blank text leaves `secuencial` unset, so toJson omits the key instead of sending spaces.
    if (cliente.ubicacionSecuencial && !cliente.ubicacionSecuencial->trimmed().isEmpty())
        r.secuencial = cliente.ubicacionSecuencial->trimmed();
    r.telefono = cliente.telefono;
    return r;
}

ordered_json RegistroClienteRequest::toJson() const {
    // An ordered_json keeps its keys in the order they are inserted, so the order of these
    // assignments is the order of the body.
    ordered_json j;
    j["correoCliente"] = correoCliente;
    j["digitoVerificador"] = digitoVerificador;
    j["existeTablaPaises"] = existeTablaPaises;
    j["idCliente"] = idCliente;
    j["idEmpresa"] = idEmpresa;
    j["nombres"] = nombres;
    j["paisReceptor"] = paisReceptor;
    j["tipoContribuyente"] = tipoContribuyente;
    j["tipoReceptor"] = tipoReceptor;
    if (direccion) j["direccion"] = *direccion;
    if (idUbicacionGeografica) j["idUbicacionGeografica"] = *idUbicacionGeografica;
    if (secuencial) j["secuencial"] = *secuencial;
    if (telefono) j["telefono"] = *telefono;
    return j;
}

namespace AsignacionEmpresaClienteResponseMapper {

std::optional<QString> identificacionCliente(const AsignacionEmpresaClienteResponse& response) {
    if (!response.cliente || !response.cliente->idCliente) return std::nullopt;
    const QString id = response.cliente->idCliente->trimmed();
    if (id.isEmpty()) return std::nullopt;
    return id;
}

ClienteModel toClienteModel(const AsignacionEmpresaClienteResponse& response) {
    const std::optional<ClienteResumen>& cliente = response.cliente;
    // Reads one field of the summary through a member pointer. The fields are optionals
    // themselves, so an absent summary and an absent field both come back as none, and callers
    // need a single fallback.
    const auto fromCliente = [&](auto member) -> std::remove_cvref_t<decltype((*cliente).*member)> {
        if (!cliente) return std::nullopt;
        return (*cliente).*member;
    };
    ClienteModel c;
    c.id = nextClockId();
    // Only a missing name falls back to the summary's: an empty one in the assignment is kept,
    // even if the summary has "Ana".
    c.nombre =
        response.nombres ? *response.nombres : fromCliente(&ClienteResumen::nombres).value_or(QString());
    c.telefono = response.telefono ? response.telefono : fromCliente(&ClienteResumen::telefono);
    c.identificacion = identificacionCliente(response).value_or(QString());
    c.direccion = response.direccion ? response.direccion : fromCliente(&ClienteResumen::direccion);
    // Comparing an empty optional with false gives false, so a missing state counts as active;
    // only an explicit false deactivates. Testing `!response.estado` would do the reverse.
    c.estado = texto(response.estado == false ? TipoEstado::des : TipoEstado::act);
    // The creation date always ends up set: the assignment's, else the summary's, else the present
    // moment.
    c.fechaCreacion =
        response.fechaRegistro
            ? response.fechaRegistro
            : fromCliente(&ClienteResumen::fechaRegistro).value_or(QDateTime::currentDateTime());
    c.esSincronizado = true;
    c.correo = response.correo;
    c.tipoReceptor = fromCliente(&ClienteResumen::tipoReceptor).value_or(QStringLiteral("02"));
    // Stored as decimal text, the form fromClienteModel parses back: 2 becomes "2" and then 2
    // again.
    if (const std::optional<int64_t> tipo = fromCliente(&ClienteResumen::tipoContribuyente))
        c.tipoContribuyente = QString::number(*tipo);
    // Name and code are joined by a slash, which stays even when one of them is missing: a code
    // "8-1" without a name gives "/8-1".
    if (response.ubicacionGeografica) {
        c.ubicacionSecuencial = response.ubicacionGeografica->nombre.value_or(QString()) + u'/' +
                                response.ubicacionGeografica->secuencial.value_or(QString());
        c.idUbicacionGeografica = response.ubicacionGeografica->idUbicacionGeografica;
    }
    c.pais = fromCliente(&ClienteResumen::paisReceptor);
    c.dv = fromCliente(&ClienteResumen::digitoVerificador);
    return c;
}

}  // namespace AsignacionEmpresaClienteResponseMapper
