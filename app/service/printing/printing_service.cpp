/*
 * Keeps one process-wide printing service and sends an invoice's PDF through it, turning a refused
 * job into a sentence that can be shown. printIssuedPdf takes its own reference to the service,
 * asks what it can do, lists the printers, picks one and hands the job over. An empty string is
 * its answer for a job accepted by a printer that is not paused. printPdfToSelectedComputerPrinter
 * takes the same path and drops the answer.
 */
#include "service/printing/printing_service.h"

#include "service/printing/cups_printing_service.h"
#include "utils/logger.h"

namespace {

// Gives a reference to the pointer itself, so the getter and the setter below work on the same
// slot. It starts null and is built on first use.
std::shared_ptr<PrintingService>& current() {
    static std::shared_ptr<PrintingService> service;
    return service;
}

// The first match in the service's order wins. The result points into `printers`, so it is valid
// only while that vector lives, and is null when nothing matches.
const Printer* choosePrinter(const std::vector<Printer>& printers, const QString& nombre) {
    for (const Printer& printer : printers) {
        if (nombre.isEmpty() ? printer.isDefault : printer.name == nombre || printer.url == nombre)
            return &printer;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<PrintingService> sharedPrintingService() {
    auto& service = current();
    if (!service) service = std::make_shared<CupsPrintingService>();
    return service;
}

void setPrintingService(std::unique_ptr<PrintingService> service) {
    current() = std::move(service);
}

QCoro::Task<QString> printIssuedPdf(QString numeroDocumento, QByteArray pdf, QString impresora) {
    // Held for the whole call, so replacing the process-wide service cannot pull it away mid-job.
    const std::shared_ptr<PrintingService> service = sharedPrintingService();
    // Named first, so the warnings below follow the document and printer they are about.
    appLog().info(QStringLiteral("Impresión del documento %1 en la impresora %2")
                      .arg(numeroDocumento, impresora.trimmed().isEmpty()
                                                ? QStringLiteral("predeterminada")
                                                : u'"' + impresora.trimmed() + u'"'));
    // This call and listPrinters stay outside the try below, so a PrintingError from either
    // reaches the caller.
    const PrintingInfo info = co_await service->info();
    if (!info.canPrint) {
        appLog().warning(QStringLiteral("Esta computadora no permite imprimir."));
        co_return QStringLiteral("Esta computadora no permite imprimir.");
    }
    if (!info.canListPrinters) {
        appLog().warning(QStringLiteral("Esta computadora no permite listar impresoras."));
        co_return QStringLiteral("Esta computadora no permite listar impresoras.");
    }
    const QString nombre = impresora.trimmed();
    const std::vector<Printer> printers = co_await service->listPrinters();
    const Printer* printer = choosePrinter(printers, nombre);
    if (!printer) {
        appLog().warning(QStringLiteral("No se encontro la impresora seleccionada."));
        co_return nombre.isEmpty() ? QStringLiteral("No hay una impresora predeterminada.")
                                   : QStringLiteral("No se encontró la impresora \"%1\".").arg(nombre);
    }
    const QString trabajo = QStringLiteral("Factura ") + numeroDocumento;
    // Support reads which document went to which printer; the document's number is no personal data.
    const QString donde = QStringLiteral("%1 en la impresora \"%2\"").arg(trabajo, printer->name);
    // isPaused is read from this copy after the job is sent, so it tells the printer's state at
    // listing time.
    const Printer elegida = *printer;
    try {
        const PrintResult result = co_await service->printPdf(elegida, pdf, trabajo);
        if (!result.printed) {
            appLog().warning(QStringLiteral("No se pudo imprimir."),
                             donde + QStringLiteral(": ") + result.reason);
            // An empty reason would read as success to the caller, so a general sentence takes its
            // place.
            co_return result.reason.isEmpty() ? QStringLiteral("La impresora no aceptó el trabajo.")
                                              : result.reason;
        }
    } catch (const std::exception& error) {
        appLog().warning(QStringLiteral("No se encontró la impresora seleccionada. Error: ") +
                             QString::fromUtf8(error.what()),
                         donde);
        co_return QString::fromUtf8(error.what());
    }
    // The service took the job, yet the caller gets text: the paper is not out until the printer
    // is resumed.
    if (elegida.isPaused) {
        appLog().warning(QStringLiteral("La impresora está en pausa: el trabajo espera en su cola."), donde);
        co_return QStringLiteral(
            "La impresora \"%1\" está en pausa: el trabajo quedó en su cola y se imprimirá "
            "cuando se reanude la impresora.")
            .arg(elegida.name);
    }
    appLog().info(
        QStringLiteral("Documento %1 enviado a la impresora \"%2\"").arg(numeroDocumento, printer->name));
    co_return QString();
}

QCoro::Task<void> printPdfToSelectedComputerPrinter(QString numeroDocumento, QByteArray pdf,
                                                    QString impresora) {
    // The returned text can be dropped because printIssuedPdf has already logged it.
    QCoro::Task<QString> imprimiendo =
        printIssuedPdf(std::move(numeroDocumento), std::move(pdf), std::move(impresora));
    co_await std::move(imprimiendo);
}
