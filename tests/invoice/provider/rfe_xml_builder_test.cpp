/*
 * Checks buildRfeXml against one complete invoice document held as a string, and the number
 * formatters nf6 and nf2 on their own. The table-driven test starts from sampleInvoiceRequest(),
 * edits that JSON and derives the expected XML by text replacement in kSampleXml, so a row states
 * just the difference it is about. A further test switches the process time zone to show that the
 * sale time is copied, not converted, and another feeds in unusable values to see which of two
 * exception types comes out. The sample request and kSampleXml must change together, because the
 * unedited request has to give exactly that text.
 */
#include "invoice/provider/rfe_xml_builder.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

#include "support/invoice_request_sample.h"

namespace rfe_xml_builder_test {

using Json = nlohmann::ordered_json;
using kestrova::test::sampleInvoiceRequest;

// The document of sampleInvoiceRequest(), byte for byte.
const std::string kSampleXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<rFE xmlns=\"http://dgi-fep.mef.gob.pa\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<dVerForm>1.00</dVerForm><dId>buscar</dId>"
    "<gDGen><iAmb>1</iAmb><iTpEmis>03</iTpEmis><iDoc>01</iDoc><dNroDF>0000000045</dNroDF>"
    "<dPtoFacDF>002</dPtoFacDF><dSeg>buscar</dSeg><dFechaEm>2024-03-05T07:08:09-05:00</dFechaEm>"
    "<iNatOp>01</iNatOp><iTipoOp>1</iTipoOp><iDest>1</iDest><iFormCAFE>1</iFormCAFE><iEntCAFE>1</iEntCAFE>"
    "<dEnvFE>1</dEnvFE><iProGen>1</iProGen><iTipoTranVenta>1</iTipoTranVenta><iTipoSuc>1</iTipoSuc>"
    "<gEmis><gRucEmi><dTipoRuc>2</dTipoRuc><dRuc>155596713-2-2015</dRuc><dDV>59</dDV></gRucEmi>"
    "<dNombEm>Tienda Kestrova S.A.</dNombEm><dSucEm>0001</dSucEm><dCoordEm>+8.9824,-79.5199</dCoordEm>"
    "<dDirecEm>Calle 50</dDirecEm><gUbiEm><dCodUbi>8-8-7</dCodUbi><dCorreg>Bella Vista</dCorreg>"
    "<dDistr>Panamá</dDistr><dProv>Panamá</dProv></gUbiEm><dTfnEm>6000-0000</dTfnEm>"
    "<dCorElectEmi>ventas@kestrova.pa</dCorElectEmi></gEmis>"
    "<gDatRec><iTipoRec>02</iTipoRec><dNombRec>CONSUMIDOR FINAL</dNombRec><cPaisRec>PA</cPaisRec></gDatRec>"
    "</gDGen>"
    "<gItem><dSecItem>1</dSecItem><dDescProd>Café molido</dDescProd><dCodProd>P-001</dCodProd>"
    "<dCantCodInt>2.000000</dCantCodInt><gPrecios><dPrUnit>10.000000</dPrUnit><dPrUnitDesc>1.000000</"
    "dPrUnitDesc>"
    "<dPrItem>18.000000</dPrItem><dValTotItem>19.260000</dValTotItem></gPrecios>"
    "<gITBMSItem><dTasaITBMS>01</dTasaITBMS><dValITBMS>1.260000</dValITBMS></gITBMSItem></gItem>"
    "<gTot><dTotNeto>18.00</dTotNeto><dTotITBMS>1.26</dTotITBMS><dTotGravado>1.26</dTotGravado><dVTot>19.26</"
    "dVTot>"
    "<dTotRec>19.26</dTotRec><iPzPag>1</iPzPag><dNroItems>1</dNroItems><dVTotItems>19.26</dVTotItems>"
    "<gFormaPago><iFormaPago>02</iFormaPago><dVlrCuota>19.26</dVlrCuota></gFormaPago></gTot></rFE>";

// The single sample line, cut from kSampleXml between the start of gItem and the start of gTot, so
// it follows that text when the text changes. It needs kSampleXml to be initialised first, which
// its place further down the same file ensures.
const std::string kSampleItem =
    kSampleXml.substr(kSampleXml.find("<gItem>"), kSampleXml.find("<gTot>") - kSampleXml.find("<gItem>"));

// Builds one request line without a dprUnitDesc, so the builder must leave the discount element
// out. The keys stand in another order than the elements of the document (dprItem before dprUnit,
// dvalITBMS before dtasaITBMS), so a builder that just walked the JSON would fail the comparison.
Json line(int number, const char* rate, const char* quantity, const char* unit, const char* net,
          const char* itbms, const char* total) {
    return Json{{"dsecItem", number},
                {"ddescProd", "Artículo " + std::to_string(number)},
                {"dcodProd", "C" + std::to_string(number)},
                {"dcantCodInt", quantity},
                {"gprecios", {{"dprItem", net}, {"dprUnit", unit}, {"dvalTotItem", total}}},
                {"gitbmsitem", {{"dvalITBMS", itbms}, {"dtasaITBMS", rate}}}};
}

// Takes the same arguments in the same order as line(), so a request line and its expected XML can
// be read as a pair. The amounts are inserted as given, which means they must already carry six
// decimals here.
std::string itemXml(int number, const char* rate, const char* quantity, const char* unit, const char* net,
                    const char* itbms, const char* total) {
    const std::string n = std::to_string(number);
    return "<gItem><dSecItem>" + n + "</dSecItem><dDescProd>Artículo " + n + "</dDescProd><dCodProd>C" + n +
           "</dCodProd><dCantCodInt>" + quantity + "</dCantCodInt><gPrecios><dPrUnit>" + unit +
           "</dPrUnit><dPrItem>" + net + "</dPrItem><dValTotItem>" + total + "</dValTotItem></gPrecios>" +
           "<gITBMSItem><dTasaITBMS>" + rate + "</dTasaITBMS><dValITBMS>" + itbms +
           "</dValITBMS></gITBMSItem></gItem>";
}

// One row of the table: an edit to the request and the matching edits to the expected text. An
// empty `expected` says that the document must come out the same as the sample.
struct BuildCase {
    const char* name;
    // Works in place on a request made fresh for the row, so an edit cannot leak into another row.
    std::function<void(Json&)> change;
    // Replacements in the sample document that give the expected one; each `from` occurs once.
    std::vector<std::pair<std::string, std::string>> expected;
};

// The table is built on the first call and kept for the whole run, so the returned reference stays
// valid. It copies kSampleItem, which therefore has to be initialised before that call.
const std::vector<BuildCase>& buildCases() {
    static const std::vector<BuildCase> cases = {
        {"OfflineFinalConsumerAtSevenPercentWithDiscount", [](Json&) {}, {}},
        {"EachRate",
         [](Json& r) {
             // One line for each rate code, with amounts that agree: code 00 adds nothing, 01 adds
             // 7 % (3.00 gives 0.21), 02 adds 10 % (1.5 times 2.00 is 3.00, which gives 0.30) and
             // 03 adds 15 % (10.00 gives 1.50). The totals in gtot are left alone, and the
             // expected text keeps them too: the builder copies them and does not add up the
             // lines.
             r["gitem"] =
                 Json::array({line(1, "00", "1.000000", "5.000000", "5.000000", "0.000000", "5.000000"),
                              line(2, "01", "3.000000", "1.000000", "3.000000", "0.210000", "3.210000"),
                              line(3, "02", "1.500000", "2.000000", "3.000000", "0.300000", "3.300000"),
                              line(4, "03", "1.000000", "10.000000", "10.000000", "1.500000", "11.500000")});
         },
         {{kSampleItem,
           itemXml(1, "00", "1.000000", "5.000000", "5.000000", "0.000000", "5.000000") +
               itemXml(2, "01", "3.000000", "1.000000", "3.000000", "0.210000", "3.210000") +
               itemXml(3, "02", "1.500000", "2.000000", "3.000000", "0.300000", "3.300000") +
               itemXml(4, "03", "1.000000", "10.000000", "10.000000", "1.500000", "11.500000")}}},
        {"NoDiscountWritesNoDiscountElement",
         [](Json& r) { r["gitem"][0]["gprecios"].erase("dprUnitDesc"); },
         {{"<dPrUnitDesc>1.000000</dPrUnitDesc>", ""}}},
        {"DiscountOfTheNumberZeroIsNone",
         [](Json& r) { r["gitem"][0]["gprecios"]["dprUnitDesc"] = 0; },
         {{"<dPrUnitDesc>1.000000</dPrUnitDesc>", ""}}},
        {"DiscountTextIsWrittenEvenWhenZero",
         [](Json& r) { r["gitem"][0]["gprecios"]["dprUnitDesc"] = "0.000000"; },
         {{"<dPrUnitDesc>1.000000</dPrUnitDesc>", "<dPrUnitDesc>0.000000</dPrUnitDesc>"}}},
        {"DiscountOfHalf",
         [](Json& r) { r["gitem"][0]["gprecios"]["dprUnitDesc"] = "0.500000"; },
         {{"<dPrUnitDesc>1.000000</dPrUnitDesc>", "<dPrUnitDesc>0.500000</dPrUnitDesc>"}}},
        {"DiscountGivenAsANumberIsReadFromItsTextForm",
         [](Json& r) { r["gitem"][0]["gprecios"]["dprUnitDesc"] = 0.5; },
         {{"<dPrUnitDesc>1.000000</dPrUnitDesc>", "<dPrUnitDesc>0.500000</dPrUnitDesc>"}}},
        {"NumberTextsAreWrittenWithFixedDecimals",
         [](Json& r) {
             // Quantity and unit price lose their decimals here but keep their value, so their
             // expected replacements put back the same text. Those two rows still do work, as the
             // test insists that each searched text is present exactly once.
             r["gitem"][0]["dcantCodInt"] = "2";
             r["gitem"][0]["gprecios"]["dprUnit"] = "10";
             r["gitem"][0]["gprecios"]["dprItem"] = "1.5";
             // 0.0078125 is 1/128, which a double holds exactly, so this is a true tie at the
             // sixth decimal. Rounding half away from zero gives 0.007813, where rounding half to
             // even would give 0.007812.
             r["gitem"][0]["gitbmsitem"]["dvalITBMS"] = "0.0078125";
             // Totals get two decimals where the line amounts get six, so "10" becomes 10.00 here
             // and would be 10.000000 in a line.
             r["gtot"]["dvtot"] = "10";
             r["gtot"]["dtotNeto"] = "12.5";
             r["gtot"]["dtotITBMS"] = "2.675";
         },
         {{"<dCantCodInt>2.000000</dCantCodInt>", "<dCantCodInt>2.000000</dCantCodInt>"},
          {"<dPrUnit>10.000000</dPrUnit>", "<dPrUnit>10.000000</dPrUnit>"},
          {"<dPrItem>18.000000</dPrItem>", "<dPrItem>1.500000</dPrItem>"},
          {"<dValITBMS>1.260000</dValITBMS>", "<dValITBMS>0.007813</dValITBMS>"},
          {"<dVTot>19.26</dVTot>", "<dVTot>10.00</dVTot>"},
          {"<dTotNeto>18.00</dTotNeto>", "<dTotNeto>12.50</dTotNeto>"},
          // The double nearest 2.675 lies below it.
          {"<dTotITBMS>1.26</dTotITBMS>", "<dTotITBMS>2.67</dTotITBMS>"}}},
        {"OnlineEmissionType",
         [](Json& r) { r["gdgen"]["itpEmis"] = "01"; },
         {{"<iTpEmis>03</iTpEmis>", "<iTpEmis>01</iTpEmis>"}}},
        {"CreditNoteWritesItsTypeButNoReference",
         [](Json& r) {
             // The request carries a full reference to the earlier invoice, yet the expected text
             // changes in the document type and emission type alone. An element written for gdfref
             // would break the comparison.
             r["gdgen"]["idoc"] = "04";
             r["gdgen"]["itpEmis"] = "01";
             r["gdgen"]["gdfref"] =
                 Json::array({{{"dnombEmRef", "Tienda Kestrova S.A."},
                               {"dfechaDFRef", "2024-03-01T10:00:00"},
                               {"grucEmDFRef", {{"dtipoRuc", 2}, {"druc", "155596713-2-2015"}, {"ddv", 59}}},
                               {"gdfrefNum", {{"gdfrefFE", {{"dcuferef", "FE012000..."}}}}}}});
         },
         {{"<iDoc>01</iDoc>", "<iDoc>04</iDoc>"}, {"<iTpEmis>03</iTpEmis>", "<iTpEmis>01</iTpEmis>"}}},
        {"TaxpayerCustomerGivesOnlyThreeReceiverElements",
         [](Json& r) {
             // Replaces the whole receiver, with e-mail, address, phone, tax number and location
             // all filled in. Just type, name and country may reach the document; the country is
             // PA as in the sample, so it needs no replacement.
             r["gdgen"]["gdatRec"] = {
                 {"cpaisRec", "PA"},
                 {"dcorElectRec", Json::array({"cliente@correo.pa"})},
                 {"ddirecRec", "Vía España"},
                 {"dnombRec", "Cliente Contribuyente"},
                 {"dtfnRec", Json::array({"6111-2222"})},
                 {"itipoRec", "01"},
                 {"grucRec", {{"ddv", "12"}, {"druc", "8-123-456"}, {"dtipoRuc", "1"}}},
                 {"gubiRec", {{"dcodUbi", "8-8-8"}, {"dcorreg", "C"}, {"ddistr", "D"}, {"dprov", "P"}}}};
         },
         {{"<iTipoRec>02</iTipoRec><dNombRec>CONSUMIDOR FINAL</dNombRec>",
           "<iTipoRec>01</iTipoRec><dNombRec>Cliente Contribuyente</dNombRec>"}}},
        {"ForeignCustomer",
         [](Json& r) {
             // Covers a receiver whose address is null, whose e-mail list holds a null and who has
             // a gidExt group. None of these may cause a failure or an extra element.
             r["gdgen"]["gdatRec"] = {{"cpaisRec", "PA"},     {"dcorElectRec", Json::array({nullptr})},
                                      {"ddirecRec", nullptr}, {"dnombRec", "John Smith"},
                                      {"itipoRec", "04"},     {"gidExt", {{"didExt", "P1234567"}}}};
         },
         {{"<iTipoRec>02</iTipoRec><dNombRec>CONSUMIDOR FINAL</dNombRec>",
           "<iTipoRec>04</iTipoRec><dNombRec>John Smith</dNombRec>"}}},
        {"NamedFinalConsumer",
         [](Json& r) { r["gdgen"]["gdatRec"]["dnombRec"] = "María Núñez"; },
         {{"<dNombRec>CONSUMIDOR FINAL</dNombRec>", "<dNombRec>María Núñez</dNombRec>"}}},
        {"TextIsEscapedAndForbiddenCharactersDropped",
         [](Json& r) {
             // The literal is split after \x01 and \x1f because a hex escape takes in every hex
             // digit that follows, and the letters b and c are such digits. The control characters
             // 01 and 1F vanish, tab and U+0085 pass through as they are, and 7F and U+009F become
             // numeric references. A greater-than sign is escaped only where it ends "]]>", so the
             // one after "pan" stays.
             r["gitem"][0]["ddescProd"] =
                 "Té & <pan> \"dulce\" 'ñ' ]]> a\x01"
                 "b\x1f"
                 "c\t\xc2\x85\x7f\xc2\x9f";
             r["gdgen"]["gemis"]["dnombEm"] = "A&B <S.A.>";
         },
         {{"<dDescProd>Café molido</dDescProd>",
           "<dDescProd>Té &amp; &lt;pan> \"dulce\" 'ñ' ]]&gt; abc\t\xc2\x85&#x7F;&#x9F;</dDescProd>"},
          {"<dNombEm>Tienda Kestrova S.A.</dNombEm>", "<dNombEm>A&amp;B &lt;S.A.></dNombEm>"}}},
        {"InformationOfOneVisibleCharacterIsLeftOut", [](Json& r) { r["gdgen"]["dinfEmFE"] = "  A "; }, {}},
        {"InformationIsWrittenUntrimmed",
         [](Json& r) { r["gdgen"]["dinfEmFE"] = " Gracias "; },
         {{"<iTipoSuc>1</iTipoSuc>", "<iTipoSuc>1</iTipoSuc><dInfEmFE> Gracias </dInfEmFE>"}}},
        {"NullIssuerValuesAreSelfClosingAndEmptyTextsAreNot",
         [](Json& r) {
             // Null and empty text must stay distinguishable in the output: a null coordinate
             // gives a self-closing element, while the empty strings set below give an opening and
             // a closing tag with nothing between them.
             r["gdgen"]["gemis"]["dcoordEm"] = nullptr;
             r["gdgen"]["gemis"]["gubiEm"] = {
                 {"dprov", ""}, {"ddistr", ""}, {"dcodUbi", ""}, {"dcorreg", ""}};
             // The phone is a list, and a null as its first entry is treated like a plain null
             // value.
             r["gdgen"]["gemis"]["dtfnEm"] = Json::array({nullptr});
         },
         {{"<dCoordEm>+8.9824,-79.5199</dCoordEm>", "<dCoordEm/>"},
          {"<dCodUbi>8-8-7</dCodUbi><dCorreg>Bella "
           "Vista</dCorreg><dDistr>Panamá</dDistr><dProv>Panamá</dProv>",
           "<dCodUbi></dCodUbi><dCorreg></dCorreg><dDistr></dDistr><dProv></dProv>"},
          {"<dTfnEm>6000-0000</dTfnEm>", "<dTfnEm/>"}}},
        {"OnlyTheFirstPaymentIsWritten",
         [](Json& r) {
             // The two payments, 10 and 9.26, add up to the invoice total, but the expected text
             // holds 10.00 alone: the entries are neither summed nor repeated.
             r["gtot"]["gformaPago"] = Json::array({{{"dvlrCuota", "10"}, {"iformaPago", "01"}},
                                                    {{"dvlrCuota", "9.26"}, {"iformaPago", "02"}}});
         },
         {{"<gFormaPago><iFormaPago>02</iFormaPago><dVlrCuota>19.26</dVlrCuota></gFormaPago>",
           "<gFormaPago><iFormaPago>01</iFormaPago><dVlrCuota>10.00</dVlrCuota></gFormaPago>"}}},
        {"LineNumbersAreCopiedNotRenumbered",
         [](Json& r) { r["gitem"][0]["dsecItem"] = 7; },
         {{"<dSecItem>1</dSecItem>", "<dSecItem>7</dSecItem>"}}},
    };
    return cases;
}

class BuildRfeXml : public ::testing::TestWithParam<BuildCase> {};

// Edits the sample request and the sample document side by side, then compares the complete texts,
// so a moved, added or missing element fails as surely as a wrong value.
TEST_P(BuildRfeXml, WritesTheDocumentByteForByte) {
    const BuildCase& c = GetParam();
    Json request = sampleInvoiceRequest();
    c.change(request);
    std::string expected = kSampleXml;
    // Replacements are applied in turn to the text as already edited, so a later search must not
    // match something that an earlier replacement put in.
    for (const auto& [from, to] : c.expected) {
        const size_t at = expected.find(from);
        // This must stop the test at once: replacing at npos would throw out_of_range and hide
        // which text was not found.
        ASSERT_NE(at, std::string::npos) << from;
        ASSERT_EQ(expected.find(from, at + 1), std::string::npos) << "ambiguous: " << from;
        expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(buildRfeXml(request).toStdString(), expected);
}

// The row name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Requests, BuildRfeXml, ::testing::ValuesIn(buildCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuildRfeXmlDate, KeepsTheSaleClockTimeWhateverTheMachinesZone) {
    // A null result means that TZ was not set at all, which differs from being set to an empty
    // string; the restore at the end depends on that difference.
    const QByteArray before = qgetenv("TZ");
    Json request = sampleInvoiceRequest();
    // 02:30 does not exist in New York on that day; the document still says 02:30.
    request["fechaCompleta"] = "2024-03-10 02:30:00";
    // The zones run from west of Greenwich to fourteen hours east of it. A conversion through
    // local time would shift the hour or the date in at least one of them, while the expected
    // offset stays at -05:00.
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York", "Pacific/Kiritimati"}) {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; without it, a zone cached earlier could stay in force
        // and the loop would test the same zone four times.
        tzset();
        const QString xml = buildRfeXml(request);
        EXPECT_TRUE(xml.contains("<dFechaEm>2024-03-10T02:30:00-05:00</dFechaEm>")) << zone;
    }
    // The environment belongs to the whole process, so the first state has to come back, including
    // "not set", or later tests would run in the last zone of the loop.
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();
}

// Pins the line between the two exception types. A missing key or a JSON value of the wrong type
// gives RfeTypeError; text that cannot be read as a number or date, or an empty payment list,
// gives RfeFormatError.
TEST(BuildRfeXmlFailures, BadValuesFailWithTheirKind) {
    struct Bad {
        const char* name;
        std::function<void(Json&)> change;
        bool typeError;  // else a format error
        // Text that the message must contain so that the bad value can be found; null skips this
        // check.
        const char* quoted;
    };
    const std::vector<Bad> cases = {
        {"quantity as a number", [](Json& r) { r["gitem"][0]["dcantCodInt"] = 2; }, true, nullptr},
        {"missing unit price", [](Json& r) { r["gitem"][0]["gprecios"].erase("dprUnit"); }, true, nullptr},
        {"missing total", [](Json& r) { r["gtot"].erase("dvtot"); }, true, nullptr},
        {"price not a number", [](Json& r) { r["gitem"][0]["gprecios"]["dprItem"] = "diez"; }, false,
         "\"diez\""},
        {"price with a comma", [](Json& r) { r["gtot"]["dtotNeto"] = "18,00"; }, false, "\"18,00\""},
        {"discount text not a number", [](Json& r) { r["gitem"][0]["gprecios"]["dprUnitDesc"] = "x"; }, false,
         "\"x\""},
        {"missing date", [](Json& r) { r.erase("fechaCompleta"); }, true, nullptr},
        {"impossible date", [](Json& r) { r["fechaCompleta"] = "2024-02-30 07:08:09"; }, false, "2024-02-30"},
        {"date in another form", [](Json& r) { r["fechaCompleta"] = "05/03/2024 07:08"; }, false,
         "05/03/2024"},
        {"no payment entry", [](Json& r) { r["gtot"]["gformaPago"] = Json::array(); }, false, nullptr},
        {"no line list", [](Json& r) { r.erase("gitem"); }, true, nullptr},
    };
    for (const Bad& c : cases) {
        Json request = sampleInvoiceRequest();
        c.change(request);
        try {
            buildRfeXml(request);
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << c.name << ": built";
        } catch (const RfeTypeError&) {
            EXPECT_TRUE(c.typeError) << c.name;
        } catch (const RfeFormatError& e) {
            EXPECT_FALSE(c.typeError) << c.name;
            if (c.quoted) {
                EXPECT_NE(std::string(e.what()).find(c.quoted), std::string::npos) << e.what();
            }
        }
    }
}

TEST(FixedDecimals, RoundHalfAwayFromZero) {
    EXPECT_EQ(nf6(2), "2.000000");
    EXPECT_EQ(nf6(0.0078125), "0.007813");
    EXPECT_EQ(nf6(-0.0078125), "-0.007813");
    EXPECT_EQ(nf2(10), "10.00");
    EXPECT_EQ(nf2(0.125), "0.13");
    EXPECT_EQ(nf2(1234567.891), "1234567.89");
}

}  // namespace rfe_xml_builder_test
