/*
 * Checks how an invoice submission ends, against a simulated back end that records what it
 * receives and can be scripted to answer badly. Tests build a request, script the simulator where
 * the normal answer won't do, and call submit, which turns the returned value or the exception
 * into an Outcome they can compare. They then look at what the simulator received or authorised.
 * Scripting and back-end settings must come before the submission they are meant for. The last
 * tests need no simulator: they cover the text form of the exceptions and their conversion into a
 * stored response.
 */
#include "invoice/provider/fep_api.h"

#include <QTcpServer>
#include <chrono>
#include <typeinfo>

#include "service/backend/http_exchange.h"
#include "service/database/database.h"
#include "support/backend_sim_env.h"
#include "support/db_fixture.h"
#include "support/invoice_request_sample.h"
#include "support/test_env.h"

namespace fep_api_test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using kestrova::sim::Behaviour;
using kestrova::test::run;
using nlohmann::ordered_json;
namespace endpoint = kestrova::sim::endpoint;

// Compared with the whole target of the recorded request, so an added query string would fail the
// test too.
constexpr char kPath[] = "/integrations/punto-venta/v1.1/autorizar";

// How one submission ended.
struct Outcome {
    // "RfeParseError" is a further value, for a parse error that leaves the submitter unconverted.
    std::string kind;  // "authorised", the exception's class, "TransportFailure", or "other"
    // Set only when kind is "authorised"; tests assert the kind before they dereference it.
    std::optional<FacturaAutorizada> authorised;
    // Holds a copy as the base class, whichever subclass was thrown; the class itself survives
    // only in kind.
    std::optional<EnvioFacturaException> failure;
    std::optional<TransportFailure> transport;
    std::string text;  // the failure's text form
};

// Runs the submission to its end and reports the result as data, so that a table of cases can name
// the expected ending as a string. The default key has two parts, so ordinary tests also go
// through the cut at the semicolon.
Outcome submit(ordered_json request, QString key = QStringLiteral("primaria;secundaria"),
               std::chrono::milliseconds timeout = 10s) {
    Outcome outcome;
    try {
        // The request and key are this function's own copies, so moving them leaves the caller's
        // request intact for a later comparison with the body sent.
        outcome.authorised = run(enviarFacturaAFepApi(std::move(request), std::move(key), timeout));
        // Reached only if the call above did not throw; otherwise a handler below sets the kind.
        outcome.kind = "authorised";
    } catch (const AutorizacionInvalidaException& e) {
        // The three subclasses are caught before EnvioFacturaException. With the base class first,
        // its handler would take them all and each kind would read "EnvioFacturaException".
        outcome.kind = "AutorizacionInvalidaException";
        outcome.failure.emplace(e);
    } catch (const RespuestaInvalidaFacturaException& e) {
        outcome.kind = "RespuestaInvalidaFacturaException";
        outcome.failure.emplace(e);
    } catch (const ConexionFacturaException& e) {
        outcome.kind = "ConexionFacturaException";
        outcome.failure.emplace(e);
    } catch (const EnvioFacturaException& e) {
        outcome.kind = "EnvioFacturaException";
        outcome.failure.emplace(e);
    } catch (const TransportFailure& e) {
        outcome.kind = "TransportFailure";
        outcome.transport.emplace(e);
    } catch (const RfeParseError&) {
        // Has its own kind so that a parse error escaping the submitter shows by name in a failed
        // comparison instead of as "other".
        outcome.kind = "RfeParseError";
    } catch (const std::exception& e) {
        outcome.kind = "other";
    }
    if (outcome.failure) outcome.text = outcome.failure->toString().toStdString();
    return outcome;
}

// Gives the sample request its own document number, padded with zeros to ten digits: 11 becomes
// "0000000011". The simulator refuses a number it has already authorised, so submissions that
// should succeed within one test need different numbers.
ordered_json requestNumbered(int number) {
    ordered_json request = kestrova::test::sampleInvoiceRequest();
    request["gdgen"]["dnroDF"] = QString::number(number).rightJustified(10, u'0').toStdString();
    return request;
}

// GoogleTest builds a new fixture object for each test, so tests can use the same document numbers
// independently.
class FepApiTest : public ::testing::Test, public kestrova::test::BackendSimFixture {};

// Nothing is scripted here, so this is the simulator's normal answer to a valid request.
TEST_F(FepApiTest, AuthorisedInvoiceIsReadFromTheSignedDocumentAndItsProtocol) {
    const ordered_json request = kestrova::test::sampleInvoiceRequest();
    const Outcome outcome = submit(request);
    ASSERT_EQ(outcome.kind, "authorised");
    const FacturaAutorizada& result = *outcome.authorised;
    EXPECT_EQ(result.statusCode, 200);
    EXPECT_EQ(result.data["message"], "AUTORIZADO");

    const Invoice& invoice = result.datosFactura;
    // The identifier read from the signed document must agree with the one the JSON answer gives
    // beside it.
    EXPECT_EQ(invoice.dId.toStdString(), result.data["cufe"].get<std::string>());
    EXPECT_EQ(invoice.dNroDF, u"0000000045");
    EXPECT_EQ(invoice.dPtoFacDF, u"002");
    EXPECT_EQ(invoice.dSucEm, u"0001");
    EXPECT_EQ(invoice.iDoc, u"01");
    EXPECT_EQ(invoice.dRucEm, u"155596713-2-2015");
    EXPECT_EQ(invoice.dDV, u"59");
    EXPECT_EQ(invoice.dNombRec, u"CONSUMIDOR FINAL");
    EXPECT_EQ(invoice.iTipoRec, u"02");
    // The sample's receiver is a final consumer, and the missing value must stay null instead of
    // becoming an empty text.
    EXPECT_FALSE(invoice.dRucRec);
    // Asserted, not just expected, because items[0] is read next.
    ASSERT_EQ(invoice.items.size(), 1u);
    EXPECT_EQ(invoice.items[0].dDescProd, u"Café molido");
    EXPECT_EQ(invoice.items[0].dPrUnitDesc, u"1.000000");
    EXPECT_EQ(invoice.items[0].dTasaITBMS, u"01");
    EXPECT_EQ(invoice.totals.dVTot, u"19.26");
    EXPECT_EQ(invoice.totals.iFormaPago, u"02");
    ASSERT_TRUE(invoice.dQRCode);
    EXPECT_TRUE(invoice.dQRCode->contains(invoice.dId));
    // Both must be there before dProtAut is dereferenced on the next line.
    ASSERT_TRUE(invoice.dProtAut && invoice.dFecProc);
    EXPECT_EQ(invoice.dProtAut->size(), 20);

    // One POST, its headers in order, the request as UTF-8 JSON text.
    ASSERT_EQ(sim.requests().size(), 1);
    const auto& sent = sim.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, kPath);
    // Collects just these two headers in the order they were sent, so others added by the HTTP
    // client don't matter. The comparison below is exact in spelling, letter case and order.
    QList<QByteArray> names;
    for (const auto& [name, value] : sent.headers) {
        if (name == "Content-Type" || name == "Ocp-Apim-Subscription-Key") names << name;
    }
    EXPECT_EQ(names, (QList<QByteArray>{"Content-Type", "Ocp-Apim-Subscription-Key"}));
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // Compares byte for byte. ordered_json keeps the insertion order of its keys, so a submitter
    // that reordered or reformatted the request would fail here.
    EXPECT_EQ(sent.body, QByteArray::fromStdString(request.dump()));
    EXPECT_EQ(sim.authorisedDocuments().size(), 1);
}

// Puts three faults in one request: two fields removed and one amount given as a number. All three
// must come back, joined with line ends in error() and kept as separate entries in details().
TEST_F(FepApiTest, TheServicesOwnRefusalsKeepTheirErrorsInDocumentOrder) {
    ordered_json incomplete = requestNumbered(10);
    incomplete["gdgen"].erase("dnroDF");
    incomplete["gtot"]["dvtot"] = 19.26;
    incomplete["gitem"][0]["gprecios"].erase("dprUnit");
    Outcome outcome = submit(incomplete);
    ASSERT_EQ(outcome.kind, "AutorizacionInvalidaException");
    EXPECT_EQ(outcome.failure->message(), u"RECHAZADO");
    EXPECT_EQ(outcome.failure->error(),
              u"Falta el campo gdgen.dnroDF.\n"
              u"El campo gtot.dvtot no tiene un valor válido.\n"
              u"Falta el campo gitem[0].gprecios.dprUnit."_s);
    EXPECT_EQ(outcome.failure->details()->size(), 3u);

    // A document number authorised once is refused the second time.
    ASSERT_EQ(submit(requestNumbered(11)).kind, "authorised");
    // The same number as the submission just above, which had to succeed for this refusal to mean
    // anything.
    outcome = submit(requestNumbered(11));
    ASSERT_EQ(outcome.kind, "AutorizacionInvalidaException");
    EXPECT_TRUE(outcome.failure->error()->contains(u"ya fue autorizado"_s));
}

// In ISO-8859-1 the "é" of "Café molido" is a single byte that is not valid UTF-8 before a blank,
// so the name comes out right only if the announced charset is used.
TEST_F(FepApiTest, ReadsAnAnswerInTheCharsetItAnnounces) {
    sim.script(endpoint::kAutorizar, Behaviour::inCharset("ISO-8859-1"), 1);
    const Outcome outcome = submit(kestrova::test::sampleInvoiceRequest());
    ASSERT_EQ(outcome.kind, "authorised");
    EXPECT_EQ(outcome.authorised->datosFactura.items.at(0).dDescProd, u"Café molido");
    EXPECT_EQ(outcome.authorised->datosFactura.dNombEm, u"Tienda Kestrova S.A.");
}

// The part after the semicolon must be neither sent nor tried later: "otra;primaria" sends "otra"
// and fails with 401, although "primaria" alone is accepted.
TEST_F(FepApiTest, SendsTheKeyUpToItsFirstSemicolon) {
    struct Case {
        const char* key;
        const char* header;
        const char* kind;
    };
    const Case cases[] = {
        {"primaria;secundaria", "primaria", "authorised"},
        {"primaria", "primaria", "authorised"},
        {"primaria;", "primaria", "authorised"},
        {"otra;primaria", "otra", "EnvioFacturaException"},
        {"", "", "EnvioFacturaException"},
    };
    // A new number for each case keeps a repeated document from being refused in place of the key.
    int number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Without this, the count of one below would include the requests of earlier cases.
        sim.clearRequests();
        const Outcome outcome = submit(requestNumbered(number++), QString::fromUtf8(c.key));
        EXPECT_EQ(outcome.kind, c.kind);
        ASSERT_EQ(sim.requests().size(), 1);
        // Present even when empty.
        const auto& headers = sim.requests()[0].headers;
        // Searches the list itself, because reaching its end shows that the header was not sent,
        // which is different from being sent with an empty value.
        const auto found = std::find_if(headers.begin(), headers.end(),
                                        [](const auto& h) { return h.first == "Ocp-Apim-Subscription-Key"; });
        ASSERT_NE(found, headers.end());
        EXPECT_EQ(found->second.trimmed(), QByteArray(c.header));
        if (outcome.failure) {
            EXPECT_EQ(outcome.failure->statusCode(), 401);
        }
    }
}

// What the service answers, and what the submitter makes of it.
struct AnswerCase {
    // Shown by SCOPED_TRACE when a check fails, to tell which row it was.
    const char* name;
    Behaviour behaviour;
    const char* kind;
    std::optional<int> status;
    const char* message;
    // Always compared, so nullopt means that the failure must carry no error text.
    std::optional<QString> error = std::nullopt;
    // Unlike error, nullopt here means that the details are not checked.
    std::optional<ordered_json> details = std::nullopt;
};

// The rows fix the order of the decisions. An answer that is not a JSON object is unreadable
// whatever its status, as with the HTML 502. Then an error status wins over the message, so a 403
// saying AUTORIZADO is still an error. Then the message must be exactly AUTORIZADO, and last the
// two documents must be present.
TEST_F(FepApiTest, ClassifiesEachAnswerInOrder) {
    const QByteArray html = Behaviour::html502().body;
    const ordered_json serverError = {{"message", "Falla interna"}, {"errors", {"uno", "dos"}}};
    const ordered_json errorSaysAuthorised = {
        {"message", "AUTORIZADO"}, {"xmlFirmado", "<a/>"}, {"rprotFe", "<b/>"}};
    // An empty rprotFe must count as missing, even though the key is there.
    const ordered_json noProtocol = {
        {"message", "AUTORIZADO"}, {"xmlFirmado", "<rFE><dId>X</dId></rFE>"}, {"rprotFe", ""}};
    // A value of the wrong type must be reported as a missing document, not escape as a JSON type
    // error.
    const ordered_json xmlNotText = {{"message", "AUTORIZADO"}, {"xmlFirmado", 7}, {"rprotFe", "<b/>"}};
    const char* kRefused = "AutorizacionInvalidaException";
    const char* kUnreadable = "RespuestaInvalidaFacturaException";
    const char* kNotJson = "La respuesta del servidor no es JSON válido.";
    const char* kNoDocuments = "La respuesta no contiene xmlFirmado o rprotFe.";
    // For refusals, the error text joins the entries of errors with line ends; an object gives its
    // values in their order, so b "uno" and a "dos" become "uno\ndos", unsorted. Without errors,
    // an error object gives its JSON text, {"codigo":7}. With neither, or with an empty list, it
    // falls back to "Error del servidor".
    const AnswerCase cases[] = {
        {"refused with two errors, in document order", Behaviour::refuse({"Falta el RUC", "Fecha inválida"}),
         kRefused, 200, "RECHAZADO", u"Falta el RUC\nFecha inválida"_s,
         ordered_json({"Falta el RUC", "Fecha inválida"})},
        {"refused with an errors object", Behaviour::refuse({{"b", "uno"}, {"a", "dos"}}), kRefused, 200,
         "RECHAZADO", u"uno\ndos"_s, ordered_json({{"b", "uno"}, {"a", "dos"}})},
        {"refused with an empty list and no error", Behaviour::refuse(ordered_json::array(), "DENEGADO"),
         kRefused, 200, "DENEGADO", u"Error del servidor"_s, ordered_json::array()},
        {"refused with an error object",
         Behaviour::custom(200, R"({"message":"RECHAZADO","error":{"codigo":7}})"), kRefused, 200,
         "RECHAZADO", uR"({"codigo":7})"_s},
        {"no message", Behaviour::custom(200, R"({"errors":["sin mensaje"]})"), kRefused, 200,
         "La respuesta no dice si la factura fue autorizada.", u"sin mensaje"_s,
         ordered_json({"sin mensaje"})},
        {"message not a text", Behaviour::custom(200, R"({"message":1})"), kRefused, 200,
         "La respuesta no dice si la factura fue autorizada.", u"Error del servidor"_s},
        {"authorised in other letter case", Behaviour::custom(200, R"({"message":"autorizado"})"), kRefused,
         200, "autorizado", u"Error del servidor"_s},
        {"another charset",
         Behaviour::custom(200, u"{\"message\":\"RECHAZADO\",\"errors\":[\"Razón inválida\"]}"_s.toLatin1(),
                           "application/json; charset=ISO-8859-1"),
         kRefused, 200, "RECHAZADO", u"Razón inválida"_s},
        {"unreadable 200", Behaviour::garbage(), kUnreadable, 200, kNotJson, std::nullopt,
         ordered_json(Behaviour::garbage().body.toStdString())},
        {"JSON but not an object", Behaviour::custom(200, "[1,2]"), kUnreadable, 200, kNotJson, std::nullopt,
         ordered_json("[1,2]")},
        {"empty body", Behaviour::custom(200, ""), kUnreadable, 200, kNotJson, std::nullopt,
         ordered_json("")},
        {"error status with JSON", Behaviour::errorStatus(500, serverError), "EnvioFacturaException", 500,
         "La API de facturación devolvió un error.", std::nullopt, serverError},
        {"error status saying AUTORIZADO", Behaviour::errorStatus(403, errorSaysAuthorised),
         "EnvioFacturaException", 403, "La API de facturación devolvió un error.", std::nullopt,
         errorSaysAuthorised},
        {"HTML 502", Behaviour::html502(), kUnreadable, 502, kNotJson, std::nullopt,
         ordered_json(html.toStdString())},
        {"authorised without protocol", Behaviour::custom(200, QByteArray::fromStdString(noProtocol.dump())),
         kUnreadable, 200, kNoDocuments, std::nullopt, noProtocol},
        {"authorised with a document that is not text",
         Behaviour::custom(200, QByteArray::fromStdString(xmlNotText.dump())), kUnreadable, 200, kNoDocuments,
         std::nullopt, xmlNotText},
    };
    int number = 100;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the submission below, which is to receive this answer.
        sim.script(endpoint::kAutorizar, c.behaviour, 1);
        const Outcome outcome = submit(requestNumbered(number++));
        ASSERT_EQ(outcome.kind, c.kind);
        // The failure is dereferenced in the checks that follow.
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->statusCode(), c.status);
        EXPECT_EQ(outcome.failure->message(), QString::fromUtf8(c.message));
        EXPECT_EQ(outcome.failure->error(), c.error);
        if (c.details) {
            ASSERT_TRUE(outcome.failure->details());
            // Comparing the JSON texts makes the order of keys count as well as the values.
            EXPECT_EQ(outcome.failure->details()->dump(), c.details->dump());
        }
    }
    // None of these scripted answers counts as an authorisation in the simulator, not even those
    // whose message says AUTORIZADO.
    EXPECT_TRUE(sim.authorisedDocuments().isEmpty());
}

// Once an answer has begun, the invoice may already be authorised, so reporting a transport
// failure would wrongly suggest that nothing came back. Lost bodies and unreadable documents must
// both end as an invalid answer.
TEST_F(FepApiTest, AnAuthorisationThatCannotBeReadIsNeverATransportFailure) {
    // The 200 opening and 200 closing tags balance, so this document is well-formed and has a dId;
    // what sets it apart is its depth.
    std::string tooDeep;
    for (int i = 0; i < 200; ++i) tooDeep += "<g>";
    tooDeep += "<dId>X</dId>";
    for (int i = 0; i < 200; ++i) tooDeep += "</g>";
    struct Case {
        const char* name;
        Behaviour behaviour;
        const char* kind;
    };
    const Case cases[] = {
        // The service authorised the number, then the answer was lost on the way.
        {"connection lost in the body", Behaviour::truncated(30), "RespuestaInvalidaFacturaException"},
        {"body stops coming", Behaviour::truncated(30, /*thenHang*/ true),
         "RespuestaInvalidaFacturaException"},
        // The documents are there but the reader refuses them: the whole answer is kept.
        {"signed document not well-formed",
         Behaviour::custom(200,
                           R"({"message":"AUTORIZADO","xmlFirmado":"<rFE><dId>X</rFE>","rprotFe":"<p/>"})"),
         "RespuestaInvalidaFacturaException"},
        {"signed document nested too deep",
         Behaviour::custom(200, QByteArray::fromStdString(R"({"message":"AUTORIZADO","xmlFirmado":")" +
                                                          tooDeep + R"(","rprotFe":"<p/>"})")),
         "RespuestaInvalidaFacturaException"},
        {"signed document without dId",
         Behaviour::custom(200, R"({"message":"AUTORIZADO","xmlFirmado":"<rFE/>","rprotFe":"<p/>"})"),
         "RespuestaInvalidaFacturaException"},
    };
    int number = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.script(endpoint::kAutorizar, c.behaviour, 1);
        // The short timeout matters for the body that stops coming, which would otherwise hold the
        // test for the default ten seconds.
        const Outcome outcome = submit(requestNumbered(number++), QStringLiteral("primaria"), 1000ms);
        EXPECT_EQ(outcome.kind, c.kind);
        if (outcome.failure) {
            // The status line arrived before the trouble in each case, so the failure must keep
            // the 200.
            EXPECT_EQ(outcome.failure->statusCode(), 200);
        }
        // Selected by the start of the case's name: renaming a "signed" row drops these checks
        // without any failure. The rows with a lost body are left out because they have no
        // complete JSON object to keep.
        if (outcome.failure && std::string_view(c.name).starts_with("signed")) {
            ASSERT_TRUE(outcome.failure->details() && outcome.failure->details()->is_object());
            EXPECT_TRUE(outcome.failure->details()->contains("xmlFirmado"));
        }
    }
    // The two truncated cases, where the simulator authorised the invoice before cutting its
    // answer. The three custom answers add none.
    EXPECT_EQ(sim.authorisedDocuments().size(), 2);
}

// Here no part of an answer arrives, and timedOut() must tell a server that stays silent from a
// connection that is dropped.
TEST_F(FepApiTest, NoAnswerIsPassedOnAsATransportFailure) {
    struct Case {
        const char* name;
        Behaviour behaviour;
        bool timedOut;
    };
    const Case cases[] = {
        {"hanging server", Behaviour::hang(), true},
        {"dropped connection", Behaviour::drop(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.script(endpoint::kAutorizar, c.behaviour);
        // The hanging case ends only when this timeout runs out, so it is kept short.
        const Outcome outcome = submit(requestNumbered(300), QStringLiteral("primaria"), 150ms);
        ASSERT_EQ(outcome.kind, "TransportFailure");
        EXPECT_EQ(outcome.transport->timedOut(), c.timedOut);
    }
}

TEST_F(FepApiTest, ConnectionRefusedIsATransportFailure) {
    // Listening without a given port makes the system choose a free one. Closing the server after
    // reading the number leaves an address where the connection is refused at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // Replaces the simulator's address set up by the fixture, so it has to come before the
    // submission.
    kestrova::test::useBackendAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    const Outcome outcome = submit(requestNumbered(1));
    ASSERT_EQ(outcome.kind, "TransportFailure");
    EXPECT_EQ(outcome.transport->error(), QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(outcome.transport->timedOut());
}

// Covers settings that can't be used and a request that can't be turned into text. All share one
// general message, and the particular cause is found in the details.
TEST_F(FepApiTest, AFailureBeforeSendingIsAConnectionException) {
    struct Case {
        const char* name;
        // A null value means the simulator's own address; an empty but non-null one means settings
        // without any content.
        QByteArray settings;
        ordered_json request;
        const char* detail;
    };
    ordered_json badText = requestNumbered(1);
    // The bytes FF and FE never occur in UTF-8, so writing this request as JSON throws.
    badText["gdgen"]["gemis"]["dnombEm"] = std::string("\xff\xfe");
    const Case cases[] = {
        {"no back-end address", "", requestNumbered(1), "Falta la configuración de instalación"},
        {"address not https", "baseUrl=http://example.com\n", requestNumbered(1), "https"},
        {"request not encodable", {}, badText, "invalid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tests isNull and not isEmpty, since the first row's "" is empty but not null and must
        // reach useBackendSettings. The simulator's address is set again here because the rows
        // before have replaced it.
        if (c.settings.isNull())
            kestrova::test::useBackendAt(sim.baseUrl());
        else
            kestrova::test::useBackendSettings(c.settings);
        const Outcome outcome = submit(c.request);
        ASSERT_EQ(outcome.kind, "ConexionFacturaException");
        EXPECT_EQ(outcome.failure->message(), u"Error desconocido al intentar enviar la factura.");
        // Nothing was answered, so there is no status to report.
        EXPECT_EQ(outcome.failure->statusCode(), std::nullopt);
        ASSERT_TRUE(outcome.failure->details() && outcome.failure->details()->is_string());
        EXPECT_NE(outcome.failure->details()->get<std::string>().find(c.detail), std::string::npos)
            << outcome.failure->details()->dump();
    }
    // The last row points at the simulator, so this shows that the encoding error comes before
    // anything is sent.
    EXPECT_TRUE(sim.requests().isEmpty());
}

// The subclasses print the base class's name too, so the text alone does not tell them apart.
TEST(EnvioFacturaExceptionTest, TextFormNamesTheBaseClass) {
    struct Case {
        EnvioFacturaException failure;
        const char* text;
    };
    // Details that are a JSON string appear bare, without quotes; other values appear as JSON,
    // where 1.0 stays "1.0", and a missing status or missing details appear as null. The error
    // text "x" of the second row is not part of the form.
    const Case cases[] = {
        {EnvioFacturaException(u"La API de facturación devolvió un error."_s, 500,
                               ordered_json({{"errors", {"a", 1.0}}})),
         R"(EnvioFacturaException(statusCode: 500, message: La API de facturación devolvió un error., details: {"errors":["a",1.0]}))"},
        {AutorizacionInvalidaException(u"RECHAZADO"_s, 200, std::nullopt, u"x"_s),
         "EnvioFacturaException(statusCode: 200, message: RECHAZADO, details: null)"},
        {RespuestaInvalidaFacturaException(u"No es JSON"_s, 502, ordered_json("<html>")),
         "EnvioFacturaException(statusCode: 502, message: No es JSON, details: <html>)"},
        {ConexionFacturaException(u"Error desconocido"_s, std::nullopt, ordered_json("fallo")),
         "EnvioFacturaException(statusCode: null, message: Error desconocido, details: fallo)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.failure.toString(), QString::fromUtf8(c.text));
        // what() must give the same text as toString(), in UTF-8.
        EXPECT_STREQ(c.failure.what(), c.text);
    }
}

// Adds a database to the tests of the conversion, because the last step stores a converted failure
// and reads it back.
class RespuestaDeErrorTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&RespuestaModel::schema()}; }
};

TEST_F(RespuestaDeErrorTest, KeepsWhatTheServiceSaidAsErrorTexts) {
    struct Case {
        const char* name;
        EnvioFacturaException failure;
        std::optional<QStringList> errors;
    };
    // The rows run in order of preference. A usable errors comes first: list entries as texts, so
    // 2 becomes "2", an object's values, or a single text. A null errors gives way to error. With
    // neither, the whole details become one entry, as JSON or as the raw body. Without details the
    // list is null, not empty.
    const Case cases[] = {
        {"errors list",
         EnvioFacturaException(u"m"_s, 500, ordered_json({{"message", "x"}, {"errors", {"a", 2}}})),
         QStringList{"a", "2"}},
        {"errors object", EnvioFacturaException(u"m"_s, 500, ordered_json({{"errors", {{"k", "v"}}}})),
         QStringList{"v"}},
        {"errors text", EnvioFacturaException(u"m"_s, 500, ordered_json({{"errors", "solo"}})),
         QStringList{"solo"}},
        {"error only",
         EnvioFacturaException(u"m"_s, 404, ordered_json({{"errors", nullptr}, {"error", "No existe"}})),
         QStringList{"No existe"}},
        {"nothing singled out",
         EnvioFacturaException(u"m"_s, 503, ordered_json({{"message", "Mantenimiento"}})),
         QStringList{R"({"message":"Mantenimiento"})"}},
        {"raw body", RespuestaInvalidaFacturaException(u"m"_s, 200, ordered_json("{\"message\":\"AUTORI")),
         QStringList{"{\"message\":\"AUTORI"}},
        {"no details", EnvioFacturaException(u"m"_s), std::nullopt},
    };
    // Taken once, so that the date in each response can be compared exactly.
    const QDateTime fecha = QDateTime::currentDateTime();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RespuestaModel respuesta = respuestaDeErrorDeEnvio(c.failure, fecha);
        EXPECT_EQ(respuesta.errors, c.errors);
        EXPECT_EQ(respuesta.message, u"m");
        // The model keeps the status as text, so 500 becomes "500", and a failure without a status
        // must stay null and not become "0".
        EXPECT_EQ(respuesta.statusCode, c.failure.statusCode()
                                            ? std::optional(QString::number(*c.failure.statusCode()))
                                            : std::nullopt);
        // The conversion gets no sale to refer to, so this stays unset.
        EXPECT_EQ(respuesta.idVenta, std::nullopt);
        EXPECT_EQ(respuesta.fecha, fecha);
    }

    // Uses the first row because its list mixes a text and a number, which shows whether the list
    // survives storage.
    run(Database().crearRepuesta(respuestaDeErrorDeEnvio(cases[0].failure, fecha)));
    std::vector<RespuestaModel> stored;
    // Reads again until a row appears. The lambda assigns to the outer vector, so the last read is
    // still there for the checks below.
    ASSERT_TRUE(kestrova::test::spinUntil([&] {
        stored = run(Database().obtenerApiLogs());
        return !stored.empty();
    }));
    EXPECT_EQ(stored[0].statusCode, u"500");
    EXPECT_EQ(stored[0].errors, (QStringList{"a", "2"}));
}

}  // namespace fep_api_test
