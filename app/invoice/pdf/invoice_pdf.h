#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

#include "invoice/pdf/papel_config.h"
#include "invoice/provider/rfe_xml_reader.h"

// The printed form of an electronic invoice, the "Comprobante Auxiliar de Factura Electrónica"
// (CAFE): a PDF for a thermal receipt printer, rendered from the invoice read back from its signed
// document.

// The PDF could not be built: an emission date that does not read as a date, or a logo that
// cannot be loaded.
class InvoicePdfError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The invoice that a credit note corrects: its document number and CUFE.
struct FacturaCorregida {
    QString numero;
    QString cufe;
};

// The PDF file's bytes. `posterior` marks an invoice issued for later transmission (the offline
// road). Without `papel` the layout is PapelConfig::termica56mm(). A credit note (document type
// "04" or "06", or one given `corregida`) is headed as one, and names the invoice it corrects when
// that is given. Throws InvoicePdfError, and the installation settings' error when the look-up
// page's base address is not set.
QCoro::Task<QByteArray> buildPdf(Invoice invoice, bool posterior,
                                 std::optional<PapelConfig> papel = std::nullopt,
                                 std::optional<FacturaCorregida> corregida = std::nullopt);

// The text after "Tipo: " for a document type ("01" ... "10"); "Desconocido" for any other.
QString getTipoFacturaDescripcion(const QString& iDoc);

// The look-up address of an invoice for its QR code: empty for an empty CUFE, else the look-up
// page's base address, "/Consultas/FacturasPorCUFE/" and the CUFE. Throws std::runtime_error when
// the base address is not set.
QString generateCodeQr(const QString& cufe);

// The pieces of the page worked out before it is laid out.
namespace invoice_pdf {

// The tax breakdown over the lines: base = (unit price - unit discount) × quantity and its tax, each
// rounded to cents as the request writes them (invoice/totales.h).
struct ItbmsTotals {
    double baseExento = 0;
    double impuestoExento = 0;
    double base7 = 0;
    double impuesto7 = 0;
    double base10 = 0;
    double impuesto10 = 0;
    double base15 = 0;
    double impuesto15 = 0;

    bool operator==(const ItbmsTotals&) const = default;
};
ItbmsTotals calcularItbms(const std::vector<Item>& items);

// The emission time of `dFechaEm` with any zone offset after the "T" cut off, so the clock time is
// the one the document shows. Throws InvoicePdfError when the text does not read as a date-time.
QDateTime fechaEmision(const std::optional<QString>& dFechaEm);

// "Autorizacion DGI: ..." or, for a posterior invoice, the later-transmission notice with its
// deadline 24 hours after emission.
QString aviso(const Invoice& invoice, bool posterior);

// The texts after "Receptor " and of the payment form, and the ITBMS column of a rate code.
QString tipoReceptorDescripcion(const std::optional<QString>& iTipoRec);
QString formaPagoDescripcion(const std::optional<QString>& iFormaPago);
QString tasaItbmsTexto(const std::optional<QString>& dTasaITBMS);

// The invoice with each text cut to the length of its rFE field (the names and addresses to 100
// characters, a line's description to 500, the CUFE to 66, a code to 20 ...): a document from
// outside cannot make the layout longer than an invoice's. The QR code's content is kept whole.
Invoice cappedToRfeLengths(Invoice invoice);

// The logo of the invoice header: "assets/logo-DGI.png" from the engine's assets folder (the Qt
// search path "assets:"), else the copy compiled into the application library. Throws
// InvoicePdfError when the image found cannot be decoded.
QImage loadLogo();

}  // namespace invoice_pdf
