#pragma once

#include <optional>

#include "service/printing/printing_seam.h"

// The printing service through the CUPS client library. Printers and jobs go to one CUPS
// scheduler: `server` (a socket path, or "host" / "host:port") when given, else the one the client
// is configured for (CUPS_SERVER, client.conf, the local scheduler). Each call opens its own
// connection and closes it again.
class CupsPrintingService : public PrintingService {
  public:
    explicit CupsPrintingService(std::optional<QString> server = std::nullopt);

    QCoro::Task<PrintingInfo> info() override;
    QCoro::Task<std::vector<Printer>> listPrinters() override;
    QCoro::Task<PrintResult> printPdf(Printer printer, QByteArray pdf, QString jobName) override;

  private:
    std::optional<QString> _server;
};

// The page size of the PDF's first page, in whole points, as "Custom.<width>x<height>" (the CUPS
// form of a custom media size); none when the document names none.
std::optional<QString> pdfMediaOption(const QByteArray& pdf);
