// The tax authority's look-up page as the simulator serves it: the addresses a printed invoice
// names, in its text and in its QR code, answer with a page naming the document by its CUFE.

#include <QRegularExpression>

#include "invoice/pdf/invoice_pdf.h"
#include "invoice/pdf/pdf_read_back.h"
#include "invoice/provider/rfe_xml_reader.h"
#include "support/hosted_db_env.h"
#include "support/invoice_request_sample.h"
#include "tools/backend_sim/sim_http.h"

namespace endpoints_lookup_test {

using namespace kestrova::test;

// The sandbox profile with the simulator on this test's port, as the run command starts it.
class LookupPageTest : public SimulatorTest {
  protected:
    void SetUp() override {
        qputenv("KESTROVA_SANDBOX_SIM_PORT", QByteArray::number(sim.port()));
        useInstallationSettings("[general]\nprofile=sandbox\n");
    }
    void TearDown() override { qunsetenv("KESTROVA_SANDBOX_SIM_PORT"); }

    // An invoice authorised by the simulator: its signed document.
    QString authorisedDocument() {
        Json request = Json::parse(sampleInvoiceRequest().dump());
        request["gdgen"]["itpEmis"] = "01";
        const HttpAnswer answer = postJson("/integrations/punto-venta/v1.1/autorizar", request,
                                           {{"Ocp-Apim-Subscription-Key", key()}});
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.json().value("message", std::string()), "AUTORIZADO");
        return QString::fromStdString(answer.json().value("xmlFirmado", std::string()));
    }

    // GET of an absolute address at the simulator.
    HttpAnswer get(const QString& address) {
        const QUrl url(address);
        EXPECT_EQ(url.host(), "127.0.0.1") << address.toStdString();
        EXPECT_EQ(url.port(), sim.port()) << address.toStdString();
        return call({"GET", url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)});
    }
};

TEST_F(LookupPageTest, TheAddressesAPrintedInvoiceNamesAnswerWithItsDocument) {
    const QString xml = authorisedDocument();
    ASSERT_FALSE(xml.isEmpty());
    Invoice invoice = parseInvoiceFromXml(xml);
    const QString cufe = invoice.dId;
    ASSERT_EQ(cufe.size(), 66);
    ASSERT_TRUE(invoice.dQRCode);

    struct Case {
        const char* what;
        std::optional<QString> qrText;  // the signed document's own, or none for the look-up address
    };
    for (const Case& c : {Case{"the signed document's QR code", invoice.dQRCode},
                          Case{"the look-up address of the CUFE", std::nullopt}}) {
        SCOPED_TRACE(c.what);
        invoice.dQRCode = c.qrText;
        const PdfReadBack pdf(run(buildPdf(invoice, false, PapelConfig::termicaAncho(80))));
        const QStringList codes = pdf.qrCodes(1);
        ASSERT_EQ(codes.size(), 1);
        const HttpAnswer page = get(codes[0]);
        EXPECT_EQ(page.status, 200) << codes[0].toStdString();
        EXPECT_TRUE(page.contentType.startsWith("text/html")) << page.contentType.toStdString();
        EXPECT_TRUE(page.body.contains(cufe.toUtf8())) << page.body.toStdString();
        EXPECT_TRUE(page.body.contains("0000000045")) << page.body.toStdString();

        // The address printed under the code, once, with the form that asks for the CUFE.
        const QRegularExpressionMatch printed =
            QRegularExpression("Consulteen:(http\\S+?)usandoelCUFE").match(pdf.squeezed());
        ASSERT_TRUE(printed.hasMatch()) << pdf.text().toStdString();
        const QString address = printed.captured(1);
        EXPECT_EQ(address, sim.baseUrl().toString() + "/Consultas/FacturasPorCUFE");
        const HttpAnswer form = get(address);
        EXPECT_EQ(form.status, 200);
        EXPECT_TRUE(form.body.contains("name=\"cufe\"")) << form.body.toStdString();
        const HttpAnswer asked = get(address + "?cufe=" + cufe);
        EXPECT_EQ(asked.status, 200);
        EXPECT_TRUE(asked.body.contains(cufe.toUtf8()));
    }
}

TEST_F(LookupPageTest, AnUnknownOrCancelledDocumentIsSaidSo) {
    const HttpAnswer unknown = call({"GET", "/Consultas/FacturasPorCUFE/FE01%3Cscript%3E"});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(unknown.body.contains("No hay ningún documento autorizado")) << unknown.body.toStdString();
    // What the address carries is shown as text, never as markup.
    EXPECT_FALSE(unknown.body.contains("<script>"));
    EXPECT_TRUE(unknown.body.contains("FE01&lt;script&gt;"));

    const QString cufe = parseInvoiceFromXml(authorisedDocument()).dId;
    const HttpAnswer cancelled =
        postJson("/integrations/v1/anular/comprobante",
                 {{"cufe", cufe.toStdString()}, {"motivo", "Error en el precio del producto"}},
                 {{"Ocp-Apim-Subscription-Key", key()}});
    ASSERT_EQ(cancelled.json().value("codigoSistema", std::string()), "0600");
    const HttpAnswer page = call({"GET", "/Consultas/FacturasPorCUFE/" + cufe.toUtf8()});
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Anulado")) << page.body.toStdString();
}

}  // namespace endpoints_lookup_test
