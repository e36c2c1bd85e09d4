#include "invoice/provider/rfe_xml_reader.h"

#include <gtest/gtest.h>

#include <ostream>

#include "invoice/provider/rfe_xml_builder.h"
#include "invoice/provider/rfe_xml_limits.h"
#include "support/invoice_request_sample.h"
#include "utils/xml_attribute_limit.h"

// gtest finds a printer in the namespace of the printed type, so this one stays global.
inline void PrintTo(const std::optional<QString>& text, std::ostream* os) {
    *os << (text ? "\"" + text->toStdString() + "\"" : std::string("(none)"));
}

namespace rfe_xml_reader_test {

const QString kSignature = QStringLiteral(
    "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
    "<ds:Reference URI=\"\"><ds:DigestValue>AAAA</ds:DigestValue></ds:Reference></ds:SignedInfo>"
    "<ds:SignatureValue>BBBB</ds:SignatureValue></ds:Signature>");

// What the signer gives back for the sample request: placeholders filled, signature appended.
QString ourSignedDocument() {
    QString xml = buildRfeXml(kestrova::test::sampleInvoiceRequest());
    xml.replace("<dId>buscar</dId>",
                "<dId>FE0120000155596713-2-201505900012024030500000000450020314920725142</dId>");
    xml.replace("<dSeg>buscar</dSeg>", "<dSeg>492072514</dSeg>");
    xml.replace("</rFE>", kSignature + "</rFE>");
    return xml;
}

// An authorised document as the authorisation service returns it: the rFE namespace under a prefix,
// a receiver with tax number, two lines, the QR text outside the signed part.
const QString kServiceDocument = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<fe:rFE xmlns:fe="http://dgi-fep.mef.gob.pa">
  <fe:dVerForm>1.00</fe:dVerForm>
  <fe:dId>FE01200000155596713-2-2015-590001202403050000000045002011123456789</fe:dId>
  <fe:gDGen>
    <fe:iAmb>1</fe:iAmb><fe:iTpEmis>01</fe:iTpEmis><fe:iDoc>01</fe:iDoc>
    <fe:dNroDF>0000000045</fe:dNroDF><fe:dPtoFacDF>002</fe:dPtoFacDF>
    <fe:dFechaEm>2024-03-05T07:08:09-05:00</fe:dFechaEm>
    <fe:gEmis>
      <fe:gRucEmi><fe:dTipoRuc>2</fe:dTipoRuc><fe:dRuc>155596713-2-2015</fe:dRuc><fe:dDV>59</fe:dDV></fe:gRucEmi>
      <fe:dNombEm>Tienda Kestrova S.A.</fe:dNombEm><fe:dSucEm>0001</fe:dSucEm><fe:dDirecEm>Calle 50</fe:dDirecEm>
    </fe:gEmis>
    <fe:gDatRec>
      <fe:iTipoRec>01</fe:iTipoRec>
      <fe:gRucRec><fe:dTipoRuc>1</fe:dTipoRuc><fe:dRuc>8-123-456</fe:dRuc><fe:dDV>12</fe:dDV></fe:gRucRec>
      <fe:dNombRec>Cliente &amp; Hijos</fe:dNombRec>
    </fe:gDatRec>
  </fe:gDGen>
  <fe:gItem><fe:dDescProd>Café</fe:dDescProd><fe:dCodProd>P-001</fe:dCodProd><fe:dCantCodInt>2.000000</fe:dCantCodInt>
    <fe:gPrecios><fe:dPrUnit>10.000000</fe:dPrUnit><fe:dPrUnitDesc>1.000000</fe:dPrUnitDesc><fe:dValTotItem>19.260000</fe:dValTotItem></fe:gPrecios>
    <fe:gITBMSItem><fe:dTasaITBMS>01</fe:dTasaITBMS></fe:gITBMSItem></fe:gItem>
  <fe:gItem><fe:dDescProd>Pan</fe:dDescProd><fe:dCodProd>P-002</fe:dCodProd><fe:dCantCodInt>1.000000</fe:dCantCodInt>
    <fe:gPrecios><fe:dPrUnit>1.500000</fe:dPrUnit><fe:dValTotItem>1.500000</fe:dValTotItem></fe:gPrecios>
    <fe:gITBMSItem><fe:dTasaITBMS>00</fe:dTasaITBMS></fe:gITBMSItem></fe:gItem>
  <fe:gTot><fe:dTotNeto>19.50</fe:dTotNeto><fe:dTotITBMS>1.26</fe:dTotITBMS><fe:dTotGravado>1.26</fe:dTotGravado>
    <fe:dVTot>20.76</fe:dVTot><fe:gFormaPago><fe:iFormaPago>02</fe:iFormaPago><fe:dVlrCuota>20.76</fe:dVlrCuota></fe:gFormaPago></fe:gTot>
  <ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignatureValue>CCCC</ds:SignatureValue></ds:Signature>
  <fe:gNoFirm><fe:dQRCode>https://dgi-fep.mef.gob.pa/Consultas/FacturasPorQR?chFE=FE0120&amp;iAmb=1</fe:dQRCode></fe:gNoFirm>
</fe:rFE>)");

const QString kProtocol = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<rProtFe xmlns="http://dgi-fep.mef.gob.pa"><gInfProt><dId>FE01...</dId><dProtAut>20240000000000001234</dProtAut>
<dFecProc>2024-03-05T07:08:12-05:00</dFecProc><dDV>7</dDV></gInfProt></rProtFe>)");

std::string errorOf(const QString& signedXml, const std::optional<QString>& protocol = std::nullopt) {
    try {
        parseInvoiceFromXml(signedXml, protocol);
    } catch (const RfeParseError& e) {
        return std::string("parse: ") + e.what();
    } catch (const RfeTypeError& e) {
        return std::string("type: ") + e.what();
    }
    return "(read)";
}

const QString kRfe = QStringLiteral("xmlns=\"http://dgi-fep.mef.gob.pa\"");

TEST(ParseInvoiceFromXml, ReadsOurSignedDocument) {
    const Invoice invoice = parseInvoiceFromXml(ourSignedDocument());
    EXPECT_EQ(invoice.dId, "FE0120000155596713-2-201505900012024030500000000450020314920725142");
    EXPECT_EQ(invoice.dNroDF, QString("0000000045"));
    EXPECT_EQ(invoice.dFechaEm, QString("2024-03-05T07:08:09-05:00"));
    EXPECT_EQ(invoice.dRucEm, QString("155596713-2-2015"));
    EXPECT_EQ(invoice.dRucRec, std::nullopt);  // the builder writes no receiver tax number
    EXPECT_EQ(invoice.iDoc, QString("01"));
    EXPECT_EQ(invoice.dDV, QString("59"));
    EXPECT_EQ(invoice.dNombEm, QString("Tienda Kestrova S.A."));
    EXPECT_EQ(invoice.dSucEm, QString("0001"));
    EXPECT_EQ(invoice.dDirecEm, QString("Calle 50"));
    EXPECT_EQ(invoice.iTipoRec, QString("02"));
    EXPECT_EQ(invoice.dNombRec, QString("CONSUMIDOR FINAL"));
    EXPECT_EQ(invoice.dPtoFacDF, QString("002"));
    ASSERT_EQ(invoice.items.size(), 1u);
    EXPECT_EQ(invoice.items[0], (Item{QString("Café molido"), QString("P-001"), QString("2.000000"),
                                      QString("10.000000"), QString("1.000000"), QString("19.260000"),
                                      QString("01"), QString("18.000000"), QString("1.260000")}));
    EXPECT_EQ(invoice.totals, (Totals{QString("18.00"), QString("1.26"), QString("1.26"), QString("19.26"),
                                      QString("02"), QString("19.26")}));
    EXPECT_EQ(invoice.dQRCode, std::nullopt);
    EXPECT_EQ(invoice.dProtAut, std::nullopt);
    EXPECT_EQ(invoice.dFecProc, std::nullopt);
}

TEST(ParseInvoiceFromXml, ReadsAServiceAnswerWithItsProtocol) {
    const Invoice invoice = parseInvoiceFromXml(kServiceDocument, kProtocol);
    EXPECT_EQ(invoice.dId, "FE01200000155596713-2-2015-590001202403050000000045002011123456789");
    EXPECT_EQ(invoice.dRucRec, QString("8-123-456"));
    EXPECT_EQ(invoice.dNombRec, QString("Cliente & Hijos"));
    EXPECT_EQ(invoice.iTipoRec, QString("01"));
    ASSERT_EQ(invoice.items.size(), 2u);
    EXPECT_EQ(invoice.items[1].dDescProd, QString("Pan"));
    EXPECT_EQ(invoice.items[1].dPrUnitDesc, std::nullopt);
    EXPECT_EQ(invoice.totals.dVTot, QString("20.76"));
    EXPECT_EQ(invoice.totals.dVlrCuota, QString("20.76"));
    EXPECT_EQ(invoice.dQRCode,
              QString("https://dgi-fep.mef.gob.pa/Consultas/FacturasPorQR?chFE=FE0120&iAmb=1"));
    EXPECT_EQ(invoice.dProtAut, QString("20240000000000001234"));
    EXPECT_EQ(invoice.dFecProc, QString("2024-03-05T07:08:12-05:00"));
    // An empty protocol text is no protocol.
    EXPECT_EQ(parseInvoiceFromXml(kServiceDocument, QString("")).dProtAut, std::nullopt);
}

TEST(ParseInvoiceFromXml, ElementLookUpEdges) {
    // dId in any namespace, under any prefix; the rest only in the rFE namespace.
    const Invoice foreign = parseInvoiceFromXml(
        "<rFE xmlns=\"urn:otro\"><x:dId xmlns:x=\"urn:x\">CUFE-1</x:dId><gDGen><iDoc>01</iDoc></gDGen>"
        "<gItem><dDescProd>a</dDescProd></gItem><gTot><dVTot>1.00</dVTot></gTot></rFE>");
    EXPECT_EQ(foreign.dId, "CUFE-1");
    EXPECT_EQ(foreign.iDoc, std::nullopt);
    EXPECT_TRUE(foreign.items.empty());
    EXPECT_EQ(foreign.totals, Totals{});

    // Blanks and line breaks are kept; comments and CDATA sections are joined.
    const Invoice raw = parseInvoiceFromXml("<rFE " + kRfe +
                                            "><dId> A\n</dId><gDGen><gEmis><dNombEm>Tien<!-- c -->da "
                                            "<![CDATA[& <Cía>]]></dNombEm></gEmis></gDGen></rFE>");
    EXPECT_EQ(raw.dId, " A\n");
    EXPECT_EQ(raw.dNombEm, QString("Tienda & <Cía>"));

    // First gTot counts; gItem is read wherever it lies, in document order; children only one level.
    const Invoice nested = parseInvoiceFromXml(
        "<rFE " + kRfe +
        "><dId>x</dId><gItem><dDescProd>1</dDescProd><gItem><dDescProd>2</dDescProd></gItem></gItem>"
        "<otro><gItem><dDescProd>3</dDescProd></gItem></otro><gDGen><grupo><dNroDF>9</dNroDF></grupo></gDGen>"
        "<gTot><dVTot>1.00</dVTot></gTot><gTot><dVTot>2.00</dVTot></gTot></rFE>");
    ASSERT_EQ(nested.items.size(), 3u);
    EXPECT_EQ(nested.items[0].dDescProd, QString("1"));
    EXPECT_EQ(nested.items[1].dDescProd, QString("2"));
    EXPECT_EQ(nested.items[2].dDescProd, QString("3"));
    EXPECT_EQ(nested.dNroDF, std::nullopt);
    EXPECT_EQ(nested.totals.dVTot, QString("1.00"));
    // The QR text's element holds the whole inner text; a missing one is none.
    EXPECT_EQ(nested.dQRCode, std::nullopt);

    // A protocol element with a prefix is not the protocol's; an unprefixed one in any namespace is.
    const Invoice prefixed = parseInvoiceFromXml(
        "<rFE " + kRfe + "><dId>x</dId></rFE>",
        QString(
            "<p:r xmlns:p=\"urn:p\"><p:dProtAut>1</p:dProtAut><dFecProc xmlns=\"urn:q\">F</dFecProc></p:r>"));
    EXPECT_EQ(prefixed.dProtAut, std::nullopt);
    EXPECT_EQ(prefixed.dFecProc, QString("F"));
}

TEST(ParseInvoiceFromXml, RefusesMalformedDocumentsDtdsAndAMissingId) {
    EXPECT_EQ(errorOf("<rFE " + kRfe + "><gDGen/></rFE>").substr(0, 5), "type:");
    for (const QString& bad :
         {QStringLiteral("<rFE><dId>x</dId></rFE><rFE/>"), QStringLiteral("<rFE><dId>x</rFE>"),
          QStringLiteral(""), QStringLiteral("<rFE><p:dId>x</p:dId></rFE>")})
        EXPECT_EQ(errorOf(bad).substr(0, 6), "parse:") << bad.toStdString();
    // Entities could only come from a DTD: any DTD is refused, in either document.
    const QString withDtd = QStringLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE rFE [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
        "<rFE><dId>&b;</dId></rFE>");
    EXPECT_EQ(errorOf(withDtd).substr(0, 6), "parse:");
    EXPECT_EQ(errorOf("<!DOCTYPE rFE><rFE><dId>x</dId></rFE>").substr(0, 6), "parse:");
    EXPECT_EQ(errorOf("<rFE><dId>x</dId></rFE>", QString("<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>"))
                  .substr(0, 6),
              "parse:");
    EXPECT_EQ(errorOf("<rFE><dId>x</dId></rFE>", QString("<r><dProtAut>1</r>")).substr(0, 6), "parse:");
}

TEST(ParseInvoiceFromXml, ReadsWhatTheBuilderWrote) {
    // Escaped and referenced characters come back as they were written (less those XML forbids).
    auto request = kestrova::test::sampleInvoiceRequest();
    request["gitem"][0]["ddescProd"] = "Té & <pan> ]]> \"x\" \x7f\x01";
    const Invoice invoice = parseInvoiceFromXml(buildRfeXml(request));
    EXPECT_EQ(invoice.dId, "buscar");
    EXPECT_EQ(invoice.items.at(0).dDescProd, QString::fromUtf8("Té & <pan> ]]> \"x\" \x7f"));
}

// `levels` elements, each holding one letter of text before the next level; dId at the bottom.
static QString rfeNestedLevels(int levels) {
    QString xml;
    for (int i = 0; i < levels; ++i) xml += QStringLiteral("<g>a");
    xml += QStringLiteral("<dId>x</dId>");
    for (int i = 0; i < levels; ++i) xml += QStringLiteral("</g>");
    return xml;
}

TEST(ParseInvoiceFromXml, RefusesDocumentsTooDeepOrTooBig) {
    // A hostile answer nests tens of thousands of levels: refused as unreadable, not read for minutes.
    EXPECT_EQ(errorOf(rfeNestedLevels(40000)).substr(0, 6), "parse:");
    EXPECT_EQ(errorOf("<rFE><dId>x</dId></rFE>", rfeNestedLevels(40000)).substr(0, 6), "parse:");
    EXPECT_EQ(errorOf(rfeNestedLevels(kRfeMaxDepth)).substr(0, 6), "parse:");
    // Just inside the limit, every level's text holds the text of all levels below it.
    EXPECT_EQ(parseInvoiceFromXml(rfeNestedLevels(kRfeMaxDepth - 2)).dId, "x");
    const Invoice deep = parseInvoiceFromXml(
        "<rFE " + kRfe + "><dId>x</dId><gTot><dTotNeto>1<b>2<c>3</c>4</b>5</dTotNeto></gTot></rFE>");
    EXPECT_EQ(deep.totals.dTotNeto, QString("12345"));

    QString big = QStringLiteral("<rFE><dId>x</dId><n>");
    big += QString(kRfeMaxDocumentChars, u'a');
    big += QStringLiteral("</n></rFE>");
    EXPECT_EQ(errorOf(big).substr(0, 6), "parse:");
    EXPECT_EQ(errorOf("<rFE><dId>x</dId></rFE>", big).substr(0, 6), "parse:");
}

TEST(ParseInvoiceFromXml, RefusesAnElementWithTooManyAttributesInOnePass) {
    const auto withAttributes = [](int n) {
        QString xml = QStringLiteral("<rFE ") + kRfe + QStringLiteral("><dId>x</dId><gTot");
        for (int i = 0; i < n; ++i) xml += QStringLiteral(" a%1=\"v\"").arg(i);
        return xml + QStringLiteral("/></rFE>");
    };
    // 200,000 attributes (4 MB, under the size cap): refused at once with a clear text, where the XML
    // reader alone would take minutes.
    const std::string many = errorOf(withAttributes(200'000));
    EXPECT_EQ(many.substr(0, 6), "parse:");
    EXPECT_NE(many.find("más de 256 atributos"), std::string::npos) << many;
    EXPECT_NE(errorOf(withAttributes(kXmlMaxAttributesPerElement + 1)).find("atributos"), std::string::npos);
    // At the limit (the namespace declaration of rFE counts on its own element), the document reads.
    EXPECT_EQ(parseInvoiceFromXml(withAttributes(kXmlMaxAttributesPerElement)).dId, "x");
}

}  // namespace rfe_xml_reader_test
