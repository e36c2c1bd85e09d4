#pragma once

#include <optional>
#include <vector>

#include "service/printing/printing_service.h"

namespace kestrova::test {

// A printing service that says what the test wants it to say and keeps every job it is given.
// Its answers are copied out explicitly: QCoro 0.8 moves from a named non-const lvalue given to
// co_return, which would empty the members after the first answer.
class FakePrintingService : public PrintingService {
  public:
    struct Job {
        Printer printer;
        QByteArray pdf;
        QString name;
    };

    PrintingInfo capabilities{true, true};
    std::vector<Printer> printers;
    // Thrown by listPrinters (as PrintingError) when set.
    std::optional<QString> listFailure;
    // Thrown by printPdf (as PrintingError) when set.
    std::optional<QString> printFailure;
    PrintResult printResult{true, QString()};
    std::vector<Job> jobs;
    int listCalls = 0;

    QCoro::Task<PrintingInfo> info() override { co_return PrintingInfo(capabilities); }
    QCoro::Task<std::vector<Printer>> listPrinters() override {
        ++listCalls;
        if (listFailure) throw PrintingError(listFailure->toStdString());
        co_return std::vector<Printer>(printers);
    }
    QCoro::Task<PrintResult> printPdf(Printer printer, QByteArray pdf, QString jobName) override {
        if (printFailure) throw PrintingError(printFailure->toStdString());
        jobs.push_back(Job{printer, pdf, jobName});
        co_return PrintResult(printResult);
    }
};

}  // namespace kestrova::test
