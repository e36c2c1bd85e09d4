/*
 * Checks the printed invoice at three levels: pure helpers for dates, notices, tax breakdown,
 * field lengths and paper sizes; the whole path from a sale or signed XML to PDF bytes; and
 * failures. Most tests start from sampleInvoice, change a few fields, pass the result to pdfOf and
 * read the bytes back through PdfReadBack as text, lines, word boxes, page sizes and QR contents.
 * The fixture's SetUp must load installation settings first, because an invoice with a CUFE and no
 * QR text of its own needs the look-up address. Settings and Qt search paths are shared by the
 * process, so tests that change them rely on SetUp and TearDown to restore them.
 */
#include "invoice/pdf/invoice_pdf.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <cmath>

#include "invoice/factura_json_generador.h"
#include "invoice/pdf/pdf_read_back.h"
#include "invoice/provider/rfe_xml_builder.h"
#include "support/test_env.h"
#include "utils/decimal_format.h"
#include "utils/installation_settings.h"

namespace invoice_pdf_test {

using kestrova::test::PdfReadBack;
using kestrova::test::run;

const QString kLookup = QStringLiteral("https://consultas.example.pa");
// Exactly 66 characters, the length cappedToRfeLengths keeps for dId. A longer value would be
// printed shortened, and the checks that look for the full CUFE in the page text would fail.
const QString kCufe = QStringLiteral("FE01200000155596713-2-2015-590001202403050000000045002011123456789");

using Text = std::optional<QString>;

// The code comes before the description here, as on the printed row, while Item takes the
// description first; the return statement swaps them. Both are the same type, so the compiler
// would not notice a mix-up.
Item item(Text code, Text desc, Text qty, Text price, Text discount, Text total, Text rate) {
    return Item{desc, code, qty, price, discount, total, rate, std::nullopt, std::nullopt};
}

// An authorised invoice to a taxpayer, with one line at each rate and a unit discount on the first.
Invoice sampleInvoice() {
    Invoice invoice;
    invoice.dId = kCufe;
    invoice.dNroDF = "0000000045";
    invoice.dFechaEm = "2024-03-05T07:08:09-05:00";
    invoice.dRucEm = "155596713-2-2015";
    invoice.dDV = "59";
    invoice.dNombEm = "Tienda Kestrova S.A.";
    invoice.dSucEm = "0001";
    invoice.dDirecEm = "Calle 50, Ciudad de Panama";
    invoice.iDoc = "01";
    invoice.iTipoRec = "01";
    invoice.dRucRec = "8-123-456";
    invoice.dNombRec = "Cliente Hijos";
    invoice.dPtoFacDF = "002";
    // The totals below follow from these lines. The nets are 2 × (10 - 1) = 18, 1.50, 20 and 3 × 4
    // = 12, together 51.50. The taxes are 1.26 at 7 %, 2.00 at 10 % and 1.80 at 15 %, together
    // 5.06, which gives 56.56. Change a line and the totals and many expected texts change with
    // it.
    invoice.items = {
        item("P-001", "Cafe", "2.000000", "10.000000", "1.000000", "19.260000", "01"),
        item("P-002", "Pan", "1.000000", "1.500000", std::nullopt, "1.500000", "00"),
        item("P-003", "Ron", "1.000000", "20.000000", std::nullopt, "22.000000", "02"),
        item("P-004", "Puro", "3.000000", "4.000000", std::nullopt, "13.800000", "03"),
    };
    invoice.totals = Totals{"51.50", "5.06", "5.06", "56.56", "02", "56.56"};
    invoice.dProtAut = "20240000000000001234";
    invoice.dFecProc = "2024-03-05T07:10:11-05:00";
    return invoice;
}

// Gives each test a production profile with a look-up address and a temporary folder for settings
// files and assets. Without the address, building the PDF of sampleInvoice throws.
class InvoicePdfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The address is written with a trailing slash, while the expected links join kLookup and
        // the path with a single one. Each QR check therefore also covers dropping that slash.
        useSettings("[general]\nprofile=production\n[lookup]\nbaseUrl=" + kLookup.toUtf8() + "/\n");
    }
    // The search path is global to the process. A test that points "assets" at its temporary
    // folder would otherwise leave later tests looking for the logo in a folder that is gone.
    void TearDown() override { QDir::setSearchPaths("assets", {}); }

    // Each content gets a file of its own: Qt caches settings files by size and time.
    void useSettings(const QByteArray& text) {
        const QString path = _dir.filePath(QStringLiteral("kestrova-%1.ini").arg(++_settingsFiles));
        QFile file(path);
        // A fatal assertion can only stand in a function returning void, and it leaves just this
        // function, not the calling test. If the file cannot be opened, the test is marked failed
        // but goes on with the settings loaded before.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        InstallationSettings::reloadForTesting(path);
    }

    // Runs buildPdf to its end and returns the bytes. Exceptions thrown while building reach the
    // caller, which the EXPECT_THROW checks depend on. Without a paper the PDF comes out in the 56
    // mm layout.
    static QByteArray pdfOf(const Invoice& invoice, bool posterior = false,
                            std::optional<PapelConfig> papel = std::nullopt,
                            std::optional<FacturaCorregida> corregida = std::nullopt) {
        return run(buildPdf(invoice, posterior, std::move(papel), std::move(corregida)));
    }

    QTemporaryDir _dir;
    // Incremented before each use, so the file SetUp writes is kestrova-1.ini and a second call in
    // the same test writes kestrova-2.ini.
    int _settingsFiles = 0;
};

// Widths are millimetres turned into points, mm × 72 / 25.4, so 80 mm gives 226.77. The left
// margin is the requested one, held between 0 and 15 mm, plus 4 points: 20 mm becomes 15 mm, which
// is 42.52 + 4 = 46.52. The header type is one point larger than the base.
TEST(PapelConfigTest, ThermalLayouts) {
    struct Case {
        const char* name;
        PapelConfig papel;
        double width, left, base, header;
    } cases[] = {
        {"default 56 mm", PapelConfig::termica56mm(), 158.7401575, 4, 7, 8},
        {"80 mm, left margin clamped to 15 mm", PapelConfig::termicaAncho(80, 9, 20), 226.7716535, 46.5196850,
         9, 10},
        {"negative left margin counts as 0", PapelConfig::termicaAncho(58, 7, -3), 164.4094488, 4, 7, 8},
        {"5 mm left margin", PapelConfig::termicaAncho(72, 8, 5), 204.0944882, 18.1732283, 8, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 500 passed in must not show up in the result: a roll page is always laid out at
        // kRollMaxHeight, and the finished PDF is cut to its content later.
        const PageFormat page = c.papel.formatoPagina(500);
        EXPECT_NEAR(page.size.width(), c.width, 1e-6);
        EXPECT_TRUE(page.rollo);
        EXPECT_EQ(page.size.height(), PapelConfig::kRollMaxHeight);
        // The page itself has no margins. They are kept in papel.margenes instead, so adding them
        // to the page as well would count them twice.
        EXPECT_EQ(page.margins, QMarginsF());
        EXPECT_NEAR(c.papel.margenes.left(), c.left, 1e-6);
        EXPECT_EQ(c.papel.margenes.top(), 8);
        EXPECT_EQ(c.papel.margenes.right(), 4);
        EXPECT_EQ(c.papel.margenes.bottom(), 8);
        EXPECT_EQ(c.papel.fuenteBase, c.base);
        EXPECT_EQ(c.papel.fuenteTitulo, c.base);
        EXPECT_EQ(c.papel.fuenteEncabezado, c.header);
        EXPECT_EQ(c.papel.margenCelda, QMarginsF(2, 2, 2, 2));
    }
}

// The clock time is taken as written, whatever offset follows it, and the deadline is the same
// time one day later. So 23:30:00+09:30 on 5 March stays on 5 March and ends on 6 March at
// 23:30:00. The other rows cross a year end, reach 29 February in a leap year, drop fractions of a
// second and read a bare date as midnight.
TEST_F(InvoicePdfTest, EmissionDateIgnoresTheOffset) {
    struct Case {
        const char* text;
        const char* date;
        const char* deadline;
    } cases[] = {
        {"2024-03-05T07:08:09-05:00", "05/03/2024", "06/03/2024 07:08:09"},
        {"2024-03-05T23:30:00+09:30", "05/03/2024", "06/03/2024 23:30:00"},
        {"2024-12-31T23:59:59.123456Z", "31/12/2024", "01/01/2025 23:59:59"},
        {"2024-02-28T10:00:00", "28/02/2024", "29/02/2024 10:00:00"},
        {"2024-03-05 07:08:09", "05/03/2024", "06/03/2024 07:08:09"},
        {"2024-03-05", "05/03/2024", "06/03/2024 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QDateTime emision = invoice_pdf::fechaEmision(QString(c.text));
        EXPECT_EQ(emision.toString("dd/MM/yyyy"), c.date);
        // Only the emission date is set, so the later-transmission notice must not need an
        // authorisation or any other field.
        Invoice invoice;
        invoice.dFechaEm = c.text;
        EXPECT_EQ(
            invoice_pdf::aviso(invoice, true),
            QString("CAFE de emision posterior, transmisión para la DIRECCIÓN GENERAL DE INGRESOS hasta ") +
                c.deadline);
    }
    // A missing or empty date, plain words, month 13 and a day-first date are all refused with an
    // exception, so no receipt is printed with a made-up date.
    for (const std::optional<QString>& bad :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("no es fecha"),
          std::optional<QString>("2024-13-05T07:08:09"), std::optional<QString>("05/03/2024")}) {
        SCOPED_TRACE(bad.value_or("(none)").toStdString());
        EXPECT_THROW(invoice_pdf::fechaEmision(bad), InvoicePdfError);
    }
}

TEST_F(InvoicePdfTest, AuthorisationNotice) {
    // The date in the notice comes from the protocol if that holds a full date and time, otherwise
    // from the emission, and is left out if neither does. A bare date is too short here, although
    // fechaEmision accepts it as midnight. A missing protocol number prints as nothing after the
    // label instead of failing.
    struct Case {
        const char* name;
        std::optional<QString> fechaEm, protAut, fecProc;
        const char* notice;
    } cases[] = {
        {"date of the protocol", "2024-03-05T07:08:09-05:00", "A1", "2024-03-05T07:10:11-05:00",
         "Autorizacion DGI: A1 de 05/03/2024 07:10:11"},
        {"empty protocol date falls back to emission", "2024-03-05T07:08:09-05:00", "A1", "",
         "Autorizacion DGI: A1 de 05/03/2024 07:08:09"},
        {"no protocol date", "2024-03-05T07:08:09", "A1", std::nullopt,
         "Autorizacion DGI: A1 de 05/03/2024 07:08:09"},
        {"neither long enough", "2024-03-05", "A1", "2024-03-05", "Autorizacion DGI: A1"},
        {"no protocol at all", "2024-03-05", std::nullopt, std::nullopt, "Autorizacion DGI: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invoice invoice;
        invoice.dFechaEm = c.fechaEm;
        invoice.dProtAut = c.protAut;
        invoice.dFecProc = c.fecProc;
        EXPECT_EQ(invoice_pdf::aviso(invoice, false), c.notice);
    }
}

TEST_F(InvoicePdfTest, TaxBreakdownOverTheLines) {
    const invoice_pdf::ItbmsTotals totals = invoice_pdf::calcularItbms({
        item("a", "", "1", "10", std::nullopt, "10", "00"),   // exempt
        item("b", "", "2", "10", "1", "19.26", "01"),         // (10 - 1) × 2 at 7 %
        item("c", "", "1", "20", "", "22", "02"),             // an empty discount counts as 0
        item("d", "", "3", "4", std::nullopt, "13.8", "03"),  //
        item("e", "", "1", "99", std::nullopt, "99", "99"),   // rate outside the table: nowhere
        item("f", "", "x", "5", std::nullopt, "5", "01"),     // quantity not a number: 0
        item("g", "", std::nullopt, "5", std::nullopt, "5", std::nullopt),
    });
    EXPECT_DOUBLE_EQ(totals.baseExento, 10);
    EXPECT_DOUBLE_EQ(totals.impuestoExento, 0);
    // Only line b counts here: 2 × (10 - 1) = 18. The base is worked out from quantity, price and
    // discount, not from the line total of 19.26, which already includes the tax.
    EXPECT_DOUBLE_EQ(totals.base7, 18);
    EXPECT_DOUBLE_EQ(totals.impuesto7, 18 * 0.07);
    EXPECT_DOUBLE_EQ(totals.base10, 20);
    EXPECT_DOUBLE_EQ(totals.impuesto10, 2);
    EXPECT_DOUBLE_EQ(totals.base15, 12);
    EXPECT_DOUBLE_EQ(totals.impuesto15, 12 * 0.15);
}

// A line that writes its own net and ITBMS (a credit note's last coffee of 2 x 4.35 at 7 % hands
// back 4.35 + 0.31) is counted as written, so the breakdown adds up to the totals printed; a line
// whose written amounts are not numbers is worked out from its price.
TEST_F(InvoicePdfTest, TaxBreakdownTakesTheLinesWrittenAmounts) {
    // Two coffees cost 8.70 and carry 0.609, rounded to 0.61. One alone carries 0.3045, rounded to
    // 0.30, so after a first return of 0.30 the last one has to give back 0.31. Working it out
    // again from the price would lose that cent.
    Item ultima = item("a", "", "1", "4.35", std::nullopt, "4.66", "01");
    ultima.dPrItem = "4.350000";
    ultima.dValITBMS = "0.310000";
    Item ilegible = item("b", "", "1", "4.35", std::nullopt, "4.65", "01");
    ilegible.dPrItem = "4.350000";
    ilegible.dValITBMS = "x";
    const invoice_pdf::ItbmsTotals totals = invoice_pdf::calcularItbms({ultima, ilegible});
    EXPECT_DOUBLE_EQ(totals.base7, 8.70);
    // The sum is 0.31 as written plus 0.30 for the line that is worked out. Left unrounded, 4.35 ×
    // 0.07 = 0.3045 would give 0.6145, so the result also has to be in whole cents.
    EXPECT_DOUBLE_EQ(totals.impuesto7, 0.61);
}

// The totals block as the page prints it, each amount in cents: net, exempt, taxed, ITBMS, taxes
// and total; none when the page does not show it so.
std::optional<std::array<int64_t, 6>> printedTotals(const QString& text) {
    // Each use of this pattern adds two capture groups, units and cents, so amount i is in groups
    // 1 + 2i and 2 + 2i: the net in 1 and 2, the total in 11 and 12. Another group in the pattern
    // would shift them all.
    const QString amount = "\\$ (\\d+)\\.(\\d\\d)";
    const QRegularExpressionMatch m =
        QRegularExpression("Total neto " + amount + " Monto exento ITBMS " + amount +
                           " Monto grabado ITBMS " + amount + " ITBMS " + amount + " Total impuestos " +
                           amount + " Total " + amount + " ")
            .match(text);
    if (!m.hasMatch()) return std::nullopt;
    // Whole cents in integers let the caller compare sums exactly. As doubles, two printed amounts
    // could add up to something a fraction away from the printed total.
    std::array<int64_t, 6> cents{};
    for (int i = 0; i < 6; ++i)
        cents[size_t(i)] = m.captured(1 + 2 * i).toLongLong() * 100 + m.captured(2 + 2 * i).toLongLong();
    return cents;
}

// From the cart to the page: the sale's request, its rFE document read back, its PDF read back with
// poppler. The printed net plus the printed ITBMS is the printed total, and the breakdown by rate adds
// up to them. Before, 1 x 2.50 at 7 % printed "Total neto $ 2.50 / ITBMS $ 0.18 / Total $ 2.67".
TEST_F(InvoicePdfTest, ThePrintedNetAndItbmsAddUpToThePrintedTotal) {
    // The argument order is code, unit price, quantity, rate and unit discount. The rate is a
    // fraction such as 0.07, not the two-digit code that the invoice's own lines carry.
    const auto linea = [](const char* codigo, double precio, int64_t cantidad, double tasa,
                          double descuento) {
        ProductItemModel l;
        l.codigoPrincipal = QString(codigo);
        l.descripcion = QString("Art");
        l.precioUnitario = precio;
        l.cantidad = cantidad;
        l.itbms = tasa;
        l.descuentoUnitario = descuento;
        return l;
    };
    struct Case {
        const char* name;
        std::vector<ProductItemModel> items;
        int64_t total;  // in cents; -1 when only the sums are checked
    };
    std::vector<ProductItemModel> pasos;
    // The prices run from 0.015 to 0.125 in steps of one cent, each ending in half a cent, where
    // rounding is most likely to go astray. With i % 3 choosing the quantity and i % 4 the rate,
    // the twelve lines meet each pairing of three quantities and four rates once; i = 1 is 2 ×
    // 0.015 at 7 %.
    for (int i = 1; i <= 12; ++i)
        pasos.push_back(
            linea("S", 0.005 * (2 * i + 1), 1 + i % 3, std::array{0.0, 0.07, 0.1, 0.15}[i % 4], 0));
    // A credit note's last coffee of 2 x 4.35 at 7 %: it hands back 4.35 + 0.31, written on the line.
    ProductItemModel ultimoCafe = linea("C", 4.35, 1, 0.07, 0);
    ultimoCafe.netoLinea = 4.35;
    ultimoCafe.itbmsLinea = 0.31;
    // In the first case 2.50 × 0.07 = 0.175 is rounded to 0.18, and the total is the sum of the
    // rounded parts, 2.68. In the second the written line adds 4.35 + 0.31 = 4.66, hence 466 +
    // 268.
    const Case cases[] = {
        {"1 x 2.50 at 7 %", {linea("K", 2.5, 1, 0.07, 0)}, 268},
        {"a line written with its own net and ITBMS", {ultimoCafe, linea("K", 2.5, 1, 0.07, 0)}, 466 + 268},
        {"half-cent prices at every rate", pasos, -1},
        {"unit discounts", {linea("R", 3.335, 3, 0.07, 0.11), linea("P", 1.005, 7, 0.15, 0.005)}, -1},
    };
    TiendaModel tienda;
    tienda.razonSocial = "Tienda Kestrova S.A.";
    tienda.identificacion = "155596713-2-2015";
    tienda.digitoVerificador = "59";
    tienda.tipoContribuyente = "2";
    tienda.secuencial = "0001-002-45";
    tienda.ubicacion = "Panamá-Panamá-Bella Vista / 8-8-7";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No totals are set on the sale, so those in the request have to come from its lines.
        VentaModel venta;
        venta.items = c.items;
        venta.fechaCreacion = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
        venta.tipoPago = "02";
        venta.tipoReceptor = QString("02");
        const nlohmann::ordered_json request =
            construirFacturaJson(tienda, std::nullopt, std::nullopt, "01", venta, "01");
        const Invoice invoice = parseInvoiceFromXml(buildRfeXml(request));
        // At 80 mm the rows fit without wrapping, so labels and amounts read back in the order
        // printedTotals looks for. On 56 mm a wrapped label could break up the pattern.
        const QString text = PdfReadBack(pdfOf(invoice, false, PapelConfig::termicaAncho(80))).text();

        const std::optional<std::array<int64_t, 6>> printed = printedTotals(text);
        // Must stop the test here, since the next line takes the value out of the optional.
        ASSERT_TRUE(printed) << text.toStdString();
        const auto [neto, exento, gravado, itbms, impuestos, total] = *printed;
        EXPECT_EQ(neto + itbms, total) << text.toStdString();
        EXPECT_EQ(exento + gravado, neto) << text.toStdString();
        EXPECT_EQ(impuestos, itbms);
        // Ties the page to the start of the chain: the total printed after going through XML and
        // PDF has to equal the one in the request, which holds it as text.
        EXPECT_EQ(total,
                  centavos(QString::fromStdString(request["gtot"]["dvtot"].get<std::string>()).toDouble()));
        if (c.total >= 0) {
            EXPECT_EQ(total, c.total);
        }
        // Each rate is rounded to cents before adding, as a reader of the printed breakdown would
        // do. Adding first and rounding afterwards could hide a cent of difference between the
        // rows and the printed ITBMS.
        const invoice_pdf::ItbmsTotals porTasa = invoice_pdf::calcularItbms(invoice.items);
        EXPECT_EQ(centavos(porTasa.impuesto7) + centavos(porTasa.impuesto10) + centavos(porTasa.impuesto15),
                  itbms);
    }
}

TEST_F(InvoicePdfTest, LookUpAddressFromTheInstallationSettings) {
    EXPECT_EQ(generateCodeQr(""), "");
    EXPECT_EQ(generateCodeQr("FE0123"), kLookup + "/Consultas/FacturasPorCUFE/FE0123");
    EXPECT_EQ(getTipoFacturaDescripcion("04"), "Nota de Crédito referente a una o varias FE");
    EXPECT_EQ(getTipoFacturaDescripcion("11"), "Desconocido");

    useSettings("[general]\nprofile=production\n");
    // An empty CUFE gives an empty link before the look-up address is asked for, so it succeeds
    // even when that setting is missing.
    EXPECT_EQ(generateCodeQr(""), "");
    // Written as try and catch because the message matters too: it names the missing setting.
    // ADD_FAILURE does not throw, so reaching it marks the failure without passing through the
    // handler.
    try {
        generateCodeQr("FE0123");
        ADD_FAILURE() << "no error without a look-up address";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Falta la configuración de instalación: lookup/baseUrl");
    }
    // The missing address makes the whole PDF fail. The sample has a CUFE and no QR text of its
    // own, so its link has to be built from the setting.
    EXPECT_THROW(pdfOf(sampleInvoice()), std::runtime_error);
}

// The printed texts of one invoice each: every rate, a discount, receivers with and without RUC,
// later transmission, values the document lacks.
TEST_F(InvoicePdfTest, PrintedTexts) {
    // Each case edits a fresh sampleInvoice through change, then looks for the texts in present
    // and absent anywhere on the page. The page text is compared with words joined by single
    // spaces, so one expected string may run over several cells or rows.
    struct Case {
        const char* name;
        std::function<void(Invoice&)> change;
        bool posterior;
        QStringList present;
        QStringList absent;
    };
    const Case cases[] = {
        {"taxpayer, every rate, a discount",
         [](Invoice&) {},
         false,
         {"Tienda Kestrova S.A. 155596713-2-2015 59",
          "Calle 50, Ciudad de Panama",
          "Comprobante Auxiliar de Factura Electrónica",
          "Tipo: Factura de operación interna",
          "Numero: 0000000045",
          "Fecha: 05/03/2024",
          "Sucursal 0001",
          "Punto de factura: 002",
          "Receptor Contribuyente",
          "Cliente: Cliente Hijos",
          "RUC 8-123-456",
          "FACTURA",
          "Cod. Desc. Cant. V. Unit. ITBMS V. Total",
          "P-001 Cafe 2.00 10.00 -1.00 0.07 19.26",  // the unit discount under the price
          "P-002 Pan 1.00 1.50 0.0 1.50",
          "P-003 Ron 1.00 20.00 0.10 22.00",
          "P-004 Puro 3.00 4.00 0.15 13.80",
          "Cantidad Items: 4",
          "Total neto $ 51.50",
          "Monto exento ITBMS $ 1.50",
          "Monto grabado ITBMS $ 50.00",
          "ITBMS $ 5.06",
          "Total impuestos $ 5.06",
          "Total $ 56.56",
          "Forma de pago Valor",
          "Efectivo $ 56.56",
          "Vuelto $ 0.00",
          "Total Pago $ 56.56",
          "Monto base % $ Impuesto",
          "$ 1.50 Exento $ 0.00",
          "$ 18.00 7 $ 1.26",
          "$ 20.00 10 $ 2.00",
          "$ 12.00 15 $ 1.80",
          "Total $ 5.06",
          "Autorizacion DGI: 20240000000000001234 de 05/03/2024 07:10:11",
          "o escaneando el codigo QR"},
         {"emision posterior"}},
        {"final consumer, later transmission, card",
         [](Invoice& i) {
             // For a final consumer the RUC row disappears altogether. The absent text "RUC" can
             // be searched over the whole page because the issuer's number is printed without that
             // label. The protocol fields are cleared because a later transmission prints the
             // deadline in place of the authorisation.
             i.iTipoRec = "02";
             i.dRucRec.reset();
             i.dNombRec = "CONSUMIDOR FINAL";
             i.totals.iFormaPago = "03";
             i.dProtAut.reset();
             i.dFecProc.reset();
         },
         true,
         {"Receptor Consumidor final", "Cliente: CONSUMIDOR FINAL", "Tarjeta $ 56.56",
          "CAFE de emision posterior, transmisión para la DIRECCIÓN GENERAL DE INGRESOS hasta 06/03/2024 "
          "07:08:09"},
         {"RUC", "Autorizacion DGI"}},
        {"foreign receiver, transfer",
         [](Invoice& i) {
             // The receiver's RUC is left filled in on purpose: its row must vanish because of the
             // receiver type, not because the value is missing.
             i.iTipoRec = "04";
             i.totals.iFormaPago = "08";
         },
         false,
         {"Receptor Extranjero", "Transferencia $ 56.56"},
         {"RUC"}},
        {"unknown kinds and an exempt-only invoice",
         [](Invoice& i) {
             // With no known receiver type the RUC label stays, followed by nothing, which is why
             // the expected text runs from the name through RUC to FACTURA. An unset payment kind
             // prints NA, and absent totals print as 0.00.
             i.iTipoRec.reset();
             i.dRucRec.reset();
             i.iDoc = "42";
             i.totals = Totals{};
             // The exempt 10.00 is expected although the totals are empty, because that amount
             // comes from the lines. X-2 has an unknown rate and an empty total: its row still
             // prints, both as 0.00, but it enters no row of the breakdown.
             i.items = {item("X-1", "Sal", "1", "10", std::nullopt, "10", "00"),
                        item("X-2", "Azucar", "2", "3", std::nullopt, "", "77")};
         },
         false,
         {"Tipo: Desconocido", "Receptor Desconocido", "Cliente: Cliente Hijos RUC FACTURA",
          "X-1 Sal 1.00 10.00 0.0 10.00", "X-2 Azucar 2.00 3.00 0.00 0.00", "Total neto $ 0.00",
          "Monto exento ITBMS $ 10.00", "Monto grabado ITBMS $ 0.00",
          "NA $ 0.00 Vuelto $ 0.00 Total Pago $ 0.00", "$ 10.00 Exento $ 0.00 Total $ 0.00"},
         {" 7 $", " 10 $", " 15 $"}},
        {"credit note without the 10 % rate",
         [](Invoice& i) {
             i.iDoc = "06";
             i.totals.iFormaPago = "01";
             // Takes out P-003, the only line at 10 %, so that row of the breakdown must go too.
             // The totals are left alone, so 56.56 is still what the payment row shows.
             i.items.erase(i.items.begin() + 2);
         },
         false,
         {"Tipo: Nota de Crédito genérica", "Crédito $ 56.56", "$ 18.00 7 $ 1.26 $ 12.00 15 $ 1.80 Total"},
         {" 10 $"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invoice invoice = sampleInvoice();
        c.change(invoice);
        const PdfReadBack pdf(pdfOf(invoice, c.posterior, PapelConfig::termicaAncho(80)));
        const QString text = pdf.text();
        for (const QString& expected : c.present)
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n in: " << text.toStdString();
        for (const QString& unexpected : c.absent)
            EXPECT_FALSE(text.contains(unexpected))
                << unexpected.toStdString() << "\n in: " << text.toStdString();
        // Addresses and codes wrap anywhere in the centred block.
        EXPECT_TRUE(pdf.squeezed().contains("Consulteen:" + kLookup +
                                            "/Consultas/FacturasPorCUFEusandoelCUFE:" + invoice.dId +
                                            "oescaneandoelcodigoQR"));
    }
}

TEST_F(InvoicePdfTest, NarrowDefaultPaper) {
    // No paper is given, so this also fixes 56 mm as the default.
    const PdfReadBack pdf(pdfOf(sampleInvoice()));
    ASSERT_EQ(pdf.pageCount(), 1);
    // Qt's PDF writer keeps page sizes in whole points: 158.74 is written as 159.
    const QSizeF size = pdf.pageSizes().at(0);
    EXPECT_NEAR(size.width(), 158.74, 0.5);
    // 841.89 points is the height of an A4 page. Staying below it shows that the page was cut to
    // its content.
    EXPECT_LT(size.height(), 841.89);
    const std::optional<QRectF> title = pdf.wordBox("Comprobante");
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->left(), 4, 0.5);
    // Narrow columns wrap, but every value is there.
    const QString squeezed = pdf.squeezed();
    // Spaces are removed from these texts, so "$20.0010$2.00" is the 10 % row of the breakdown:
    // base $ 20.00, rate 10, tax $ 2.00.
    for (const char* expected : {"Numero:0000000045", "P-003", "Ron", "22.00", "Totalneto$51.50",
                                 "Montograbado", "$50.00", "$20.0010$2.00", "Autorizacion"}) {
        EXPECT_TRUE(squeezed.contains(expected)) << expected << "\n in: " << squeezed.toStdString();
    }
}

// On 56 mm paper every amount, number and column header reads whole on its own line, long codes
// included, and a discounted line's printed figures add up to its total.
TEST_F(InvoicePdfTest, NarrowPaperKeepsEveryFigureWhole) {
    Invoice invoice = sampleInvoice();
    // 12 × (1234.56 - 34.56) = 14400, and with 7 % that is 15408. Added to the sample, the net
    // becomes 14451.50, the tax 5.06 + 1008 = 1013.06 and the total 15464.56. The 7 % row becomes
    // 18 + 14400 = 14418.00 with 1009.26 of tax.
    invoice.items.push_back(item("7501234567890", "Leche entera en polvo", "12.000000", "1234.560000",
                                 "34.560000", "15408.000000", "01"));
    invoice.totals = Totals{"14451.50", "1013.06", "1013.06", "15464.56", "02", "15464.56"};
    const PdfReadBack pdf(pdfOf(invoice));
    const QStringList lines = pdf.lines();
    const auto wholeOnALine = [&](const QString& figure) {
        // The figure must have a space or the end of the line on both sides, so 10.00 is not found
        // inside 110.00. Escaping it keeps the dot and the dollar sign from acting as pattern
        // characters.
        const QRegularExpression whole("(^|\\s)" + QRegularExpression::escape(figure) + "(\\s|$)");
        for (const QString& line : lines)
            if (whole.match(line).hasMatch()) return true;
        return false;
    };
    for (const char* figure :
         {"Cod.",       "Desc.",         "Cant.",      "V. Unit.",      "ITBMS",     "V. Total", "Monto base",
          "$ Impuesto", "Forma de pago", "0000000045", "7501234567890", "8-123-456", "12.00",    "1234.56",
          "-34.56",     "15408.00",      "2.00",       "10.00",         "-1.00",     "19.26",    "13.80",
          "$ 14451.50", "$ 1013.06",     "$ 15464.56", "$ 14418.00",    "$ 1009.26"}) {
        EXPECT_TRUE(wholeOnALine(QString::fromUtf8(figure))) << figure << "\n in:\n"
                                                             << lines.join('\n').toStdString();
    }
    // Quantity × (price - discount) with its 7 % comes to the printed total, for both discounted lines.
    const QRegularExpression line(
        R"((P-001|7501234567890) .*? (\d+\.\d\d) (\d+\.\d\d) (-\d+\.\d\d) 0\.07 (\d+\.\d\d))");
    auto it = line.globalMatch(pdf.text());
    int discounted = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        ++discounted;
        const double qty = m.captured(2).toDouble();
        const double price = m.captured(3).toDouble();
        // The captured discount keeps its minus sign, which is why it is added to the price below:
        // 2 × (10.00 + -1.00) × 1.07 = 19.26.
        const double discount = m.captured(4).toDouble();
        EXPECT_NEAR(qty * (price + discount) * 1.07, m.captured(5).toDouble(), 0.005)
            << m.captured(0).toStdString();
    }
    // Without this count a pattern that matched nothing would skip the loop and let the test pass.
    EXPECT_EQ(discounted, 2) << pdf.text().toStdString();
}

// Whether `figure` stands whole, between spaces, on one of the lines read back.
bool wholeOnALine(const QStringList& lines, const QString& figure) {
    const QRegularExpression whole("(^|\\s)" + QRegularExpression::escape(figure) + "(\\s|$)");
    for (const QString& line : lines)
        if (whole.match(line).hasMatch()) return true;
    return false;
}

// A product code is printed whole on its line whatever its length and the description beside it:
// the code column is as wide as the longest code, and that code must not lose its last character to
// the next line.
TEST_F(InvoicePdfTest, AProductCodeIsNeverBrokenInside) {
    struct Case {
        const char* paper;
        PapelConfig papel;
        const char* code;
    };
    // CAFE5000 and WWW-0001 both have eight characters, but W is a wide letter. A column sized by
    // the number of characters, and not by the measured text, would fit one and break the other.
    const Case cases[] = {
        {"80 mm", PapelConfig::termicaAncho(80), "CAFE500"},
        {"80 mm", PapelConfig::termicaAncho(80), "CAFE5000"},
        {"80 mm", PapelConfig::termicaAncho(80), "WWW-0001"},
        {"80 mm", PapelConfig::termicaAncho(80), "7501234567890"},
        {"80 mm, 9 points", PapelConfig::termicaAncho(80, 9, 20), "CAFE500"},
        {"56 mm", PapelConfig::termica56mm(), "CAFE500"},
        {"56 mm", PapelConfig::termica56mm(), "7501234567890"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.paper) + " " + c.code);
        Invoice invoice = sampleInvoice();
        // The long description competes with the code column for width, and the short P-2 shares
        // that column with the code under test, so both have to stay whole on their lines.
        invoice.items = {
            item(QString::fromLatin1(c.code), "Cafe molido de altura tostado oscuro en bolsa de medio kilo",
                 "2.000000", "10.000000", std::nullopt, "21.400000", "01"),
            item("P-2", "Pan", "1.000000", "1.500000", std::nullopt, "1.500000", "00"),
        };
        const PdfReadBack pdf(pdfOf(invoice, false, c.papel));
        const QStringList lines = pdf.lines();
        EXPECT_TRUE(wholeOnALine(lines, QString::fromLatin1(c.code))) << lines.join('\n').toStdString();
        EXPECT_TRUE(wholeOnALine(lines, "P-2")) << lines.join('\n').toStdString();
    }
}

TEST_F(InvoicePdfTest, WidePaper) {
    // Filled by the first block and used by the second to compare type sizes, so the blocks have
    // to run in this order.
    double titleHeight7 = 0;
    {
        SCOPED_TRACE("80 mm: rows fit without wrapping");
        const PdfReadBack pdf(pdfOf(sampleInvoice(), false, PapelConfig::termicaAncho(80)));
        ASSERT_EQ(pdf.pageCount(), 1);
        EXPECT_NEAR(pdf.pageSizes().at(0).width(), 226.77, 0.5);
        const QString text = pdf.text();
        EXPECT_TRUE(text.contains("Tipo: Factura de operación interna Numero: 0000000045"))
            << text.toStdString();
        // P-002 directly after 19.26 shows that no piece of the first row was wrapped onto a line
        // below.
        EXPECT_TRUE(text.contains("P-001 Cafe 2.00 10.00 -1.00 0.07 19.26 P-002 Pan")) << text.toStdString();
        const std::optional<QRectF> title = pdf.wordBox("Comprobante");
        ASSERT_TRUE(title);
        EXPECT_NEAR(title->left(), 4, 0.5);
        titleHeight7 = title->height();
    }
    {
        SCOPED_TRACE("80 mm, larger type and a left margin clamped to 15 mm");
        const PdfReadBack pdf(pdfOf(sampleInvoice(), false, PapelConfig::termicaAncho(80, 9, 20)));
        EXPECT_NEAR(pdf.pageSizes().at(0).width(), 226.77, 0.5);
        const std::optional<QRectF> title = pdf.wordBox("Comprobante");
        ASSERT_TRUE(title);
        // The 20 mm asked for are held to 15 mm: 15 × 72 / 25.4 = 42.52 points, plus the fixed 4.
        EXPECT_NEAR(title->left(), 15 * 72 / 25.4 + 4, 0.5);
        EXPECT_NEAR(title->height() / titleHeight7, 9.0 / 7.0, 0.02);  // the title in 9 points, not 7
        EXPECT_TRUE(pdf.text().contains("Total $ 56.56"));
        EXPECT_EQ(pdf.qrCodes(pdf.pageCount()), QStringList{kLookup + "/Consultas/FacturasPorCUFE/" + kCufe});
    }
}

// A sale of `count` lines, each with its own code L0001, L0002, ...
Invoice saleOfLines(int count) {
    // The totals stay those of the sample and do not match the new lines. That suits tests about
    // length, order and paging, but not a check of amounts.
    Invoice invoice = sampleInvoice();
    invoice.items.clear();
    for (int i = 1; i <= count; ++i) {
        // Codes are padded to four digits so that none is the beginning of another. Unpadded, a
        // search for L1 would also hit L10, and expectEveryLineOnce would report a duplicate.
        invoice.items.push_back(item(QString("L%1").arg(i, 4, 10, QChar('0')),
                                     QString("Producto numero %1").arg(i), "1.000000", "1.000000",
                                     std::nullopt, "1.070000", "01"));
    }
    return invoice;
}

// Every line's code once, in order.
void expectEveryLineOnce(const PdfReadBack& pdf, int count) {
    // Searches the text without spaces, so a code is found even if the layout breaks it. Each
    // search starts at the place of the previous code, so a line printed out of order is not found
    // and fails.
    const QString squeezed = pdf.squeezed();
    int from = 0;
    for (int i = 1; i <= count; ++i) {
        const QString code = QString("L%1").arg(i, 4, 10, QChar('0'));
        const int at = squeezed.indexOf(code, from);
        // Leaves only this helper on failure; the calling test carries on with its remaining
        // checks.
        ASSERT_GE(at, 0) << code.toStdString();
        EXPECT_EQ(squeezed.indexOf(code, at + 1), -1) << code.toStdString();
        from = at;
    }
}

// A receipt is one strip of paper cut where it ends: one page, whole points, as long as its content,
// with the QR code on it, on both roll widths.
TEST_F(InvoicePdfTest, AReceiptIsOnePageAsLongAsItsContent) {
    struct Case {
        const char* name;
        PapelConfig papel;
        double width;
    } cases[] = {{"56 mm", PapelConfig::termica56mm(), 158.74},
                 {"80 mm", PapelConfig::termicaAncho(80), 226.77}};
    const QString qr = kLookup + "/Consultas/FacturasPorCUFE/" + kCufe;
    for (const Case& c : cases) {
        double heightOfThree = 0;
        // The short receipt has to come first, as its height is what the long one is compared
        // with. The 37 extra lines must add more than 300 points, a little over 8 points each.
        for (int lines : {3, 40}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(lines) + " lines");
            const PdfReadBack pdf(pdfOf(saleOfLines(lines), false, c.papel));
            ASSERT_EQ(pdf.pageCount(), 1);
            const QSizeF size = pdf.pageSizes().at(0);
            EXPECT_NEAR(size.width(), c.width, 0.5);
            // Whole points matter because Qt's PDF writer rounds page sizes. A fractional height
            // would be written as something other than what the layout worked out.
            EXPECT_EQ(size.height(), std::round(size.height()));
            expectEveryLineOnce(pdf, lines);
            EXPECT_TRUE(pdf.text().contains(QString("Cantidad Items: %1").arg(lines)));
            EXPECT_EQ(pdf.qrCodes(1), QStringList{qr});
            // Cut below the QR code: 12 points, the code's 110, 4 more and the bottom margin of 8.
            const std::optional<QRectF> last = pdf.wordBox("QR");
            ASSERT_TRUE(last);
            EXPECT_NEAR(size.height() - last->bottom(), 12 + 110 + 4 + 8, 4);
            if (lines == 3)
                heightOfThree = size.height();
            else
                EXPECT_GT(size.height(), heightOfThree + 300);
        }
    }
}

// Past the longest page a PDF reader takes, the roll goes on on further pages of the same width, and
// only the last is cut short.
TEST_F(InvoicePdfTest, AVeryLongReceiptGoesOnOnFurtherPages) {
    const int count = 700;
    const PdfReadBack pdf(pdfOf(saleOfLines(count)));
    const int pages = pdf.pageCount();
    ASSERT_GE(pages, 2);
    const std::vector<QSizeF> sizes = pdf.pageSizes();
    // Has to stop the test on a mismatch, because the loop indexes sizes by page number.
    ASSERT_EQ(int(sizes.size()), pages);
    for (int i = 0; i < pages; ++i) {
        EXPECT_NEAR(sizes[i].width(), 158.74, 0.5);
        if (i + 1 < pages)
            EXPECT_EQ(sizes[i].height(), PapelConfig::kRollMaxHeight);
        else
            EXPECT_LT(sizes[i].height(), PapelConfig::kRollMaxHeight);
    }
    expectEveryLineOnce(pdf, count);
    EXPECT_TRUE(pdf.text().contains(QString("Cantidad Items: %1").arg(count)));
    // The QR code belongs at the end of the receipt, so it is looked for on the last page only.
    EXPECT_EQ(pdf.qrCodes(pages, 400), QStringList{kLookup + "/Consultas/FacturasPorCUFE/" + kCufe});
}

// A credit note is headed as one and names the invoice it corrects.
TEST_F(InvoicePdfTest, ACreditNoteNamesTheInvoiceItCorrects) {
    const QString corrected =
        QStringLiteral("FE01200000155596713-2-2015-590001202403010000000040002011987654321");
    Invoice note = sampleInvoice();
    note.iDoc = "04";
    note.dNroDF = "0000000046";
    {
        SCOPED_TRACE("with the corrected invoice");
        const PdfReadBack pdf(pdfOf(note, false, std::nullopt, FacturaCorregida{"0000000040", corrected}));
        ASSERT_EQ(pdf.pageCount(), 1);
        const QString text = pdf.text();
        EXPECT_TRUE(text.contains("Tipo: Nota de Crédito referente a una o varias FE")) << text.toStdString();
        EXPECT_TRUE(text.contains("NOTA DE CRÉDITO")) << text.toStdString();
        // The search is case sensitive and catches only the heading. "Factura de referencia" and
        // "Factura Electrónica" are still on the page.
        EXPECT_FALSE(text.contains("FACTURA")) << text.toStdString();
        EXPECT_TRUE(text.contains("Factura de referencia: 0000000040")) << text.toStdString();
        EXPECT_TRUE(pdf.squeezed().contains("CUFEdereferencia:" + corrected)) << text.toStdString();
        // The QR code leads to the credit note's own CUFE; the corrected invoice's CUFE appears
        // only as text.
        EXPECT_EQ(pdf.qrCodes(1), QStringList{kLookup + "/Consultas/FacturasPorCUFE/" + kCufe});
        EXPECT_EQ(pdf.title(), QString::fromUtf8("Nota de crédito 0000000046"));
    }
    {
        SCOPED_TRACE("a credit note known by its document type alone");
        // No corrected invoice is passed here, so the title has to follow from iDoc 04 alone.
        EXPECT_EQ(PdfReadBack(pdfOf(note)).title(), QString::fromUtf8("Nota de crédito 0000000046"));
    }
    {
        SCOPED_TRACE("a corrected invoice without a number");
        // An empty number is replaced by a visible placeholder, so the reference row does not end
        // in a bare label.
        const PdfReadBack pdf(
            pdfOf(note, false, PapelConfig::termicaAncho(80), FacturaCorregida{"", corrected}));
        EXPECT_TRUE(pdf.text().contains("Factura de referencia: (sin número)"));
    }
    {
        SCOPED_TRACE("an invoice");
        const PdfReadBack pdf(pdfOf(sampleInvoice()));
        const QString text = pdf.text();
        EXPECT_EQ(pdf.title(), "Factura 0000000045");
        EXPECT_TRUE(text.contains("FACTURA"));
        EXPECT_FALSE(text.contains("NOTA DE CRÉDITO"));
        EXPECT_FALSE(text.contains("referencia"));
    }
}

TEST_F(InvoicePdfTest, QrCodeContent) {
    {
        SCOPED_TRACE("look-up address with the CUFE");
        const PdfReadBack pdf(pdfOf(sampleInvoice()));
        EXPECT_EQ(pdf.qrCodes(1), QStringList{kLookup + "/Consultas/FacturasPorCUFE/" + kCufe});
    }
    {
        SCOPED_TRACE("the document's own QR text");
        Invoice invoice = sampleInvoice();
        // When the document brings its own QR text, that text is encoded unchanged and takes the
        // place of the link built from the look-up address and the CUFE.
        invoice.dQRCode = "https://dgi-fep.mef.gob.pa/Consultas/FacturasPorQR?chFE=FE0120&iAmb=1";
        const PdfReadBack pdf(pdfOf(invoice, false, PapelConfig::termicaAncho(80)));
        EXPECT_EQ(pdf.qrCodes(1), QStringList{*invoice.dQRCode});
    }
    {
        SCOPED_TRACE("an empty CUFE: no QR code, still a PDF");
        Invoice invoice = sampleInvoice();
        // An empty CUFE gives an empty link, and then no code is drawn. The sentence about
        // scanning is still printed, and the build does not fail.
        invoice.dId.clear();
        const PdfReadBack pdf(pdfOf(invoice));
        EXPECT_EQ(pdf.pageCount(), 1);
        EXPECT_TRUE(pdf.text().contains("o escaneando el codigo QR"));
        EXPECT_EQ(pdf.qrCodes(1), QStringList{});
    }
}

TEST_F(InvoicePdfTest, ReadFromASignedDocument) {
    // The line has no written net or ITBMS, so its breakdown row of $ 1.00 at 7 with $ 0.07 is
    // worked out from the quantity, the unit price and rate 01. There is no protocol either, and
    // the PDF is built for later transmission, which needs only the emission date.
    const Invoice invoice = parseInvoiceFromXml(QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<rFE xmlns="http://dgi-fep.mef.gob.pa"><dId>FE0120000001</dId>
  <gDGen><iDoc>01</iDoc><dNroDF>0000000007</dNroDF><dPtoFacDF>001</dPtoFacDF><dFechaEm>2024-03-05T07:08:09-05:00</dFechaEm>
    <gEmis><gRucEmi><dRuc>155-1</dRuc><dDV>07</dDV></gRucEmi><dNombEm>Mi Tienda</dNombEm><dSucEm>0001</dSucEm>
      <dDirecEm>Via Espana</dDirecEm></gEmis>
    <gDatRec><iTipoRec>02</iTipoRec><dNombRec>CONSUMIDOR FINAL</dNombRec></gDatRec></gDGen>
  <gItem><dDescProd>Agua</dDescProd><dCodProd>A-1</dCodProd><dCantCodInt>1.000000</dCantCodInt>
    <gPrecios><dPrUnit>1.000000</dPrUnit><dValTotItem>1.070000</dValTotItem></gPrecios>
    <gITBMSItem><dTasaITBMS>01</dTasaITBMS></gITBMSItem></gItem>
  <gTot><dTotNeto>1.00</dTotNeto><dTotITBMS>0.07</dTotITBMS><dTotGravado>0.07</dTotGravado><dVTot>1.07</dVTot>
    <gFormaPago><iFormaPago>02</iFormaPago><dVlrCuota>1.07</dVlrCuota></gFormaPago></gTot></rFE>)"));
    const PdfReadBack pdf(pdfOf(invoice, true, PapelConfig::termicaAncho(80)));
    const QString text = pdf.text();
    for (const char* expected :
         {"Mi Tienda 155-1 07", "Via Espana", "Numero: 0000000007", "Receptor Consumidor final",
          "A-1 Agua 1.00 1.00 0.07 1.07", "$ 1.00 7 $ 0.07", "Total $ 1.07", "hasta 06/03/2024 07:08:09",
          "FE0120000001 o escaneando el codigo QR"}) {
        EXPECT_TRUE(text.contains(expected)) << expected << "\n in: " << text.toStdString();
    }
    EXPECT_FALSE(text.contains("RUC"));
}

TEST_F(InvoicePdfTest, BuildFailures) {
    Invoice invoice = sampleInvoice();
    // An unreadable date and, further down, a missing one both stop the whole PDF.
    invoice.dFechaEm = "ayer";
    EXPECT_THROW(pdfOf(invoice), InvoicePdfError);
    invoice.dFechaEm.reset();
    EXPECT_THROW(pdfOf(invoice), InvoicePdfError);

    // A logo in the engine's assets folder is used before the built-in one, so a broken one fails.
    QDir().mkpath(_dir.filePath("assets/assets"));
    // The folder name appears twice because the search path leads to the outer one, while the logo
    // is looked up in an assets folder below it.
    QFile broken(_dir.filePath("assets/assets/logo-DGI.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a png");
    broken.close();
    QDir::setSearchPaths("assets", {_dir.filePath("assets")});
    EXPECT_THROW(pdfOf(sampleInvoice()), InvoicePdfError);
    EXPECT_THROW(invoice_pdf::loadLogo(), InvoicePdfError);

    // With the search path cleared the built-in logo must load again, so the failure just before
    // must not be remembered.
    QDir::setSearchPaths("assets", {});
    EXPECT_FALSE(invoice_pdf::loadLogo().isNull());
}

TEST_F(InvoicePdfTest, TextsFromOutsideAreCutToTheirRfeLengthsBeforeLayout) {
    // A signed document may carry any text within the reader's cap on the whole document: 1 MB in a
    // field is cut to that field's length, and the QR code's content is kept whole.
    const QString huge(1 << 20, u'Z');
    // Each accessor returns a pointer into the invoice it is given, so the same entry can write
    // the long text, read the cut one and blank both. It dereferences the optional directly, so a
    // field added here must be set in sampleInvoice. The line fields use different lines, which
    // shows that the cut is not limited to the first.
    const struct {
        const char* field;
        std::function<QString*(Invoice&)> text;
        qsizetype length;
    } fields[] = {
        {"dId", [](Invoice& i) { return &i.dId; }, 66},
        {"dNroDF", [](Invoice& i) { return &*i.dNroDF; }, 10},
        {"dNombEm", [](Invoice& i) { return &*i.dNombEm; }, 100},
        {"dDirecEm", [](Invoice& i) { return &*i.dDirecEm; }, 100},
        {"dNombRec", [](Invoice& i) { return &*i.dNombRec; }, 100},
        {"dRucEm", [](Invoice& i) { return &*i.dRucEm; }, 20},
        {"dRucRec", [](Invoice& i) { return &*i.dRucRec; }, 20},
        {"dDV", [](Invoice& i) { return &*i.dDV; }, 2},
        {"dSucEm", [](Invoice& i) { return &*i.dSucEm; }, 4},
        {"dPtoFacDF", [](Invoice& i) { return &*i.dPtoFacDF; }, 3},
        {"iDoc", [](Invoice& i) { return &*i.iDoc; }, 2},
        {"iTipoRec", [](Invoice& i) { return &*i.iTipoRec; }, 2},
        {"dProtAut", [](Invoice& i) { return &*i.dProtAut; }, 100},
        {"dDescProd", [](Invoice& i) { return &*i.items[1].dDescProd; }, 500},
        {"dCodProd", [](Invoice& i) { return &*i.items[2].dCodProd; }, 20},
        {"dPrUnit", [](Invoice& i) { return &*i.items[0].dPrUnit; }, 24},
        {"dTasaITBMS", [](Invoice& i) { return &*i.items[3].dTasaITBMS; }, 2},
        {"dVTot", [](Invoice& i) { return &*i.totals.dVTot; }, 24},
        {"iFormaPago", [](Invoice& i) { return &*i.totals.iFormaPago; }, 2},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        Invoice invoice = sampleInvoice();
        *f.text(invoice) = huge;
        Invoice capped = invoice_pdf::cappedToRfeLengths(invoice);
        EXPECT_EQ(*f.text(capped), huge.left(f.length));
        // Every other field stays as it was.
        *f.text(capped) = *f.text(invoice) = QString();
        EXPECT_EQ(capped, invoice);
    }
    Invoice withQr = sampleInvoice();
    // Cutting this text would change where the QR code leads, so it must come through at full
    // length.
    withQr.dQRCode = kLookup + "/?chFE=" + QString(5000, u'9');
    EXPECT_EQ(invoice_pdf::cappedToRfeLengths(withQr).dQRCode, withQr.dQRCode);

    // A cut never splits a character written as two UTF-16 units.
    Invoice emoji = sampleInvoice();
    // After the one-unit "a", each emoji takes two units, so a plain cut at 100 would keep half of
    // the fiftieth. The cut steps back to 99 units, the "a" and 49 whole emoji, and the last unit
    // is therefore a low surrogate.
    emoji.dNombRec = QStringLiteral("a") + QString::fromUtf8("😀").repeated(200);
    const QString name = *invoice_pdf::cappedToRfeLengths(emoji).dNombRec;
    EXPECT_EQ(name.size(), 99);
    EXPECT_TRUE(name.back().isLowSurrogate());

    // The PDF of a receiver name and a line description of 1 MB each shows each one cut.
    Invoice big = sampleInvoice();
    big.dNombRec = huge;
    big.items[0].dDescProd = QString(1 << 20, u'Y');
    // Spaces and line breaks are removed because both long texts wrap on 56 mm paper. Different
    // letters keep the two runs apart, so the lengths of 100 and 500 can be checked from both
    // sides.
    const QString text = PdfReadBack(pdfOf(big)).squeezed();
    EXPECT_TRUE(text.contains(QString(100, u'Z')));
    EXPECT_FALSE(text.contains(QString(101, u'Z')));
    EXPECT_TRUE(text.contains(QString(500, u'Y')));
    EXPECT_FALSE(text.contains(QString(501, u'Y')));
}

}  // namespace invoice_pdf_test
