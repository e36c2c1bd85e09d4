#include "invoice/pdf/invoice_pdf.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

#include "invoice/pdf/pdf_flow.h"
#include "invoice/pdf/qr_matrix.h"
#include "invoice/totales.h"
#include "utils/decimal_format.h"
#include "utils/installation_settings.h"
#include "utils/worker_thread.h"

namespace {

constexpr char kLookupPath[] = "/Consultas/FacturasPorCUFE";
constexpr double kLogoSide = 60;
constexpr double kQrSide = 110;

QString orEmpty(const std::optional<QString>& value) {
    return value.value_or(QString());
}

// A text of the document read as a number; absent or not a number counts as 0.
double number(const std::optional<QString>& text) {
    if (!text) return 0;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok ? value : 0;
}

QString twoDecimals(double value) {
    return fixedDecimals(value, 2);
}

// A document's number text shown with 2 decimals: absent or empty shows "0.00".
QString twoDecimals(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return QStringLiteral("0.00");
    return twoDecimals(number(text));
}

// A total as the document holds it.
QString asHeld(const std::optional<QString>& text) {
    return text.value_or(QStringLiteral("0.00"));
}

QString lookupBaseUrl() {
    const std::optional<QString> base = InstallationSettings::instance().lookupBaseUrl();
    if (!base) {
        throw std::runtime_error(QStringLiteral("Falta la configuración de instalación: %1")
                                     .arg(InstallationSettings::kLookupBaseUrl)
                                     .toStdString());
    }
    return *base;
}

QFont pdfFont(double points, bool bold = false) {
    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::Helvetica);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The date of an ISO date-time text taken by position: "dd/MM/yyyy HH:mm:ss"; none when shorter.
std::optional<QString> fechaAutorizacion(const Invoice& invoice) {
    const QString text =
        invoice.dFecProc && !invoice.dFecProc->isEmpty() ? *invoice.dFecProc : orEmpty(invoice.dFechaEm);
    if (text.size() < 19) return std::nullopt;
    return text.mid(8, 2) + u'/' + text.mid(5, 2) + u'/' + text.left(4) + u' ' + text.mid(11, 8);
}

using Rows = std::vector<std::vector<QString>>;

Rows invoiceRows(const Invoice& invoice, const QString& fecha) {
    Rows rows{
        {QStringLiteral("Tipo: ") + getTipoFacturaDescripcion(orEmpty(invoice.iDoc)),
         QStringLiteral("Numero: ") + orEmpty(invoice.dNroDF)},
        {QStringLiteral("Fecha: ") + fecha, QString()},
        {QStringLiteral("Sucursal ") + orEmpty(invoice.dSucEm),
         QStringLiteral("Punto de factura: ") + orEmpty(invoice.dPtoFacDF)},
        {QStringLiteral("Receptor ") + invoice_pdf::tipoReceptorDescripcion(invoice.iTipoRec), QString()},
        {QStringLiteral("Cliente: ") + orEmpty(invoice.dNombRec), QString()},
    };
    // Final consumers and foreign receivers have no RUC.
    if (invoice.iTipoRec != QStringLiteral("02") && invoice.iTipoRec != QStringLiteral("04"))
        rows.push_back({QStringLiteral("RUC ") + orEmpty(invoice.dRucRec), QString()});
    return rows;
}

// The unit price, and under it a unit discount as a negative amount, so that quantity × (price -
// discount) plus the tax gives the line's total as printed.
QString unitPrice(const Item& item) {
    QString text = twoDecimals(item.dPrUnit);
    const double discount = number(item.dPrUnitDesc);
    if (discount != 0) text += u'\n' + twoDecimals(-discount);
    return text;
}

// The lines of the invoice, a row each: code, description and the figures side by side.
Rows lineRows(const Invoice& invoice) {
    Rows rows{{"Cod.", "Desc.", "Cant.", "V. Unit.", "ITBMS", "V. Total"}};
    for (const Item& item : invoice.items) {
        rows.push_back({orEmpty(item.dCodProd), orEmpty(item.dDescProd), twoDecimals(item.dCantCodInt),
                        unitPrice(item), invoice_pdf::tasaItbmsTexto(item.dTasaITBMS),
                        twoDecimals(item.dValTotItem)});
    }
    return rows;
}

// The same lines for paper too narrow for that: code and description across the width, the figures
// on the row below, so neither a code nor an amount is broken.
Rows stackedLineRows(const Invoice& invoice) {
    Rows rows{{"Cod. Desc."}, {"Cant.", "V. Unit.", "ITBMS", "V. Total"}};
    for (const Item& item : invoice.items) {
        rows.push_back({orEmpty(item.dCodProd) + u' ' + orEmpty(item.dDescProd)});
        rows.push_back({twoDecimals(item.dCantCodInt), unitPrice(item),
                        invoice_pdf::tasaItbmsTexto(item.dTasaITBMS), twoDecimals(item.dValTotItem)});
    }
    return rows;
}

Rows totalRows(const Invoice& invoice, const invoice_pdf::ItbmsTotals& itbms) {
    const Totals& t = invoice.totals;
    const QString dollar = QStringLiteral("$ ");
    return {
        {"Total neto", dollar + asHeld(t.dTotNeto)},
        {"Monto exento ITBMS", dollar + twoDecimals(itbms.baseExento)},
        {"Monto grabado ITBMS", dollar + twoDecimals(itbms.base7 + itbms.base10 + itbms.base15)},
        {"ITBMS", dollar + asHeld(t.dTotITBMS)},
        {"Total impuestos", dollar + asHeld(t.dTotGravado)},
        {"Total", dollar + asHeld(t.dVTot)},
    };
}

Rows paymentRows(const Invoice& invoice) {
    const QString cuota = QStringLiteral("$ ") + asHeld(invoice.totals.dVlrCuota);
    return {
        {"Forma de pago", "Valor"},
        {invoice_pdf::formaPagoDescripcion(invoice.totals.iFormaPago), cuota},
        {"Vuelto", "$ 0.00"},
        {"Total Pago", cuota},
    };
}

Rows breakdownRows(const Invoice& invoice, const invoice_pdf::ItbmsTotals& itbms) {
    const QString dollar = QStringLiteral("$ ");
    Rows rows{
        {"Monto base", "%", "$ Impuesto"},
        {dollar + twoDecimals(itbms.baseExento), "Exento", dollar + twoDecimals(itbms.impuestoExento)},
    };
    const struct {
        const char* label;
        double base;
        double tax;
    } rates[] = {{"7", itbms.base7, itbms.impuesto7},
                 {"10", itbms.base10, itbms.impuesto10},
                 {"15", itbms.base15, itbms.impuesto15}};
    for (const auto& rate : rates) {
        if (rate.base != 0)
            rows.push_back({dollar + twoDecimals(rate.base), rate.label, dollar + twoDecimals(rate.tax)});
    }
    rows.push_back({QString(), "Total", dollar + asHeld(invoice.totals.dTotGravado)});
    return rows;
}

// A credit note by its document type, or by the invoice it is said to correct.
bool esNotaDeCredito(const Invoice& invoice, const std::optional<FacturaCorregida>& corregida) {
    return corregida || invoice.iDoc == QLatin1String("04") || invoice.iDoc == QLatin1String("06");
}

// The fonts and table styles of the layout, sized for the paper.
struct PdfStyles {
    QFont base;
    QFont title;
    QFont header;
    PdfTableStyle plain;
    PdfTableStyle amounts;
    PdfTableStyle breakdown;
    PdfTableStyle lines;
    PdfTableStyle stacked;
};

PdfStyles pdfStyles(const PapelConfig& papel) {
    PdfStyles styles;
    styles.base = pdfFont(papel.fuenteBase);
    styles.title = pdfFont(papel.fuenteTitulo, true);
    styles.header = pdfFont(papel.fuenteEncabezado);
    PdfTableStyle& plain = styles.plain;
    plain.font = styles.base;
    plain.headerFont = pdfFont(papel.fuenteBase, true);
    plain.padding = papel.margenCelda;
    PdfTableStyle lined = plain;
    lined.lines = true;
    // Amounts stay whole on their line.
    PdfTableStyle& amounts = styles.amounts = lined;
    amounts.wholeColumns = {1};
    PdfTableStyle& breakdown = styles.breakdown = lined;
    breakdown.wholeColumns = {0, 1, 2};
    PdfTableStyle& lines = styles.lines = lined;
    lines.headerRows = 1;
    lines.shadeOddRows = true;
    lines.centreVertically = true;
    lines.wholeColumns = {0, 2, 3, 4, 5};
    PdfTableStyle& stacked = styles.stacked = lines;
    stacked.headerRows = 2;
    stacked.rowsPerRecord = 2;
    stacked.wholeColumns = {0, 1, 2, 3};
    return styles;
}

// The authority's logo and the issuer under it.
void drawIssuer(PdfFlow& flow, const Invoice& invoice, const QImage& logo, const PdfStyles& styles) {
    flow.image(logo, QSizeF(kLogoSide, kLogoSide));
    flow.space(6);
    flow.text(orEmpty(invoice.dNombEm) + u' ' + orEmpty(invoice.dRucEm) + u' ' + orEmpty(invoice.dDV),
              styles.header, Qt::AlignHCenter);
    flow.text(orEmpty(invoice.dDirecEm), styles.header, Qt::AlignHCenter);
    flow.space(12);
}

void drawInvoiceData(PdfFlow& flow, const Invoice& invoice, const QString& fecha, const PdfStyles& styles) {
    flow.space(10);
    flow.text(QStringLiteral("Comprobante Auxiliar de Factura Electrónica"), styles.title);
    flow.rule();
    flow.table(invoiceRows(invoice, fecha), styles.plain);
}

// What the document is, and of a credit note the invoice it corrects.
void drawDocumentKind(PdfFlow& flow, const Invoice& invoice, const std::optional<FacturaCorregida>& corregida,
                      const PdfStyles& styles) {
    flow.space(10);
    flow.rule();
    flow.text(
        esNotaDeCredito(invoice, corregida) ? QStringLiteral("NOTA DE CRÉDITO") : QStringLiteral("FACTURA"),
        styles.title, Qt::AlignHCenter);
    flow.rule();
    if (corregida) {
        // Whoever holds the note can tell which invoice it corrects.
        flow.text(QStringLiteral("Factura de referencia: ") +
                      (corregida->numero.isEmpty() ? QStringLiteral("(sin número)") : corregida->numero),
                  styles.base);
        flow.text(QStringLiteral("CUFE de referencia: ") + corregida->cufe, styles.base);
        flow.rule();
    }
}

// The lines side by side when they fit the paper's width, else stacked.
void drawLines(PdfFlow& flow, const Invoice& invoice, const PdfStyles& styles) {
    const Rows side = lineRows(invoice);
    if (flow.fitsWhole(side, styles.lines))
        flow.table(side, styles.lines);
    else
        flow.table(stackedLineRows(invoice), styles.stacked);
    flow.text(QStringLiteral("Cantidad Items: %1").arg(invoice.items.size()), styles.base);
}

void drawTotals(PdfFlow& flow, const Invoice& invoice, const invoice_pdf::ItbmsTotals& itbms,
                const PdfStyles& styles) {
    flow.space(10);
    flow.table(totalRows(invoice, itbms), styles.amounts);
    flow.space(10);
    flow.table(paymentRows(invoice), styles.amounts);
    flow.space(10);
    flow.table(breakdownRows(invoice, itbms), styles.breakdown);
}

// The authorisation notice and where the document can be looked up: by its CUFE or its QR code.
void drawLookup(PdfFlow& flow, const Invoice& invoice, const QString& notice, const QString& base,
                const std::optional<QrMatrix>& qr, const PdfStyles& styles) {
    flow.rule();
    flow.space(8);
    flow.text(notice, styles.base, Qt::AlignHCenter);
    flow.space(6);
    flow.text(QStringLiteral("Consulte en:") + base + QLatin1String(kLookupPath) +
                  QStringLiteral(" usando el CUFE:"),
              styles.base, Qt::AlignHCenter);
    flow.text(invoice.dId + QStringLiteral(" o escaneando el codigo QR"), styles.base, Qt::AlignHCenter);
    flow.space(12);
    if (qr) flow.qrCode(*qr, kQrSide);
    flow.space(4);
}

// The whole layout, from values only: it runs on the worker thread. `qrContent` and `base` are read
// from the installation settings by the caller.
QByteArray layOutPdf(const Invoice& invoice, bool posterior, const PapelConfig& papel,
                     const std::optional<FacturaCorregida>& corregida, const QString& qrContent,
                     const QString& base) {
    const QImage logo = invoice_pdf::loadLogo();
    const QDateTime emision = invoice_pdf::fechaEmision(invoice.dFechaEm);
    const QString fecha = emision.toString(QStringLiteral("dd/MM/yyyy"));
    const QString notice = invoice_pdf::aviso(invoice, posterior);
    const invoice_pdf::ItbmsTotals itbms = invoice_pdf::calcularItbms(invoice.items);
    const std::optional<QrMatrix> qr =
        qrContent.isEmpty() ? std::nullopt : std::optional<QrMatrix>(QrMatrix::encode(qrContent));
    const PdfStyles styles = pdfStyles(papel);

    const auto draw = [&](PdfFlow& flow) {
        drawIssuer(flow, invoice, logo, styles);
        drawInvoiceData(flow, invoice, fecha, styles);
        drawDocumentKind(flow, invoice, corregida, styles);
        drawLines(flow, invoice, styles);
        drawTotals(flow, invoice, itbms, styles);
        drawLookup(flow, invoice, notice, base, qr, styles);
    };

    // The file's own title says what the document is, as its heading does.
    const QString titulo =
        esNotaDeCredito(invoice, corregida) ? QStringLiteral("Nota de crédito ") : QStringLiteral("Factura ");
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    PdfFlow::write(&out, papel.formatoPagina(int(invoice.items.size())), papel.margenes,
                   titulo + orEmpty(invoice.dNroDF), draw);
    return bytes;
}

// Laid out and compressed on the worker thread, so that the window never waits for it; the texts
// are cut to their rFE lengths first, so that no document makes the layout longer than an invoice's.
QCoro::Task<QByteArray> renderPdf(Invoice invoice, bool posterior, PapelConfig papel,
                                  std::optional<FacturaCorregida> corregida) {
    Invoice capped = invoice_pdf::cappedToRfeLengths(std::move(invoice));
    const QString qrContent = capped.dQRCode ? *capped.dQRCode : generateCodeQr(capped.dId);
    const QString base = lookupBaseUrl();
    QCoro::Task<QByteArray> laying = onWorker(
        [invoice = std::move(capped), posterior, papel = std::move(papel), corregida = std::move(corregida),
         qrContent, base] { return layOutPdf(invoice, posterior, papel, corregida, qrContent, base); });
    co_return co_await std::move(laying);
}

}  // namespace

QCoro::Task<QByteArray> buildPdf(Invoice invoice, bool posterior, std::optional<PapelConfig> papel,
                                 std::optional<FacturaCorregida> corregida) {
    QCoro::Task<QByteArray> rendering = renderPdf(
        std::move(invoice), posterior, papel ? *papel : PapelConfig::termica56mm(), std::move(corregida));
    co_return co_await std::move(rendering);
}

QString getTipoFacturaDescripcion(const QString& iDoc) {
    static const QHash<QString, QString> tipos{
        {"01", "Factura de operación interna"},
        {"02", "Factura de importación"},
        {"03", "Factura de exportación"},
        {"04", "Nota de Crédito referente a una o varias FE"},
        {"05", "Nota de Débito referente a una o varias FE"},
        {"06", "Nota de Crédito genérica"},
        {"07", "Nota de Débito genérica"},
        {"08", "Factura de Zona Franca"},
        {"09", "Reembolso"},
        {"10", "Factura de Operación Extranjera"},
    };
    return tipos.value(iDoc, QStringLiteral("Desconocido"));
}

QString generateCodeQr(const QString& cufe) {
    if (cufe.isEmpty()) return QString();
    return lookupBaseUrl() + QLatin1String(kLookupPath) + u'/' + cufe;
}

namespace invoice_pdf {

ItbmsTotals calcularItbms(const std::vector<Item>& items) {
    // Each line's base and tax rounded as the document writes them, so the breakdown adds up to the
    // totals printed above it.
    struct Grupo {
        double base = 0;
        double impuesto = 0;
    };
    Grupo exento, siete, diez, quince;
    for (const Item& item : items) {
        const QString code = orEmpty(item.dTasaITBMS);
        Grupo* grupo = nullptr;
        double tasa = 0;
        if (code == QLatin1String("00")) {
            grupo = &exento;
        } else if (code == QLatin1String("01")) {
            grupo = &siete;
            tasa = 0.07;
        } else if (code == QLatin1String("02")) {
            grupo = &diez;
            tasa = 0.1;
        } else if (code == QLatin1String("03")) {
            grupo = &quince;
            tasa = 0.15;
        }
        if (!grupo) continue;
        TotalesLinea linea = totalesLinea(number(item.dPrUnit), number(item.dPrUnitDesc),
                                          std::llround(number(item.dCantCodInt)), tasa);
        // The line's net and ITBMS as the document writes them: a credit note's last units of an
        // invoice line hand back an ITBMS that is not the rate times the net.
        bool netoOk = false, itbmsOk = false;
        const double neto = item.dPrItem ? item.dPrItem->toDouble(&netoOk) : 0;
        const double itbms = item.dValITBMS ? item.dValITBMS->toDouble(&itbmsOk) : 0;
        if (netoOk && itbmsOk) {
            linea.neto = redondeadoACentavos(neto);
            linea.itbms = redondeadoACentavos(itbms);
        }
        grupo->base = redondeadoACentavos(grupo->base + linea.neto);
        grupo->impuesto = redondeadoACentavos(grupo->impuesto + linea.itbms);
    }
    ItbmsTotals totals;
    totals.baseExento = exento.base;
    totals.base7 = siete.base;
    totals.impuesto7 = siete.impuesto;
    totals.base10 = diez.base;
    totals.impuesto10 = diez.impuesto;
    totals.base15 = quince.base;
    totals.impuesto15 = quince.impuesto;
    return totals;
}

QDateTime fechaEmision(const std::optional<QString>& dFechaEm) {
    QString text = orEmpty(dFechaEm);
    // The clock time printed is the one the document shows: an offset after the time is dropped,
    // not applied. The "-" right after the "T" is no offset.
    const qsizetype t = text.indexOf(u'T');
    if (t >= 0) {
        for (qsizetype i = t + 1; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == u'Z' || c == u'+' || (c == u'-' && i != t + 1)) {
                text.truncate(i);
                break;
            }
        }
    }
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ Tt](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    const auto fail = [&]() -> InvoicePdfError {
        return InvoicePdfError(
            QStringLiteral("La fecha de emisión \"%1\" no tiene un formato de fecha válido.")
                .arg(text)
                .toStdString());
    };
    if (!m.hasMatch()) throw fail();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int millis = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millis);
    if (!date.isValid() || !time.isValid()) throw fail();
    if (m.captured(8).isEmpty()) return QDateTime(date, time);
    // A zone left in a text without "T": the instant in UTC, shown in UTC.
    int offset = 0;
    if (!m.captured(9).isEmpty()) {
        offset = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60;
        if (m.captured(9) == QLatin1String("-")) offset = -offset;
    }
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-offset);
}

QString aviso(const Invoice& invoice, bool posterior) {
    if (posterior) {
        const QDateTime limite = fechaEmision(invoice.dFechaEm).addSecs(86400);
        return QStringLiteral(
                   "CAFE de emision posterior, transmisión para la DIRECCIÓN GENERAL DE INGRESOS hasta ") +
               limite.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    QString text = QStringLiteral("Autorizacion DGI: ") + orEmpty(invoice.dProtAut);
    std::optional<QString> fecha;
    try {
        fecha = fechaAutorizacion(invoice);
    } catch (const std::exception&) {
        // Whatever goes wrong with the date leaves the notice without one.
    }
    if (fecha) text += QStringLiteral(" de ") + *fecha;
    return text;
}

QString tipoReceptorDescripcion(const std::optional<QString>& iTipoRec) {
    static const QHash<QString, QString> tipos{
        {"01", "Contribuyente"}, {"02", "Consumidor final"}, {"03", "Gobierno"}, {"04", "Extranjero"}};
    return tipos.value(orEmpty(iTipoRec), QStringLiteral("Desconocido"));
}

QString formaPagoDescripcion(const std::optional<QString>& iFormaPago) {
    static const QHash<QString, QString> formas{
        {"01", "Crédito"}, {"02", "Efectivo"}, {"03", "Tarjeta"}, {"04", "Tarjeta"}, {"08", "Transferencia"}};
    return formas.value(orEmpty(iFormaPago), QStringLiteral("NA"));
}

QString tasaItbmsTexto(const std::optional<QString>& dTasaITBMS) {
    static const QHash<QString, QString> tasas{{"00", "0.0"}, {"01", "0.07"}, {"02", "0.10"}, {"03", "0.15"}};
    return tasas.value(orEmpty(dTasaITBMS), QStringLiteral("0.00"));
}

namespace {

// The field's text cut to `length` characters (whole code points).
void cap(QString& text, qsizetype length) {
    if (text.size() <= length) return;
    qsizetype end = length;
    if (end > 0 && text[end - 1].isHighSurrogate()) --end;
    text.truncate(end);
}
void cap(std::optional<QString>& text, qsizetype length) {
    if (text) cap(*text, length);
}

// The amounts and quantities: at most 11 to 13 digits, a point and 2 or 6 decimals.
constexpr qsizetype kNumberChars = 24;

}  // namespace

Invoice cappedToRfeLengths(Invoice invoice) {
    cap(invoice.dId, 66);
    cap(invoice.dNroDF, 10);
    cap(invoice.dFechaEm, 40);  // with fractions of a second and a zone offset
    cap(invoice.dRucEm, 20);
    cap(invoice.dRucRec, 20);
    cap(invoice.iDoc, 2);
    cap(invoice.dDV, 2);
    cap(invoice.dNombEm, 100);
    cap(invoice.dSucEm, 4);
    cap(invoice.dDirecEm, 100);
    cap(invoice.iTipoRec, 2);
    cap(invoice.dNombRec, 100);
    cap(invoice.dPtoFacDF, 3);
    cap(invoice.dProtAut, 100);
    cap(invoice.dFecProc, 40);
    for (Item& item : invoice.items) {
        cap(item.dDescProd, 500);
        cap(item.dCodProd, 20);
        cap(item.dCantCodInt, kNumberChars);
        cap(item.dPrUnit, kNumberChars);
        cap(item.dPrUnitDesc, kNumberChars);
        cap(item.dValTotItem, kNumberChars);
        cap(item.dTasaITBMS, 2);
    }
    Totals& t = invoice.totals;
    for (std::optional<QString>* amount : {&t.dTotNeto, &t.dTotITBMS, &t.dTotGravado, &t.dVTot, &t.dVlrCuota})
        cap(*amount, kNumberChars);
    cap(t.iFormaPago, 2);
    return invoice;
}

QImage loadLogo() {
    for (const QString& path :
         {QStringLiteral("assets:assets/logo-DGI.png"), QStringLiteral(":/assets/logo-DGI.png")}) {
        if (!QFile::exists(path)) continue;
        QImage logo;
        if (!logo.load(path)) {
            throw InvoicePdfError(
                QStringLiteral("No se pudo leer el logo de la factura (%1).").arg(path).toStdString());
        }
        return logo;
    }
    throw InvoicePdfError("Falta el logo de la factura assets/logo-DGI.png.");
}

}  // namespace invoice_pdf
