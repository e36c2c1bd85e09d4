#pragma once

// What an implementation of the system's printing service provides (cups_printing_service.h, the
// tests' fakes); printing_service.h holds the process-wide one and what prints through it.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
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
