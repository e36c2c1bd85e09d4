// How long the window's thread itself stalls on the roads that move large results: going online
// with a backlog of unsent sales, importing a workbook or a CSV file, and the PDF of a sale whose
// receiver name is 1 MB. Each is paired in the same run with its reference: the backlog walked by the
// bare SQLite C API (and read whole, as the pass did before), the file read and parsed in one call
// on the window's thread (as the import did before), the PDF of an ordinary sale.
//
// Going online is also measured with the application log written, beside the log as it was
// written before (each line on the window's thread).
//
// Counters: own_stall_ms is the window thread's longest stall less its run-queue wait (the machine's
// share, not the application's); gap_ms the plain longest wait of the loop; rss_growth_mb how far the
// process's peak resident memory rose during the run. Goal: own_stall_ms under 16.
//
// Sizes: KESTROVA_BENCH_SIZE records or rows (default 10,000, so that the whole program runs in a
// few minutes; 100000 for the full figures).

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include <sqlite3.h>

#include "bench_support.h"
#include "connectivity_pass.h"
#include "invoice/pdf/invoice_pdf.h"
#include "log_modes.h"
#include "model/venta_model.h"
#include "service/database/database.h"
#include "service/workbook/producto_csv.h"
#include "service/workbook/producto_workbook.h"
#include "utils/installation_settings.h"
#include "utils/workbook/workbook_reader.h"
#include "utils/workbook/workbook_writer.h"

namespace {

using bench::run;

int benchSize() {
    static const int n = qEnvironmentVariableIsEmpty("KESTROVA_BENCH_SIZE")
                             ? 10'000
                             : qEnvironmentVariableIntValue("KESTROVA_BENCH_SIZE");
    return n;
}

void runLoopUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void report(benchmark::State& state, const bench::LoopGapProbe& probe, qint64 rssBefore) {
    state.counters["own_stall_ms"] = probe.worstOwnMs();
    state.counters["gap_ms"] = probe.worstMs();
    state.counters["rss_growth_mb"] = double(bench::PeakRss::peakBytes() - rssBefore) / double(1 << 20);
}

// An offline sale of three lines waiting for its later submission, with its signed document.
VentaModel unsentSale(int64_t i) {
    VentaModel v;
    for (int64_t n = 0; n < 3; ++n) {
        ProductItemModel p;
        p.id = 1 + (i * 7 + n * 13) % 2000;
        p.descripcion = QStringLiteral("Producto de prueba número %1").arg(*p.id);
        p.codigoPrincipal = QStringLiteral("P-%1").arg(*p.id, 6, 10, QChar('0'));
        p.precioUnitario = 0.25 * double(1 + *p.id % 80);
        p.estado = QStringLiteral("ACT");
        p.cantidad = 1 + (i + n) % 4;
        p.itbms = 0.07;
        v.items.push_back(std::move(p));
    }
    v.fechaCreacion = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(i * 60);
    v.precioTotal = 12.5;
    v.usuario = 1;
    v.esSincronizado = false;
    v.tipoReceptor = "02";
    v.numeroFactura = QStringLiteral("%1").arg(i + 1, 10, 10, QChar('0'));
    v.tipoPago = "02";
    v.cufe = "NA";
    v.estado = 5;
    std::vector<int64_t> xml(1024);
    for (size_t b = 0; b < xml.size(); ++b) xml[b] = int64_t('a' + (b + size_t(i)) % 26);
    v.xmlFirmadoBytes = std::move(xml);
    return v;
}

// The backlog, stored once for the whole program.
void storeBacklog() {
    static bool stored = false;
    if (stored) return;
    stored = true;
    const int n = benchSize();
    for (int from = 0; from < n; from += 10'000) {
        bench::onStorageNow([from, n](DbHandle& h) {
            h.writeTxnSync([&] {
                for (int i = from; i < std::min(n, from + 10'000); ++i) {
                    VentaModel v = unsentSale(i);
                    ventaModels(h).put(v);
                }
            });
        });
    }
    bench::onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
}

QCoro::Task<QString> sentAtOnce(VentaModel) {
    co_return QStringLiteral("exito");
}
QCoro::Task<bool> online() {
    co_return true;
}

// The pass as the application runs it, page by page; the send step answers at once and leaves the
// sale unsent, so every iteration walks the same backlog.
void BM_GoingOnline(benchmark::State& state) {
    storeBacklog();
    ConnectivityPass::Hooks hooks;
    hooks.reachable = online;
    hooks.enviarVenta = sentAtOnce;
    ConnectivityPass pass(hooks);
    bench::LoopGapProbe probe;
    bench::PeakRss rss;
    rss.reset();
    const qint64 before = bench::PeakRss::peakBytes();
    for (auto _ : state) {
        const int passes = pass.finishedPasses();
        probe.start();
        pass.notifyChange();
        runLoopUntil([&] { return pass.finishedPasses() > passes; });
        probe.stop();
    }
    report(state, probe, before);
}

QCoro::Task<QString> refusedAtOnce(VentaModel) {
    throw std::runtime_error("El servicio no respondió");
    co_return QString();
}

// Going online while the log is written: every send of the backlog fails at once and is logged, as
// a start against a back-end that refuses does. Arg 0: the application's log, queued and written by
// the worker; arg 1: the reference, each line written (and the file's size looked up) on the
// window's thread, as the log did before.
void BM_GoingOnlineLogged(benchmark::State& state) {
    storeBacklog();
    const bench::LogMode log(state.range(0) != 0);
    ConnectivityPass::Hooks hooks;
    hooks.reachable = online;
    hooks.enviarVenta = refusedAtOnce;
    ConnectivityPass pass(hooks);
    bench::LoopGapProbe probe;
    bench::PeakRss rss;
    rss.reset();
    const qint64 before = bench::PeakRss::peakBytes();
    for (auto _ : state) {
        const int passes = pass.finishedPasses();
        probe.start();
        pass.notifyChange();
        runLoopUntil([&] { return pass.finishedPasses() > passes; });
        probe.stop();
    }
    AppLogger::flush();
    report(state, probe, before);
}

// The same walk over the whole list read at once, as the pass did before.
QCoro::Task<int> walkWholeList() {
    const std::vector<VentaModel> ventas = co_await Database().obtenerVentasNoSincronizadas();
    int sent = 0;
    for (const VentaModel& v : ventas) {
        QCoro::Task<QString> sending = sentAtOnce(v);
        co_await std::move(sending);
        ++sent;
    }
    co_return sent;
}

void BM_GoingOnlineWholeList(benchmark::State& state) {
    storeBacklog();
    bench::LoopGapProbe probe;
    bench::PeakRss rss;
    rss.reset();
    const qint64 before = bench::PeakRss::peakBytes();
    for (auto _ : state) {
        probe.start();
        benchmark::DoNotOptimize(run(walkWholeList()));
        probe.stop();
    }
    report(state, probe, before);
}

// The bare reference: the unsent sales' rows (a stored false is 1) stepped through on a connection of
// its own.
void BM_GoingOnlineBareRead(benchmark::State& state) {
    storeBacklog();
    const QByteArray file = run(bench::openHandle())->filePath().toUtf8();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the database");
        return;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, R"(SELECT * FROM "VentaModel" WHERE "esSincronizado" = 1 ORDER BY id)", -1,
                           &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    int64_t rows = 0;
    for (auto _ : state) {
        int64_t bytes = 0;
        rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) bytes += sqlite3_column_bytes(stmt, c);
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

QTemporaryDir& files() {
    static QTemporaryDir dir(QDir::tempPath() + "/kestrova-stall-bench-XXXXXX");
    return dir;
}

// Arg 1: through the application (read and parsed on the worker thread, stored on the storage
// thread); arg 0: the reference, the same file read and parsed in one call on the window's thread.
void BM_ImportWorkbook(benchmark::State& state) {
    const bool app = state.range(0) != 0;
    const QString path = files().path() + "/productos.xlsx";
    if (!QFile::exists(path))
        WorkbookWriter::saveAtomically(path, ProductoWorkbook::encode(bench::catalogue(benchSize())));
    bench::LoopGapProbe probe;
    bench::PeakRss rss;
    rss.reset();
    const qint64 before = bench::PeakRss::peakBytes();
    for (auto _ : state) {
        if (app) {
            state.PauseTiming();
            run(Database().limpiarProducto());
            bench::onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
            state.ResumeTiming();
            probe.start();
            const WorkbookOutcome o = run(ProductoWorkbook::importFile(path));
            probe.stop();
            if (!o.ok()) state.SkipWithError(o.message.toStdString().c_str());
        } else {
            probe.start();
            bool done = false;
            QTimer::singleShot(0, [&] {
                const auto parsed =
                    ProductoWorkbook::parse(WorkbookReader::read(path), QDateTime::currentDateTime());
                benchmark::DoNotOptimize(parsed.records.size());
                done = true;
            });
            runLoopUntil([&] { return done; });
            probe.stop();
        }
    }
    report(state, probe, before);
}

// Arg 1: read on the worker thread and stored, as the preview and its import do; arg 0: the
// reference, read in one call on the window's thread.
void BM_ImportCsv(benchmark::State& state) {
    const bool app = state.range(0) != 0;
    const QByteArray bytes = producto_csv::exportar(bench::catalogue(benchSize()));
    bench::LoopGapProbe probe;
    bench::PeakRss rss;
    rss.reset();
    const qint64 before = bench::PeakRss::peakBytes();
    for (auto _ : state) {
        if (app) {
            state.PauseTiming();
            run(Database().limpiarProducto());
            bench::onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
            state.ResumeTiming();
            probe.start();
            std::vector<ProductoModel> rows = run(producto_csv::leerAparte(bytes));
            const ImportacionProductos r = run(Database().importarProductos(std::move(rows)));
            probe.stop();
            if (r.guardados != int64_t(benchSize())) state.SkipWithError("not every product stored");
        } else {
            probe.start();
            bool done = false;
            QTimer::singleShot(0, [&] {
                benchmark::DoNotOptimize(producto_csv::leer(bytes).size());
                done = true;
            });
            runLoopUntil([&] { return done; });
            probe.stop();
        }
    }
    report(state, probe, before);
}

Invoice invoiceOf(const QString& receiver) {
    Invoice invoice;
    invoice.dId = QStringLiteral("FE01200000155596713-2-2015-590001202403050000000045002011123456789");
    invoice.dNroDF = "0000000045";
    invoice.dFechaEm = "2024-03-05T07:08:09-05:00";
    invoice.dRucEm = "155596713-2-2015";
    invoice.dDV = "59";
    invoice.dNombEm = "Tienda Kestrova S.A.";
    invoice.dSucEm = "0001";
    invoice.dDirecEm = "Calle 50, Ciudad de Panama";
    invoice.iDoc = "01";
    invoice.iTipoRec = "01";
    invoice.dNombRec = receiver;
    invoice.dPtoFacDF = "002";
    for (int i = 0; i < 3; ++i)
        invoice.items.push_back(Item{QStringLiteral("Producto %1").arg(i), QStringLiteral("P-%1").arg(i),
                                     "1.000000", "10.000000", std::nullopt, "10.700000", "01", "10.000000",
                                     "0.700000"});
    invoice.totals = Totals{"30.00", "2.10", "2.10", "32.10", "02", "32.10"};
    invoice.dProtAut = "20240000000000001234";
    return invoice;
}

// Arg 1: a receiver name of 1 MB; arg 0: the reference, an ordinary name.
void BM_SalePdf(benchmark::State& state) {
    static const bool configured = [] {
        const QString path = files().path() + "/settings.ini";
        QFile file(path);
        file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner);
        file.write("[general]\nprofile=production\n[lookup]\nbaseUrl=https://dgi-fep.mef.gob.pa\n");
        file.close();
        InstallationSettings::reloadForTesting(path);
        return true;
    }();
    benchmark::DoNotOptimize(configured);
    const Invoice invoice =
        invoiceOf(state.range(0) != 0 ? QString(1 << 20, u'N') : QStringLiteral("Cliente Hijos S.A."));
    bench::LoopGapProbe probe;
    bench::PeakRss rss;
    rss.reset();
    const qint64 before = bench::PeakRss::peakBytes();
    for (auto _ : state) {
        probe.start();
        benchmark::DoNotOptimize(run(buildPdf(invoice, false)).size());
        probe.stop();
    }
    report(state, probe, before);
}

}  // namespace

BENCHMARK(BM_GoingOnline)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoingOnlineLogged)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("log_on_window")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoingOnlineWholeList)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoingOnlineBareRead)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWorkbook)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("app")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("app")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalePdf)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("huge")
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const bench::ThrowAwayHome home;
    if (!home.isValid()) return 2;
    QApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
