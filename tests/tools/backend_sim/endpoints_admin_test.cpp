/*
 * Checks the simulator's administration endpoints: registering customers and products, listing
 * them in pages, and the public look-up tables. The fixture logs in before each test and adds that
 * token to whatever goes through its post() and get(), while the look-up test uses call() directly
 * to send none. customer() and product() build complete valid bodies, which the refusal test
 * spoils one field at a time. Effects are checked both in the answers and in the simulator's own
 * stores, under the company number kRuc.
 */
#include "tools/backend_sim/sim_http.h"

namespace endpoints_admin_test {

using namespace kestrova::test;
using kestrova::sim::Behaviour;
namespace endpoint = kestrova::sim::endpoint;

constexpr char kRuc[] = "155-1-2024";

// The secuencial field packs two values around a slash: the place name before it and the place
// code after it. The registration answer is expected to return them apart.
Json customer(const char* id) {
    return {{"correoCliente", "c@x.test"}, {"digitoVerificador", "12"},
            {"existeTablaPaises", true},   {"idCliente", id},
            {"idEmpresa", kRuc},           {"nombres", "Cliente Ñandú"},
            {"paisReceptor", "PA"},        {"tipoContribuyente", 2},
            {"tipoReceptor", "01"},        {"direccion", "Calle 1"},
            {"idUbicacionGeografica", 1},  {"secuencial", "PANAMÁ-PANAMÁ-BELLA VISTA/8-8-7"},
            {"telefono", "222-3344"}};
}

// codigoBienesServicios is the id of a row in the classification table, not the code printed
// there: id 1 comes back as codigo "5020".
Json product(const char* code) {
    return {{"descripcion", "Café"},
            {"idEmpresa", kRuc},
            {"precioUnitario", 2.5},
            {"codigoBienesServicios", 1},
            {"codigoPrincipal", code}};
}

class AdminEndpointsTest : public SimulatorTest {
  protected:
    // Runs before each test, so every test in this fixture starts with a fresh token.
    void SetUp() override { _auth = "Bearer " + login().toUtf8(); }

    HttpAnswer post(QByteArray target, const Json& body) {
        return postJson(std::move(target), body, {{"Authorization", _auth}});
    }
    // Sends the same token as post(); a request that must go without one has to use call().
    HttpAnswer get(QByteArray target) { return call({"GET", std::move(target), {{"Authorization", _auth}}}); }

    QByteArray _auth;
};

TEST_F(AdminEndpointsTest, RegistersACustomerOnce) {
    const HttpAnswer answer = post("/auth/admin/clientes/registro-cliente", customer("8-1-2"));
    ASSERT_EQ(answer.status, 201);
    const Json body = answer.json();
    EXPECT_EQ(body["nombres"], "Cliente Ñandú");
    EXPECT_EQ(body["estado"], true);
    EXPECT_TRUE(body["fechaRegistro"].is_string());
    EXPECT_EQ(body["cliente"]["idCliente"], "8-1-2");
    EXPECT_EQ(body["cliente"]["tipoContribuyente"], 2);
    EXPECT_EQ(body["cliente"]["paisReceptor"], "PA");
    // Sent as "PANAMÁ-PANAMÁ-BELLA VISTA/8-8-7" and split at the slash into nombre and secuencial.
    EXPECT_EQ(body["ubicacionGeografica"], Json({{"idUbicacionGeografica", 1},
                                                 {"nombre", "PANAMÁ-PANAMÁ-BELLA VISTA"},
                                                 {"secuencial", "8-8-7"}}));

    // The same id for the same company is refused with 409, and the count below shows that the
    // first record was not doubled.
    const HttpAnswer again = post("/auth/admin/clientes/registro-cliente", customer("8-1-2"));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.json()["message"], "El cliente 8-1-2 ya está registrado para la empresa.");
    EXPECT_EQ(sim.customers(kRuc).size(), 1);
}

TEST_F(AdminEndpointsTest, RefusesMalformedRegistrations) {
    Json noId = customer("x");
    noId.erase("idCliente");
    // The right number sent as text: types are checked strictly, with no conversion from "2" to 2.
    Json textKind = customer("y");
    textKind["tipoContribuyente"] = "2";
    // Here the type is right but no row has id 999, so this reaches the table check that lies
    // behind the type check.
    Json unknownCode = product("P-9");
    unknownCode["codigoBienesServicios"] = 999;
    Json textPrice = product("P-8");
    textPrice["precioUnitario"] = "2.5";
    struct Case {
        const char* target;
        Json body;
        const char* error;
    };
    const Case cases[] = {
        {"/auth/admin/clientes/registro-cliente", noId, "Falta el campo idCliente."},
        {"/auth/admin/clientes/registro-cliente", textKind,
         "El campo tipoContribuyente no tiene un valor válido."},
        {"/auth/admin/productos/registro-producto", unknownCode,
         "El código de bienes y servicios no existe."},
        {"/auth/admin/productos/registro-producto", textPrice,
         "El campo precioUnitario no tiene un valor válido."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const HttpAnswer answer = post(c.target, c.body);
        EXPECT_EQ(answer.status, 400);
        // Comparing the whole array also proves that the one spoiled field gives exactly one
        // message.
        EXPECT_EQ(answer.json()["errors"], Json::array({c.error}));
    }
    // A refused registration must leave nothing behind in either store.
    EXPECT_TRUE(sim.customers(kRuc).isEmpty());
    EXPECT_TRUE(sim.products(kRuc).isEmpty());
}

TEST_F(AdminEndpointsTest, RegistersAProductWithItsClassification) {
    const Json body = post("/auth/admin/productos/registro-producto", product("P-1")).json();
    EXPECT_EQ(body["codigoPrincipal"], "P-1");
    EXPECT_EQ(body["precioUnitario"], 2.5);
    // product() sends no codigoAuxiliar; the answer carries the key all the same, with null.
    EXPECT_EQ(body["codigoAuxiliar"], nullptr);
    EXPECT_EQ(body["codificacionBienesServicios"]["codigo"], "5020");
    EXPECT_EQ(body["unidadMedida"]["nombre"], "Unidad");
    EXPECT_EQ(post("/auth/admin/productos/registro-producto", product("P-1")).status, 409);
}

TEST_F(AdminEndpointsTest, ListsNewestFirstInPages) {
    // Put straight into the store in the order c1 to c5, so c5 is the newest and must be listed
    // first.
    for (const char* id : {"c1", "c2", "c3", "c4", "c5"}) sim.addCustomer(kRuc, customer(id));
    // Belongs to another company: it must not show in the pages, and the total must stay 5, not 6.
    sim.addCustomer(QStringLiteral("otra"), customer("z"));
    struct Case {
        const char* query;
        std::vector<std::string> ids;
        bool last;
    };
    // With five customers and size 2, page 0 holds c5 and c4, page 1 c3 and c2, and page 2 only
    // c1, which makes it the last. Page 3 lies past the end and is an empty last page, not an
    // error. Without parameters all five fit on one page.
    const Case cases[] = {
        {"page=0&size=2&sort=fechaRegistro,desc&todos=true", {"c5", "c4"}, false},
        {"page=1&size=2", {"c3", "c2"}, false},
        {"page=2&size=2", {"c1"}, true},
        {"page=3&size=2", {}, true},
        {"", {"c5", "c4", "c3", "c2", "c1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Json page = get(QByteArray("/auth/admin/clientes/155-1-2024?") + c.query).json();
        std::vector<std::string> ids;
        for (const Json& element : page["content"]) ids.push_back(element["cliente"]["idCliente"]);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(page["last"], c.last);
        // The total counts the company's customers, not the page, so it is 5 even on the empty
        // page.
        EXPECT_EQ(page["totalElements"], 5);
        EXPECT_EQ(page["empty"], ids.empty());
    }
    EXPECT_EQ(get("/auth/admin/clientes/155-1-2024?page=x").status, 400);
    EXPECT_EQ(get("/auth/admin/clientes/155-1-2024?size=0").status, 400);
    // Products are listed apart from customers, and a company without any gets an empty array, not
    // null.
    EXPECT_EQ(get("/auth/admin/productos/155-1-2024?page=0").json()["content"], Json::array());
}

TEST_F(AdminEndpointsTest, LookUpTablesNeedNoToken) {
    struct Case {
        const char* target;
        std::vector<const char*> keys;
    };
    const Case cases[] = {
        {"/auth/admin/pais/todos", {"id", "codigo", "nombre"}},
        {"/auth/admin/ubicacionGeografica/unificada", {"idUbicacionGeografica", "nombre", "secuencial"}},
        {"/auth/admin/bienesServicios/buscar/familia/todos",
         {"idCodificacionBienesServicios", "codigo", "nombre"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const HttpAnswer answer = call({"GET", c.target});
        ASSERT_EQ(answer.status, 200);
        const Json table = answer.json();
        // Must be fatal, because the loop below reads the first row, which an empty table lacks.
        ASSERT_TRUE(table.is_array() && !table.empty());
        for (const char* key : c.keys) EXPECT_TRUE(table[0].contains(key)) << key;
    }
    // A scripted refusal applies to the tables too and comes back here as status 500.
    sim.script(endpoint::kPaises, Behaviour::refuse({"Servicio en mantenimiento"}));
    EXPECT_EQ(call({"GET", "/auth/admin/pais/todos"}).status, 500);
}

}  // namespace endpoints_admin_test
