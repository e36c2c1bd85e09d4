#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <memory>

#include "service/printing/printing_seam.h"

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
