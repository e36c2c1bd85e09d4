#pragma once

// The import and export steps that the customers and the products workbooks share. `Layout` gives
// parse(), encode(), the store and read operations and the texts of its kind of record.

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "model/database_error.h"
#include "service/database/archivos_propios.h"
#include "service/workbook/workbook_feed_read.h"
#include "service/workbook/workbook_import.h"
#include "utils/avance_de_lectura.h"
#include "utils/logger.h"
#include "utils/workbook/workbook_reader.h"
#include "utils/workbook/workbook_writer.h"
#include "utils/worker_thread.h"

namespace workbook_flow {

// How often the bar shows how far a workbook has been read.
constexpr int kWorkbookProgressMs = 250;

// The rows the store refused, named by where they stand in the file.
template <typename Layout, typename Origins>
WorkbookOutcome refusedByTheStore(const RegistroRechazado& e, const Origins& origins) {
    std::vector<WorkbookRowRefusal> refused;
    for (const RegistroRechazado::Rechazo& r : e.rechazos())
        refused.push_back(
            {origins[r.index], r.cause.isUniqueViolation() ? Layout::duplicateText() : r.cause.message()});
    return WorkbookOutcome{WorkbookOutcome::Kind::refused,
                           workbookRefusalText(Layout::singularText(), refused)};
}

// The store failed as a whole: nothing of the file was kept.
inline WorkbookOutcome notStored(const DatabaseError& e) {
    appLog().severe(QStringLiteral("Importación de Excel fallida"), e.message());
    return WorkbookOutcome{WorkbookOutcome::Kind::refused,
                           QStringLiteral("No se guardó ningún registro: ") + e.message()};
}

template <typename Layout>
QCoro::Task<WorkbookOutcome> importFile(std::optional<QString> path, Database::ListProgress progress,
                                        std::function<bool()> stopped = {}) {
    using Kind = WorkbookOutcome::Kind;
    if (!path) co_return WorkbookOutcome{Kind::noFile, QStringLiteral("No se cargó el archivo.")};

    // Read and parsed on the worker thread: the window keeps painting (and the bar moving, from how
    // far the read has gone) however large the file. A page closed meanwhile stops the read and gets
    // nothing stored. What the parse made is freed on the worker too: a million rows take longer to
    // free than a frame.
    using Parsed =
        decltype(Layout::parse(std::vector<WorkbookSheet>{}, QDateTime{}, WorkbookParseProgress{}));
    struct FreedOnWorker {
        std::shared_ptr<Parsed> parsed;
        ~FreedOnWorker() { freeOnWorker(std::move(parsed)); }
    };
    FreedOnWorker held;
    auto avance = std::make_shared<AvanceDeLectura>();
    {
        QTimer reloj;
        reloj.setInterval(kWorkbookProgressMs);
        QObject::connect(&reloj, &QTimer::timeout, &reloj, [avance, &progress, &stopped] {
            if (stopped && stopped()) avance->detener = true;
            const int64_t total = avance->total;
            if (progress && total > 0) progress(size_t(1000 * avance->hecho / total), 1000);
        });
        reloj.start();
        try {
            QCoro::Task<std::shared_ptr<Parsed>> reading =
                onWorker([file = *path, now = QDateTime::currentDateTime(), avance] {
                    // In thousandths: the read up to 800, the parse of its rows the rest.
                    avance->total = 1000;
                    const auto leyendo = [&avance](qint64 done, qint64 total) {
                        avance->hecho = total > 0 ? 800 * done / total : 0;
                        return !avance->detener;
                    };
                    const std::vector<WorkbookSheet> sheets =
                        WorkbookReader::read(file, WorkbookReader::Limits{}, leyendo);
                    const auto convirtiendo = [&avance](size_t done, size_t total) {
                        avance->hecho = 800 + int64_t(total > 0 ? 200 * done / total : 0);
                    };
                    return std::make_shared<Parsed>(Layout::parse(sheets, now, convirtiendo));
                });
            held.parsed = co_await std::move(reading);
        } catch (const WorkbookReadStopped& e) {
            co_return WorkbookOutcome{Kind::stopped, e.message()};
        } catch (const WorkbookError& e) {
            co_return WorkbookOutcome{Kind::unreadable,
                                      QStringLiteral("No se pudo leer el archivo: ") + e.message()};
        }
    }
    Parsed& parsed = *held.parsed;
    if (stopped && stopped()) co_return WorkbookOutcome{Kind::stopped, WorkbookReadStopped().message()};
    if (!parsed.headersOk)
        co_return WorkbookOutcome{Kind::wrongHeaders,
                                  QStringLiteral("El archivo no tiene las columnas correctas.")};
    // All or nothing: one unreadable row, or one the database refuses, stores no row of the file.
    if (!parsed.refused.empty())
        co_return WorkbookOutcome{Kind::refused, workbookRefusalText(Layout::singularText(), parsed.refused)};

    const size_t total = parsed.records.size();
    try {
        co_await Layout::store(std::move(parsed.records), std::move(progress));
    } catch (const RegistroRechazado& e) {
        co_return refusedByTheStore<Layout>(e, parsed.origins);
    } catch (const DatabaseError& e) {
        co_return notStored(e);
    }
    co_return WorkbookOutcome{Kind::done, Layout::importedText(), total};
}

// How often a read that stores as it goes asks whether its page is still open: a page closed during
// the read stops it, and nothing is stored.
constexpr int kStopCheckMs = 20;

// importFile() for a Layout that also gives `Record`, headers(), fromRow() and storeArriving(): the
// rows are stored while the rest of the file is read. The worker thread reads and gives the records
// in chunks; the storage thread writes each into the import's one transaction as it comes, and
// commits once the whole file has been read and found good. What the user sees and gets is
// importFile()'s: a damaged file, a refused row, a sheet without its headers or a page closed during
// the read stores nothing, and the refusals and messages are the same.
template <typename Layout>
QCoro::Task<WorkbookOutcome> importFileWhileStoring(std::optional<QString> path,
                                                    Database::ListProgress progress,
                                                    std::function<bool()> stopped = {}) {
    using Kind = WorkbookOutcome::Kind;
    using End = WorkbookFeedResult::End;
    using Feed = ListFeed<typename Layout::Record>;
    if (!path) co_return WorkbookOutcome{Kind::noFile, QStringLiteral("No se cargó el archivo.")};

    auto reading = std::make_shared<WorkbookFeedRead<Layout>>(*path, QDateTime::currentDateTime());
    const std::shared_ptr<Feed> feed = reading->feed();
    // The read ends the feed; should this coroutine end first, the feed ends not to be kept, so that
    // a store still open for it rolls back.
    struct EndsFeed {
        std::shared_ptr<Feed> feed;
        ~EndsFeed() { feed->end(false); }
    };
    const EndsFeed ending{feed};

    QTimer vigia;
    vigia.setInterval(kStopCheckMs);
    QObject::connect(&vigia, &QTimer::timeout, &vigia, [reading, &stopped] {
        if (stopped && stopped()) reading->avance().detener = true;
    });
    vigia.start();
    // The bar: how far the file has been read, times the share of the records read that is stored.
    bool readOver = false;
    int64_t shown = 0;
    QTimer reloj;
    reloj.setInterval(kWorkbookProgressMs);
    QObject::connect(&reloj, &QTimer::timeout, &reloj, [reading, feed, &progress, &readOver, &shown] {
        const int64_t total = reading->avance().total;
        const double read = readOver    ? 1.0
                            : total > 0 ? double(reading->avance().hecho) / double(total)
                                        : 0.0;
        const size_t given = feed->given();
        const double done = given == 0 ? read : read * double(feed->written()) / double(given);
        shown = std::max<int64_t>(shown, std::min<int64_t>(999, int64_t(1000 * done)));
        progress(size_t(shown), 1000);
    });
    if (progress) reloj.start();
    reading->start();

    // The store opens once the first records are there: a file refused at its start never holds the
    // storage, nor does a page closed meanwhile.
    const bool given = co_await reading->firstRecords();
    std::optional<QCoro::Task<void>> storing;
    if (stopped && stopped())
        reading->avance().detener = true;
    else if (given)
        storing.emplace(Layout::storeArriving(feed));
    if (!storing) feed->close();

    WorkbookFeedResult read = co_await reading->result();
    // Where each record came from, one per row of the file: freed on the worker, as a parse is.
    struct OriginsFreedOnWorker {
        std::vector<WorkbookRowOrigin>& origins;
        ~OriginsFreedOnWorker() {
            freeOnWorker(std::make_shared<std::vector<WorkbookRowOrigin>>(std::move(origins)));
        }
    };
    const OriginsFreedOnWorker freed{read.origins};
    readOver = true;
    vigia.stop();
    std::exception_ptr failure;
    if (storing) {
        try {
            co_await std::move(*storing);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    reloj.stop();

    if (read.end == End::unreadable)
        co_return WorkbookOutcome{Kind::unreadable,
                                  QStringLiteral("No se pudo leer el archivo: ") + read.error};
    if (read.end == End::stopped) co_return WorkbookOutcome{Kind::stopped, WorkbookReadStopped().message()};
    // Rows that go back over rows already given: the file is read whole, then stored, as it comes.
    if (read.end == End::outOfOrder) {
        QCoro::Task<WorkbookOutcome> whole =
            importFile<Layout>(std::move(path), std::move(progress), stopped);
        co_return co_await std::move(whole);
    }
    if (!read.headersOk)
        co_return WorkbookOutcome{Kind::wrongHeaders,
                                  QStringLiteral("El archivo no tiene las columnas correctas.")};
    if (!read.refused.empty())
        co_return WorkbookOutcome{Kind::refused, workbookRefusalText(Layout::singularText(), read.refused)};
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const RegistroRechazado& e) {
        co_return refusedByTheStore<Layout>(e, read.origins);
    } catch (const DatabaseError& e) {
        co_return notStored(e);
    }
    if (progress) progress(read.records, read.records);
    co_return WorkbookOutcome{Kind::done, Layout::importedText(), read.records};
}

template <typename Layout>
QCoro::Task<WorkbookOutcome> exportFile(std::optional<QString> path) {
    using Kind = WorkbookOutcome::Kind;
    if (!path) co_return WorkbookOutcome{Kind::noFile, QStringLiteral("No se exportó el archivo.")};
    // The check, the workbook's making and its saving all touch the disk: they run on the worker
    // thread, never on the window's.
    QCoro::Task<std::optional<QString>> checking =
        onWorker([file = *path] { return ArchivosPropios::rechazo(file); });
    if (const std::optional<QString> propio = co_await std::move(checking))
        co_return WorkbookOutcome{Kind::writeFailed, *propio};
    try {
        auto records = co_await Layout::readAll();
        QCoro::Task<void> saving = onWorker([file = *path, records = std::move(records)] {
            WorkbookWriter::saveAtomically(file, Layout::encode(records));
        });
        co_await std::move(saving);
    } catch (const WorkbookError& e) {
        co_return WorkbookOutcome{Kind::writeFailed,
                                  QStringLiteral("No se pudo guardar el archivo: ") + e.message()};
    } catch (const DatabaseError& e) {
        co_return WorkbookOutcome{Kind::writeFailed,
                                  QStringLiteral("No se pudo leer la base de datos: ") + e.message()};
    }
    co_return WorkbookOutcome{Kind::done, Layout::exportedText()};
}

}  // namespace workbook_flow
