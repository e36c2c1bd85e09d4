/*
 * Serves customer and product registration, their paged lists and the fixed look-up tables. The
 * registration and list handlers check the bearer token first, then a scripted refusal, and only
 * then look at the request, so a refusal is seen only by a caller with a valid token. Registration
 * validates the body, looks for a duplicate and appends a record to the company's list in the
 * shared state; the list handlers read the same lists through page(). The look-up handlers skip
 * the token and return static tables, one of which also validates products.
 */
#include "backend_sim/admin_records.h"
#include "backend_sim/endpoints.h"

namespace kestrova::sim {

namespace {

enum class Kind { Text, Number, Integer, Boolean };

// One rule for a body field. nonBlank may only be set on Text fields, since the check reads the
// value as a string.
struct Field {
    const char* key;
    Kind kind;
    bool required;
    bool nonBlank = false;
};

// Integer takes only numbers written as whole numbers, so 5 fits and 5.0 does not; Number takes
// both.
bool fits(const Json& value, Kind kind) {
    switch (kind) {
        case Kind::Text:
            return value.is_string();
        case Kind::Number:
            return value.is_number();
        case Kind::Integer:
            return value.is_number_integer();
        case Kind::Boolean:
            return value.is_boolean();
    }
    return false;
}

// Checks a body against the rules and gives at most one error per field, in the order of the
// rules. Keys without a rule are ignored. A body that is not an object gives a single error, and
// callers may rely on having an object once the list is empty.
QStringList fieldErrors(const Json& body, std::initializer_list<Field> fields) {
    if (!body.is_object()) return {QStringLiteral("El cuerpo no es un objeto JSON.")};
    QStringList errors;
    for (const Field& field : fields) {
        const auto found = body.find(field.key);
        // An explicit null counts as missing, so it is accepted for an optional field.
        if (found == body.end() || found->is_null()) {
            if (field.required) errors << QStringLiteral("Falta el campo %1.").arg(QLatin1String(field.key));
        } else if (!fits(*found, field.kind)) {
            errors << QStringLiteral("El campo %1 no tiene un valor válido.").arg(QLatin1String(field.key));
        } else if (field.nonBlank && QString::fromStdString(found->get<std::string>()).trimmed().isEmpty()) {
            // The type has already been checked by the branch above; reading a value of another
            // type as a string would throw.
            errors << QStringLiteral("El campo %1 no puede estar vacío.").arg(QLatin1String(field.key));
        }
    }
    return errors;
}

// Needs at least one error, because the first one goes into the message; the full list goes into
// "errors".
SimResponse invalid(const QString& what, const QStringList& errors) {
    Json list = Json::array();
    for (const QString& error : errors) list.push_back(error.toStdString());
    return SimResponse::json(
        400, {{"message", (what + QStringLiteral(": ") + errors.first()).toStdString()}, {"errors", list}});
}

// With no message given, the error texts are joined: "A" and "B" give "A; B". "errors" keeps the
// scripted list or object as it is, and null becomes an empty array, so the key is present either
// way.
SimResponse refused(const Refusal& refusal) {
    const QStringList texts = refusal.texts();
    return SimResponse::json(400,
                             {{"message", refusal.messageOr(texts.join(QStringLiteral("; "))).toStdString()},
                              {"errors", refusal.errors.is_null() ? Json::array() : refusal.errors}});
}

// Gives an empty string when the field is missing or not text.
QString trimmedText(const Json& body, const char* key) {
    return textField(body, key).value_or(QString()).trimmed();
}

// Cuts one page out of a company's records and wraps it with the paging figures. A page past the
// end is not an error: it answers 200 with empty content.
SimResponse page(EndpointCall& call, const QList<Json>& records) {
    // A missing or empty parameter takes the fallback, so "size=" means 20. Text that is not a
    // whole number, or a value outside low to high, gives no value and leads to the 400 below.
    const auto number = [&](const char* key, int fallback, int low, int high) -> std::optional<int> {
        const QString text = call.query.queryItemValue(QString::fromLatin1(key));
        if (text.isEmpty()) return fallback;
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < low || value > high) return std::nullopt;
        return value;
    };
    const auto pageNumber = number("page", 0, 0, 1000000);
    const auto size = number("size", 20, 1, 1000);
    if (!pageNumber || !size) {
        return SimResponse::json(
            400, {{"message", "Los parámetros page y size deben ser números enteros válidos."}});
    }
    const qsizetype total = records.size();
    // Rounds up: 45 records at size 20 give (45 + 19) / 20 = 3 pages, and no records give 0 pages.
    const qsizetype totalPages = (total + *size - 1) / *size;
    Json content = Json::array();
    // Newest first: the records are kept oldest first.
    for (qsizetype i = qsizetype(*pageNumber) * *size; i < total && i < qsizetype(*pageNumber + 1) * *size;
         ++i) {
        content.push_back(records[total - 1 - i]);
    }
    // Must be read before content is moved into the answer.
    const bool empty = content.empty();
    // With no records, totalPages - 1 is -1, so page 0 is both first and last.
    return SimResponse::json(200, {{"content", std::move(content)},
                                   {"number", *pageNumber},
                                   {"size", *size},
                                   {"totalElements", total},
                                   {"totalPages", totalPages},
                                   {"first", *pageNumber == 0},
                                   {"last", *pageNumber >= totalPages - 1},
                                   {"empty", empty}});
}

}  // namespace

SimResponse registroCliente(EndpointCall& call) {
    if (auto refused = call.state.bearerRefusal(call.request)) return *refused;
    // The variable in the line above is gone once its if statement ends, so this name is the
    // helper function again.
    if (call.refusal) return refused(*call.refusal);
    const Json body = call.request.json();
    // The order of the rules matters to the client: the first failing field is the one named in
    // "message".
    const QStringList errors = fieldErrors(body, {{"correoCliente", Kind::Text, true},
                                                  {"digitoVerificador", Kind::Text, true},
                                                  {"existeTablaPaises", Kind::Boolean, true},
                                                  {"idCliente", Kind::Text, true, true},
                                                  {"idEmpresa", Kind::Text, true, true},
                                                  {"nombres", Kind::Text, true, true},
                                                  {"paisReceptor", Kind::Text, true},
                                                  {"tipoContribuyente", Kind::Integer, true},
                                                  {"tipoReceptor", Kind::Text, true, true},
                                                  {"direccion", Kind::Text, false},
                                                  {"idUbicacionGeografica", Kind::Integer, false},
                                                  {"secuencial", Kind::Text, false},
                                                  {"telefono", Kind::Text, false}});
    if (!errors.isEmpty()) return invalid(QStringLiteral("Datos del cliente no válidos"), errors);
    const QString company = trimmedText(body, "idEmpresa");
    const QString id = trimmedText(body, "idCliente");
    // Taken by reference so that the append below reaches the shared state; a company's first
    // registration creates its list here.
    QList<Json>& customers = call.state.customers[company];
    for (const Json& existing : customers) {
        // value() throws on anything but an object, hence the check before it. A record without
        // idCliente yields null, which equals no string.
        if (existing["cliente"].is_object() &&
            existing["cliente"].value("idCliente", Json()) == id.toStdString()) {
            return SimResponse::json(
                409, {{"message", QStringLiteral("El cliente %1 ya está registrado para la empresa.")
                                      .arg(id)
                                      .toStdString()}});
        }
    }
    // Appending at the end keeps the list oldest first, which page() relies on to show the newest
    // first.
    customers.append(customerAssignment(body, call.state));
    return SimResponse::json(201, customers.last());
}

SimResponse listarClientes(EndpointCall& call) {
    if (auto refused = call.state.bearerRefusal(call.request)) return *refused;
    if (call.refusal) return refused(*call.refusal);
    // value() gives an empty list for a company without customers and adds nothing to the state.
    // The {ruc} segment is looked up against the trimmed idEmpresa used at registration.
    return page(call, call.state.customers.value(call.params.value(QStringLiteral("ruc"))));
}

SimResponse registroProducto(EndpointCall& call) {
    if (auto refused = call.state.bearerRefusal(call.request)) return *refused;
    if (call.refusal) return refused(*call.refusal);
    const Json body = call.request.json();
    QStringList errors = fieldErrors(body, {{"descripcion", Kind::Text, true},
                                            {"idEmpresa", Kind::Text, true, true},
                                            {"precioUnitario", Kind::Number, true},
                                            {"codigoAuxiliar", Kind::Text, false},
                                            {"codigoBienesServicios", Kind::Integer, false},
                                            {"codigoPrincipal", Kind::Text, true, true}});
    // Runs only when the field rules passed, so body is an object here. The presence test comes
    // first because indexing a const JSON object needs the key to exist; a null code means none
    // was given.
    if (errors.isEmpty() && body.contains("codigoBienesServicios") &&
        !body["codigoBienesServicios"].is_null()) {
        bool known = false;
        for (const Json& entry : bienesServiciosTable()) {
            // Compares with the row's id, not its "codigo": 1 is accepted for the row whose code
            // is "5020", while 5020 itself is not.
            known = known || entry["idCodificacionBienesServicios"] == body["codigoBienesServicios"];
        }
        if (!known) errors << QStringLiteral("El código de bienes y servicios no existe.");
    }
    if (!errors.isEmpty()) return invalid(QStringLiteral("Datos del producto no válidos"), errors);
    const QString company = trimmedText(body, "idEmpresa");
    // Safe to dereference: the rules above require this field to be text.
    const QString code = *textField(body, "codigoPrincipal");
    QList<Json>& products = call.state.products[company];
    for (const Json& existing : products) {
        if (existing.value("codigoPrincipal", Json()) == code.toStdString()) {
            return SimResponse::json(
                409, {{"message", QStringLiteral("El producto %1 ya está registrado para la empresa.")
                                      .arg(code)
                                      .toStdString()}});
        }
    }
    products.append(productRecord(body, call.state));
    // Answers with the stored record rather than the request body, so the client sees what later
    // lists will hold.
    return SimResponse::json(201, products.last());
}

SimResponse listarProductos(EndpointCall& call) {
    if (auto refused = call.state.bearerRefusal(call.request)) return *refused;
    if (call.refusal) return refused(*call.refusal);
    return page(call, call.state.products.value(call.params.value(QStringLiteral("ruc"))));
}

namespace {

// Shared by the three look-ups. A scripted refusal answers 500 with its message, or with the
// joined error texts when it has none.
SimResponse table(EndpointCall& call, const Json& entries) {
    if (call.refusal) {
        return SimResponse::json(
            500, {{"message",
                   call.refusal->messageOr(call.refusal->texts().join(QStringLiteral("; "))).toStdString()}});
    }
    return SimResponse::json(200, entries);
}

}  // namespace

SimResponse paises(EndpointCall& call) {
    return table(call, paisesTable());
}

SimResponse ubicaciones(EndpointCall& call) {
    return table(call, ubicacionesTable());
}

SimResponse bienesServicios(EndpointCall& call) {
    return table(call, bienesServiciosTable());
}

// Built on the first call and kept for the rest of the run, so callers may hold the reference. The
// other two tables work the same way.
const Json& paisesTable() {
    static const Json entries = Json::array({
        {{"id", 1}, {"codigo", "PA"}, {"nombre", "PANAMÁ"}},
        {{"id", 2}, {"codigo", "CO"}, {"nombre", "COLOMBIA"}},
        {{"id", 3}, {"codigo", "CR"}, {"nombre", "COSTA RICA"}},
        {{"id", 4}, {"codigo", "ES"}, {"nombre", "ESPAÑA"}},
        {{"id", 5}, {"codigo", "US"}, {"nombre", "ESTADOS UNIDOS"}},
    });
    return entries;
}

// Sample entries shaped like the authority's table: province, district and corregimiento names
// joined by "-", and their codes joined the same way.
const Json& ubicacionesTable() {
    static const Json entries = Json::array({
        {{"idUbicacionGeografica", 1}, {"nombre", "PANAMÁ-PANAMÁ-BELLA VISTA"}, {"secuencial", "8-8-7"}},
        {{"idUbicacionGeografica", 2}, {"nombre", "PANAMÁ-PANAMÁ-SAN FRANCISCO"}, {"secuencial", "8-8-10"}},
        {{"idUbicacionGeografica", 3},
         {"nombre", "PANAMÁ OESTE-ARRAIJÁN-VISTA ALEGRE"},
         {"secuencial", "13-1-7"}},
        {{"idUbicacionGeografica", 4}, {"nombre", "COLÓN-COLÓN-BARRIO NORTE"}, {"secuencial", "3-1-1"}},
        {{"idUbicacionGeografica", 5}, {"nombre", "CHIRIQUÍ-DAVID-DAVID"}, {"secuencial", "4-6-1"}},
    });
    return entries;
}

// registroProducto() accepts only the ids listed here, so removing a row makes products that use
// its id fail with 400.
const Json& bienesServiciosTable() {
    static const Json entries = Json::array({
        {{"idCodificacionBienesServicios", 1}, {"codigo", "5020"}, {"nombre", "Bebidas"}},
        {{"idCodificacionBienesServicios", 2},
         {"codigo", "5019"},
         {"nombre", "Alimentos preparados y conservados"}},
        {{"idCodificacionBienesServicios", 3},
         {"codigo", "4321"},
         {"nombre", "Equipo informático y accesorios"}},
        {{"idCodificacionBienesServicios", 4}, {"codigo", "5310"}, {"nombre", "Ropa"}},
        {{"idCodificacionBienesServicios", 5}, {"codigo", "8111"}, {"nombre", "Servicios informáticos"}},
    });
    return entries;
}

}  // namespace kestrova::sim
