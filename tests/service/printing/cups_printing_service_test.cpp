/*
 * Runs the CUPS printing service, and the print functions that sit on it, against two schedulers
 * started once for the whole suite: one with five queues, one with none. Results are judged from
 * the scheduler's side over separate libcups connections, which give a job's queue, title, state
 * and paper size, while the output file gives the bytes printed. Job ids carry over from test to
 * test, so a test notes the highest id before it prints and then looks only at higher ones.
 * Failures that do not throw are read from the warnings collected through the Logger.
 */
#include "service/printing/cups_printing_service.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <memory>

#include "service/printing/printing_service.h"
#include "support/cups_test_server.h"
#include "support/test_env.h"
#include "utils/logger.h"

namespace cups_printing_service_test {

using kestrova::test::CupsTestServer;
using kestrova::test::run;
using kestrova::test::spinUntil;

// The states are ordered numbers in IPP, from pending (3) through stopped (6) to completed (9), so
// the tests compare them with < and >=.
struct JobSeen {
    int id = 0;
    QString queue;
    QString title;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
};

// Every job the scheduler at `socket` knows, finished ones included.
std::vector<JobSeen> jobsOn(const QString& socket) {
    std::vector<JobSeen> seen;
    http_t* http = httpConnect2(socket.toUtf8().constData(), 0, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    // An unreachable scheduler looks the same as one without jobs: both give an empty list.
    if (!http) return seen;
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    // The texts are copied into QStrings here because cupsFreeJobs below frees the originals. A
    // count of zero or less adds nothing.
    for (int i = 0; i < count; ++i)
        seen.push_back(
            {jobs[i].id, QString::fromUtf8(jobs[i].dest), QString::fromUtf8(jobs[i].title), jobs[i].state});
    cupsFreeJobs(count, jobs);
    httpClose(http);
    return seen;
}

class CupsPrintingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The reason is kept so that SetUp can skip each test with it. Returning here leaves both
        // servers null, which the resets at the end of the suite accept.
        if (const auto reason = CupsTestServer::unavailableReason()) {
            _skipReason = "No CUPS test server: " + reason->toStdString();
            return;
        }
        // One queue is the default, one refuses jobs, and one takes them but is stopped. The four
        // with an empty model are expected in the listing as "Kestrova test printer".
        _server = std::make_unique<CupsTestServer>(std::vector<CupsTestServer::Queue>{
            {"b", "Caja 2", "Xprinter XP-T371U"},
            {"A", "", ""},
            {"c", "Oficina", "", /*isDefault*/ true},
            {"cerrada", "", "", false, /*accepting*/ false},
            {"parada", "", "", false, true, /*stopped*/ true},
        });
        _empty = std::make_unique<CupsTestServer>(std::vector<CupsTestServer::Queue>{});
        QString error;
        // The || stops at the first failure, so the message belongs to the server that failed. It
        // is kept for SetUp, where the ASSERT fails each test with it.
        if (!_server->start(&error) || !_empty->start(&error)) _startError = error.toStdString();
        // The client's own configuration points at the test server, so the default service uses it.
        qputenv("CUPS_SERVER", _server->socket().toUtf8());
        // Null drops any server name libcups already holds for this thread, so the next default
        // connection works it out again and finds the CUPS_SERVER just set. The last check of
        // ListsTheQueues relies on that.
        cupsSetServer(nullptr);
    }
    static void TearDownTestSuite() {
        _server.reset();
        _empty.reset();
    }

    void SetUp() override {
        if (!_skipReason.empty()) GTEST_SKIP() << _skipReason;
        ASSERT_TRUE(_startError.empty()) << _startError;
        // Only the message is kept, not the record's error text, so the tests compare plain
        // sentences. The callback captures this and must be unsubscribed before the fixture goes.
        _subscription = Logger::subscribe([this](const LogRecord& r) {
            if (r.level >= LogLevel::WARNING) _warnings.push_back(r.message);
        });
    }
    // Runs after a skipped or failed SetUp as well, when _subscription is still 0.
    void TearDown() override {
        Logger::unsubscribe(_subscription);
        setPrintingService(nullptr);
    }

    // Has the header and end mark of a PDF but no page and no page size. Different markers give
    // different bytes, so the output shows which document was printed.
    static QByteArray pdf(const QString& marker) { return "%PDF-1.4\n% " + marker.toUtf8() + "\n%%EOF\n"; }

    // The job's queue and title once the scheduler has finished it.
    static std::optional<JobSeen> finishedJob(const QString& socket, int after) {
        std::optional<JobSeen> found;
        // Asks the scheduler again until a job newer than `after` has reached state 6 or above.
        // That takes in stopped, cancelled and aborted jobs as well as completed ones, so callers
        // check the state themselves. The result is empty if the wait ends without such a job.
        spinUntil([&] {
            for (const JobSeen& job : jobsOn(socket)) {
                if (job.id > after && job.state >= IPP_JSTATE_STOPPED) found = job;
            }
            return found.has_value();
        });
        return found;
    }

    // Gives 0 when there are no jobs or no answer; CUPS job ids are positive, so a later `id > 0`
    // accepts any job.
    static int lastJobId(const QString& socket) {
        int last = 0;
        for (const JobSeen& job : jobsOn(socket)) last = std::max(last, job.id);
        return last;
    }

    static inline std::unique_ptr<CupsTestServer> _server;
    static inline std::unique_ptr<CupsTestServer> _empty;
    static inline std::string _skipReason;
    static inline std::string _startError;
    QStringList _warnings;
    int _subscription = 0;
};

TEST_F(CupsPrintingTest, ListsTheQueues) {
    CupsPrintingService service(_server->socket());
    const PrintingInfo info = run(service.info());
    EXPECT_TRUE(info.canPrint);
    EXPECT_TRUE(info.canListPrinters);

    std::vector<Printer> printers = run(service.listPrinters());
    // Sorted to line up with expected[], whatever order the scheduler lists in. The comparison
    // goes by character code, so "A" (65) comes before "b" (98).
    std::sort(printers.begin(), printers.end(),
              [](const Printer& a, const Printer& b) { return a.name < b.name; });
    // Fatal, because the loop below indexes expected[] by the position in printers, and a sixth
    // printer would read past its end.
    ASSERT_EQ(printers.size(), 5u);
    struct Expected {
        const char* name;
        const char* location;
        const char* model;
        bool isDefault;
        // False for "cerrada", which refuses jobs, and for "parada", which is stopped: either is
        // enough.
        bool isAvailable;
    } expected[] = {
        {"A", "", "Kestrova test printer", false, true},
        {"b", "Caja 2", "Xprinter XP-T371U", false, true},
        {"c", "Oficina", "Kestrova test printer", true, true},
        {"cerrada", "", "Kestrova test printer", false, false},
        {"parada", "", "Kestrova test printer", false, false},
    };
    for (std::size_t i = 0; i < printers.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(printers[i].name, expected[i].name);
        EXPECT_EQ(printers[i].location, expected[i].location);
        EXPECT_EQ(printers[i].model, expected[i].model);
        EXPECT_EQ(printers[i].isDefault, expected[i].isDefault);
        EXPECT_EQ(printers[i].isAvailable, expected[i].isAvailable);
        EXPECT_TRUE(printers[i].url.endsWith(QString("/printers/") + expected[i].name))
            << printers[i].url.toStdString();
    }

    // The client's configured server (CUPS_SERVER) when none is given.
    EXPECT_EQ(run(CupsPrintingService().listPrinters()).size(), 5u);
}

TEST_F(CupsPrintingTest, PrintsOnTheChosenQueueUnderTheInvoiceNumber) {
    setPrintingService(std::make_unique<CupsPrintingService>(_server->socket()));
    // The second case needs the address of A, which is known only from a listing. The temporary
    // service lives until the end of the full expression, so it outlasts run().
    const std::vector<Printer> printers = run(CupsPrintingService(_server->socket()).listPrinters());
    const auto a =
        std::find_if(printers.begin(), printers.end(), [](const Printer& p) { return p.name == "A"; });
    ASSERT_NE(a, printers.end());

    struct Case {
        const char* name;
        QString impresora;
        QString queue;
        QString numero;
    } cases[] = {
        {"name with blanks around it", "  b  ", "b", "0000000101"},
        {"address of a queue", a->url, "A", "0000000102"},
        {"empty: the default queue", "", "c", "0000000103"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be read before printing: taken later, it could already include the new job, and
        // finishedJob would then wait for one that never comes.
        const int before = lastJobId(_server->socket());
        const QByteArray document = pdf(c.numero);
        run(printPdfToSelectedComputerPrinter(c.numero, document, c.impresora));
        EXPECT_TRUE(_warnings.isEmpty()) << _warnings.join("\n").toStdString();

        const std::optional<JobSeen> job = finishedJob(_server->socket(), before);
        ASSERT_TRUE(job) << _server->errorLog().toStdString();
        EXPECT_EQ(job->queue, c.queue);
        EXPECT_EQ(job->title, "Factura " + c.numero);
        EXPECT_EQ(job->state, IPP_JSTATE_COMPLETED);
        QFile out(_server->outputFile(c.queue));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << _server->errorLog().toStdString();
        EXPECT_EQ(out.readAll(), document);
    }
}

TEST_F(CupsPrintingTest, NothingPrintedWhenThePrinterIsMissingOrRefuses) {
    setPrintingService(std::make_unique<CupsPrintingService>(_server->socket()));
    const int before = lastJobId(_server->socket());

    run(printPdfToSelectedComputerPrinter("0000000201", pdf("zeta"), "zeta"));
    EXPECT_EQ(_warnings, QStringList{"No se encontro la impresora seleccionada."});
    _warnings.clear();

    // A queue that accepts no jobs refuses it; the caller goes on.
    run(printPdfToSelectedComputerPrinter("0000000202", pdf("cerrada"), "cerrada"));
    EXPECT_EQ(_warnings, QStringList{"No se pudo imprimir."});
    // Ids only grow, so an unchanged highest id means that neither print created a job.
    EXPECT_EQ(lastJobId(_server->socket()), before);
}

// A one-page PDF of the given size in millimetres, written by Qt's own PDF writer as the receipts are.
QByteArray receiptPdf(double anchoMm, double altoMm) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block matters: leaving it destroys the painter and then the writer, which
        // completes the PDF in the buffer. Read any earlier, the data would be an unfinished file.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(anchoMm, altoMm), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.drawText(QPointF(10, 100), "CAFE500");
    }
    return buffer.data();
}

// The "media" the scheduler recorded for a job.
QString jobMedia(const QString& socket, int jobId) {
    http_t* http = httpConnect2(socket.toUtf8().constData(), 0, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    if (!http) return {};
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    // The URI only names the job; the request travels over the socket already connected.
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // cupsDoRequest frees the request itself, also on failure, so only the response is deleted
    // below.
    ipp_t* response = cupsDoRequest(http, request, "/");
    QString media;
    // IPP_TAG_ZERO accepts any value type. With a null response or no such attribute the search
    // gives null, and media stays empty.
    if (ipp_attribute_t* a = ippFindAttribute(response, "media", IPP_TAG_ZERO))
        media = QString::fromUtf8(ippGetString(a, 0, nullptr));
    ippDelete(response);
    httpClose(http);
    return media;
}

TEST_F(CupsPrintingTest, AJobGoesOnTheReceiptsOwnPaperSize) {
    // The expected sizes are in points, 72 to the inch, rounded: 80 mm / 25.4 * 72 = 226.8 gives
    // 227 and 150 mm gives 425.2, so 425. Likewise 56 x 300 mm is 158.7 x 850.4, so 159x850.
    const struct {
        const char* what;
        double ancho, alto;
        const char* media;
    } casos[] = {
        {"80 mm receipt", 80, 150, "Custom.227x425"},
        {"56 mm receipt", 56, 300, "Custom.159x850"},
    };
    setPrintingService(std::make_unique<CupsPrintingService>(_server->socket()));
    for (const auto& c : casos) {
        SCOPED_TRACE(c.what);
        const QByteArray document = receiptPdf(c.ancho, c.alto);
        EXPECT_EQ(pdfMediaOption(document), QString(c.media));
        const int before = lastJobId(_server->socket());
        EXPECT_EQ(run(printIssuedPdf("0000000501", document, "b")), QString());
        const std::optional<JobSeen> job = finishedJob(_server->socket(), before);
        ASSERT_TRUE(job) << _server->errorLog().toStdString();
        EXPECT_EQ(job->state, IPP_JSTATE_COMPLETED);
        // The option computed from the PDF must also have reached the scheduler with the job.
        EXPECT_EQ(jobMedia(_server->socket(), job->id), c.media);
    }
    // A document that names no page size goes with the queue's own.
    EXPECT_EQ(pdfMediaOption(pdf("sin caja")), std::nullopt);
}

// A paused printer takes the job and holds it: the sale is told that it waits, not that it printed.
TEST_F(CupsPrintingTest, APausedPrinterSaysTheJobWaitsInItsQueue) {
    setPrintingService(std::make_unique<CupsPrintingService>(_server->socket()));
    const int before = lastJobId(_server->socket());
    const QString said = run(printIssuedPdf("0000000601", receiptPdf(80, 100), "parada"));
    EXPECT_EQ(said,
              "La impresora \"parada\" está en pausa: el trabajo quedó en su cola y se imprimirá "
              "cuando se reanude la impresora.");
    bool waiting = false;
    // finishedJob would wait in vain here, since a held job stays below state 6. The id check
    // leaves out jobs of earlier tests.
    for (const JobSeen& job : jobsOn(_server->socket()))
        if (job.id > before && job.queue == "parada" && job.state < IPP_JSTATE_STOPPED) waiting = true;
    EXPECT_TRUE(waiting);
    ASSERT_EQ(_warnings.size(), 1);
    EXPECT_TRUE(_warnings[0].contains("en pausa"));
}

TEST_F(CupsPrintingTest, NoPrintersAtAll) {
    CupsPrintingService service(_empty->socket());
    // A scheduler that answers but has no queues gives an empty list, not an error.
    EXPECT_TRUE(run(service.listPrinters()).empty());

    setPrintingService(std::make_unique<CupsPrintingService>(_empty->socket()));
    for (const QString& impresora : {QString(), QString("b")}) {
        // Each round expects exactly one warning, so the one from the round before has to go.
        _warnings.clear();
        run(printPdfToSelectedComputerPrinter("0000000301", pdf("none"), impresora));
        EXPECT_EQ(_warnings, QStringList{"No se encontro la impresora seleccionada."});
    }
}

TEST_F(CupsPrintingTest, SchedulerNotRunning) {
    // A path beside the real socket where nothing listens: it acts as a stopped scheduler while
    // the shared one stays up for the other tests.
    const QString gone = _server->socket() + ".gone";
    EXPECT_THROW(run(CupsPrintingService(gone).listPrinters()), PrintingError);
    EXPECT_THROW(run(CupsPrintingService(gone).printPdf(Printer{"b", "", "", "", false, true}, pdf("gone"),
                                                        "Factura 1")),
                 PrintingError);

    // The list is the one failure that reaches the caller of a print.
    setPrintingService(std::make_unique<CupsPrintingService>(gone));
    EXPECT_THROW(run(printPdfToSelectedComputerPrinter("0000000401", pdf("gone"), "b")), PrintingError);
}

}  // namespace cups_printing_service_test
