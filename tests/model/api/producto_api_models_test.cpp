/*
 * Checks how a product answer of the back-end is read and mapped to a local ProductoModel, and how
 * a local product is written as a registration body. The reading tests vary the JSON of
 * fullProduct(); ProductoApiResponse::fromJson checks the kinds of the values, and the mapper then
 * fills in what the answer lacks. The registration tests compare the dumped text, so the order of
 * the keys counts too.
 */
#include "model/api/producto_api_models.h"

#include <gtest/gtest.h>

namespace producto_api_models_test {

using nlohmann::ordered_json;

// Holds a null (gtinInventario) and a price written as an integer, both of which must be accepted.
ordered_json fullProduct() {
    return ordered_json::parse(R"({
        "idProducto": 7, "codigoPrincipal": "ABC-1", "codigoAuxiliar": "AUX", "descripcion": "Café",
        "precioUnitario": 12, "estado": true, "gtinInventario": null, "gtinComercializacion": "789",
        "unidadMedida": {"idUnidadMedida": 1, "nombre": "Unidad", "simbolo": "und"},
        "codificacionBienesServicios": {"idCodificacionBienesServicios": 3, "codigo": "4321", "nombre": "Equipo"}
    })");
}

TEST(ProductoApiModelsTest, ReadsTheProductAndMapsItToANewLocalProduct) {
    const ProductoApiResponse r = ProductoApiResponse::fromJson(fullProduct());
    ASSERT_TRUE(r.precioUnitario);
    EXPECT_DOUBLE_EQ(*r.precioUnitario, 12.0);  // a JSON integer reads as the same real value

    const ProductoModel p = ProductoApiResponseMapper::toProductoModel(r);
    // The id is a new local one; only its being set and positive is checked, not the answer's 7.
    EXPECT_TRUE(p.id && *p.id > 0);
    EXPECT_EQ(p.descripcion, "Café");
    EXPECT_EQ(p.codigoPrincipal, "ABC-1");
    EXPECT_EQ(p.codigoAuxiliar, QString("AUX"));
    // The answer carries no stock, discount, quantity, tax rate or kardex mark. The mapper starts
    // them at 0, 0, 1, unset and true.
    EXPECT_EQ(p.cantidadProducto, 0);
    EXPECT_EQ(p.medida, QString("Unidad"));
    EXPECT_DOUBLE_EQ(p.precioUnitario, 12.0);
    EXPECT_EQ(p.descuentoUnitario, 0);
    EXPECT_TRUE(p.fechaCreacion && p.fechaCreacion->isValid());
    EXPECT_TRUE(p.esSincronizado);
    EXPECT_EQ(p.estado, "ACT");
    EXPECT_EQ(p.cantidad, 1);
    EXPECT_FALSE(p.itbms);
    EXPECT_EQ(p.kardex, true);
    EXPECT_EQ(p.codigoCPBS, QString("4321"));
    // The classification is kept twice: its code as text and its id as a number. Only the id goes
    // into the registration body.
    EXPECT_EQ(p.idCPBS, int64_t(3));

    // Two products mapped at once never share an id.
    EXPECT_NE(ProductoApiResponseMapper::toProductoModel(r).id,
              ProductoApiResponseMapper::toProductoModel(r).id);
}

TEST(ProductoApiModelsTest, EmptyAnswerGivesTheFallbacks) {
    const ProductoModel p =
        ProductoApiResponseMapper::toProductoModel(ProductoApiResponse::fromJson(ordered_json::object()));
    // Plain text fields fall back to an empty string, while the optional ones below stay unset.
    EXPECT_EQ(p.descripcion, "");
    EXPECT_EQ(p.codigoPrincipal, "");
    EXPECT_FALSE(p.medida);
    EXPECT_EQ(p.precioUnitario, 0);
    EXPECT_EQ(p.estado, "ACT");
    EXPECT_FALSE(p.codigoCPBS);
    EXPECT_FALSE(p.idCPBS);
}

TEST(ProductoApiModelsTest, EstadoGivesTheLocalState) {
    const struct {
        const char* estado;  // JSON text of the value; nullptr: key missing
        const char* local;
    } cases[] = {{"false", "DES"}, {"true", "ACT"}, {"null", "ACT"}, {nullptr, "ACT"}};
    // Only an explicit false gives DES; null and a missing key both count as active.
    for (const auto& c : cases) {
        ordered_json j = fullProduct();
        if (c.estado)
            j["estado"] = ordered_json::parse(c.estado);
        else
            j.erase("estado");
        EXPECT_EQ(ProductoApiResponseMapper::toProductoModel(ProductoApiResponse::fromJson(j)).estado,
                  c.local)
            << (c.estado ? c.estado : "missing");
    }
}

TEST(ProductoApiModelsTest, AValueOfTheWrongKindRejectsTheWholeAnswer) {
    const struct {
        const char* pointer;  // JSON pointer of the value replaced
        const char* value;
    } cases[] = {
        {"/precioUnitario", R"("12")"},
        {"/idProducto", "7.5"},  // not kept, still checked
        {"/estado", R"("true")"},
        {"/gtinInventario", "5"},
        {"/unidadMedida", R"("Unidad")"},
        {"/unidadMedida/simbolo", "1"},
        {"/codificacionBienesServicios/idCodificacionBienesServicios", R"("3")"},
        {"/codificacionBienesServicios/nombre", "false"},
    };
    for (const auto& c : cases) {
        ordered_json j = fullProduct();
        // Replaces a single value, nested ones included, so a throw is due to that value alone.
        // gtinInventario may be null, as in fullProduct(), but not a number.
        j[ordered_json::json_pointer(c.pointer)] = ordered_json::parse(c.value);
        EXPECT_THROW(ProductoApiResponse::fromJson(j), nlohmann::json::type_error) << c.pointer;
    }
    // An array in place of the object is refused, whereas the empty object above is read and gives
    // the fallbacks.
    EXPECT_THROW(ProductoApiResponse::fromJson(ordered_json::array()), nlohmann::json::type_error);
}

TEST(ProductoApiModelsTest, RegistrationBodyLeavesOutWhatIsNotSet) {
    ProductoModel p;
    p.descripcion = "Café molido";
    p.codigoPrincipal = "CM-01";
    p.precioUnitario = 4.25;
    p.codigoCPBS = "5020";  // the text code is not what the back-end takes
    // Neither codigoAuxiliar nor codigoBienesServicios appears: the first is unset, and the second
    // is not derived from the text code 5020.
    EXPECT_EQ(
        RegistroProductoRequest::fromProductoModel(p, "155-1").toJson().dump(),
        R"({"descripcion":"Café molido","idEmpresa":"155-1","precioUnitario":4.25,"codigoPrincipal":"CM-01"})");

    p.codigoAuxiliar = "A1";
    // With the id set, the body carries the number 2 under codigoBienesServicios, still without
    // the text code.
    p.idCPBS = 2;
    EXPECT_EQ(
        RegistroProductoRequest::fromProductoModel(p, "155-1").toJson().dump(),
        R"({"descripcion":"Café molido","idEmpresa":"155-1","precioUnitario":4.25,"codigoAuxiliar":"A1",)"
        R"("codigoBienesServicios":2,"codigoPrincipal":"CM-01"})");
}

}  // namespace producto_api_models_test
