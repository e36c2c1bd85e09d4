/*
 * Checks how a sale, its store, its customer and, for a credit note, the credited invoice become
 * the JSON request sent to the fiscal service. facturaJsonGenerador reads the store and the
 * customer from the database, so its tests use a database fixture; construirFacturaJson gets the
 * same data as arguments and is tested without one. Small helpers build valid default data, and
 * each case changes what it is about. Expected requests are compared as dumped text, and since
 * ordered_json keeps insertion order, the order of the keys is part of what is checked. Later
 * tests pass the request on to the rFE builder and read the document back.
 */
#include "invoice/factura_json_generador.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "controller/selling/cart.h"
#include "invoice/provider/rfe_xml_builder.h"
#include "invoice/provider/rfe_xml_reader.h"
#include "model/collections.h"
#include "service/database/database.h"
#include "support/db_fixture.h"
#include "support/invoice_request_sample.h"
#include "utils/decimal_format.h"

namespace factura_json_generador_test {

using kestrova::test::run;
using nlohmann::ordered_json;
using testing::HasSubstr;

// A valid store whose next document is number 45. The sequence holds branch, point of sale and
// number, split by dashes; the location holds three names and, after a slash between blanks, a
// code that has dashes of its own.
TiendaModel tienda(QString secuencial = "0001-002-45") {
    TiendaModel t;
    t.id = 1;
    t.razonSocial = "Tienda Kestrova S.A.";
    t.direccion = "Calle 50";
    t.telefono = "6000-0000";
    t.identificacion = "155596713-2-2015";
    t.digitoVerificador = "59";
    t.tipoContribuyente = "2";
    t.correo = "ventas@kestrova.pa";
    t.secuencial = std::move(secuencial);
    t.coordenadas = "+8.9824,-79.5199";
    t.ubicacion = "Panamá-Panamá-Bella Vista / 8-8-7";
    return t;
}

// itbms is a fraction, 0.07 for 7 %. Leaving out the discount gives a line with no discount at
// all, which is a different input from a discount of 0, and both are tested.
ProductItemModel linea(std::optional<QString> descripcion, QString codigo, double precio, int64_t cantidad,
                       double itbms, std::optional<double> descuento = std::nullopt) {
    ProductItemModel l;
    l.id = 1;
    l.descripcion = std::move(descripcion);
    l.codigoPrincipal = std::move(codigo);
    l.precioUnitario = precio;
    l.descuentoUnitario = descuento;
    l.cantidad = cantidad;
    l.itbms = itbms;
    l.estado = QString("ACT");
    return l;
}

// The creation time is fixed because it appears twice in each full request, as fechaCompleta and
// as dfechaEm. The sale names no customer and is of receiver kind 02; tests that need a customer
// set one.
VentaModel venta(std::vector<ProductItemModel> items) {
    VentaModel v;
    v.items = std::move(items);
    v.fechaCreacion = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
    v.tipoPago = "02";
    v.tipoReceptor = QString("02");
    v.cufe = "NA";
    v.usuario = 1;
    return v;
}

// Phone, e-mail, address, taxpayer kind, location and check digit stay unset, so a customer made
// here shows how missing data is written.
ClienteModel cliente(int64_t id, QString nombre, QString identificacion, QString tipoReceptor) {
    ClienteModel c;
    c.id = id;
    c.nombre = std::move(nombre);
    c.identificacion = std::move(identificacion);
    c.tipoReceptor = std::move(tipoReceptor);
    c.estado = "ACT";
    return c;
}

// The customer with each optional field filled in; kReceptorConstructora is the receiver it must
// produce, so the two have to be changed together.
ClienteModel constructora() {
    ClienteModel c = cliente(11, "Constructora Istmo S.A.", "8-123-456", "01");
    c.telefono = QString("6123-4567");
    c.direccion = QString("Vía España");
    c.correo = QString("compras@istmo.pa");
    c.tipoContribuyente = QString("2");
    c.ubicacionSecuencial = QString("Panamá - San Miguelito - Amelia Denis de Icaza / 0801");
    c.dv = QString("07");
    return c;
}

// at() throws when the key is missing, so a request without the group fails the test instead of
// comparing as null.
std::string dumpOf(const ordered_json& request, const char* key) {
    return request.at(key).dump();
}

// The message of the failure, or a note that there was none.
std::string failureOf(std::optional<VentaModel> referenciada, QString tipo, VentaModel v) {
    try {
        // The request itself is thrown away: this helper is for builds expected to fail, and run
        // passes on the exception of the task.
        run(facturaJsonGenerador(std::move(referenciada), std::move(tipo), std::move(v)));
    } catch (const std::exception& e) {
        return e.what();
    }
    // Contains none of the expected messages, so a build that wrongly succeeds fails the
    // comparison and shows this text.
    return "(no failure)";
}

// The issuer's part as written for tienda(). The taxpayer kind is the number 2 although the store
// keeps it as text, while the check digit stays the text "59".
const std::string kEmisor =
    R"({"dsucEm":"0001","dtfnEm":["6000-0000"],"gubiEm":{"dprov":"Panamá","ddistr":"Panamá","dcodUbi":"8-8-7",)"
    R"("dcorreg":"Bella Vista"},"dnombEm":"Tienda Kestrova S.A.","grucEmi":{"ddv":"59","druc":"155596713-2-2015",)"
    R"("dtipoRuc":2},"dcoordEm":"+8.9824,-79.5199","ddirecEm":"Calle 50","dcorElectEmi":["ventas@kestrova.pa"]})";

// Unlike the issuer's, the receiver's taxpayer kind is written as text, "2", and its check digit
// keeps the leading zero of "07". The names of the location lose the blanks that surround them in
// the stored text.
const std::string kReceptorConstructora =
    R"({"cpaisRec":"PA","dcorElectRec":["compras@istmo.pa"],"ddirecRec":"Vía España",)"
    R"("dnombRec":"Constructora Istmo S.A.","dtfnRec":["6123-4567"],"itipoRec":"01",)"
    R"("grucRec":{"ddv":"07","druc":"8-123-456","dtipoRuc":"2"},)"
    R"("gubiRec":{"dcodUbi":"0801","dcorreg":"Amelia Denis de Icaza","ddistr":"San Miguelito","dprov":"Panamá"}})";

class FacturaJsonGeneradorTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void SetUp() override {
        // The base set-up must run first, because the store is written to the database it
        // prepares.
        DbFixture::SetUp();
        run(Database().agregarTienda(tienda()));
    }
    static void replaceStore(TiendaModel t) {
        // Cleared first so that the new store is the one read; adding it beside the old one would
        // leave two. The clearing runs on the storage side inside a write transaction.
        onStorageNow([](DbHandle& h) { h.writeTxnSync([&] { tiendaModels(h).clear(); }); });
        run(Database().agregarTienda(std::move(t)));
    }
    // The common path of an invoice: no credited document, document type 01 and, unless told
    // otherwise, emission type 01.
    static ordered_json build(VentaModel v, QString itpEmis = "01") {
        return run(facturaJsonGenerador(std::nullopt, "01", std::move(v), std::move(itpEmis)));
    }
};

TEST_F(FacturaJsonGeneradorTest, LinesAndTotalsOfEachCartAreWrittenExactly) {
    struct Case {
        const char* name;
        std::vector<ProductItemModel> items;
        // The whole array and the whole totals group are compared as text, so an extra key, a
        // changed order or one more decimal fails the case.
        std::string gitem;
        std::string gtot;
    };
    // A discount of 0 must leave out dprUnitDesc as if there were none. The blanks around the CPBS
    // code check that it is written as stored: they are looked at only to decide whether the code
    // is blank.
    ProductItemModel conCpbs = linea(std::nullopt, "X-1", 1, 1, 0, 0.0);
    conCpbs.codigoCPBS = QString("  5101  ");
    // NaN is neither above nor equal to zero, so it needs a case of its own; it must count as no
    // discount and not reach the amounts.
    ProductItemModel cpbsEnBlanco = linea(QString("Sin CPBS"), "X-2", 2, 1, 0, std::nan(""));
    cpbsEnBlanco.codigoCPBS = QString("   ");

    // The first case gives (10.00 - 1.00) x 2 = 18.00 net, 1.26 tax at 7 % and 19.26 in total. The
    // second adds nets of 10, 3, 12, 5 and 20 to 50.00 and taxes of 0.30, 1.80, 0.35 and 1.00 to
    // 3.45; the last tax comes from the 5 % rate, which has no code of its own. In both,
    // dtotGravado carries the tax and not the taxed net.
    const Case cases[] = {
        {"a unit discount at 7%",
         {linea(QString("Café molido"), "P-001", 10, 2, 0.07, 1.0)},
         R"([{"dsecItem":1,"ddescProd":"Café molido","dcodProd":"P-001","dcantCodInt":"2.000000",)"
         R"("gprecios":{"dprItem":"18.000000","dprUnit":"10.000000","dprUnitDesc":"1.000000","dvalTotItem":"19.260000"},)"
         R"("gitbmsitem":{"dvalITBMS":"1.260000","dtasaITBMS":"01"}}])",
         R"({"dvtot":"19.26","ipzPag":1,"dtotRec":"19.26","dtotNeto":"18.00","dnroItems":1,"dtotITBMS":"1.26",)"
         R"("dvtotItems":"19.26","gformaPago":[{"dvlrCuota":"19.26","iformaPago":"02"}],"dtotGravado":"1.26"})"},
        {"every rate and quantities over five lines; an unknown rate is coded 00 but still charged",
         {linea(QString("Arroz"), "A-1", 2.5, 4, 0), linea(QString("Aceite"), "A-2", 3, 1, 0.1),
          linea(QString("Jabón"), "A-3", 4, 3, 0.15), linea(QString("Azúcar"), "A-4", 1.25, 4, 0.07),
          linea(QString("Tasa rara"), "A-5", 20, 1, 0.05)},
         R"([{"dsecItem":1,"ddescProd":"Arroz","dcodProd":"A-1","dcantCodInt":"4.000000",)"
         R"("gprecios":{"dprItem":"10.000000","dprUnit":"2.500000","dvalTotItem":"10.000000"},)"
         R"("gitbmsitem":{"dvalITBMS":"0.000000","dtasaITBMS":"00"}},)"
         R"({"dsecItem":2,"ddescProd":"Aceite","dcodProd":"A-2","dcantCodInt":"1.000000",)"
         R"("gprecios":{"dprItem":"3.000000","dprUnit":"3.000000","dvalTotItem":"3.300000"},)"
         R"("gitbmsitem":{"dvalITBMS":"0.300000","dtasaITBMS":"02"}},)"
         R"({"dsecItem":3,"ddescProd":"Jabón","dcodProd":"A-3","dcantCodInt":"3.000000",)"
         R"("gprecios":{"dprItem":"12.000000","dprUnit":"4.000000","dvalTotItem":"13.800000"},)"
         R"("gitbmsitem":{"dvalITBMS":"1.800000","dtasaITBMS":"03"}},)"
         R"({"dsecItem":4,"ddescProd":"Azúcar","dcodProd":"A-4","dcantCodInt":"4.000000",)"
         R"("gprecios":{"dprItem":"5.000000","dprUnit":"1.250000","dvalTotItem":"5.350000"},)"
         R"("gitbmsitem":{"dvalITBMS":"0.350000","dtasaITBMS":"01"}},)"
         R"({"dsecItem":5,"ddescProd":"Tasa rara","dcodProd":"A-5","dcantCodInt":"1.000000",)"
         R"("gprecios":{"dprItem":"20.000000","dprUnit":"20.000000","dvalTotItem":"21.000000"},)"
         R"("gitbmsitem":{"dvalITBMS":"1.000000","dtasaITBMS":"00"}}])",
         R"({"dvtot":"53.45","ipzPag":1,"dtotRec":"53.45","dtotNeto":"50.00","dnroItems":5,"dtotITBMS":"3.45",)"
         R"("dvtotItems":"53.45","gformaPago":[{"dvlrCuota":"53.45","iformaPago":"02"}],"dtotGravado":"3.45"})"},
        {"a unit price keeps its six decimals, the line's amounts are written in cents",
         {linea(QString("Tornillo"), "T-1", 0.0078125, 3, 0)},
         R"([{"dsecItem":1,"ddescProd":"Tornillo","dcodProd":"T-1","dcantCodInt":"3.000000",)"
         R"("gprecios":{"dprItem":"0.020000","dprUnit":"0.007813","dvalTotItem":"0.020000"},)"
         R"("gitbmsitem":{"dvalITBMS":"0.000000","dtasaITBMS":"00"}}])",
         R"({"dvtot":"0.02","ipzPag":1,"dtotRec":"0.02","dtotNeto":"0.02","dnroItems":1,"dtotITBMS":"0.00",)"
         R"("dvtotItems":"0.02","gformaPago":[{"dvlrCuota":"0.02","iformaPago":"02"}],"dtotGravado":"0.00"})"},
        {"a tie at the second decimal goes away from zero",
         {linea(QString("Caramelo"), "T-2", 0.125, 1, 0)},
         R"([{"dsecItem":1,"ddescProd":"Caramelo","dcodProd":"T-2","dcantCodInt":"1.000000",)"
         R"("gprecios":{"dprItem":"0.130000","dprUnit":"0.125000","dvalTotItem":"0.130000"},)"
         R"("gitbmsitem":{"dvalITBMS":"0.000000","dtasaITBMS":"00"}}])",
         R"({"dvtot":"0.13","ipzPag":1,"dtotRec":"0.13","dtotNeto":"0.13","dnroItems":1,"dtotITBMS":"0.00",)"
         R"("dvtotItems":"0.13","gformaPago":[{"dvlrCuota":"0.13","iformaPago":"02"}],"dtotGravado":"0.00"})"},
        {"2.675 lies below its decimal text and rounds down",
         {linea(QString("Chicle"), "T-3", 2.675, 1, 0)},
         R"([{"dsecItem":1,"ddescProd":"Chicle","dcodProd":"T-3","dcantCodInt":"1.000000",)"
         R"("gprecios":{"dprItem":"2.670000","dprUnit":"2.675000","dvalTotItem":"2.670000"},)"
         R"("gitbmsitem":{"dvalITBMS":"0.000000","dtasaITBMS":"00"}}])",
         R"({"dvtot":"2.67","ipzPag":1,"dtotRec":"2.67","dtotNeto":"2.67","dnroItems":1,"dtotITBMS":"0.00",)"
         R"("dvtotItems":"2.67","gformaPago":[{"dvlrCuota":"2.67","iformaPago":"02"}],"dtotGravado":"0.00"})"},
        {"no discount text for 0, NaN or none; the CPBS code as stored unless blank; no description is null",
         {conCpbs, cpbsEnBlanco, linea(QString("Sin descuento"), "X-3", 3, 1, 0)},
         R"([{"dsecItem":1,"ddescProd":null,"dcodProd":"X-1","dcodCPBScmp":"  5101  ","dcantCodInt":"1.000000",)"
         R"("gprecios":{"dprItem":"1.000000","dprUnit":"1.000000","dvalTotItem":"1.000000"},)"
         R"("gitbmsitem":{"dvalITBMS":"0.000000","dtasaITBMS":"00"}},)"
         R"({"dsecItem":2,"ddescProd":"Sin CPBS","dcodProd":"X-2","dcantCodInt":"1.000000",)"
         R"("gprecios":{"dprItem":"2.000000","dprUnit":"2.000000","dvalTotItem":"2.000000"},)"
         R"("gitbmsitem":{"dvalITBMS":"0.000000","dtasaITBMS":"00"}},)"
         R"({"dsecItem":3,"ddescProd":"Sin descuento","dcodProd":"X-3","dcantCodInt":"1.000000",)"
         R"("gprecios":{"dprItem":"3.000000","dprUnit":"3.000000","dvalTotItem":"3.000000"},)"
         R"("gitbmsitem":{"dvalITBMS":"0.000000","dtasaITBMS":"00"}}])",
         R"({"dvtot":"6.00","ipzPag":1,"dtotRec":"6.00","dtotNeto":"6.00","dnroItems":3,"dtotITBMS":"0.00",)"
         R"("dvtotItems":"6.00","gformaPago":[{"dvlrCuota":"6.00","iformaPago":"02"}],"dtotGravado":"0.00"})"},
        {"from 10^21 on an amount takes its shortest exponent form",
         {linea(QString("Lingote"), "G-1", 1e21, 1, 0)},
         R"([{"dsecItem":1,"ddescProd":"Lingote","dcodProd":"G-1","dcantCodInt":"1.000000",)"
         R"("gprecios":{"dprItem":"1e+21","dprUnit":"1e+21","dvalTotItem":"1e+21"},)"
         R"("gitbmsitem":{"dvalITBMS":"0.000000","dtasaITBMS":"00"}}])",
         R"({"dvtot":"1e+21","ipzPag":1,"dtotRec":"1e+21","dtotNeto":"1e+21","dnroItems":1,"dtotITBMS":"0.00",)"
         R"("dvtotItems":"1e+21","gformaPago":[{"dvlrCuota":"1e+21","iformaPago":"02"}],"dtotGravado":"0.00"})"},
        {"a sale without lines",
         {},
         "[]",
         R"({"dvtot":"0.00","ipzPag":1,"dtotRec":"0.00","dtotNeto":"0.00","dnroItems":0,"dtotITBMS":"0.00",)"
         R"("dvtotItems":"0.00","gformaPago":[{"dvlrCuota":"0.00","iformaPago":"02"}],"dtotGravado":"0.00"})"},
    };
    // Three cases fix the rounding. 0.0078125 x 3 is 0.0234375 and is written as 0.02, while the
    // unit price keeps six decimals. 0.125 is exact in binary, so it is a true tie and goes up to
    // 0.13. 2.675 is held as a slightly smaller double, so 2.67 is right and an "improved" 2.68
    // would change what is sent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ordered_json request = build(venta(c.items));
        EXPECT_EQ(dumpOf(request, "gitem"), c.gitem);
        EXPECT_EQ(dumpOf(request, "gtot"), c.gtot);
    }
}

// A decimal text of the request in whole cents, read digit by digit (no double in between); a text
// with a figure past the cents is no written amount and fails the test.
int64_t centavosDelTexto(const ordered_json& valor) {
    // "18.000000" splits into 18 and 000000, the zeros past the cents are cut, and the result is
    // 1800. "0.007813" keeps six figures and fails, which is why unit prices are not read with
    // this helper.
    const QString texto = QString::fromStdString(valor.get<std::string>());
    const qsizetype punto = texto.indexOf(u'.');
    const QString entera = punto < 0 ? texto : texto.left(punto);
    QString fraccion = punto < 0 ? QString() : texto.mid(punto + 1);
    while (fraccion.size() > 2 && fraccion.endsWith(u'0')) fraccion.chop(1);
    // Not fatal: the test is marked as failed, and the function still returns a value from the
    // first two figures so the caller can go on.
    EXPECT_LE(fraccion.size(), 2) << texto.toStdString() << " is not written in cents";
    bool ok = false;
    // An amount in exponent form such as 1e+21 has no point, so all of it lands here, does not
    // parse and fails the check below.
    const int64_t pesos = entera.toLongLong(&ok);
    EXPECT_TRUE(ok) << texto.toStdString();
    // Padding on the right makes a single figure count as tenths: "2.5" gives 200 + 50 = 250
    // cents.
    return pesos * 100 + fraccion.leftJustified(2, u'0').left(2).toLongLong();
}

// Every written total is the sum of the written parts: each line's net and ITBMS give its total,
// the lines' nets and ITBMS give the document's, and those give its total, as the texts are sent.
TEST(FacturaJsonSumasTest, EveryWrittenTotalIsTheSumOfItsWrittenParts) {
    struct Case {
        const char* name;
        std::vector<ProductItemModel> items;
        // Null where no total is pinned; such a case checks just that the written parts add up.
        const char* dvtot;  // when the case pins the total
    };
    std::vector<ProductItemModel> pasosDeMedioCentavo;
    // Odd steps put the price on half a cent. Quantity and rate both follow i % 4, so each rate
    // goes with one quantity: 1 untaxed, 2 at 7 %, 3 at 10 % and 4 at 15 %.
    for (int i = 1; i <= 200; ++i)
        pasosDeMedioCentavo.push_back(linea(QString("Paso"), "S-" + QString::number(i), 0.005 * i, 1 + i % 4,
                                            std::array{0.0, 0.07, 0.1, 0.15}[i % 4]));
    std::vector<ProductItemModel> milLineas(1000, linea(QString("Chicle"), "C-1", 0.35, 1, 0.07));
    // With unit discounts, (3.335 - 0.11) x 3 = 9.675 and 0.995 - 0.49 = 0.505 come out on half a
    // cent, where rounding net, tax and total apart from one another could leave them a cent out
    // of step.
    const Case cases[] = {
        {"1 x 2.50 at 7 %: 2.50 + 0.18", {linea(QString("Café"), "K-1", 2.5, 1, 0.07)}, "2.68"},
        {"prices in steps of 0.005 at every rate", pasosDeMedioCentavo, nullptr},
        // Each line's tax 0.0245 is written 0.02: the document's 20.00, not the 24.50 of the sum.
        {"1,000 lines of 0.35 at 7 %", milLineas, "370.00"},
        {"unit discounts",
         {linea(QString("Ron"), "R-1", 3.335, 3, 0.07, 0.11),
          linea(QString("Pan"), "P-1", 1.005, 7, 0.15, 0.005),
          linea(QString("Sal"), "S-1", 0.995, 1, 0.1, 0.49)},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ordered_json request =
            construirFacturaJson(tienda(), std::nullopt, std::nullopt, "01", venta(c.items), "01");
        // Added up in whole cents, so no floating-point error can hide or cause a difference.
        int64_t neto = 0;
        int64_t itbms = 0;
        int64_t totalDeLineas = 0;
        for (const ordered_json& item : request.at("gitem")) {
            const int64_t n = centavosDelTexto(item.at("gprecios").at("dprItem"));
            const int64_t i = centavosDelTexto(item.at("gitbmsitem").at("dvalITBMS"));
            const int64_t t = centavosDelTexto(item.at("gprecios").at("dvalTotItem"));
            // The line's total has to be the sum of the two rounded parts, not a rounding of its
            // own. A 0.35 line at 7 % gives 35 + 2 = 37 cents.
            EXPECT_EQ(n + i, t) << item.dump();
            neto += n;
            itbms += i;
            totalDeLineas += t;
        }
        const ordered_json& gtot = request.at("gtot");
        // The document's net and tax are sums of the written line amounts. Computing the tax on
        // the document's net instead would give 24.50 for the thousand lines, not 20.00.
        EXPECT_EQ(centavosDelTexto(gtot.at("dtotNeto")), neto);
        EXPECT_EQ(centavosDelTexto(gtot.at("dtotITBMS")), itbms);
        EXPECT_EQ(centavosDelTexto(gtot.at("dtotGravado")), itbms);
        const int64_t total = centavosDelTexto(gtot.at("dvtot"));
        EXPECT_EQ(total, neto + itbms);
        // The total is reached in two ways, from the document's net and tax and from the line
        // totals, and both have to give the same cents.
        EXPECT_EQ(total, totalDeLineas);
        for (const char* key : {"dtotRec", "dvtotItems"})
            EXPECT_EQ(centavosDelTexto(gtot.at(key)), total) << key;
        // The single payment covers the whole total, so the amount paid has to match it to the
        // cent as well.
        EXPECT_EQ(centavosDelTexto(gtot.at("gformaPago").at(0).at("dvlrCuota")), total);
        if (c.dvtot) {
            EXPECT_EQ(gtot.at("dvtot").get<std::string>(), c.dvtot);
        }

        // The cashier is shown, and the sale stores, the figure sent.
        std::vector<ProductoModel> carro;
        // Rebuilds the sale as a cart. Price and quantity are dereferenced without a check, so a
        // case added to this table must set both; a missing discount becomes 0.
        for (const ProductItemModel& l : c.items) {
            ProductoModel p;
            p.precioUnitario = *l.precioUnitario;
            p.descuentoUnitario = l.descuentoUnitario.value_or(0);
            p.cantidad = *l.cantidad;
            p.itbms = l.itbms;
            carro.push_back(p);
        }
        // The cart has to round line by line as the request does. Were it to round just the final
        // sum, the thousand lines would show 374.50 to the cashier while 370.00 is sent.
        EXPECT_EQ(centavos(Cart{carro}.precioTotal()), total);
    }
}

TEST_F(FacturaJsonGeneradorTest, AnInvoiceForACustomerIsWrittenKeyByKey) {
    run(Database().agregarCliente(constructora()));
    // 8.00 x 3 = 24.00 net, 7 % of it is 1.68, and the total is 25.68.
    VentaModel v = venta({linea(QString("Cemento gris"), "C-42", 8, 3, 0.07)});
    // The sale names the customer by id alone; name, tax id and location in gdatRec must come from
    // the stored customer.
    v.cliente = 11;
    v.tipoReceptor = QString("01");
    v.tipoPago = "03";
    v.informacion = QString("Entrega a domicilio");

    // For an invoice gdfref is present with a null value, not left out. dinfEmFE appears because
    // the sale has information, and the payment code 03 set above comes back in gformaPago.
    const std::string expected =
        R"({"fechaCompleta":"2024-03-05 07:08:09","dverForm":"1.00",)"
        R"("gitem":[{"dsecItem":1,"ddescProd":"Cemento gris","dcodProd":"C-42","dcantCodInt":"3.000000",)"
        R"("gprecios":{"dprItem":"24.000000","dprUnit":"8.000000","dvalTotItem":"25.680000"},)"
        R"("gitbmsitem":{"dvalITBMS":"1.680000","dtasaITBMS":"01"}}],)"
        R"("gtot":{"dvtot":"25.68","ipzPag":1,"dtotRec":"25.68","dtotNeto":"24.00","dnroItems":1,)"
        R"("dtotITBMS":"1.68","dvtotItems":"25.68","gformaPago":[{"dvlrCuota":"25.68","iformaPago":"03"}],)"
        R"("dtotGravado":"1.68"},)"
        R"("gdgen":{"iamb":"1","idoc":"01","gemis":)" +
        kEmisor + R"(,"gdfref":null,"idest":1,"denvFE":1,"dnroDF":"0000000045","inatOp":"01","gdatRec":)" +
        kReceptorConstructora +
        R"(,"iproGen":1,"itipoOp":1,"itpEmis":"01","dfechaEm":"2024-03-05T07:08:09","ientCAFE":1,"itipoSuc":1,)"
        R"("dinfEmFE":"Entrega a domicilio","dptoFacDF":"002","iformCAFE":1,"itipoTranVenta":1}})";
    EXPECT_EQ(run(facturaJsonGenerador(std::nullopt, "01", v)).dump(), expected);

    // Building writes nothing: the same number again, and the store's sequence unchanged.
    EXPECT_EQ(build(v).at("gdgen").at("dnroDF"), "0000000045");
    // Moving the sequence is not the builder's work. If it advanced here, each failed or repeated
    // attempt would skip a number.
    EXPECT_EQ(run(Database().obtenerTienda())->secuencial, "0001-002-45");
}

// The offline road turns the sale into a final-consumer sale first and asks for emission type 03.
TEST_F(FacturaJsonGeneradorTest, TheOfflineDocumentIsTheFinalConsumersWithEmissionType03) {
    // Stored but not named by the sale, which shows that the receiver is not picked up from the
    // database unless the sale asks for it.
    run(Database().agregarCliente(constructora()));
    VentaModel v = venta({linea(QString("Cemento gris"), "C-42", 8, 3, 0.07)});
    v.consumidorFinal = QString("CONSUMIDOR FINAL");
    v.tipoReceptor = QString("02");
    v.cliente = std::nullopt;

    // Against the invoice for a customer, the receiver shrinks to country, name and kind, and
    // itpEmis becomes 03. dinfEmFE is missing because this sale has no information.
    const std::string expected =
        R"({"fechaCompleta":"2024-03-05 07:08:09","dverForm":"1.00",)"
        R"("gitem":[{"dsecItem":1,"ddescProd":"Cemento gris","dcodProd":"C-42","dcantCodInt":"3.000000",)"
        R"("gprecios":{"dprItem":"24.000000","dprUnit":"8.000000","dvalTotItem":"25.680000"},)"
        R"("gitbmsitem":{"dvalITBMS":"1.680000","dtasaITBMS":"01"}}],)"
        R"("gtot":{"dvtot":"25.68","ipzPag":1,"dtotRec":"25.68","dtotNeto":"24.00","dnroItems":1,)"
        R"("dtotITBMS":"1.68","dvtotItems":"25.68","gformaPago":[{"dvlrCuota":"25.68","iformaPago":"02"}],)"
        R"("dtotGravado":"1.68"},)"
        R"("gdgen":{"iamb":"1","idoc":"01","gemis":)" +
        kEmisor +
        R"(,"gdfref":null,"idest":1,"denvFE":1,"dnroDF":"0000000045","inatOp":"01",)"
        R"("gdatRec":{"cpaisRec":"PA","dnombRec":"CONSUMIDOR FINAL","itipoRec":"02"},)"
        R"("iproGen":1,"itipoOp":1,"itpEmis":"03","dfechaEm":"2024-03-05T07:08:09","ientCAFE":1,"itipoSuc":1,)"
        R"("dptoFacDF":"002","iformCAFE":1,"itipoTranVenta":1}})";
    EXPECT_EQ(build(v, "03").dump(), expected);
}

TEST_F(FacturaJsonGeneradorTest, ACreditNoteCarriesTheCreditedInvoice) {
    // The credited invoice needs no lines here: the request takes its date and its CUFE, while the
    // issuer's name and tax id in the reference come from the store. Its number, 44, is set but
    // does not appear in the expected text.
    VentaModel original = venta({});
    original.fechaCreacion = QDateTime(QDate(2024, 2, 1), QTime(10, 11, 12));
    original.cufe = "FE01200001555967132-2015-CUFE";
    original.numeroFactura = QString("0000000044");
    VentaModel nota = venta({linea(QString("Devolución"), "P-001", 10, 1, 0.07)});
    nota.consumidorFinal = QString("Ana Pérez");

    // The check digit is written twice in different types, as the text "59" in the issuer's group
    // and as the number 59 in the reference. The note's own number, 45, comes from the same store
    // sequence that numbers invoices.
    const std::string expected =
        R"({"fechaCompleta":"2024-03-05 07:08:09","dverForm":"1.00",)"
        R"("gitem":[{"dsecItem":1,"ddescProd":"Devolución","dcodProd":"P-001","dcantCodInt":"1.000000",)"
        R"("gprecios":{"dprItem":"10.000000","dprUnit":"10.000000","dvalTotItem":"10.700000"},)"
        R"("gitbmsitem":{"dvalITBMS":"0.700000","dtasaITBMS":"01"}}],)"
        R"("gtot":{"dvtot":"10.70","ipzPag":1,"dtotRec":"10.70","dtotNeto":"10.00","dnroItems":1,)"
        R"("dtotITBMS":"0.70","dvtotItems":"10.70","gformaPago":[{"dvlrCuota":"10.70","iformaPago":"02"}],)"
        R"("dtotGravado":"0.70"},)"
        R"("gdgen":{"iamb":"1","idoc":"04","gemis":)" +
        kEmisor +
        R"(,"gdfref":[{"dnombEmRef":"Tienda Kestrova S.A.","dfechaDFRef":"2024-02-01T10:11:12",)"
        R"("grucEmDFRef":{"dtipoRuc":2,"druc":"155596713-2-2015","ddv":59},)"
        R"("gdfrefNum":{"gdfrefFE":{"dcuferef":"FE01200001555967132-2015-CUFE"}}}],)"
        R"("idest":1,"denvFE":1,"dnroDF":"0000000045","inatOp":"01",)"
        R"("gdatRec":{"cpaisRec":"PA","dnombRec":"Ana Pérez","itipoRec":"02"},)"
        R"("iproGen":1,"itipoOp":1,"itpEmis":"01","dfechaEm":"2024-03-05T07:08:09","ientCAFE":1,"itipoSuc":1,)"
        R"("dptoFacDF":"002","iformCAFE":1,"itipoTranVenta":1}})";
    EXPECT_EQ(run(facturaJsonGenerador(original, "04", nota)).dump(), expected);
}

TEST_F(FacturaJsonGeneradorTest, TheReceiverFollowsTheCustomersOwnKind) {
    ClienteModel ministerio = cliente(12, "Ministerio de Salud", "8-NT-1", "03");
    // Three characters are too few for a phone: dtfnRec is left out. Customer 13, with four, has
    // its phone written, so the two mark the limit.
    ministerio.telefono = QString("123");
    ClienteModel luis = cliente(13, "Luis Gómez", "4-55-666", "02");
    luis.telefono = QString("6000");
    luis.correo = QString("luis@correo.pa");
    luis.direccion = QString("Colón");
    // Taxpayer kind and location are filled in on purpose: for a receiver of kind 02 they must
    // still be left out of the request.
    luis.tipoContribuyente = QString("1");
    luis.ubicacionSecuencial = QString("Colón-Colón-Cristóbal/0301");
    ClienteModel john = cliente(14, "John Smith", "P1234567", "04");
    john.direccion = QString("Miami");
    run(Database().agregarClientesLista({constructora(), ministerio, luis, john}));

    struct Case {
        const char* name;
        std::optional<int64_t> cliente;
        std::optional<QString> consumidorFinal;
        QString tipoReceptor;
        std::string gdatRec;
    };
    // A stored customer's own kind wins over the sale's: customer 12 is written as 03 though the
    // sale says 02. With an id that finds no customer, the sale's kind stays but its consumer name
    // is dropped for the general one. Kinds 01 and 03 carry tax id and location, 04 carries the
    // foreign id, and 02 neither. A missing e-mail is written as a list holding null.
    const Case cases[] = {
        {"final consumer without a name", std::nullopt, std::nullopt, "02",
         R"({"cpaisRec":"PA","dnombRec":"CONSUMIDOR FINAL","itipoRec":"02"})"},
        {"final consumer with a name", std::nullopt, QString("Ana Pérez"), "02",
         R"({"cpaisRec":"PA","dnombRec":"Ana Pérez","itipoRec":"02"})"},
        {"a customer id that names no customer", 999, QString("Ana Pérez"), "01",
         R"({"cpaisRec":"PA","dnombRec":"CONSUMIDOR FINAL","itipoRec":"01"})"},
        {"taxpayer 01 with phone, e-mail and location", 11, std::nullopt, "01", kReceptorConstructora},
        {"government 03 with nothing optional and a three-character phone", 12, std::nullopt, "02",
         R"({"cpaisRec":"PA","dcorElectRec":[null],"ddirecRec":null,"dnombRec":"Ministerio de Salud",)"
         R"("itipoRec":"03","grucRec":{"ddv":null,"druc":"8-NT-1","dtipoRuc":null},)"
         R"("gubiRec":{"dcodUbi":"","dcorreg":"","ddistr":"","dprov":""}})"},
        {"final consumer 02 as a customer: no tax id, location or foreign id", 13, QString("X"), "01",
         R"({"cpaisRec":"PA","dcorElectRec":["luis@correo.pa"],"ddirecRec":"Colón","dnombRec":"Luis Gómez",)"
         R"("dtfnRec":["6000"],"itipoRec":"02"})"},
        {"foreign 04: the foreign id only", 14, std::nullopt, "04",
         R"({"cpaisRec":"PA","dcorElectRec":[null],"ddirecRec":"Miami","dnombRec":"John Smith",)"
         R"("itipoRec":"04","gidExt":{"didExt":"P1234567"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VentaModel v = venta({linea(QString("Arroz"), "A-1", 1, 1, 0)});
        // The same one-line sale serves each case, so a difference in gdatRec can come only from
        // these three fields and the stored customer.
        v.cliente = c.cliente;
        v.consumidorFinal = c.consumidorFinal;
        v.tipoReceptor = c.tipoReceptor;
        EXPECT_EQ(build(v).at("gdgen").at("gdatRec").dump(), c.gdatRec);
    }
}

TEST_F(FacturaJsonGeneradorTest, TheDocumentNumberComesFromTheStoresSequence) {
    struct Case {
        QString secuencial;
        std::string dsucEm, dptoFacDF, dnroDF;
    };
    // The first two parts are copied as text, so "001" keeps its zeros. The third is read as a
    // number and padded to ten digits: 45 and 0045 give the same document number, and one of
    // eleven digits is written whole. A fourth part is ignored by this builder, though the issuer
    // refuses such a sequence before sending.
    const Case cases[] = {
        {"001-002-45", "001", "002", "0000000045"},
        {"001-002-0045", "001", "002", "0000000045"},
        {"001-002-12345678901", "001", "002", "12345678901"},
        {"001-002-7-sobra", "001", "002", "0000000007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secuencial.toStdString());
        // The number is read from the stored store, so the store has to be replaced before each
        // build.
        replaceStore(tienda(c.secuencial));
        const ordered_json gdgen = build(venta({})).at("gdgen");
        EXPECT_EQ(gdgen.at("gemis").at("dsucEm"), c.dsucEm);
        EXPECT_EQ(gdgen.at("dptoFacDF"), c.dptoFacDF);
        EXPECT_EQ(gdgen.at("dnroDF"), c.dnroDF);
    }
}

TEST_F(FacturaJsonGeneradorTest, ABadStoreOrLineFailsWithAClearError) {
    const VentaModel v = venta({linea(QString("Arroz"), "A-1", 1, 1, 0)});
    struct Case {
        const char* name;
        TiendaModel store;
        std::optional<VentaModel> referenciada;
        VentaModel sale;
        std::string message;
    };
    // Each of these differs from a valid store or line in a single field, so the message that
    // comes back can be tied to that field.
    TiendaModel sinTipo = tienda();
    sinTipo.tipoContribuyente = "J";
    TiendaModel sinDv = tienda();
    sinDv.digitoVerificador = "5A";
    ProductItemModel sinTasa = linea(QString("Arroz"), "A-1", 1, 1, 0);
    sinTasa.itbms = std::nullopt;
    ProductItemModel sinPrecio = linea(QString("Arroz"), "A-1", 1, 1, 0);
    sinPrecio.precioUnitario = std::nullopt;
    ProductItemModel sinCantidad = linea(QString("Arroz"), "A-1", 1, 1, 0);
    sinCantidad.cantidad = std::nullopt;

    // "001-002" has too few parts and fails on its format, while "001-002-" has an empty third
    // part and fails on its number. The rate case puts the bad line second, because the message
    // must count lines from one. The check digit case passes a credited invoice, without which
    // that digit is not read as a number.
    const Case cases[] = {
        {"two parts", tienda("001-002"), std::nullopt, v, "Formato de secuencial inválido"},
        {"one part", tienda("45"), std::nullopt, v, "Formato de secuencial inválido"},
        {"a third part that is no number", tienda("001-002-4A"), std::nullopt, v,
         "Número de secuencial inválido"},
        {"an empty third part", tienda("001-002-"), std::nullopt, v, "Número de secuencial inválido"},
        {"a taxpayer kind that is no number", sinTipo, std::nullopt, v, "tipo de contribuyente"},
        {"a check digit that is no number, for a credit note", sinDv, v, v, "dígito verificador"},
        {"a line without rate", tienda(), std::nullopt, venta({linea(QString("A"), "A", 1, 1, 0), sinTasa}),
         "La línea 2 de la venta no tiene itbms"},
        {"a line without price", tienda(), std::nullopt, venta({sinPrecio}), "precioUnitario"},
        {"a line without quantity", tienda(), std::nullopt, venta({sinCantidad}), "cantidad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replaceStore(c.store);
        // The document type follows from the credited invoice: with one the build is a credit
        // note, 04, and without one an invoice, 01.
        EXPECT_THAT(failureOf(c.referenciada, c.referenciada ? "04" : "01", c.sale), HasSubstr(c.message));
    }
    // A check digit that is no number matters only to a credit note.
    replaceStore(sinDv);
    EXPECT_NO_THROW(build(v));

    // With the store removed, the build has to stop with a message of its own. It is compared
    // whole here, not by a part of it.
    onStorageNow([](DbHandle& h) { h.writeTxnSync([&] { tiendaModels(h).clear(); }); });
    EXPECT_EQ(failureOf(std::nullopt, "01", v), "No hay tienda configurada");
}

TEST_F(FacturaJsonGeneradorTest, TheSalesInformationIsWrittenOnlyWithTwoCharactersOrMore) {
    struct Case {
        std::optional<QString> informacion;
        std::optional<std::string> dinfEmFE;
    };
    // The length is counted without the outer blanks, but the text is written with them. "  a  "
    // counts as one character and is left out, while "  ab  " counts as two and goes out
    // unchanged.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QString(""), std::nullopt},
        {QString("  a  "), std::nullopt},
        {QString("  ab  "), std::string("  ab  ")},
    };
    for (const Case& c : cases) {
        VentaModel v = venta({});
        v.informacion = c.informacion;
        const ordered_json gdgen = build(v).at("gdgen");
        // The default of value() turns a missing key into a failed comparison, and the other
        // branch makes sure that the key is left out, not written empty.
        if (c.dinfEmFE)
            EXPECT_EQ(gdgen.value("dinfEmFE", ""), *c.dinfEmFE);
        else
            EXPECT_FALSE(gdgen.contains("dinfEmFE"));
    }
}

TEST(UbicacionTest, TheCustomersLocationKeepsThreeNamesAndTheCode) {
    struct Case {
        std::optional<QString> texto;
        std::string gubiRec;
    };
    // The group is written with its four keys even when nothing can be read, so the empty location
    // is a fixed text shared by several cases.
    const std::string vacio = R"({"dcodUbi":"","dcorreg":"","ddistr":"","dprov":""})";
    // The slash splits names from code, and the dashes split the names. Names past the third and
    // parts past a second slash are dropped. With fewer than three names they are all left empty,
    // but the code survives: "P-D/0801" still gives 0801. Without a slash nothing is kept, not
    // even three good names.
    const Case cases[] = {
        {QString("P-D-C/0801"), R"({"dcodUbi":"0801","dcorreg":"C","ddistr":"D","dprov":"P"})"},
        {QString("  P - D - C  /  0801 "), R"({"dcodUbi":"0801","dcorreg":"C","ddistr":"D","dprov":"P"})"},
        {QString("P-D-C-X/0801"), R"({"dcodUbi":"0801","dcorreg":"C","ddistr":"D","dprov":"P"})"},
        {QString("P-D-C/0801/9"), R"({"dcodUbi":"0801","dcorreg":"C","ddistr":"D","dprov":"P"})"},
        {QString("P-D/0801"), R"({"dcodUbi":"0801","dcorreg":"","ddistr":"","dprov":""})"},
        {QString("P-D-C"), vacio},
        {QString("   "), vacio},
        {std::nullopt, vacio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto.value_or("(none)").toStdString());
        EXPECT_EQ(parseUbicacion(c.texto).dump(), R"({"gubiRec":)" + c.gubiRec + "}");
    }
}

TEST(UbicacionTest, TheStoresLocationKeepsTheDashesOfItsCorregimiento) {
    struct Case {
        QString texto;
        std::string gubiEm;
    };
    // This parser differs from the customer's, so the two cannot be swapped. The first two dashes
    // end province and district, and later ones stay in the corregimiento, as in C1-C2. Without a
    // code the names are still kept. "P-D / 0801" has a single dash in the whole text and gives an
    // empty location, while "Panamá / 8-8-7" has two and keeps its first name and its code.
    const Case cases[] = {
        {"P-D-C1-C2 / 1-2-3", R"({"dprov":"P","ddistr":"D","dcodUbi":"1-2-3","dcorreg":"C1-C2"})"},
        {"P-D / 0801", R"({"dprov":"","ddistr":"","dcodUbi":"","dcorreg":""})"},
        {"P-D-C", R"({"dprov":"P","ddistr":"D","dcodUbi":"","dcorreg":"C"})"},
        // The code is recognised only between blanks.
        {"P-D-C/0801", R"({"dprov":"P","ddistr":"D","dcodUbi":"","dcorreg":"C/0801"})"},
        // Dashes only in the code: the missing names are left empty.
        {"Panamá / 8-8-7", R"({"dprov":"Panamá","ddistr":"","dcodUbi":"8-8-7","dcorreg":""})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(obtenerUbicacionEmisor(c.texto).dump(), R"({"gubiEm":)" + c.gubiEm + "}");
    }
}

// The request of the offline road is what the rFE builder reads.
TEST_F(FacturaJsonGeneradorTest, TheOfflineRequestFeedsTheRfeBuilder) {
    // The same sale that the shared sample request describes, with one unit discount: (10.00 -
    // 1.00) x 2 = 18.00, plus 1.26 of tax.
    VentaModel v = venta({linea(QString("Café molido"), "P-001", 10, 2, 0.07, 1.0)});
    const ordered_json request = build(v, "03");
    // Ties the shared sample to what the generator really writes. A change in the request's shape
    // fails here until the sample is changed too, so tests built on the sample cannot drift from
    // it.
    EXPECT_EQ(request.dump(), kestrova::test::sampleInvoiceRequest().dump());

    const QString xml = buildRfeXml(request);
    EXPECT_EQ(xml, buildRfeXml(kestrova::test::sampleInvoiceRequest()));
    // The parts are looked for one by one so that a failure names the missing element. The issue
    // time has gained the offset -05:00, which the request does not carry: the XML builder adds
    // it.
    for (const char* part : {"<iTpEmis>03</iTpEmis>", "<iDoc>01</iDoc>", "<dNroDF>0000000045</dNroDF>",
                             "<dPtoFacDF>002</dPtoFacDF>", "<dFechaEm>2024-03-05T07:08:09-05:00</dFechaEm>",
                             "<dPrUnitDesc>1.000000</dPrUnitDesc>", "<dVTot>19.26</dVTot>",
                             "<dNombRec>CONSUMIDOR FINAL</dNombRec>"})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(part))) << part;
}

// The request and its rFE document from values alone, as the issuer's callers hand them over: no
// store or customer is read.
TEST(FacturaJsonConstruccionTest, EachDocumentKindForEachReceiverIsBuiltFromItsValuesAlone) {
    // Date and CUFE are what the reference group of a credit note takes from this sale, so it can
    // do without lines.
    VentaModel acreditada = venta({});
    acreditada.fechaCreacion = QDateTime(QDate(2024, 2, 1), QTime(10, 11, 12));
    acreditada.cufe = "FE01200001555967132-2015-CUFE";
    acreditada.numeroFactura = QString("0000000044");
    struct Documento {
        const char* name;
        std::optional<VentaModel> referenciada;
        QString tipoDocumento, itpEmis;
    };
    const Documento documentos[] = {
        {"invoice at the counter", std::nullopt, "01", "01"},
        {"offline invoice", std::nullopt, "01", "03"},
        {"credit note", acreditada, "04", "01"},
    };
    struct Receptor {
        const char* name;
        // Kept apart from the customer as read, because a sale can name an id for which nothing is
        // stored; the third receiver has an id and no customer.
        std::optional<int64_t> idCliente;     // the customer the sale names
        std::optional<ClienteModel> cliente;  // that customer as read: none when none is stored
        std::optional<QString> consumidorFinal;
        QString tipoReceptor;  // the sale's own receiver kind
        std::string dnombRec, itipoRec;
        std::string grucRec, gidExt;  // "" where the group is absent
        bool gubiRec;
    };
    // The second to last receivers repeat the rules of the stored customers, now with the customer
    // passed in: its own kind decides the groups, and the sale's kind counts just when there is no
    // customer.
    const Receptor receptores[] = {
        {"final consumer without a name", std::nullopt, std::nullopt, std::nullopt, "02", "CONSUMIDOR FINAL",
         "02", "", "", false},
        {"final consumer with a name", std::nullopt, std::nullopt, QString("Ana Pérez"), "02", "Ana Pérez",
         "02", "", "", false},
        {"a customer id no stored customer answers", 999, std::nullopt, QString("Ana Pérez"), "01",
         "CONSUMIDOR FINAL", "01", "", "", false},
        {"taxpayer 01", 11, constructora(), std::nullopt, "01", "Constructora Istmo S.A.", "01",
         R"({"ddv":"07","druc":"8-123-456","dtipoRuc":"2"})", "", true},
        {"final consumer 02 as a customer", 13, cliente(13, "Luis Gómez", "4-55-666", "02"), QString("X"),
         "01", "Luis Gómez", "02", "", "", false},
        {"government 03", 12, cliente(12, "Ministerio de Salud", "8-NT-1", "03"), std::nullopt, "02",
         "Ministerio de Salud", "03", R"({"ddv":null,"druc":"8-NT-1","dtipoRuc":null})", "", true},
        {"foreign 04", 14, cliente(14, "John Smith", "P1234567", "04"), std::nullopt, "04", "John Smith",
         "04", "", R"({"didExt":"P1234567"})", false},
    };
    // Crosses three kinds of document with seven receivers, 21 requests, so a rule for the
    // receiver that held for one kind of document and not for another would show.
    for (const Documento& d : documentos) {
        for (const Receptor& r : receptores) {
            SCOPED_TRACE(std::string(d.name) + ", " + r.name);
            VentaModel v = venta({linea(QString("Cemento gris"), "C-42", 8, 3, 0.07)});
            v.cliente = r.idCliente;
            v.consumidorFinal = r.consumidorFinal;
            v.tipoReceptor = r.tipoReceptor;
            const ordered_json request =
                construirFacturaJson(tienda(), r.cliente, d.referenciada, d.tipoDocumento, v, d.itpEmis);

            const ordered_json& gdgen = request.at("gdgen");
            EXPECT_EQ(gdgen.at("idoc"), d.tipoDocumento.toStdString());
            EXPECT_EQ(gdgen.at("itpEmis"), d.itpEmis.toStdString());
            EXPECT_EQ(gdgen.at("dnroDF"), "0000000045");
            EXPECT_EQ(gdgen.at("gdfref").is_null(), !d.referenciada);
            if (d.referenciada) {
                EXPECT_EQ(gdgen.at("gdfref").at(0).at("gdfrefNum").at("gdfrefFE").at("dcuferef"),
                          "FE01200001555967132-2015-CUFE");
            }
            const ordered_json& rec = gdgen.at("gdatRec");
            EXPECT_EQ(rec.at("dnombRec"), r.dnombRec);
            EXPECT_EQ(rec.at("itipoRec"), r.itipoRec);
            // An absent group is compared as an empty text, so one line checks both the content of
            // the group and that it is left out where it does not belong.
            EXPECT_EQ(rec.contains("grucRec") ? rec.at("grucRec").dump() : "", r.grucRec);
            EXPECT_EQ(rec.contains("gidExt") ? rec.at("gidExt").dump() : "", r.gidExt);
            EXPECT_EQ(rec.contains("gubiRec"), r.gubiRec);
            // The e-mail list depends on there being a customer, not on an e-mail: customers 12
            // and 14 have none and still get the key.
            EXPECT_EQ(rec.contains("dcorElectRec"), r.cliente.has_value());
            EXPECT_EQ(request.at("gtot").at("dvtot"), "25.68");

            // The same values give the same request, and its rFE document reads back as built.
            EXPECT_EQ(
                construirFacturaJson(tienda(), r.cliente, d.referenciada, d.tipoDocumento, v, d.itpEmis),
                request);
            // Building the XML and parsing it again checks that number, receiver, total and line
            // survive the whole way, not just that the builder accepts the request.
            const Invoice rfe = parseInvoiceFromXml(buildRfeXml(request));
            EXPECT_EQ(rfe.iDoc, d.tipoDocumento);
            EXPECT_EQ(rfe.dNroDF, QString("0000000045"));
            EXPECT_EQ(rfe.dNombRec, QString::fromStdString(r.dnombRec));
            EXPECT_EQ(rfe.iTipoRec, QString::fromStdString(r.itipoRec));
            EXPECT_EQ(rfe.totals.dVTot, QString("25.68"));
            // Fatal, because the next line reads the first element and must not do so on an empty
            // list.
            ASSERT_EQ(rfe.items.size(), 1u);
            EXPECT_EQ(rfe.items[0].dCodProd, QString("C-42"));
        }
    }
}

TEST(FacturaJsonConstruccionTest, AStoreThatCannotNumberTheDocumentFailsWithAClearError) {
    VentaModel acreditada = venta({});
    acreditada.cufe = "FE01200001555967132-2015-CUFE";
    struct Case {
        const char* name;
        QString secuencial, tipoContribuyente, digitoVerificador, tipoDocumento;
        const char* message;
    };
    // Each row spoils one value and leaves the others valid, so the failure can have a single
    // cause. Expected texts start at the beginning of each message but need not be the whole of
    // it.
    const Case cases[] = {
        {"two parts", "0001-002", "2", "59", "01", "Formato de secuencial inválido"},
        {"a taxpayer kind in words", "0001-002-45", "dos", "59", "01", "El tipo de contribuyente"},
        {"a credit note and a check digit in words", "0001-002-45", "2", "cincuenta", "04",
         "El dígito verificador"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiendaModel t = tienda(c.secuencial);
        t.tipoContribuyente = c.tipoContribuyente;
        t.digitoVerificador = c.digitoVerificador;
        // The check digit is read as a number for the reference group, so the last case can fail
        // as expected only if a credited invoice is passed with it.
        const std::optional<VentaModel> referenciada =
            c.tipoDocumento == u"04" ? std::optional<VentaModel>(acreditada) : std::nullopt;
        const VentaModel v = venta({linea(QString("Arroz"), "A-1", 1, 1, 0)});
        // Checks the type of the exception as well as its text: a parsing error of another type
        // that escaped the builder would fail here. The emission type is left to its default,
        // since the failure does not depend on it.
        EXPECT_THAT([&] { construirFacturaJson(t, std::nullopt, referenciada, c.tipoDocumento, v); },
                    testing::ThrowsMessage<std::runtime_error>(HasSubstr(c.message)));
    }
}
}  // namespace factura_json_generador_test
