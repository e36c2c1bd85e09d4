#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include "invoice/provider/rfe_xml_builder.h"

namespace kestrova::test {

// An invoice request as facturaJsonGenerador builds it for the offline road (document type "01",
// emission type "03", final consumer): one line of 2 x 10.00 with a unit discount of 1.00 at 7%.
// Keys in the builder's order.
inline nlohmann::ordered_json sampleInvoiceRequest() {
    return nlohmann::ordered_json::parse(R"json({
  "fechaCompleta": "2024-03-05 07:08:09",
  "dverForm": "1.00",
  "gitem": [
    {"dsecItem": 1, "ddescProd": "Café molido", "dcodProd": "P-001", "dcantCodInt": "2.000000",
     "gprecios": {"dprItem": "18.000000", "dprUnit": "10.000000", "dprUnitDesc": "1.000000",
                  "dvalTotItem": "19.260000"},
     "gitbmsitem": {"dvalITBMS": "1.260000", "dtasaITBMS": "01"}}
  ],
  "gtot": {"dvtot": "19.26", "ipzPag": 1, "dtotRec": "19.26", "dtotNeto": "18.00", "dnroItems": 1,
           "dtotITBMS": "1.26", "dvtotItems": "19.26",
           "gformaPago": [{"dvlrCuota": "19.26", "iformaPago": "02"}], "dtotGravado": "1.26"},
  "gdgen": {
    "iamb": "1", "idoc": "01",
    "gemis": {"dsucEm": "0001", "dtfnEm": ["6000-0000"],
              "gubiEm": {"dprov": "Panamá", "ddistr": "Panamá", "dcodUbi": "8-8-7", "dcorreg": "Bella Vista"},
              "dnombEm": "Tienda Kestrova S.A.",
              "grucEmi": {"ddv": "59", "druc": "155596713-2-2015", "dtipoRuc": 2},
              "dcoordEm": "+8.9824,-79.5199", "ddirecEm": "Calle 50", "dcorElectEmi": ["ventas@kestrova.pa"]},
    "gdfref": null, "idest": 1, "denvFE": 1, "dnroDF": "0000000045", "inatOp": "01",
    "gdatRec": {"cpaisRec": "PA", "dnombRec": "CONSUMIDOR FINAL", "itipoRec": "02"},
    "iproGen": 1, "itipoOp": 1, "itpEmis": "03", "dfechaEm": "2024-03-05T07:08:09", "ientCAFE": 1,
    "itipoSuc": 1, "dptoFacDF": "002", "iformCAFE": 1, "itipoTranVenta": 1
  }
})json");
}

// A document numbered `number` as the signer leaves it: the rFE of the sample request, its
// placeholder dId replaced.
inline QByteArray signedSampleDocument(int number) {
    nlohmann::ordered_json request = sampleInvoiceRequest();
    const QString dnroDF = QString::number(number).rightJustified(10, u'0');
    request["gdgen"]["dnroDF"] = dnroDF.toStdString();
    QString xml = buildRfeXml(request);
    xml.replace(QStringLiteral("<dId>buscar</dId>"),
                QStringLiteral("<dId>FE0120000155596713-2-2015-5900000120240305%1002031123456789%2</dId>")
                    .arg(dnroDF)
                    .arg(number % 10));
    return xml.toUtf8();
}

}  // namespace kestrova::test
