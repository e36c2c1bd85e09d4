// Sales reports over a large local database (1,000,000 products beside the sales): the report values of a
// 31-day window (the sales of the window and the same sales grouped by day, each with its money sum) over
// 1,000,000 stored sales of 3 lines each, spread evenly over three years: the records as the lists read them,
// the figures the dashboard shows (computed by the database from the date index), and the same sums as one
// plain SQL query on the C API.
//
// The fixture database is built once and kept in KESTROVA_BENCH_HOME (default: a folder in the
// temporary folder), so later runs reuse it. The run prints the same sums as one plain SQL query,
// for the sqlite3 shell on the same file.
#include <benchmark/benchmark.h>

#include <qcoro/qcorofuture.h>
#include <sqlite3.h>
#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "bench_support.h"
#include "controller/report_controller.h"
#include "model/producto_model.h"
#include "model/usuario_model.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/button.h"
#include "pages/components/card.h"
#include "pages/components/icons.h"
#include "pages/components/list_state.h"
#include "pages/report/report.h"

#include "model/resumen_ventas.h"
#include "model/venta_model.h"
#include "service/database/database.h"
#include "service/fiscal/estado_documento.h"
#include "utils/constant.h"
#include "utils/date_window.h"

namespace {

// 1,000,000 of each unless KESTROVA_BENCH_ROWS says otherwise (a quick run at 100,000).
int64_t benchRows() {
    bool ok = false;
    const qlonglong n = qEnvironmentVariableIntValue("KESTROVA_BENCH_ROWS", &ok);
    return ok && n > 0 ? n : 1'000'000;
}
const int64_t kSales = benchRows();
const int64_t kProducts = benchRows();
constexpr int64_t kLinesPerSale = 3;
const QDateTime kFirst(QDate(2022, 1, 1), QTime(0, 0), Qt::LocalTime);
const QDateTime kLast(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::LocalTime);  // three years
// A 31-day window in the middle of the three years: 1 to 31 July 2023.
const QDateTime kWindowStart(QDate(2023, 7, 1), QTime(9, 30), Qt::LocalTime);
const QDateTime kWindowEnd(QDate(2023, 7, 31), QTime(18, 0), Qt::LocalTime);

ProductItemModel line(int64_t sale, int64_t n) {
    ProductItemModel p;
    const int64_t product = 1 + (sale * 7 + n * 13) % 2000;
    p.id = product;
    p.descripcion = QStringLiteral("Producto de prueba número %1").arg(product);
    p.codigoPrincipal = QStringLiteral("P-%1").arg(product, 6, 10, QChar('0'));
    p.codigoAuxiliar = QStringLiteral("AUX-%1").arg(product);
    p.codigoCPBS = QStringLiteral("50101500");
    p.cantidadProducto = 100 + product % 50;
    p.medida = QStringLiteral("Unidad");
    p.precioUnitario = 0.25 * double(1 + product % 80) + 0.01 * double(product % 7);
    p.descuentoUnitario = 0.0;
    p.esSincronizado = true;
    p.estado = QStringLiteral("ACT");
    p.cantidad = 1 + (sale + n) % 4;
    p.itbms = (product % 3 == 0) ? 0.07 : 0.0;
    return p;
}

VentaModel sale(int64_t i) {
    VentaModel v;
    double total = 0;
    for (int64_t n = 0; n < kLinesPerSale; ++n) {
        ProductItemModel p = line(i, n);
        total += *p.precioUnitario * double(*p.cantidad) * (1.0 + *p.itbms);
        v.productoTotal += *p.cantidad;
        v.items.push_back(std::move(p));
    }
    const qint64 span = kFirst.msecsTo(kLast);
    v.fechaCreacion = kFirst.addMSecs(span / kSales * i);
    v.precioTotal = total;
    v.descuento = 0;
    v.usuario = 1 + i % 5;
    if (i % 3 != 0) v.cliente = 1 + i % 500;
    v.esSincronizado = true;
    v.tipoReceptor = v.cliente ? "01" : "02";
    v.numeroFactura = QStringLiteral("0001-0001-%1").arg(i + 1, 10, 10, QChar('0'));
    v.tipoPago = "01";
    v.cufe = QStringLiteral("FE0120000155704364-2-2021-%1").arg(i + 1, 10, 10, QChar('0'));
    v.estado = almacenado(EstadoDocumento::autorizada);
    return v;
}

using bench::onStorageNow;

template <typename T>
int64_t storedCount() {
    return onStorageNow([](DbHandle& h) { return h.collection<T>().count(); });
}

// The products the fixture leaves without stock: one in 200 (0.5 %), those whose place is a multiple of 200.
int64_t outOfStockWanted() {
    return (kProducts + 199) / 200;
}

int64_t storedOutOfStock() {
    return onStorageNow([](DbHandle& h) {
        return h.collection<ProductoModel>().where(Filter::lessThan("cantidadProducto", int64_t(1))).count();
    });
}

template <typename T>
void clearStored() {
    onStorageNow([](DbHandle& h) { h.writeTxnSync([&] { h.collection<T>().clear(); }); });
}

Database::Handle fixture() {
    static bool opened = false;
    QElapsedTimer opening;
    opening.start();
    Database::Handle h = bench::run(bench::openHandle());
    // The first opening of a fixture written before the per-line data existed fills it.
    if (!std::exchange(opened, true))
        std::fprintf(stderr, "Opened in %.2f s\n", double(opening.elapsed()) / 1000.0);
    // A catalogue kept from an earlier fixture with another share out of stock is built again: the
    // out-of-stock card's cost follows that share.
    if (storedCount<ProductoModel>() != kProducts || storedOutOfStock() != outOfStockWanted()) {
        // The catalogue the out-of-stock card reads: one product in 200 (0.5 %) has none left.
        std::fprintf(stderr, "Building %lld products ...\n", static_cast<long long>(kProducts));
        clearStored<ProductoModel>();
        for (int64_t from = 0; from < kProducts; from += 50'000)
            onStorageNow([from](DbHandle& h) {
                h.writeTxnSync([&] {
                    auto productos = h.collection<ProductoModel>();
                    for (int64_t i = from; i < std::min(kProducts, from + 50'000); ++i) {
                        ProductoModel p;
                        p.descripcion = QStringLiteral("Producto de prueba número %1").arg(i);
                        p.codigoPrincipal = QStringLiteral("P-%1").arg(i, 7, 10, QChar('0'));
                        p.cantidadProducto = i % 200 == 0 ? 0 : 10 + i % 90;
                        p.precioUnitario = 1.25;
                        p.estado = QStringLiteral("ACT");
                        productos.put(p);
                    }
                });
            });
    }
    if (storedCount<VentaModel>() == kSales) return h;
    std::fprintf(stderr, "Building the fixture of %lld sales in %s ...\n", static_cast<long long>(kSales),
                 qPrintable(h->filePath()));
    QElapsedTimer timer;
    timer.start();
    clearStored<VentaModel>();
    constexpr int64_t kBatch = 50'000;
    for (int64_t from = 0; from < kSales; from += kBatch) {
        onStorageNow([from](DbHandle& h) {
            h.writeTxnSync([&] {
                auto ventas = h.collection<VentaModel>();
                for (int64_t i = from; i < std::min(kSales, from + kBatch); ++i) {
                    VentaModel v = sale(i);
                    ventas.put(v);
                }
            });
        });
    }
    std::fprintf(stderr, "Built in %.1f s\n", double(timer.elapsed()) / 1000.0);
    return h;
}

void printSqlEquivalent() {
    const auto [lower, upper] = dayWindow(kWindowEnd, kWindowStart);
    const qint64 lo = lower.toMSecsSinceEpoch() * 1000, hi = upper.addMSecs(1).toMSecsSinceEpoch() * 1000;
    std::fprintf(stderr,
                 "Same sums in the sqlite3 shell (%s):\n"
                 "  SELECT count(*), sum(precioTotal) FROM VentaModel WHERE fechaCreacion >= %lld AND "
                 "fechaCreacion < %lld;\n"
                 "  SELECT date(fechaCreacion / 1000000, 'unixepoch', 'localtime') AS dia, count(*), "
                 "sum(precioTotal)\n"
                 "    FROM VentaModel WHERE fechaCreacion >= %lld AND fechaCreacion < %lld GROUP BY dia "
                 "ORDER BY min(id);\n",
                 qPrintable(Database::documentsFolder() + "/default" + DbHandle::fileExtension()),
                 static_cast<long long>(lo), static_cast<long long>(hi), static_cast<long long>(lo),
                 static_cast<long long>(hi));
}

// What the report page gets on a change of its date range: the sales of the window and the sales by
// day, each summed.
void BM_ReportValues31Days(benchmark::State& state) {
    fixture();
    double total = 0, byDays = 0;
    size_t count = 0, days = 0;
    for (auto _ : state) {
        const auto reporte = QCoro::waitFor(Database().obtenerReportes(kWindowEnd, kWindowStart));
        const auto porDia = QCoro::waitFor(Database().obtenerVentasPorFecha(kWindowEnd, kWindowStart));
        total = sumReport(reporte);
        byDays = 0;
        for (const auto& dia : porDia) byDays += sumReport(dia.ventas);
        count = reporte.size();
        days = porDia.size();
        benchmark::DoNotOptimize(total);
    }
    state.counters["sales"] = double(count);
    state.counters["days"] = double(days);
    state.counters["sum"] = total;
    std::fprintf(stderr, "Window sales %zu, days %zu, sum %.17g, sum of the day sums %.17g\n", count, days,
                 total, byDays);
}
BENCHMARK(BM_ReportValues31Days)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ObtenerReportes31Days(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        const auto reporte = QCoro::waitFor(Database().obtenerReportes(kWindowEnd, kWindowStart));
        benchmark::DoNotOptimize(sumReport(reporte));
    }
}
BENCHMARK(BM_ObtenerReportes31Days)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ObtenerVentasPorFecha31Days(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        const auto porDia = QCoro::waitFor(Database().obtenerVentasPorFecha(kWindowEnd, kWindowStart));
        benchmark::DoNotOptimize(porDia.size());
    }
}
BENCHMARK(BM_ObtenerVentasPorFecha31Days)->Iterations(5)->Unit(benchmark::kMillisecond);

// What the dashboard's figures cost: the figures per day as the database computes them from the date
// index, and the window's figures as the report's controller makes them, the sum of its days (whole
// cents). Paired with BM_RawSqlSums31Days.
void BM_DashboardFigures31Days(benchmark::State& state) {
    fixture();
    ResumenVentas resumen;
    size_t days = 0;
    for (auto _ : state) {
        const auto porDia = QCoro::waitFor(Database().resumenPorDia(kWindowEnd, kWindowStart));
        resumen = ResumenVentas{};
        for (const ResumenDelDia& d : porDia) {
            resumen.ventas += d.resumen.ventas;
            resumen.ingresosCentavos += d.resumen.ingresosCentavos;
            resumen.notasCredito += d.resumen.notasCredito;
            resumen.notasCreditoCentavos += d.resumen.notasCreditoCentavos;
            resumen.porConfirmar += d.resumen.porConfirmar;
        }
        days = porDia.size();
        benchmark::DoNotOptimize(days);
    }
    state.counters["sales"] = double(resumen.ventas);
    state.counters["days"] = double(days);
    std::fprintf(stderr, "Dashboard figures: sales %lld, days %zu, revenue %.2f\n",
                 static_cast<long long>(resumen.ventas), days, resumen.ingresos());
}
BENCHMARK(BM_DashboardFigures31Days)->Iterations(20)->Unit(benchmark::kMillisecond);

// The same sums as one SQL query on the C API, on the same file: the floor for the figures above.
void BM_RawSqlSums31Days(benchmark::State& state) {
    Database::Handle h = fixture();
    const auto [lower, upper] = dayWindow(kWindowEnd, kWindowStart);
    const qint64 lo = stored::toMicros(lower), hi = stored::toMicros(upper.addMSecs(1));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(h->filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError("cannot open the fixture");
        return;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT count(*), sum(precioTotal) FROM VentaModel WHERE fechaCreacion >= ? AND "
                       "fechaCreacion < ? AND estado NOT IN (2, 12)",
                       -1, &st, nullptr);
    double sum = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(st, 1, lo);
        sqlite3_bind_int64(st, 2, hi);
        if (sqlite3_step(st) == SQLITE_ROW) sum = sqlite3_column_double(st, 1);
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::fprintf(stderr, "Raw SQL: revenue %.2f\n", sum);
}
BENCHMARK(BM_RawSqlSums31Days)->Iterations(20)->Unit(benchmark::kMillisecond);

// The dashboard's best sellers alone: the per-line data the database keeps, summed over the window.
void BM_BestSellers31Days(benchmark::State& state) {
    fixture();
    size_t products = 0;
    for (auto _ : state) {
        const auto best = QCoro::waitFor(Database().productosVendidos(kWindowEnd, kWindowStart, 2));
        benchmark::DoNotOptimize(best.size());
        products = best.size();
    }
    state.counters["shown"] = double(products);
}
BENCHMARK(BM_BestSellers31Days)->Iterations(20)->Unit(benchmark::kMillisecond);

bool dashboardSettled() {
    ReportController& c = reportController();
    for (const ComputedBase* v :
         std::initializer_list<const ComputedBase*>{&c.resumen, &c.resumenHoy, &c.resumenPorDia,
                                                    &c.ultimasVentas, &c.masVendidos, &c.reporteAgotado})
        if (v->isLoading()) return false;
    return true;
}

// The loop sleeps between the answers, as the application's does, so the storage thread has the
// processor to itself meanwhile.
void waitForDashboard() {
    while (!dashboardSettled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Until every card of the page shows what it follows: its figures, its failure or nothing.
void waitForCards(const Report* page) {
    const auto cargando = [page] {
        for (const ListState* estado : page->findChildren<ListState*>())
            if (estado->state() == ListState::State::loading) return true;
        return page->dibujoPendiente();
    };
    while (!dashboardSettled() || cargando()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Scrolls the page to its end and waits until both charts are shown there (a chart's view is made
// at one turn and shown at a later one).
void scrollToCharts(Report* page) {
    QScrollBar* barra = page->findChild<QScrollArea*>()->verticalScrollBar();
    // Scrolled again at each wake-up: the page's height settles as its cards are drawn.
    QTimer despertar;
    despertar.start(10);
    const auto mostrados = [page] {
        const QList<QChartView*> vistas = page->findChildren<QChartView*>();
        return std::count_if(vistas.begin(), vistas.end(),
                             [](const QChartView* v) { return v->isVisible(); });
    };
    while (mostrados() < 2) {
        barra->setValue(barra->maximum());
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
}

// The application's window, already showing a page when the report is opened in it, as the drawer
// opens it: its platform window, fonts and style are in place before the first opening is timed.
QStackedWidget& window() {
    static QStackedWidget* w = [] {
        auto* host = new QStackedWidget;
        // A page of the same parts as every page: title bar, cards, buttons with icons, a list.
        auto* inicio = new AppScaffold(QStringLiteral("Inicio"));
        inicio->addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost, QStringLiteral("refresh"));
        auto* cuerpo = new QWidget;
        auto* l = new QVBoxLayout(cuerpo);
        auto* tarjeta = new Card(QStringLiteral("$0.00"), QStringLiteral("Ventas del día"));
        auto* lista = new QWidget;
        auto* filas = new QVBoxLayout(lista);
        // Taller than the window: the page scrolls, as the application's lists do.
        for (int i = 0; i < 60; ++i) {
            auto* fila = new QLabel(QStringLiteral("Producto de prueba número %1 - P-%2 · $1.25 (0.07)")
                                        .arg(i)
                                        .arg(i, 7, 10, QChar('0')));
            fila->setWordWrap(true);
            filas->addWidget(fila);
        }
        auto* abrir = makeButton(QStringLiteral("Ver todo"), ButtonVariant::primary);
        setIcon(abrir, QStringLiteral("down"));
        filas->addWidget(abrir);
        auto* estado = new ListState(lista);
        estado->showContent();
        tarjeta->addContent(estado);
        l->addWidget(tarjeta);
        // A list still being read, its progress shown.
        auto* cargando = new Card(QStringLiteral("Clientes"));
        cargando->addContent(new ListState(new QWidget));
        l->addWidget(cargando);
        inicio->setBody(cuerpo, /*scrollable*/ true);
        host->addWidget(inicio);
        host->resize(1280, 900);
        host->show();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 200) QCoreApplication::processEvents();
        return host;
    }();
    return *w;
}

// Opens the page in the window, as the router pushes it.
std::unique_ptr<Report> openPage() {
    auto page = std::make_unique<Report>();
    window().addWidget(page.get());
    window().setCurrentWidget(page.get());
    return page;
}

// The page itself: the dashboard opened on the 31-day window, timed from its construction until
// every card shows its value (the figures, the two latest days, the best sellers, the five latest
// sales with their lines, the out-of-stock products) and both charts are drawn once scrolled to, as
// the user sees it. The first opening in the process counts.
void BM_DashboardPageOpen31Days(benchmark::State& state) {
    fixture();
    window();
    ReportController& c = reportController();
    const QDateTime elsewhere(QDate(2030, 1, 1), QTime(12, 0), Qt::LocalTime);
    bench::LoopGapProbe probe;
    for (auto _ : state) {
        state.PauseTiming();
        c.rangoFechas.replaceAll({elsewhere, elsewhere});
        waitForDashboard();
        state.ResumeTiming();
        // The window's turns from the page's construction until it shows every value.
        probe.start();
        auto page = openPage();
        c.rangoFechas.replaceAll({kWindowStart, kWindowEnd});
        c.resumenHoy.refresh();
        c.reporteAgotado.refresh();
        waitForCards(page.get());
        // The charts below the cards, scrolled to, as the user reaches them.
        scrollToCharts(page.get());
        probe.stop();
        state.PauseTiming();
        page.reset();
        // The window shows its other page again before the next opening is timed.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The window thread's longest turn, and that turn less its wait for a processor.
    state.counters["gap_ms"] = probe.worstMs();
    state.counters["own_stall_ms"] = probe.worstOwnMs();
    const ResumenVentas r = c.resumen.value().value_or(ResumenVentas{});
    state.counters["sales"] = double(r.ventas);
    std::fprintf(stderr, "Dashboard page: sales %lld, revenue %.2f, best seller %s\n",
                 static_cast<long long>(r.ventas), r.ingresos(),
                 c.masVendidos.value() && !c.masVendidos.value()->empty()
                     ? qPrintable(c.masVendidos.value()->front().descripcion.value_or(QString()))
                     : "none");
}
BENCHMARK(BM_DashboardPageOpen31Days)->Iterations(10)->Unit(benchmark::kMillisecond);

// A change of the window on the open page, to the 31 days and back to an empty window, as the
// window row or "Resetear" makes it: the window's turns until every card shows the new values.
void BM_DashboardPeriodChange31Days(benchmark::State& state) {
    fixture();
    window();
    ReportController& c = reportController();
    const QDateTime elsewhere(QDate(2030, 1, 1), QTime(12, 0), Qt::LocalTime);
    c.rangoFechas.replaceAll({elsewhere, elsewhere});
    auto page = openPage();
    waitForCards(page.get());
    scrollToCharts(page.get());
    bench::LoopGapProbe probe;
    bool lleno = false;
    for (auto _ : state) {
        lleno = !lleno;
        probe.start();
        if (lleno)
            c.rangoFechas.replaceAll({kWindowStart, kWindowEnd});
        else
            c.rangoFechas.replaceAll({elsewhere, elsewhere});
        waitForCards(page.get());
        QCoreApplication::processEvents();
        probe.stop();
    }
    state.counters["gap_ms"] = probe.worstMs();
    state.counters["own_stall_ms"] = probe.worstOwnMs();
}
BENCHMARK(BM_DashboardPeriodChange31Days)->Iterations(10)->Unit(benchmark::kMillisecond);

// The page's own share: the dashboard built and shown on values already computed.
void BM_DashboardPageOnComputedValues(benchmark::State& state) {
    fixture();
    ReportController& c = reportController();
    c.rangoFechas.replaceAll({kWindowStart, kWindowEnd});
    waitForDashboard();
    window();
    bench::LoopGapProbe probe;
    // Where the turn goes: building the widgets, then showing them (polish, layout, first paint).
    qint64 buildNs = 0, showNs = 0;
    for (auto _ : state) {
        probe.start();
        QElapsedTimer step;
        step.start();
        auto page = openPage();
        buildNs = std::max(buildNs, step.nsecsElapsed());
        step.start();
        waitForCards(page.get());
        QCoreApplication::processEvents();
        showNs = std::max(showNs, step.nsecsElapsed());
        probe.stop();
        state.PauseTiming();
        page.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["gap_ms"] = probe.worstMs();
    state.counters["own_stall_ms"] = probe.worstOwnMs();
    state.counters["build_ms"] = double(buildNs) / 1e6;
    state.counters["show_ms"] = double(showNs) / 1e6;
}
BENCHMARK(BM_DashboardPageOnComputedValues)->Iterations(10)->Unit(benchmark::kMillisecond);

// Each of the dashboard's reads alone, with the hop to the storage thread and back.
void BM_WindowFigures31Days(benchmark::State& state) {
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(Database().resumenVentas(kWindowEnd, kWindowStart)));
}
BENCHMARK(BM_WindowFigures31Days)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_FiguresPerDay31Days(benchmark::State& state) {
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(Database().resumenPorDia(kWindowEnd, kWindowStart)));
}
BENCHMARK(BM_FiguresPerDay31Days)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_OutOfStock(benchmark::State& state) {
    fixture();
    size_t n = 0;
    for (auto _ : state) {
        n = QCoro::waitFor(Database().obtenerProdcutoSinStock()).size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["products"] = double(n);
}
BENCHMARK(BM_OutOfStock)->Iterations(20)->Unit(benchmark::kMillisecond);

// The out-of-stock products' rows, every column, as one plain SQL query on the C API: the floor for
// the card above.
void BM_RawOutOfStock(benchmark::State& state) {
    Database::Handle h = fixture();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(h->filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError("cannot open the fixture");
        return;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM ProductoModel WHERE cantidadProducto < 1", -1, &st, nullptr);
    size_t n = 0;
    for (auto _ : state) {
        n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            ++n;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.counters["products"] = double(n);
}
BENCHMARK(BM_RawOutOfStock)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_LatestSales31Days(benchmark::State& state) {
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(Database().ultimasVentas(kWindowEnd, kWindowStart, 5)));
}
BENCHMARK(BM_LatestSales31Days)->Iterations(20)->Unit(benchmark::kMillisecond);

// The same window's rows without building records: the share of the time that is the scan (with
// the hop to the storage thread and back, as an operation has it).
void BM_WindowCountOnly(benchmark::State& state) {
    fixture();
    const auto [lower, upper] = dayWindow(kWindowEnd, kWindowStart);
    for (auto _ : state) {
        const int64_t n = onStorageNow([lower, upper](DbHandle& h) {
            return h.collection<VentaModel>()
                .where(Filter::between("fechaCreacion", lower, upper.addMSecs(1), true, false))
                .count();
        });
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_WindowCountOnly)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const QByteArray configured = qgetenv("KESTROVA_BENCH_HOME");
    // One fixture per size, each kept for later runs.
    const QString home = configured.isEmpty()
                             ? QDir::tempPath() + "/kestrova-report-bench-" + QString::number(kSales)
                             : QString::fromLocal8Bit(configured);
    QDir().mkpath(home + "/Documents");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(home + "/Documents"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Database::setSchemasForTesting(
        {&VentaModel::schema(), &UsuarioModel::schema(), &ProductoModel::schema()});
    printSqlEquivalent();
    bench::addBuildContext();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Database::resetForTesting();
    return 0;
}
