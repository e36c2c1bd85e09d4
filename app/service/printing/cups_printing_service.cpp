/*
 * Lists printers and prints PDF documents through libcups. Listing and printing each hand one job
 * to the worker thread; the job opens its own connection and closes it on return, so no CUPS state
 * is held between calls. Failures leave in two ways: PrintingError when there is no connection, no
 * printer list, or no answer while a job is created or finished, and a PrintResult with a reason
 * when a printer or job is refused. That reason includes libcups' last error, so it must be read
 * before the next request.
 */
#include "service/printing/cups_printing_service.h"

#include <cups/cups.h>

#include <QRegularExpression>
#include <cmath>
#include <memory>

#include "utils/worker_thread.h"

namespace {

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpCloser>;

// cupsFreeDests needs the length of the array, so the deleter carries it; a single named
// destination is freed as an array of one.
struct DestsFree {
    int count = 0;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

struct OptionsFree {
    int count = 0;
    void operator()(cups_option_t* options) const { cupsFreeOptions(count, options); }
};

struct DestInfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

QString lastError() {
    return QString::fromUtf8(cupsLastErrorString());
}

// Whether the last request got no answer from the scheduler at all.
bool schedulerUnreachable() {
    const ipp_status_t status = cupsLastError();
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL;
}

Connection connectTo(const std::optional<QString>& server) {
    QByteArray host = server ? server->toUtf8() : QByteArray(cupsServer());
    int port = ippPort();
    // "host:port"; a socket path or a bracketed IPv6 address without a port keeps the default.
    const qsizetype colon = host.lastIndexOf(':');
    // A port counts only after any closing bracket: "[::1]:631" has its last colon at 5, past the
    // bracket at 4, and is split, while "[::1]" has it at 2 and stays whole. With neither colon
    // nor bracket both searches give -1 and the test fails.
    if (!host.startsWith('/') && colon > host.lastIndexOf(']')) {
        bool ok = false;
        const int given = host.mid(colon + 1).toInt(&ok);
        if (ok) {
            port = given;
            host.truncate(colon);
        }
    }
    http_t* http =
        httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http) {
        throw PrintingError(QStringLiteral("No se pudo conectar con el servicio de impresión %1: %2")
                                .arg(QString::fromUtf8(host), lastError())
                                .toStdString());
    }
    return Connection(http);
}

// cupsGetOption gives null for an option the destination lacks, which becomes an empty string
// here. printerOf relies on that for its address fallback, and a queue that reports no accepting
// state counts as accepting.
QString option(const cups_dest_t& dest, const char* name) {
    return QString::fromUtf8(cupsGetOption(name, dest.num_options, dest.options));
}

Printer printerOf(const cups_dest_t& dest) {
    Printer printer;
    printer.name = QString::fromUtf8(dest.name);
    // The name takes the form queue/instance, which printOn splits again to find the same
    // destination.
    if (dest.instance) printer.name += u'/' + QString::fromUtf8(dest.instance);
    printer.url = option(dest, "printer-uri-supported");
    if (printer.url.isEmpty()) printer.url = option(dest, "device-uri");
    printer.model = option(dest, "printer-make-and-model");
    printer.location = option(dest, "printer-location");
    printer.isDefault = dest.is_default != 0;
    // A stopped queue, or one that refuses new jobs, prints nothing.
    printer.isPaused = option(dest, "printer-state") == QLatin1String("5");
    printer.isAvailable =
        !printer.isPaused && option(dest, "printer-is-accepting-jobs") != QLatin1String("false");
    return printer;
}

PrintResult refused(const QString& what) {
    return PrintResult{false, what + QStringLiteral(": ") + lastError()};
}

}  // namespace

std::optional<QString> pdfMediaOption(const QByteArray& pdf) {
    // Qt's PDF writer gives every page its box as whole points: "/MediaBox [0 0 227 600]".
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*(-?[0-9.]+)\\s+(-?[0-9.]+)\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
    // Latin-1 maps each byte to one character, so binary data cannot upset the search, which takes
    // the first box within the first 1 MiB.
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf.left(1 << 20)));
    if (!m.hasMatch()) return std::nullopt;
    // The box holds two corners, so the size is their difference: [10 20 237 620] is 227 by 600
    // and yields "Custom.227x600", which CUPS reads as points when no unit follows.
    const double ancho = m.captured(3).toDouble() - m.captured(1).toDouble();
    const double alto = m.captured(4).toDouble() - m.captured(2).toDouble();
    if (!(ancho > 0) || !(alto > 0)) return std::nullopt;
    return QStringLiteral("Custom.%1x%2").arg(std::lround(ancho)).arg(std::lround(alto));
}

CupsPrintingService::CupsPrintingService(std::optional<QString> server) : _server(std::move(server)) {}

QCoro::Task<PrintingInfo> CupsPrintingService::info() {
    co_return PrintingInfo{true, true};
}

namespace {

std::vector<Printer> destinations(const std::optional<QString>& server) {
    const Connection http = connectTo(server);
    cups_dest_t* raw = nullptr;
    const int count = cupsGetDests2(http.get(), &raw);
    // Owns the array from here on, so it is freed even when the check below throws; raw stays
    // readable while dests lives.
    const std::unique_ptr<cups_dest_t, DestsFree> dests(raw, DestsFree{count});
    // A scheduler without queues answers "not found"; anything worse is a failure.
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        throw PrintingError(QStringLiteral("El servicio de impresión no dio la lista de impresoras: %1")
                                .arg(lastError())
                                .toStdString());
    }
    std::vector<Printer> printers;
    printers.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) printers.push_back(printerOf(raw[i]));
    return printers;
}

PrintResult printOn(const std::optional<QString>& server, const Printer& printer, const QByteArray& pdf,
                    const QString& jobName) {
    const Connection http = connectTo(server);
    const qsizetype slash = printer.name.indexOf(u'/');
    // left() with -1 returns the whole name, so a printer without an instance needs no case of its
    // own.
    const QByteArray queue = printer.name.left(slash).toUtf8();
    const QByteArray instance = slash < 0 ? QByteArray() : printer.name.mid(slash + 1).toUtf8();
    const QByteArray title = jobName.toUtf8();

    const std::unique_ptr<cups_dest_t, DestsFree> dest(
        cupsGetNamedDest(http.get(), queue.constData(), instance.isEmpty() ? nullptr : instance.constData()),
        DestsFree{1});
    if (!dest) return refused(QStringLiteral("La impresora %1 ya no existe").arg(printer.name));
    const std::unique_ptr<cups_dinfo_t, DestInfoFree> info(cupsCopyDestInfo(http.get(), dest.get()));
    if (!info) return refused(QStringLiteral("La impresora %1 no respondió").arg(printer.name));

    // The receipt's own page size: without it the queue's default sheet (A4, Letter) is used and a
    // narrow receipt comes out on a whole page.
    cups_option_t* options = nullptr;
    int optionCount = 0;
    if (const std::optional<QString> media = pdfMediaOption(pdf))
        optionCount = cupsAddOption("media", media->toUtf8().constData(), optionCount, &options);
    // Takes ownership only after the option is added, because cupsAddOption allocates the array
    // and sets the pointer.
    const std::unique_ptr<cups_option_t, OptionsFree> heldOptions(options, OptionsFree{optionCount});
    int job = 0;
    if (cupsCreateDestJob(http.get(), dest.get(), info.get(), &job, title.constData(), optionCount, options) >
            IPP_STATUS_OK_EVENTS_COMPLETE ||
        job == 0) {
        // No answer from the scheduler is thrown, while an answer that declines the job is
        // returned as a result with its reason.
        if (schedulerUnreachable()) throw PrintingError(lastError().toStdString());
        return refused(QStringLiteral("No se aceptó el trabajo"));
    }
    // The job carries the media; the document itself goes without options.
    if (cupsStartDestDocument(http.get(), dest.get(), info.get(), job, title.constData(), CUPS_FORMAT_PDF, 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(http.get(), pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE) {
        // The reason is taken first, because cancelling is a request of its own and can overwrite
        // the last error. The job already exists by now, so without the cancel it would be left
        // behind without its whole document.
        const PrintResult result = refused(QStringLiteral("No se pudo enviar el documento"));
        cupsCancelDestJob(http.get(), dest.get(), job);
        return result;
    }
    // Finishing collects the scheduler's verdict on the document. Success here means the job was
    // accepted, not that the paper has come out.
    if (cupsFinishDestDocument(http.get(), dest.get(), info.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        if (schedulerUnreachable()) throw PrintingError(lastError().toStdString());
        return refused(QStringLiteral("No se terminó el trabajo"));
    }
    return PrintResult{true, QString()};
}

}  // namespace

// The CUPS client reads its configuration files and talks to the scheduler with blocking calls:
// both run on the worker thread, and libcups keeps its last error per thread, so each whole exchange
// runs there as one job.
QCoro::Task<std::vector<Printer>> CupsPrintingService::listPrinters() {
    // The lambda carries a copy of the server name, so the job reads no member of this object from
    // the worker thread.
    QCoro::Task<std::vector<Printer>> listed = onWorker([server = _server] { return destinations(server); });
    co_return co_await std::move(listed);
}

QCoro::Task<PrintResult> CupsPrintingService::printPdf(Printer printer, QByteArray pdf, QString jobName) {
    // The coroutine's own parameters are moved into the job, which then owns the printer, the
    // bytes and the name while it runs.
    QCoro::Task<PrintResult> printed =
        onWorker([server = _server, printer = std::move(printer), pdf = std::move(pdf),
                  jobName = std::move(jobName)] { return printOn(server, printer, pdf, jobName); });
    co_return co_await std::move(printed);
}
