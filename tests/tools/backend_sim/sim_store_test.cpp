/*
 * Checks that the simulator's state survives a restart when it is kept in a file. One test
 * authorises documents with a first simulator, destroys it, and lets a second one on the same file
 * credit, cancel and refuse them; the other offers a file that is not a database. In both,
 * persistIn is called before the simulator would start serving.
 */
#include "backend_sim/sim_store.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "tools/backend_sim/sim_http.h"

namespace sim_store_test {

using kestrova::sim::BackendSimulator;
using kestrova::sim::Json;
using kestrova::sim::SimConfig;
using kestrova::test::HttpAnswer;

// An invoice request with one line for the final consumer, as the application sends it.
Json storedInvoiceRequest(const char* number, const char* idoc = "01", const std::string& referenced = {}) {
    // The amounts belong together: 10.00 net plus 0.70 tax is 10.70. The number is blank and set
    // below, while branch 001 and point 002 are fixed, so the number alone decides whether a
    // request is a repeat.
    Json request = Json::parse(R"({"fechaCompleta":"2024-03-05 07:08:09","dverForm":"1.00",
      "gitem":[{"dsecItem":1,"ddescProd":"Café","dcodProd":"P-1","dcantCodInt":"1.000000",
        "gprecios":{"dprItem":"10.000000","dprUnit":"10.000000","dprUnitDesc":"0.000000","dvalTotItem":"10.700000"},
        "gitbmsitem":{"dvalITBMS":"0.700000","dtasaITBMS":"01"}}],
      "gtot":{"dvtot":"10.70","ipzPag":1,"dtotRec":"10.70","dtotNeto":"10.00","dnroItems":1,"dtotITBMS":"0.70",
        "dvtotItems":"10.70","gformaPago":[{"dvlrCuota":"10.70","iformaPago":"02"}],"dtotGravado":"0.70"},
      "gdgen":{"iamb":"1","idoc":"01","gemis":{"dsucEm":"001","dtfnEm":["222-3344"],
          "gubiEm":{"dprov":"PANAMÁ","ddistr":"PANAMÁ","dcodUbi":"8-8-7","dcorreg":"BELLA VISTA"},
          "dnombEm":"EMPRESA DE PRUEBA","grucEmi":{"ddv":"45","druc":"155-1-2024","dtipoRuc":2},
          "dcoordEm":"8.98,-79.51","ddirecEm":"Calle 50","dcorElectEmi":["a@b.test"]},
        "gdfref":null,"idest":1,"denvFE":1,"dnroDF":"","inatOp":"01",
        "gdatRec":{"cpaisRec":"PA","dnombRec":"CONSUMIDOR FINAL","itipoRec":"02"},"iproGen":1,"itipoOp":1,
        "itpEmis":"01","dfechaEm":"2024-03-05T07:08:09","ientCAFE":1,"itipoSuc":1,"dptoFacDF":"002",
        "iformCAFE":1,"itipoTranVenta":1}})");
    request["gdgen"]["dnroDF"] = number;
    request["gdgen"]["idoc"] = idoc;
    // Without a referenced CUFE, gdfref keeps the null of the template, which is the form of an
    // ordinary invoice.
    if (!referenced.empty()) {
        request["gdgen"]["gdfref"] =
            Json::array({{{"dnombEmRef", "EMPRESA DE PRUEBA"},
                          {"dfechaDFRef", "2024-03-05T07:08:09"},
                          {"grucEmDFRef", {{"dtipoRuc", 2}, {"druc", "155-1-2024"}, {"ddv", 45}}},
                          {"gdfrefNum", {{"gdfrefFE", {{"dcuferef", referenced}}}}}}});
    }
    return request;
}

// Unlike SimulatorTest it holds no simulator, since a test here needs to create and destroy its
// own. The configuration is shared, so the key sent by post is accepted by both runs.
class SimStoreTest : public ::testing::Test {
  protected:
    HttpAnswer post(BackendSimulator& sim, const char* target, const Json& body) {
        return kestrova::test::run(
            kestrova::test::send(&network, sim.baseUrl(),
                                 {"POST",
                                  target,
                                  {{"Content-Type", "application/json"},
                                   {"Ocp-Apim-Subscription-Key", config.acceptedKey().toUtf8()}},
                                  kestrova::test::jsonBody(body)}));
    }
    HttpAnswer authorise(BackendSimulator& sim, const Json& request) {
        return post(sim, "/integrations/punto-venta/v1.1/autorizar", request);
    }

    QTemporaryDir dir;
    // Built from dir, which must therefore stay declared above it. The temporary directory removes
    // the file when the test ends.
    QString path = dir.filePath("sandbox-simulator.sqlite");
    SimConfig config = SimConfig::withRandomSecrets();
    QNetworkAccessManager network;
};

// What was authorised before the simulator was started again can be credited and cancelled after.
TEST_F(SimStoreTest, AnInvoiceOfAnEarlierRunIsCreditedAndAnotherCancelledAfterARestart) {
    // Declared outside the block because the CUFEs must outlive the first simulator.
    std::string credited, cancelled;
    {
        // The block ends this simulator before the next one opens the same file.
        BackendSimulator yesterday(config);
        yesterday.persistIn(path);
        yesterday.start();
        credited = authorise(yesterday, storedInvoiceRequest("0000000090")).json()["cufe"];
        cancelled = authorise(yesterday, storedInvoiceRequest("0000000091")).json()["cufe"];
        yesterday.addCustomerRaw("155-1-2024", Json{{"id", 7}, {"nombre", "Cliente de ayer"}});
        yesterday.addProductRaw("155-1-2024", Json{{"id", 8}, {"descripcion", "Café"}});
    }
    // The mask picks the read bit of the group and the read and write bits of others; the state
    // file must have none of them set.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    BackendSimulator today(config);
    today.persistIn(path);
    today.start();
    // Counted before the new simulator receives a request, so both documents can have come from
    // nowhere but the file.
    ASSERT_EQ(today.authorisedDocuments().size(), 2);
    EXPECT_EQ(today.customers("155-1-2024"), (QList<Json>{Json{{"id", 7}, {"nombre", "Cliente de ayer"}}}));
    EXPECT_EQ(today.products("155-1-2024"), (QList<Json>{Json{{"id", 8}, {"descripcion", "Café"}}}));

    // The note names an invoice by its CUFE alone, so authorising it requires the new run to know
    // that document as authorised and not cancelled.
    const Json note = authorise(today, storedInvoiceRequest("0000000092", "04", credited)).json();
    EXPECT_EQ(note["message"], "AUTORIZADO") << note.dump();
    const Json cancellation = post(today, "/integrations/v1/anular/comprobante",
                                   {{"cufe", cancelled}, {"motivo", "Error en el monto facturado"}})
                                  .json();
    EXPECT_EQ(cancellation["codigoSistema"], "0600") << cancellation.dump();
    // The numbers authorised yesterday stay taken.
    EXPECT_EQ(authorise(today, storedInvoiceRequest("0000000090")).json()["message"], "RECHAZADO");
}

TEST_F(SimStoreTest, AFileThatIsNoDatabaseIsRefusedClearly) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file needs some content: SQLite takes an empty file for a new database and would open
    // it.
    file.write("esto no es una base de datos SQLite, solo texto suficientemente largo para el encabezado");
    // Closing flushes the text to disk before the simulator reads the file.
    file.close();
    BackendSimulator sim(config);
    try {
        sim.persistIn(path);
        // Reached if persistIn accepts the file; without it the test would pass when nothing is
        // thrown.
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Estado del simulador")) << e.what();
    }
}

}  // namespace sim_store_test
