// The window thread's own longest stall on the CSV preview ("/csv-preview") and on huge or hostile
// files, each beside its bare reference in the same run: the same file read and parsed in one call on
// the window's thread.
//
// - Preview: a file of 100,000 rows whose first 1,000 codes are already stored. One iteration opens
//   the page until its rows and refused rows are shown, checks "Seleccionar todos", taps one row's
//   box off and on again with every row chosen, presses "Exportar" (refused: the stored codes),
//   and closes the page. Each phase has its own stall counter.
// - Hostile files: a CSV of one record with a million columns, a CSV whose one field is 10 MB, and
//   a workbook of 1,048,576 rows imported with "Cargar Excel" (read, parsed and stored).
//
// Counters: own_stall_ms is the window thread's longest stall less its run-queue wait (the machine's
// share); gap_ms the plain longest wait of the loop; progress_gap_ms the longest time the bar showed
// no new value while the work ran. Goal: own_stall_ms under 16, progress_gap_ms under 1000.
// Rows: KESTROVA_BENCH_SIZE for the preview (default 100,000; "rows:0" in the name), beside a file of
// 10 rows, whose figures are the cost of opening the page itself.

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include "bench_support.h"
#include "controller/producto_controller.h"
#include "pages/inventory/csv_preview.h"
#include "service/database/database.h"
#include "service/workbook/producto_csv.h"
#include "service/workbook/producto_workbook.h"
#include "utils/workbook/workbook_reader.h"
#include "utils/workbook/workbook_writer.h"

namespace {

using bench::run;

int previewRows() {
    static const int n = qEnvironmentVariableIsEmpty("KESTROVA_BENCH_SIZE")
                             ? 100'000
                             : qEnvironmentVariableIntValue("KESTROVA_BENCH_SIZE");
    return n;
}

QTemporaryDir& files() {
    static QTemporaryDir dir(QDir::tempPath() + "/kestrova-preview-bench-XXXXXX");
    return dir;
}

void runLoopUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The longest time between two new values of a progress bar, from watch() to done(), with when it
// began (from watch()) and what the bar showed then, in thousandths of its range.
class ProgressWatch {
  public:
    void watch(QProgressBar* bar) {
        _bar = bar;
        _since.start();
        _clock.start();
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [this] { seen(); });
    }
    void done() { seen(); }
    void seen() {
        if (_clock.nsecsElapsed() > _worst) {
            _worst = _clock.nsecsElapsed();
            _worstAt = _since.nsecsElapsed() - _worst;
            _worstFrom = _lastShown;
        }
        _clock.start();
        if (_bar && _bar->maximum() > _bar->minimum())
            _lastShown = 1000.0 * (_bar->value() - _bar->minimum()) / (_bar->maximum() - _bar->minimum());
    }
    double worstMs() const { return double(_worst) / 1e6; }
    double worstAtMs() const { return double(_worstAt) / 1e6; }
    double worstFrom() const { return _worstFrom; }

  private:
    QProgressBar* _bar = nullptr;
    QElapsedTimer _since;
    QElapsedTimer _clock;
    qint64 _worst = 0;
    qint64 _worstAt = 0;
    double _lastShown = 0;
    double _worstFrom = 0;
};

// Runs `step` from the loop (as a tap would) and turns the loop until `done`, under a probe of its own.
double stallOf(
    const std::function<void()>& step, const std::function<bool()>& done = [] { return true; }) {
    bench::LoopGapProbe probe;
    probe.start();
    bool ran = false;
    QTimer::singleShot(0, [&] {
        step();
        ran = true;
    });
    runLoopUntil([&] { return ran && done(); });
    QCoreApplication::processEvents();  // the paint that follows
    probe.stop();
    return probe.worstOwnMs();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

QString previewFile(int rows) {
    const QString path = files().path() + QString("/vista-%1.csv").arg(rows);
    if (!QFile::exists(path)) {
        // The first hundredth of the codes (at least one) is stored already: the preview names those
        // rows as refused, and "Exportar" is refused.
        std::vector<ProductoModel> all = bench::catalogue(rows);
        writeFile(path, producto_csv::exportar(all));
        all.resize(std::max<std::size_t>(1, all.size() / 100));
        run(Database().limpiarProducto());
        run(Database().importarProductos(std::move(all)));
    }
    return path;
}

// Arg: rows in the file (10 gives the cost of opening the page itself, the reference of the rest).
void BM_CsvPreview(benchmark::State& state) {
    const int rows = state.range(0) > 0 ? int(state.range(0)) : previewRows();
    const QString path = previewFile(rows);
    productoController().archivoImportado.set(path);
    double open = 0, selectAll = 0, tap = 0, exportStall = 0, close = 0;
    for (auto _ : state) {
        productoController().seleccionarTodos.set(false);
        CsvPreview* preview = nullptr;
        open = std::max(open, stallOf(
                                  [&] {
                                      preview = new CsvPreview;
                                      preview->resize(1000, 700);
                                      preview->show();
                                  },
                                  [&] { return preview && !preview->isLoading(); }));
        if (preview->rows().size() != std::size_t(rows)) state.SkipWithError("not every row read");
        selectAll = std::max(selectAll, stallOf([&] { preview->selectAll()->click(); }));
        if (productoController().productosSeleccionados.size() != std::size_t(rows))
            state.SkipWithError("select-all did not choose every row");
        QAbstractItemModel* model = preview->table()->model();
        const QModelIndex box = model->index(rows / 2, 0);
        tap = std::max(tap, stallOf([&] { model->setData(box, Qt::Unchecked, Qt::CheckStateRole); }));
        tap = std::max(tap, stallOf([&] { model->setData(box, Qt::Checked, Qt::CheckStateRole); }));
        int finished = 0;
        QObject::connect(preview, &CsvPreview::importFinished, preview, [&] { ++finished; });
        exportStall = std::max(exportStall, stallOf([&] { preview->titleButton("Exportar")->click(); },
                                                    [&] { return finished == 1; }));
        close = std::max(close, stallOf([&] { delete preview; }));
    }
    state.counters["open_own_stall_ms"] = open;
    state.counters["select_all_own_stall_ms"] = selectAll;
    state.counters["tap_own_stall_ms"] = tap;
    state.counters["export_own_stall_ms"] = exportStall;
    state.counters["close_own_stall_ms"] = close;
    state.counters["own_stall_ms"] = std::max({open, selectAll, tap, exportStall, close});
}

// The bare reference: the same file read and parsed in one call on the window's thread.
void BM_CsvPreviewBareRead(benchmark::State& state) {
    const QString path = previewFile(previewRows());
    double stall = 0;
    for (auto _ : state)
        stall = std::max(stall, stallOf([&] {
                             QFile file(path);
                             file.open(QIODevice::ReadOnly);
                             benchmark::DoNotOptimize(producto_csv::leer(file.readAll()).size());
                         }));
    state.counters["own_stall_ms"] = stall;
}

// Hostile CSV files: arg 0, a header and one record of a million columns; arg 1, a record whose
// description is 10 MB (refused).
QString hostileCsv(int kind) {
    const QString path = files().path() + QString("/hostil-%1.csv").arg(kind);
    if (QFile::exists(path)) return path;
    QByteArray bytes = "h,a,b,c,d,e,f,g\r\n";
    if (kind == 0) {
        bytes += "1,Arroz,001,,1.5,kg,2,ACT";
        bytes.reserve(bytes.size() + 2'000'000);
        for (int i = 0; i < 1'000'000; ++i) bytes += ",x";
    } else {
        bytes += "1,";
        bytes += QByteArray(10 << 20, 'a');
        bytes += ",001,,1.5,kg,2,ACT";
    }
    writeFile(path, bytes);
    return path;
}

// Through the preview, as the user opens it.
void BM_HostileCsv(benchmark::State& state) {
    const QString path = hostileCsv(int(state.range(0)));
    productoController().archivoImportado.set(path);
    double stall = 0, progress = 0, loadMs = 0;
    for (auto _ : state) {
        CsvPreview* preview = nullptr;
        ProgressWatch watch;
        QElapsedTimer clock;
        clock.start();
        stall = std::max(stall, stallOf(
                                    [&] {
                                        preview = new CsvPreview;
                                        watch.watch(preview->progressBar());
                                        preview->resize(1000, 700);
                                        preview->show();
                                    },
                                    [&] { return preview && !preview->isLoading(); }));
        watch.done();
        loadMs = double(clock.nsecsElapsed()) / 1e6;
        progress = std::max(progress, watch.worstMs());
        state.counters["rows"] = double(preview->rows().size());
        stall = std::max(stall, stallOf([&] { delete preview; }));
    }
    state.counters["own_stall_ms"] = stall;
    state.counters["progress_gap_ms"] = progress;
    state.counters["load_ms"] = loadMs;
}

void BM_HostileCsvBareRead(benchmark::State& state) {
    const QString path = hostileCsv(int(state.range(0)));
    double stall = 0;
    for (auto _ : state)
        stall = std::max(stall, stallOf([&] {
                             QFile file(path);
                             file.open(QIODevice::ReadOnly);
                             try {
                                 benchmark::DoNotOptimize(producto_csv::leer(file.readAll()).size());
                             } catch (const CsvError&) {
                             }
                         }));
    state.counters["own_stall_ms"] = stall;
}

// A workbook with every row a sheet holds: the header and 1,048,575 products, each with a code of
// its own and the same description, price and stock (so that the sheet stays within the reader's caps).
QString hugeWorkbook() {
    const QString path = files().path() + "/enorme.xlsx";
    if (!QFile::exists(path)) {
        WorkbookWriter::Rows rows;
        rows.reserve(1'048'576);
        rows.emplace_back(ProductoWorkbook::headers().begin(), ProductoWorkbook::headers().end());
        const QString descripcion = QStringLiteral("Producto de prueba");
        const QString precio = QStringLiteral("1.5");
        const QString stock = QStringLiteral("3");
        for (int i = 1; i < 1'048'576; ++i)
            rows.push_back({bench::productCode(i), QString(), descripcion, precio, stock});
        WorkbookWriter::saveAtomically(path, WorkbookWriter::encode(QStringLiteral("Sheet1"), rows));
    }
    return path;
}

// "Cargar Excel" on the products page: read and parsed on the worker thread, stored on the storage
// thread, the bar moving from the import's progress.
void BM_HugeWorkbook(benchmark::State& state) {
    const QString path = hugeWorkbook();
    double stall = 0, progress = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run(Database().limpiarProducto());
        bench::onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
        state.ResumeTiming();
        QProgressBar bar;
        ProgressWatch watch;
        watch.watch(&bar);
        std::optional<WorkbookOutcome> outcome;
        stall = std::max(stall, stallOf(
                                    [&] {
                                        [](std::optional<WorkbookOutcome>* out, QString file,
                                           QProgressBar* bar) -> QCoro::Task<void> {
                                            QCoro::Task<WorkbookOutcome> importing =
                                                ProductoWorkbook::importFile(
                                                    file, [bar](std::size_t stored, std::size_t total) {
                                                        bar->setRange(0, int(total));
                                                        bar->setValue(int(stored));
                                                    });
                                            *out = co_await std::move(importing);
                                        }(&outcome, path, &bar);
                                    },
                                    [&] { return outcome.has_value(); }));
        watch.done();
        progress = std::max(progress, watch.worstMs());
        state.counters["progress_gap_at_ms"] = watch.worstAtMs();
        state.counters["progress_gap_from"] = watch.worstFrom();
        if (!outcome->ok()) state.SkipWithError(outcome->message.toStdString().c_str());
    }
    state.counters["own_stall_ms"] = stall;
    state.counters["progress_gap_ms"] = progress;
}

// The bare reference: read and parsed in one call on the window's thread (nothing stored).
void BM_HugeWorkbookBareRead(benchmark::State& state) {
    const QString path = hugeWorkbook();
    double stall = 0;
    for (auto _ : state)
        stall = std::max(stall, stallOf([&] {
                             const auto parsed = ProductoWorkbook::parse(WorkbookReader::read(path),
                                                                         QDateTime::currentDateTime());
                             benchmark::DoNotOptimize(parsed.records.size());
                         }));
    state.counters["own_stall_ms"] = stall;
}

}  // namespace

BENCHMARK(BM_CsvPreview)
    ->Arg(10)
    ->Arg(0)
    ->ArgName("rows")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvPreviewBareRead)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileCsv)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("field10mb")
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileCsvBareRead)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("field10mb")
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeWorkbook)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeWorkbookBareRead)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const bench::ThrowAwayHome home;
    if (!home.isValid()) return 2;
    QApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
