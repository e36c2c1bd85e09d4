/*
 * Checks the two directions between the back-end's customer data and the local ClienteModel: an
 * assignment answer read and mapped to a customer, and a customer turned into a registration body.
 * The reading tests start from fullAssignment(), change or erase a part of it and pass it through
 * mapped(), so a different result comes from that change. The body is compared as dumped text,
 * which makes key order part of what is checked.
 */
#include "model/api/cliente_api_models.h"

#include <gtest/gtest.h>

namespace cliente_api_models_test {

using nlohmann::ordered_json;
using Response = AsignacionEmpresaClienteResponse;
namespace mapper = AsignacionEmpresaClienteResponseMapper;

// The assignment and its inner cliente carry different spellings of the name and different phones,
// addresses and dates, so a mapped value shows which of the two it was taken from. The blanks
// around idCliente exercise the trimming.
ordered_json fullAssignment() {
    return ordered_json::parse(R"({
        "idAsignacionEmpresaCliente": 11, "nombres": "Ana Peña", "correo": "ana@x.test",
        "direccion": "Calle 1", "telefono": "6000-0000", "sucursal": "0001", "coordenadaSucursal": "8.9,-79.5",
        "tipo": "CLIENTE", "estado": true, "fechaRegistro": "2024-03-05T14:07:09.123-05:00",
        "cliente": {
            "idCliente": " 8-123-456 ", "nombres": "ANA PEÑA", "digitoVerificador": "45",
            "direccion": "Calle 2", "telefono": "222-0000", "tipoContribuyente": 2, "tipoReceptor": "01",
            "paisReceptor": "PA", "paisReceptorDesc": "PANAMÁ", "paisExtranjero": null,
            "identificacionExtranjera": null, "existeTablaPaises": true, "verifiedInfo": false,
            "fechaRegistro": "2023-01-02T03:04:05Z"
        },
        "ubicacionGeografica": {"idUbicacionGeografica": 1, "nombre": "PANAMÁ-PANAMÁ-BELLA VISTA", "secuencial": "8-8-7"}
    })");
}

// Reads and maps in one go; a value of the wrong JSON kind throws from fromJson, before the mapper
// runs.
ClienteModel mapped(const ordered_json& j) {
    return mapper::toClienteModel(Response::fromJson(j));
}

TEST(ClienteApiModelsTest, MapsTheAssignmentToANewLocalCustomer) {
    const ClienteModel c = mapped(fullAssignment());
    // The local id is checked only for being set and positive, not against the assignment's 11.
    EXPECT_TRUE(c.id && *c.id > 0);
    EXPECT_EQ(c.nombre, "Ana Peña");  // the assignment's own values come first
    EXPECT_EQ(c.telefono, QString("6000-0000"));
    EXPECT_EQ(c.identificacion, "8-123-456");
    EXPECT_EQ(c.direccion, QString("Calle 1"));
    EXPECT_EQ(c.estado, "ACT");
    ASSERT_TRUE(c.fechaCreacion);
    // 14:07:09.123 at five hours behind UTC is 19:07:09.123 UTC.
    EXPECT_EQ(c.fechaCreacion->toUTC(), QDateTime(QDate(2024, 3, 5), QTime(19, 7, 9, 123), Qt::UTC));
    // The date is kept in local time, so the comparisons go through toUTC and hold in whatever
    // zone the test runs.
    EXPECT_EQ(c.fechaCreacion->timeSpec(), Qt::LocalTime);
    EXPECT_TRUE(c.esSincronizado);
    EXPECT_EQ(c.correo, QString("ana@x.test"));
    EXPECT_EQ(c.tipoReceptor, "01");
    // The integer 2 of the answer is held as text; the registration body turns it back into a
    // number.
    EXPECT_EQ(c.tipoContribuyente, QString("2"));
    EXPECT_EQ(c.ubicacionSecuencial, QString("PANAMÁ-PANAMÁ-BELLA VISTA/8-8-7"));
    EXPECT_EQ(c.pais, QString("PA"));
    EXPECT_EQ(c.dv, QString("45"));
    EXPECT_EQ(c.idUbicacionGeografica, int64_t(1));
}

TEST(ClienteApiModelsTest, FallsBackOnTheCustomerSummaryAndThenOnDefaults) {
    ordered_json j = fullAssignment();
    // Erases the outer keys only; the inner cliente keeps its own, and these are what the mapper
    // falls back on.
    for (const char* key : {"nombres", "telefono", "direccion", "fechaRegistro"}) j.erase(key);
    ClienteModel c = mapped(j);
    EXPECT_EQ(c.nombre, "ANA PEÑA");
    EXPECT_EQ(c.telefono, QString("222-0000"));
    EXPECT_EQ(c.direccion, QString("Calle 2"));
    EXPECT_EQ(c.fechaCreacion->toUTC(), QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC));

    // A date that is not a date counts as missing.
    j["fechaRegistro"] = "ayer";
    EXPECT_EQ(mapped(j).fechaCreacion->toUTC(), QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC));
    j["cliente"]["fechaRegistro"] = "no es fecha";
    // With both dates unreadable the mapper takes the present moment. The second of slack keeps a
    // fraction lost on the way from failing the comparison.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_GE(*mapped(j).fechaCreacion, before);

    // Without a summary: the answer's own name, no identification (a refresh skips it), final consumer.
    ordered_json sinCliente = fullAssignment();
    sinCliente.erase("cliente");
    // Here a missing identification is an empty optional, whereas the model's plain text field
    // below gets an empty string.
    EXPECT_FALSE(mapper::identificacionCliente(Response::fromJson(sinCliente)));
    c = mapped(sinCliente);
    EXPECT_EQ(c.identificacion, "");
    EXPECT_EQ(c.tipoReceptor, "02");
    EXPECT_EQ(c.nombre, "Ana Peña");
    EXPECT_EQ(c.telefono, QString("6000-0000"));
    EXPECT_EQ(c.direccion, QString("Calle 1"));
    EXPECT_FALSE(c.tipoContribuyente);
    EXPECT_FALSE(c.pais);
    EXPECT_FALSE(c.dv);

    ordered_json blank = fullAssignment();
    // Blanks alone are trimmed to nothing and count as no identification.
    blank["cliente"]["idCliente"] = "   ";
    EXPECT_FALSE(mapper::identificacionCliente(Response::fromJson(blank)));
}

TEST(ClienteApiModelsTest, LocationAndStateEdges) {
    const struct {
        const char* name;
        const char* ubicacion;  // nullptr: key missing
        // Name and code joined by a slash. The slash stays when the code is missing, as in
        // "COLÓN/"; without a location there is no text at all.
        std::optional<QString> texto;
        // Stays unset when the location has a name but no id.
        std::optional<int64_t> id;
    } cases[] = {
        {"no location", nullptr, std::nullopt, std::nullopt},
        {"name and code", R"({"idUbicacionGeografica": 4, "nombre": "COLÓN", "secuencial": "3-1-1"})",
         "COLÓN/3-1-1", 4},
        {"no code", R"({"nombre": "COLÓN"})", "COLÓN/", std::nullopt},
    };
    for (const auto& c : cases) {
        ordered_json j = fullAssignment();
        if (c.ubicacion)
            j["ubicacionGeografica"] = ordered_json::parse(c.ubicacion);
        else
            j.erase("ubicacionGeografica");
        const ClienteModel m = mapped(j);
        EXPECT_EQ(m.ubicacionSecuencial, c.texto) << c.name;
        EXPECT_EQ(m.idUbicacionGeografica, c.id) << c.name;
    }
    ordered_json inactive = fullAssignment();
    inactive["estado"] = false;
    EXPECT_EQ(mapped(inactive).estado, "DES");
    // Null counts as active, like a missing value; only an explicit false gives DES.
    inactive["estado"] = nullptr;
    EXPECT_EQ(mapped(inactive).estado, "ACT");
}

TEST(ClienteApiModelsTest, AValueOfTheWrongKindRejectsTheWholeAnswer) {
    const struct {
        const char* pointer;
        // JSON text, parsed before use: 1 is a number, "11" within quotes a string, [] an array.
        // Kinds are not converted into one another, so 1 is no boolean for estado and "2" no
        // integer for tipoContribuyente.
        const char* value;
    } cases[] = {
        {"/cliente/tipoContribuyente", "2.0"},  // a real, even a whole one, is not an integer
        {"/cliente/tipoContribuyente", R"("2")"},
        {"/cliente/verifiedInfo", R"("no")"},  // not kept, still checked
        {"/cliente/paisExtranjero", "1"},
        {"/idAsignacionEmpresaCliente", R"("11")"},
        {"/sucursal", "1"},
        {"/estado", "1"},
        {"/fechaRegistro", "20240305"},
        {"/cliente", "[]"},
        {"/ubicacionGeografica/idUbicacionGeografica", "1.5"},
    };
    for (const auto& c : cases) {
        ordered_json j = fullAssignment();
        // The pointer replaces one value in place and leaves the rest valid, so the exception can
        // only come from that value.
        j[ordered_json::json_pointer(c.pointer)] = ordered_json::parse(c.value);
        EXPECT_THROW(Response::fromJson(j), nlohmann::json::type_error) << c.pointer << " = " << c.value;
    }
}

TEST(ClienteApiModelsTest, RegistrationBodyFromALocalCustomer) {
    ClienteModel c;
    c.nombre = "Beto";
    c.identificacion = "E-8-1";
    c.tipoReceptor = "01";
    c.tipoContribuyente = "2";
    // A location of blanks only counts as none, so secuencial is left out of the body.
    c.ubicacionSecuencial = "   ";
    // Two kinds of unset field: e-mail, check digit and country go out as empty strings, while
    // address, location id, location text and phone leave their keys out altogether.
    EXPECT_EQ(
        RegistroClienteRequest::fromClienteModel(c, "155-1").toJson().dump(),
        R"({"correoCliente":"","digitoVerificador":"","existeTablaPaises":true,"idCliente":"E-8-1",)"
        R"("idEmpresa":"155-1","nombres":"Beto","paisReceptor":"","tipoContribuyente":2,"tipoReceptor":"01"})");

    c.correo = "b@x.test";
    c.dv = "7";
    c.pais = "PA";
    c.direccion = "Av. 3";
    c.idUbicacionGeografica = 2;
    c.ubicacionSecuencial = "  SAN FRANCISCO/8-8-10 ";
    c.telefono = "6111";
    // Once set, the four optional keys follow the fixed ones, and the location text loses its
    // outer blanks.
    EXPECT_EQ(
        RegistroClienteRequest::fromClienteModel(c, "155-1").toJson().dump(),
        R"({"correoCliente":"b@x.test","digitoVerificador":"7","existeTablaPaises":true,"idCliente":"E-8-1",)"
        R"("idEmpresa":"155-1","nombres":"Beto","paisReceptor":"PA","tipoContribuyente":2,"tipoReceptor":"01",)"
        R"("direccion":"Av. 3","idUbicacionGeografica":2,"secuencial":"SAN FRANCISCO/8-8-10","telefono":"6111"})");

    // A taxpayer type that is missing, is a word or is no whole number becomes 1. The "2" above
    // was passed on as 2, so 1 is the fallback and not a constant.
    for (const std::optional<QString>& tipo :
         {std::optional<QString>(), std::optional<QString>("natural"), std::optional<QString>("2.5")}) {
        c.tipoContribuyente = tipo;
        EXPECT_EQ(RegistroClienteRequest::fromClienteModel(c, "").tipoContribuyente, 1)
            << tipo.value_or("none").toStdString();
    }
}

}  // namespace cliente_api_models_test
