/*
 * Drives the simulator's three invoice endpoints over HTTP: authorisation from JSON, later
 * submission of a signed XML document, and cancellation. Requests come from builders that fill in
 * a fixed sample, go out through the fixture's helpers, and are judged twice: by the JSON or XML
 * that comes back and by the list of authorised documents the simulator holds. Tests that need a
 * failure script it on an endpoint before sending. Within a test the simulator keeps its state, so
 * many case tables depend on the order of their rows.
 */
#include <QDomDocument>

#include "backend_sim/signed_invoice.h"
#include "tools/backend_sim/sim_http.h"

namespace endpoints_invoice_test {

using namespace kestrova::test;
using kestrova::sim::Behaviour;
namespace endpoint = kestrova::sim::endpoint;

constexpr char kAutorizar[] = "/integrations/punto-venta/v1.1/autorizar";
// The query belongs to the target: the same path without codigoPlantilla is answered with 400 in
// the later-submission test.
constexpr char kLater[] = "/integrations/punto-venta/v1/autorizar?codigoPlantilla=001";
constexpr char kAnular[] = "/integrations/v1/anular/comprobante";

// An invoice request as the application builds it: one line, final consumer.
Json invoiceRequest(const char* number, const char* branch = "001", const char* point = "002") {
    // The amounts agree with one another: 2 x (10.00 - 1.00) = 18.00 net, plus 1.26 tax = 19.26.
    // Keep them so when changing a price. Number, branch and point of issue are blank here and
    // filled by the JSON patch below; "replace" throws if its path is missing, so those three
    // members must stay in the text.
    return Json::parse(R"({"fechaCompleta":"2024-03-05 07:08:09","dverForm":"1.00",
      "gitem":[{"dsecItem":1,"ddescProd":"Café & té <1kg>","dcodProd":"P-1","dcantCodInt":"2.000000",
        "gprecios":{"dprItem":"18.000000","dprUnit":"10.000000","dprUnitDesc":"1.000000","dvalTotItem":"19.260000"},
        "gitbmsitem":{"dvalITBMS":"1.260000","dtasaITBMS":"01"}}],
      "gtot":{"dvtot":"19.26","ipzPag":1,"dtotRec":"19.26","dtotNeto":"18.00","dnroItems":1,"dtotITBMS":"1.26",
        "dvtotItems":"19.26","gformaPago":[{"dvlrCuota":"19.26","iformaPago":"02"}],"dtotGravado":"1.26"},
      "gdgen":{"iamb":"1","idoc":"01","gemis":{"dsucEm":"","dtfnEm":["222-3344"],
          "gubiEm":{"dprov":"PANAMÁ","ddistr":"PANAMÁ","dcodUbi":"8-8-7","dcorreg":"BELLA VISTA"},
          "dnombEm":"EMPRESA DE PRUEBA","grucEmi":{"ddv":"45","druc":"155-1-2024","dtipoRuc":2},
          "dcoordEm":"8.98,-79.51","ddirecEm":"Calle 50","dcorElectEmi":["a@b.test"]},
        "gdfref":null,"idest":1,"denvFE":1,"dnroDF":"","inatOp":"01",
        "gdatRec":{"cpaisRec":"PA","dnombRec":"CONSUMIDOR FINAL","itipoRec":"02"},"iproGen":1,"itipoOp":1,
        "itpEmis":"01","dfechaEm":"2024-03-05T07:08:09","ientCAFE":1,"itipoSuc":1,"dptoFacDF":"",
        "iformCAFE":1,"itipoTranVenta":1}})")
        .patch(Json::array({{{"op", "replace"}, {"path", "/gdgen/dnroDF"}, {"value", number}},
                            {{"op", "replace"}, {"path", "/gdgen/gemis/dsucEm"}, {"value", branch}},
                            {{"op", "replace"}, {"path", "/gdgen/dptoFacDF"}, {"value", point}}}));
}

// The text of the first element reached by `path` (local names in the rFE namespace), or none.
std::optional<QString> rfeText(const QDomDocument& document, const QStringList& path) {
    // The walk starts at the root, which is not part of the path: {"gItem", "dCodProd"} looks for
    // gItem among the children of rFE.
    QDomElement element = document.documentElement();
    for (const QString& name : path) {
        element = element.firstChildElement();
        // Takes the first matching sibling and does not come back to try a later one, so with
        // several gItem elements the first decides the result.
        while (!element.isNull() &&
               !(element.localName() == name && element.namespaceURI() == kestrova::sim::kRfeNamespace)) {
            element = element.nextSiblingElement();
        }
        // A missing element gives none, while an element without content gives an empty string.
        // Tests rely on the difference to tell an absent gRucRec from an empty dId.
        if (element.isNull()) return std::nullopt;
    }
    return element.text();
}

// Expects a JSON string holding XML; get throws on another type, which fails the test.
QDomDocument parsed(const Json& text) {
    QDomDocument document;
    // The true turns on namespace processing. Without it localName() and namespaceURI() would be
    // empty and rfeText would find nothing. EXPECT is used because ASSERT cannot return from a
    // function that has a result.
    EXPECT_TRUE(document.setContent(QString::fromStdString(text.get<std::string>()), true));
    return document;
}

// Builds a small rFE for branch 001 and point 002. The Signature element is empty but present
// whatever the arguments, so the "unsigned" case differs from the signed one in its dId, "buscar",
// and its number.
QByteArray laterDocument(const QString& cufe, const char* number) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rFE "
               "xmlns=\"http://dgi-fep.mef.gob.pa\"><dVerForm>1.00"
               "</dVerForm><dId>%1</dId><gDGen><iDoc>01</iDoc><dNroDF>%2</dNroDF><dPtoFacDF>002</"
               "dPtoFacDF><gEmis>"
               "<dSucEm>001</dSucEm></gEmis></gDGen><Signature "
               "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/></rFE>")
        .arg(cufe, QLatin1String(number))
        .toUtf8();
}

// GoogleTest builds a new fixture for each test, and with it a new simulator, so a document number
// used in one test is free again in the next.
class InvoiceEndpointsTest : public SimulatorTest {
  protected:
    HttpAnswer authorise(const Json& request) {
        return postJson(kAutorizar, request, {{"Ocp-Apim-Subscription-Key", key()}});
    }
    // Sends the bytes as given, so malformed or empty XML can be submitted too. The target is a
    // parameter so that a case can leave out the template code.
    HttpAnswer submitLater(const QByteArray& xml, const char* target = kLater) {
        return call({"POST",
                     target,
                     {{"Content-Type", "application/xml; charset=utf-8"},
                      {"Accept", "application/json, text/plain, */*"},
                      {"Ocp-Apim-Subscription-Key", key()},
                      {"Expect", " "}},
                     xml});
    }
    // Takes the whole body instead of a CUFE and a reason, which lets a test omit "motivo".
    HttpAnswer cancel(const Json& body) {
        return postJson(kAnular, body, {{"Ocp-Apim-Subscription-Key", key()}});
    }
};

TEST_F(InvoiceEndpointsTest, AuthorisesWithASignedDocumentAndItsProtocol) {
    const HttpAnswer answer = authorise(invoiceRequest("0000000045"));
    ASSERT_EQ(answer.status, 200);
    const Json body = answer.json();
    EXPECT_EQ(body["message"], "AUTORIZADO");
    const QString cufe = QString::fromStdString(body["cufe"].get<std::string>());
    // The prefix checked below covers 56 of the 66 characters: 2+2+1+20+3+4+8+10+3+2+1. The last
    // ten are not compared. The prefix also shows the padding: tax number "155-1-2024" is filled
    // with zeros to 20 characters, check digit "45" to "045" and branch "001" to "0001".
    EXPECT_EQ(cufe.size(), 66);
    // "FE", type, taxpayer kind, tax number, check digit, branch, date, number, point, emission, environment.
    EXPECT_TRUE(
        cufe.startsWith(QStringLiteral("FE"
                                       "01"
                                       "2"
                                       "0000000000155-1-2024"
                                       "045"
                                       "0001"
                                       "20240305"
                                       "0000000045"
                                       "002"
                                       "01"
                                       "1")))
        << cufe.toStdString();

    const QDomDocument signedDoc = parsed(body["xmlFirmado"]);
    EXPECT_EQ(signedDoc.documentElement().localName(), u"rFE");
    // dId is the first element of that name in the document: the CUFE.
    EXPECT_EQ(signedDoc.elementsByTagName(QStringLiteral("dId")).item(0).toElement().text(), cufe);
    struct Case {
        QStringList path;
        const char* expected;
    };
    // Each row ties a value of the request to its place in the signed XML. Most values pass
    // through unchanged; the issue date gains the offset "-05:00". The product description holds
    // "&" and "<", so it comes back equal only if the XML escaped them properly.
    const Case cases[] = {
        {{"gDGen", "dNroDF"}, "0000000045"},
        {{"gDGen", "dPtoFacDF"}, "002"},
        {{"gDGen", "iDoc"}, "01"},
        {{"gDGen", "dFechaEm"}, "2024-03-05T07:08:09-05:00"},
        {{"gDGen", "gEmis", "gRucEmi", "dRuc"}, "155-1-2024"},
        {{"gDGen", "gEmis", "gRucEmi", "dDV"}, "45"},
        {{"gDGen", "gEmis", "dNombEm"}, "EMPRESA DE PRUEBA"},
        {{"gDGen", "gEmis", "dSucEm"}, "001"},
        {{"gDGen", "gEmis", "dDirecEm"}, "Calle 50"},
        {{"gDGen", "gDatRec", "iTipoRec"}, "02"},
        {{"gDGen", "gDatRec", "dNombRec"}, "CONSUMIDOR FINAL"},
        {{"gItem", "dDescProd"}, "Café & té <1kg>"},
        {{"gItem", "dCodProd"}, "P-1"},
        {{"gItem", "dCantCodInt"}, "2.000000"},
        {{"gItem", "gPrecios", "dPrUnit"}, "10.000000"},
        {{"gItem", "gPrecios", "dPrUnitDesc"}, "1.000000"},
        {{"gItem", "gPrecios", "dValTotItem"}, "19.260000"},
        {{"gItem", "gITBMSItem", "dTasaITBMS"}, "01"},
        {{"gTot", "dTotNeto"}, "18.00"},
        {{"gTot", "dTotITBMS"}, "1.26"},
        {{"gTot", "dTotGravado"}, "1.26"},
        {{"gTot", "dVTot"}, "19.26"},
        {{"gTot", "gFormaPago", "iFormaPago"}, "02"},
        {{"gTot", "gFormaPago", "dVlrCuota"}, "19.26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.join(u'/').toStdString());
        // Compares an optional with a string, so an element that is missing fails here even if the
        // expected text were empty.
        EXPECT_EQ(rfeText(signedDoc, c.path), QString::fromUtf8(c.expected));
    }
    // The request's gdatRec has no tax number, so the element must be absent altogether, not
    // merely empty.
    EXPECT_FALSE(rfeText(signedDoc, {"gDGen", "gDatRec", "gRucRec"}));
    const auto qr = rfeText(signedDoc, {"gNoFirm", "dQRCode"});
    // Must stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(qr);
    EXPECT_TRUE(qr->contains(QStringLiteral("chFE=") + cufe));

    // The protocol's fields are unprefixed elements.
    const QDomDocument protocol = parsed(body["rprotFe"]);
    const QDomElement protAut = protocol.elementsByTagName(QStringLiteral("dProtAut")).item(0).toElement();
    const QDomElement fecProc = protocol.elementsByTagName(QStringLiteral("dFecProc")).item(0).toElement();
    EXPECT_EQ(protAut.prefix(), QString());
    // A missing element would also have an empty prefix; the length of 20 is what proves that
    // dProtAut was found.
    EXPECT_EQ(protAut.text().size(), 20);
    EXPECT_TRUE(fecProc.text().endsWith(u"-05:00"));
    // Guards the index below; an empty list must end the test here.
    ASSERT_EQ(sim.authorisedDocuments().size(), 1);
    EXPECT_EQ(sim.authorisedDocuments()[0].cufe, cufe);
}

TEST_F(InvoiceEndpointsTest, ChecksTheSubscriptionKey) {
    // The configured setting holds a ';' and is not itself a valid key: sent whole it gets 401,
    // while the key that key() returns gets 200.
    const QByteArray whole = sim.config().subscriptionKey.toUtf8();
    ASSERT_TRUE(whole.contains(';'));
    struct Case {
        // None means the header is not sent at all, which is a different case from a header with
        // an empty value.
        std::optional<QByteArray> header;
        int status;
    };
    const Case cases[] = {
        {std::nullopt, 401}, {QByteArray(""), 401}, {"otra", 401}, {whole, 401}, {key(), 200}};
    int number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.value_or("(none)").toStdString());
        QList<QPair<QByteArray, QByteArray>> headers;
        if (c.header) headers.append({"Ocp-Apim-Subscription-Key", *c.header});
        // Gives the rows the numbers 0000000001 to 0000000005. The string is a named variable
        // because invoiceRequest takes a plain pointer to its characters.
        const std::string doc = QString::number(number++).rightJustified(10, u'0').toStdString();
        const HttpAnswer answer = postJson(kAutorizar, invoiceRequest(doc.c_str()), headers);
        EXPECT_EQ(answer.status, c.status);
        // A refusal for the key still has to carry a JSON object, not an empty body or plain text.
        EXPECT_TRUE(answer.json().is_object());
        // No document has the CUFE "x", so with the right key the cancellation is turned down as
        // well, but with status 200. That separates a refused key from a refused cancellation.
        const HttpAnswer cancelled = postJson(kAnular, {{"cufe", "x"}, {"motivo", "x"}}, headers);
        EXPECT_EQ(cancelled.status, c.status == 401 ? 401 : 200);
        EXPECT_TRUE(cancelled.json().contains("mensajeSistema"));
    }
}

TEST_F(InvoiceEndpointsTest, RefusesIncompleteRequestsInDocumentOrder) {
    // Damages a good request in three places: a missing text, a number where the text "19.26"
    // belongs, and a missing price inside the first line.
    Json request = invoiceRequest("0000000001");
    request["gdgen"].erase("dnroDF");
    request["gtot"]["dvtot"] = 19.26;
    request["gitem"][0]["gprecios"].erase("dprUnit");
    const Json body = authorise(request).json();
    EXPECT_EQ(body["message"], "RECHAZADO");
    // The whole list is compared, so the three errors must arrive together and in this order:
    // gdgen, gtot, then gitem, although gitem stands first in the request text.
    EXPECT_EQ(body["errors"],
              Json::array({"Falta el campo gdgen.dnroDF.", "El campo gtot.dvtot no tiene un valor válido.",
                           "Falta el campo gitem[0].gprecios.dprUnit."}));
    // Well-formed JSON that is not an object is a business refusal, while text that does not parse
    // gets status 400. The second goes through call because postJson can send nothing but valid
    // JSON.
    EXPECT_EQ(postJson(kAutorizar, "[1]"_json, {{"Ocp-Apim-Subscription-Key", key()}}).json()["message"],
              "RECHAZADO");
    EXPECT_EQ(call({"POST",
                    kAutorizar,
                    {{"Ocp-Apim-Subscription-Key", key()}, {"Content-Type", "application/json"}},
                    "{no json"})
                  .status,
              400);
    EXPECT_TRUE(sim.authorisedDocuments().isEmpty());
}

TEST_F(InvoiceEndpointsTest, OneDocumentNumberPerBranchAndPointOfIssue) {
    struct Case {
        const char* branch;
        const char* point;
        const char* message;
    };
    // The rows build on each other: the second repeats the first and is refused, the third changes
    // just the point of issue, the fourth just the branch. That leaves three authorised documents.
    const Case cases[] = {{"001", "002", "AUTORIZADO"},
                          {"001", "002", "RECHAZADO"},
                          {"001", "003", "AUTORIZADO"},
                          {"002", "002", "AUTORIZADO"}};
    for (const Case& c : cases) {
        const Json body = authorise(invoiceRequest("0000000045", c.branch, c.point)).json();
        EXPECT_EQ(body["message"], c.message) << c.branch << "-" << c.point;
        // Reached by the second row, which is why the expected text can name branch 001 and point
        // 002 outright.
        if (body["message"] == "RECHAZADO") {
            EXPECT_EQ(body["errors"][0],
                      "El documento 0000000045 ya fue autorizado para la sucursal 001 y el punto de "
                      "facturación 002.");
        }
    }
    EXPECT_EQ(sim.authorisedDocuments().size(), 3);
}

TEST_F(InvoiceEndpointsTest, ScriptedRefusalKeepsTheErrorsAsGiven) {
    // The final 1 limits the script to one request; the same number sent again is then handled
    // normally and authorised, which also shows that the scripted refusal did not take the number.
    sim.script(endpoint::kAutorizar, Behaviour::refuse({{"a", "uno"}, {"b", "dos"}}), 1);
    const Json body = authorise(invoiceRequest("0000000007")).json();
    // In nlohmann's brace syntax a list of pairs that start with a string becomes an object, so
    // "errors" is expected as {"a":"uno","b":"dos"} and not as a list.
    EXPECT_EQ(body, Json({{"message", "RECHAZADO"}, {"errors", {{"a", "uno"}, {"b", "dos"}}}}));
    EXPECT_EQ(authorise(invoiceRequest("0000000007")).json()["message"], "AUTORIZADO");
}

TEST_F(InvoiceEndpointsTest, LaterSubmissionOfALocallySignedDocument) {
    const QString cufe = QStringLiteral("FE0120000155-1-2024-000045000120240305000000005000201112345678905");
    // "message" is compared whole, "error" is a fragment searched for in the first error, and a
    // null "error" skips that search.
    struct Case {
        const char* name;
        QByteArray xml;
        const char* target;
        int status;
        const char* message;
        const char* error;
    };
    // "signed" must come before "sent again", which repeats its bytes. A document that cannot be
    // accepted is answered with 200 and RECHAZADO; in this table just the empty body and the
    // missing template give 400, with the complaint in "message" itself.
    const Case cases[] = {
        {"signed", laterDocument(cufe, "0000000050"), kLater, 200, "AUTORIZADO", nullptr},
        {"sent again", laterDocument(cufe, "0000000050"), kLater, 200, "RECHAZADO", "ya fue autorizado"},
        {"unsigned", laterDocument(QStringLiteral("buscar"), "0000000051"), kLater, 200, "RECHAZADO",
         "no está firmado"},
        {"not well-formed", "<rFE xmlns=\"http://dgi-fep.mef.gob.pa\"><dId>x</rFE>", kLater, 200, "RECHAZADO",
         "mal formado"},
        {"with a DTD", "<?xml version=\"1.0\"?><!DOCTYPE rFE [<!ENTITY x \"y\">]><rFE/>", kLater, 200,
         "RECHAZADO", "DTD"},
        {"other namespace", "<rFE><dId>x</dId></rFE>", kLater, 200, "RECHAZADO", "no es un rFE"},
        {"empty body", "", kLater, 400, "Documento vacío.", nullptr},
        {"no template", laterDocument(cufe, "0000000052"), "/integrations/punto-venta/v1/autorizar", 400,
         "Plantilla no soportada.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswer answer = submitLater(c.xml, c.target);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.contentType, "application/json");
        const Json body = answer.json();
        EXPECT_EQ(body["message"], c.message);
        if (c.error) {
            EXPECT_NE(body["errors"][0].get<std::string>().find(c.error), std::string::npos) << body.dump();
        }
    }
    // Eight submissions leave one document, the first, so neither the repeat nor the faulty ones
    // were stored.
    ASSERT_EQ(sim.authorisedDocuments().size(), 1);
    EXPECT_EQ(sim.authorisedDocuments()[0].cufe, cufe);
    EXPECT_EQ(sim.authorisedDocuments()[0].number, u"0000000050");

    // The first recorded request is the "signed" row. Its body is compared byte for byte with a
    // document built afresh from the same arguments, so the simulator must record what was sent
    // and not a rewritten XML.
    const auto recorded = sim.requestsTo(endpoint::kAutorizarXml).first();
    EXPECT_EQ(recorded.query(), "codigoPlantilla=001");
    EXPECT_EQ(recorded.body, laterDocument(cufe, "0000000050"));
}

TEST_F(InvoiceEndpointsTest, LaterSubmissionCanBeToldTheBranchIsInactive) {
    sim.script(endpoint::kAutorizarXml, Behaviour::refuse({"Sucursal inactiva", "Reintente luego"}));
    const Json body = submitLater(laterDocument(QStringLiteral("FE01X"), "0000000060")).json();
    // Two plain strings in braces become a list here, unlike the pairs in the scripted refusal
    // above, so the errors are expected as an array in the given order.
    EXPECT_EQ(body, Json({{"message", "RECHAZADO"}, {"errors", {"Sucursal inactiva", "Reintente luego"}}}));
    EXPECT_TRUE(sim.authorisedDocuments().isEmpty());
}

TEST_F(InvoiceEndpointsTest, ChecksTheContentType) {
    struct Case {
        const char* name;
        const char* target;
        QByteArray contentType;
        int status;
    };
    // The four rows expecting 415 come first and the accepted one last, so the final count of one
    // document shows that a refused content type stores nothing.
    const Case cases[] = {
        {"authorisation without a type", kAutorizar, {}, 415},
        {"authorisation as text", kAutorizar, "text/plain", 415},
        {"later submission as text", kLater, "text/plain", 415},
        {"later submission without a type", kLater, {}, 415},
        {"later submission as XML", kLater, "text/xml", 200},
    };
    int number = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPair<QByteArray, QByteArray>> headers{{"Ocp-Apim-Subscription-Key", key()}};
        // An empty pair of braces in the table gives a null QByteArray, and for it no Content-Type
        // header is set.
        if (!c.contentType.isNull()) headers.append({"Content-Type", c.contentType});
        // Compares addresses, not text. It works because the table points at the kLater array
        // itself; a row with an equal string literal could be taken for a JSON case.
        const QByteArray body = c.target == kLater
                                    ? laterDocument(QStringLiteral("FE01C%1").arg(number), "0000000080")
                                    : jsonBody(invoiceRequest("0000000080"));
        // Changes the CUFE from row to row, so the last submission carries FE01C84, while the
        // document number stays 0000000080 throughout.
        ++number;
        const HttpAnswer answer = call({"POST", c.target, headers, body});
        EXPECT_EQ(answer.status, c.status);
        EXPECT_TRUE(answer.json().contains("message"));
    }
    EXPECT_EQ(sim.authorisedDocuments().size(), 1);
}

TEST_F(InvoiceEndpointsTest, AnAnswerLostOnTheWayStillAuthorisesTheDocument) {
    // Covers both ways of losing an answer after 12 bytes: the connection closes, or it stays open
    // and silent. Each pass has its own number, since the first one is taken by the time the
    // second runs.
    for (const bool thenHang : {false, true}) {
        SCOPED_TRACE(thenHang ? "then hangs" : "then closes");
        sim.script(endpoint::kAutorizar, Behaviour::truncated(12, thenHang), 1);
        const char* number = thenHang ? "0000000091" : "0000000090";
        // The 200 that ends the call is the client's time limit in milliseconds. Without it the
        // hanging pass would wait for the default of 5000.
        HttpAnswer answer =
            call({"POST",
                  kAutorizar,
                  {{"Content-Type", "application/json"}, {"Ocp-Apim-Subscription-Key", key()}},
                  jsonBody(invoiceRequest(number)),
                  200});
        // The status came; the body never came whole.
        EXPECT_EQ(answer.status, 200);
        EXPECT_NE(answer.error, QNetworkReply::NoError);
        // The cut-off body does not parse, and HttpAnswer::json reports that as a discarded value
        // instead of throwing.
        EXPECT_TRUE(answer.json().is_discarded());
        // The provider did authorise it: the same number again is a repeat.
        EXPECT_EQ(authorise(invoiceRequest(number)).json()["message"], "RECHAZADO");
    }
    EXPECT_EQ(sim.authorisedDocuments().size(), 2);
}

TEST_F(InvoiceEndpointsTest, CancelsAnAuthorisedDocumentOnce) {
    // Converting to std::string throws if "cufe" is missing, so the test does not go on without a
    // document to cancel.
    const std::string cufe = authorise(invoiceRequest("0000000070")).json()["cufe"];
    const std::string reason = "Error en el monto facturado";
    struct Case {
        const char* name;
        Json body;
        const char* code;
    };
    // The order counts: the first two rows must leave the document untouched for "accepted", and
    // "again" needs it cancelled. The short reason has 19 characters with its blanks and 13
    // without them.
    const Case cases[] = {
        {"short reason", {{"cufe", cufe}, {"motivo", "   quince letras   "}}, "0601"},
        {"unknown", {{"cufe", "FE99"}, {"motivo", reason}}, "0602"},
        {"accepted", {{"cufe", cufe}, {"motivo", reason}}, "0600"},
        {"again", {{"cufe", cufe}, {"motivo", reason}}, "0603"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswer answer = cancel(c.body);
        // The outcome is in codigoSistema; the HTTP status is 200 for refusals and success alike.
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.json()["codigoSistema"], c.code);
        EXPECT_FALSE(answer.json()["mensajeSistema"].get<std::string>().empty());
    }
    EXPECT_TRUE(sim.authorisedDocuments()[0].cancelled);
    // A body without "motivo" is a malformed request and gets 400. The document is already
    // cancelled by now, yet the answer is not 200 with "0603".
    EXPECT_EQ(cancel({{"cufe", cufe}}).status, 400);

    // The scripted refusal wins over the document's real state, which would give "0603". Its
    // messages are joined with "; " into the single text of mensajeSistema.
    sim.script(endpoint::kAnular, Behaviour::refuse({"Fuera de plazo", "Consulte"}));
    EXPECT_EQ(cancel({{"cufe", cufe}, {"motivo", reason}}).json(),
              Json({{"codigoSistema", "0609"}, {"mensajeSistema", "Fuera de plazo; Consulte"}}));
}

TEST_F(InvoiceEndpointsTest, AnAnswerCanLeaveOutWhatNamesTheDocumentWhileTheServiceStillActs) {
    // Authorised without naming its CUFE: no "cufe", and the signed document reads with an empty dId.
    sim.script(endpoint::kAutorizar, Behaviour::withoutCufe(), 1);
    const Json body = authorise(invoiceRequest("0000000071")).json();
    EXPECT_EQ(body["message"], "AUTORIZADO");
    EXPECT_FALSE(body.contains("cufe"));
    const QDomDocument signedDoc = parsed(body["xmlFirmado"]);
    // An empty string, not none: the dId element must still be there with nothing in it.
    EXPECT_EQ(rfeText(signedDoc, {"dId"}), QString());
    EXPECT_EQ(rfeText(signedDoc, {"gDGen", "dNroDF"}), QString("0000000071"));
    ASSERT_EQ(sim.authorisedDocuments().size(), 1);
    // The answer does not name the CUFE, so it is taken from the simulator's own list; the
    // cancellation further down needs it.
    const std::string cufe = sim.authorisedDocuments()[0].cufe.toStdString();
    EXPECT_FALSE(cufe.empty());
    // The same number again is a repeat: the service holds it.
    EXPECT_EQ(authorise(invoiceRequest("0000000071")).json()["message"], "RECHAZADO");

    // A later submission authorised without its "cufe".
    sim.script(endpoint::kAutorizarXml, Behaviour::without({"cufe"}), 1);
    const Json later = submitLater(laterDocument(QStringLiteral("FE01C72"), "0000000072")).json();
    EXPECT_EQ(later["message"], "AUTORIZADO");
    EXPECT_FALSE(later.contains("cufe"));
    // Dropping "cufe" must leave the rest of the answer in place.
    EXPECT_TRUE(later.contains("rprotFe"));
    EXPECT_EQ(sim.authorisedDocuments().size(), 2);

    // A cancellation accepted without its result code: the document is cancelled all the same.
    const std::string reason = "Error en el monto facturado";
    sim.script(endpoint::kAnular, Behaviour::without({"codigoSistema"}), 1);
    const Json cancelled = cancel({{"cufe", cufe}, {"motivo", reason}}).json();
    EXPECT_FALSE(cancelled.contains("codigoSistema"));
    EXPECT_EQ(cancelled["mensajeSistema"], "Documento anulado correctamente.");
    EXPECT_TRUE(sim.authorisedDocuments()[0].cancelled);
    // Asking again gives "0603", which confirms through the service itself that the answer without
    // a code had taken effect.
    EXPECT_EQ(cancel({{"cufe", cufe}, {"motivo", reason}}).json()["codigoSistema"], "0603");
}

// A credit note as the application builds it: document type "04", referencing one CUFE.
Json notaDeCreditoSim(const char* number, const Json& referencedCufe) {
    // The CUFE ends up at gdgen.gdfref[0].gdfrefNum.gdfrefFE.dcuferef. The check digit is the
    // number 45 here, whereas the issuer block of the same request carries it as the text "45".
    Json ref = Json::array({{{"dnombEmRef", "EMPRESA DE PRUEBA"},
                             {"dfechaDFRef", "2024-03-05T07:08:09"},
                             {"grucEmDFRef", {{"dtipoRuc", 2}, {"druc", "155-1-2024"}, {"ddv", 45}}},
                             {"gdfrefNum", {{"gdfrefFE", {{"dcuferef", referencedCufe}}}}}}});
    Json note = invoiceRequest(number);
    note["gdgen"]["idoc"] = "04";
    // A null CUFE leaves gdfref null, as in an ordinary invoice, which makes a note without a
    // reference.
    note["gdgen"]["gdfref"] = referencedCufe.is_null() ? Json() : ref;
    return note;
}

TEST_F(InvoiceEndpointsTest, ACreditNoteNeedsAnAuthorisedDocumentThatIsNotCancelledAndANumberOfItsOwn) {
    const Json invoice = authorise(invoiceRequest("0000000080")).json();
    ASSERT_EQ(invoice["message"], "AUTORIZADO");
    const std::string cufe = invoice["cufe"];
    const Json other = authorise(invoiceRequest("0000000081")).json();
    ASSERT_EQ(other["message"], "AUTORIZADO");
    // An ASSERT, because the "cancelled document" row means nothing unless this cancellation went
    // through.
    ASSERT_EQ(
        cancel({{"cufe", other["cufe"]}, {"motivo", "Error en el monto facturado"}}).json()["codigoSistema"],
        "0600");

    // The rows share one simulator and run in order. Number 0000000082 is refused three times
    // before it is authorised, so a refused note does not use up its number. The row with
    // 0000000080 shows that notes and invoices draw on the same numbers within a branch and point.
    struct Case {
        const char* name;
        Json request;
        const char* message;
        QString error;  // the refusal's first error
    } cases[] = {
        {"no reference", notaDeCreditoSim("0000000082", Json()), "RECHAZADO",
         "La nota de crédito no referencia ningún documento (gdfref)."},
        {"unknown document", notaDeCreditoSim("0000000082", "FE99"), "RECHAZADO",
         "El documento referenciado FE99 no existe."},
        {"cancelled document", notaDeCreditoSim("0000000082", other["cufe"]), "RECHAZADO",
         "El documento referenciado " + QString::fromStdString(other["cufe"]) + " está anulado."},
        {"the invoice's own number", notaDeCreditoSim("0000000080", cufe), "RECHAZADO",
         "El documento 0000000080 ya fue autorizado para la sucursal 001 y el punto de facturación 002."},
        {"authorised", notaDeCreditoSim("0000000082", cufe), "AUTORIZADO", {}},
        {"its number again", notaDeCreditoSim("0000000082", cufe), "RECHAZADO",
         "El documento 0000000082 ya fue autorizado para la sucursal 001 y el punto de facturación 002."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json body = authorise(c.request).json();
        EXPECT_EQ(body["message"], c.message);
        // The authorised row has no error text, and its answer is not searched for one.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(QString::fromStdString(body["errors"][0]), c.error);
        }
    }
    // The three are invoices 0000000080 and 0000000081, the latter still listed though cancelled,
    // and the note 0000000082 at index 2.
    ASSERT_EQ(sim.authorisedDocuments().size(), 3);
    EXPECT_EQ(sim.authorisedDocuments()[2].documentType, "04");
    EXPECT_TRUE(sim.authorisedDocuments()[2].cufe.startsWith("FE04"));

    // Every failure can be scripted for a credit note as for an invoice.
    sim.script(endpoint::kAutorizar, Behaviour::errorStatus(503, {{"message", "mantenimiento"}}), 1);
    // Both scripts are good for one request, so the second starts clean. Number 0000000083 is
    // never authorised, and the count stays at three.
    EXPECT_EQ(authorise(notaDeCreditoSim("0000000083", cufe)).status, 503);
    sim.script(endpoint::kAutorizar, Behaviour::refuse({"Monto mayor que el documento"}), 1);
    EXPECT_EQ(authorise(notaDeCreditoSim("0000000083", cufe)).json()["errors"][0],
              "Monto mayor que el documento");
    EXPECT_EQ(sim.authorisedDocuments().size(), 3);
}

}  // namespace endpoints_invoice_test
