// Importing 10,000 products, from a workbook ("Cargar Excel") and from a CSV file (the preview's
// store), and the longest the event loop waits for a turn meanwhile: the screen freezes for that
// long. The store runs in slices of one transaction; the file is read in slices too. The "OneGo"
// cases read the same files in one call, as the import did before: their gap is the read's time.
// The preview case opens "/csv-preview" on the 10,000-row file and waits until its rows are shown.
// The 100,000-row workbook's import and read are the ones to set beside storage_bench's bare insert.
//
// Counters: gap_ms is the longest wait of the loop during the whole import, store_gap_ms during the
// store (from the first slice to the commit), read_ms the time until the store opened: reading the
// CSV file, and for a workbook, whose rows are stored while the rest is read, its first rows.

#include <benchmark/benchmark.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "bench_support.h"
#include "controller/producto_controller.h"
#include "pages/inventory/csv_preview.h"
#include "service/database/database.h"
#include "service/storage/storage_thread.h"
#include "service/workbook/producto_csv.h"
#include "service/workbook/producto_workbook.h"
#include "utils/workbook/workbook_reader.h"
#include "utils/workbook/workbook_writer.h"

namespace {

using bench::catalogue;
using bench::openHandle;
using bench::run;

// The longest interval between two turns of the event loop over every start() to stop(), and the
// longest of those that began while the store was open.
class LoopProbe {
  public:
    void start(Database::Handle h) {
        _h = std::move(h);
        _asking = false;
        _seenStoring = false;
        _untilStore = -1;
        _sinceStart.start();
        _gaps.start();
    }
    void stop() { _gaps.stop(); }
    double worstMs() const { return _gaps.worstMs(); }
    double worstInStoreMs() const { return double(_worstInStore) / 1e6; }
    // From start() until the store was first seen open: reading the file.
    double untilStoreMs() const { return double(_untilStore) / 1e6; }

  private:
    void turn(qint64 gap) {
        const bool storing = storeOpen();
        if (storing && _untilStore < 0) _untilStore = _sinceStart.nsecsElapsed();
        // A gap that began while the store was open: a slice, or the last one and the commit. The
        // gap before the first slice was the file's read.
        if (_wasStoring) _worstInStore = std::max(_worstInStore, gap);
        _wasStoring = storing;
    }
    // Whether the store is open. The connection's state is only looked at on its own thread: from
    // another, the answer is the last one that came back without waiting for it (a question waits
    // behind the slice being written, so the store is seen at most one slice late).
    bool storeOpen() {
        if (!_h) return false;
        if (_h->thread() == QThread::currentThread()) return _h->writes().slicedOpen();
        if (_asking && _asked.isFinished()) {
            _seenStoring = _asked.result();
            _asking = false;
        }
        if (!_asking) {
            _asked = StorageThread::instance().run([h = _h] { return h->writes().slicedOpen(); });
            _asking = true;
        }
        return _seenStoring;
    }

    bench::LoopGapProbe _gaps{[this](qint64 gap) { turn(gap); }};
    QElapsedTimer _sinceStart;
    qint64 _untilStore = -1;
    Database::Handle _h;
    QFuture<bool> _asked;
    bool _asking = false;
    bool _seenStoring = false;
    qint64 _worstInStore = 0;
    bool _wasStoring = false;
};

void report(benchmark::State& state, const LoopProbe& probe, double readMs) {
    // The gaps are the worst over every iteration.
    state.counters["gap_ms"] = probe.worstMs();
    state.counters["store_gap_ms"] = probe.worstInStoreMs();
    state.counters["read_ms"] = benchmark::Counter(readMs, benchmark::Counter::kAvgIterations);
}

QTemporaryDir& files() {
    static QTemporaryDir dir(QDir::tempPath() + "/kestrova-import-bench-XXXXXX");
    return dir;
}

// The import of a workbook of `rows` products, timed with the window thread's longest stall.
void importWorkbook(benchmark::State& state, size_t rows, const QString& name) {
    const QString path = files().path() + "/" + name;
    WorkbookWriter::saveAtomically(path, ProductoWorkbook::encode(catalogue(int(rows))));
    const Database::Handle h = run(openHandle());
    LoopProbe probe;
    double readMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run(Database().limpiarProducto());
        bench::onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
        state.ResumeTiming();
        probe.start(h);
        const WorkbookOutcome o = run(ProductoWorkbook::importFile(path));
        probe.stop();
        readMs += probe.untilStoreMs();
        if (!o.ok() || o.guardados != rows) state.SkipWithError(o.message.toStdString().c_str());
    }
    report(state, probe, readMs);
}

void BM_ImportWorkbook10000(benchmark::State& state) {
    importWorkbook(state, 10'000, QStringLiteral("productos.xlsx"));
}

// The import of a workbook of 100,000 products, to set beside storage_bench's BM_BareInsert100000
// (the same rows inserted by hand in one transaction) and BM_Import100000 (their store alone).
void BM_ImportWorkbook100000(benchmark::State& state) {
    importWorkbook(state, 100'000, QStringLiteral("productos-100000.xlsx"));
}

void BM_ImportCsv10000(benchmark::State& state) {
    const QByteArray bytes = producto_csv::exportar(catalogue(10'000));
    const Database::Handle h = run(openHandle());
    LoopProbe probe;
    double readMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run(Database().limpiarProducto());
        bench::onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
        state.ResumeTiming();
        probe.start(h);
        std::vector<ProductoModel> rows = run(producto_csv::leerEnPartes(bytes));
        const ImportacionProductos r = run(Database().importarProductos(std::move(rows)));
        probe.stop();
        readMs += probe.untilStoreMs();
        if (r.guardados != 10'000) state.SkipWithError("not every product stored");
    }
    report(state, probe, readMs);
}

// The read alone, in one call (before) and in slices (now), with the loop's longest wait.
void BM_ReadWorkbook10000(benchmark::State& state) {
    const bool sliced = state.range(0) != 0;
    const QString path = files().path() + "/leer.xlsx";
    WorkbookWriter::saveAtomically(path, ProductoWorkbook::encode(catalogue(10'000)));
    LoopProbe probe;
    for (auto _ : state) {
        probe.start({});
        if (sliced) {
            const auto sheets = run(WorkbookReader::readInSlices(path, WorkbookReader::Limits{}));
            benchmark::DoNotOptimize(sheets.size());
        } else {
            // Started from the loop, as the import did.
            QTimer::singleShot(0, [&] { benchmark::DoNotOptimize(WorkbookReader::read(path).size()); });
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        probe.stop();
    }
    state.counters["gap_ms"] = probe.worstMs();
}

// The read alone of the 100,000-product workbook, as the import reads it on the worker thread:
// in one call that tells its progress.
void BM_ReadWorkbook100000(benchmark::State& state) {
    const QString path = files().path() + "/leer-100000.xlsx";
    WorkbookWriter::saveAtomically(path, ProductoWorkbook::encode(catalogue(100'000)));
    for (auto _ : state) {
        const auto sheets =
            WorkbookReader::read(path, WorkbookReader::Limits{}, [](qint64, qint64) { return true; });
        if (sheets.empty() || sheets.front().rows.size() != 100'001)
            state.SkipWithError("not every row read");
    }
}

// The same read as the import makes it: a few thousand rows at a time, each run handed over.
void BM_ReadWorkbookInRuns100000(benchmark::State& state) {
    const QString path = files().path() + "/leer-100000.xlsx";
    WorkbookWriter::saveAtomically(path, ProductoWorkbook::encode(catalogue(100'000)));
    for (auto _ : state) {
        WorkbookRowReader reader(path, WorkbookReader::Limits{});
        size_t rows = 0;
        while (!reader.atEnd())
            for (const WorkbookRows& run : reader.next(2048, std::chrono::milliseconds(20)))
                rows += run.rows.size();
        if (rows != 100'001) state.SkipWithError("not every row read");
    }
}

void BM_ReadCsv10000(benchmark::State& state) {
    const bool sliced = state.range(0) != 0;
    const QByteArray bytes = producto_csv::exportar(catalogue(10'000));
    LoopProbe probe;
    for (auto _ : state) {
        probe.start({});
        if (sliced) {
            benchmark::DoNotOptimize(run(producto_csv::leerEnPartes(bytes)).size());
        } else {
            QTimer::singleShot(0, [&] { benchmark::DoNotOptimize(producto_csv::leer(bytes).size()); });
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        probe.stop();
    }
    state.counters["gap_ms"] = probe.worstMs();
}

QCoro::Task<void> untilLoaded(CsvPreview* preview) {
    if (preview->isLoading()) co_await qCoro(preview, &CsvPreview::loaded);
}

// Arg: rows in the file (a few rows give the cost of opening the page itself).
void BM_CsvPreviewFill(benchmark::State& state) {
    const int rows = int(state.range(0));
    const QString path = files().path() + QString("/vista-%1.csv").arg(rows);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(producto_csv::exportar(catalogue(rows)));
    }
    productoController().archivoImportado.set(path);
    LoopProbe probe;
    for (auto _ : state) {
        probe.start({});
        auto* preview = new CsvPreview;
        preview->resize(1000, 700);
        preview->show();
        run(untilLoaded(preview));
        QCoreApplication::processEvents();  // the first paint of the rows
        probe.stop();
        if (preview->rows().size() != size_t(rows)) state.SkipWithError("not every row read");
        delete preview;
    }
    state.counters["gap_ms"] = probe.worstMs();
}

}  // namespace

BENCHMARK(BM_ReadWorkbook10000)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("sliced")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorkbook100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadWorkbookInRuns100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCsv10000)->Arg(0)->Arg(1)->ArgName("sliced")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvPreviewFill)->Arg(10)->Arg(10'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWorkbook10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWorkbook100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportCsv10000)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const bench::ThrowAwayHome home;
    if (!home.isValid()) return 2;
    QApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
