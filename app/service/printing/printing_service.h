#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// A printer as the system's printing service reports it.
struct Printer {
    QString name;
    QString url;
    QString model;
    QString location;
    bool isDefault = false;
    bool isAvailable = true;
    // Stopped by its owner: a job it accepts waits in its queue until it is resumed.
    bool isPaused = false;

    bool operator==(const Printer&) const = default;
};

// How a print job ended: printed, or refused or dropped by the service for `reason`.
struct PrintResult {
    bool printed = false;
    QString reason;
};

// What this computer's printing service can do.
struct PrintingInfo {
    bool canPrint = false;
    bool canListPrinters = false;
};

// The printing service could not be reached or did not answer.
class PrintingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The system's printing service: the one seam between the application and the platform's printers.
class PrintingService {
  public:
    virtual ~PrintingService() = default;

    virtual QCoro::Task<PrintingInfo> info() = 0;
    // In the service's own order. Throws PrintingError when the service cannot be asked.
    virtual QCoro::Task<std::vector<Printer>> listPrinters() = 0;
    // Prints `pdf` directly on `printer` as the job `jobName`, on paper of the document's own page
    // size (a receipt's width, not the printer's default sheet); the printer's other settings apply.
    // Not printed when the service refused or dropped the job; throws PrintingError when the
    // service cannot be reached.
    virtual QCoro::Task<PrintResult> printPdf(Printer printer, QByteArray pdf, QString jobName) = 0;
};

// The page size of the PDF's first page, in whole points, as "Custom.<width>x<height>" (the CUPS
// form of a custom media size); none when the document names none.
std::optional<QString> pdfMediaOption(const QByteArray& pdf);

// The process-wide printing service: the CUPS client unless one was set.
std::shared_ptr<PrintingService> sharedPrintingService();
// Replaces the process-wide printing service (tests, another platform); none restores the default.
void setPrintingService(std::unique_ptr<PrintingService> service);

// Prints an issued invoice on the chosen printer, as the job "Factura " + `numeroDocumento`: the
// printer whose name or address is `impresora` trimmed, or the default printer when that is empty.
// Every problem after the capability check is logged at WARNING and swallowed, so a sale is reported
// whether or not it printed; only a failure to learn the capabilities or list the printers throws.
// A job handed to a paused printer waits in its queue: that is said, as a job not printed yet.
QCoro::Task<void> printPdfToSelectedComputerPrinter(QString numeroDocumento, QByteArray pdf,
                                                    QString impresora);
// The same, telling why the invoice was not printed: empty when it was handed to a printer that
// prints it.
QCoro::Task<QString> printIssuedPdf(QString numeroDocumento, QByteArray pdf, QString impresora);
