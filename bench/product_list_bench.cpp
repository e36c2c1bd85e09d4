// The products page over a large catalogue: each keystroke of a search until the first page is
// read (through the products controller, as the list shows it), beside the same query straight on
// the SQLite C API; the stock update after a sale; an import of 10,000 products.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <random>

#include "bench_support.h"
#include "controller/producto_controller.h"
#include "service/database/database.h"

namespace {

using bench::openHandle;
using bench::run;

int64_t stored = 0;

// Grows the catalogue to `n` products (it never shrinks, so the 100,000 runs come first).
void ensureProducts(int64_t n) {
    if (stored >= n) return;
    std::mt19937 rng(uint32_t(20240305 + stored));
    bench::onStorageNow([&](DbHandle& h) {
        h.writeTxnSync([&] {
            auto productos = productoModels(h);
            for (int64_t i = stored; i < n; ++i) {
                ProductoModel p = bench::groceryProduct(i, rng);
                productos.put(p);
            }
        });
    });
    stored = n;
}

const char* const kTyped[] = {"m", "man", "mante", "mantequilla", "zzq", "0004210"};

// One keystroke: the search text so far, then the first page and its count read.
void BM_ListKeystroke(benchmark::State& state) {
    ensureProducts(state.range(0));
    const QString typed = QString::fromUtf8(kTyped[state.range(1)]);
    InventoryController& c = productoController();
    int64_t total = 0;
    for (auto _ : state) {
        c.buscar(typed);
        total = run(c.productos.result()).total;
    }
    state.SetLabel(typed.toStdString());
    state.counters["matches"] = double(total);
}

// The same page and count straight on the SQLite C API (ASCII case folding only).
void BM_ListKeystrokeBareSqlite(benchmark::State& state) {
    ensureProducts(state.range(0));
    const QByteArray typed = QByteArray(kTyped[state.range(1)]);
    sqlite3* db = nullptr;
    sqlite3_open_v2(run(openHandle())->filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const char* where =
        " WHERE instr(lower(\"descripcion\"), ?1) > 0 OR instr(lower(\"codigoPrincipal\"), ?1) > 0";
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* page = nullptr;
    sqlite3_prepare_v2(db, (QByteArray("SELECT count(*) FROM \"ProductoModel\"") + where).constData(), -1,
                       &count, nullptr);
    sqlite3_prepare_v2(
        db, (QByteArray("SELECT * FROM \"ProductoModel\"") + where + " ORDER BY id LIMIT 7").constData(), -1,
        &page, nullptr);
    int64_t total = 0;
    for (auto _ : state) {
        sqlite3_bind_text(count, 1, typed.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(count) == SQLITE_ROW) total = sqlite3_column_int64(count, 0);
        sqlite3_reset(count);
        sqlite3_bind_text(page, 1, typed.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(page) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(page, 1));
        sqlite3_reset(page);
    }
    sqlite3_finalize(count);
    sqlite3_finalize(page);
    sqlite3_close(db);
    state.SetLabel(typed.toStdString());
    state.counters["matches"] = double(total);
}

// The page and a count capped a thousand pages ahead through the trigram index, straight on the
// SQLite C API (texts of three characters or more; shorter ones have no trigram).
void BM_ListKeystrokeBareIndex(benchmark::State& state) {
    ensureProducts(state.range(0));
    const QByteArray typed = "\"" + QString::fromUtf8(kTyped[state.range(1)]).toCaseFolded().toUtf8() + "\"";
    sqlite3* db = nullptr;
    sqlite3_open_v2(run(openHandle())->filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* page = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT count(*) FROM (SELECT 1 FROM \"ProductoModel_texto\" WHERE \"ProductoModel_texto\" "
        "MATCH ?1 LIMIT 7001)",
        -1, &count, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT p.* FROM \"ProductoModel_texto\" f JOIN \"ProductoModel\" p ON p.id = f.rowid "
                       "WHERE \"ProductoModel_texto\" MATCH ?1 ORDER BY f.rowid LIMIT 7",
                       -1, &page, nullptr);
    int64_t total = 0;
    for (auto _ : state) {
        sqlite3_bind_text(count, 1, typed.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(count) == SQLITE_ROW) total = sqlite3_column_int64(count, 0);
        sqlite3_reset(count);
        sqlite3_bind_text(page, 1, typed.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(page) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(page, 1));
        sqlite3_reset(page);
    }
    sqlite3_finalize(count);
    sqlite3_finalize(page);
    sqlite3_close(db);
    state.SetLabel(typed.toStdString());
    state.counters["matches"] = double(total);
}

void indexedKeystrokes(benchmark::internal::Benchmark* b, int64_t n) {
    for (int64_t t = 1; t < int64_t(std::size(kTyped)); ++t) b->Args({n, t});
    b->Unit(benchmark::kMillisecond);
}

// After a sale of three lines: the stock written in one transaction, then the list's page read again.
void BM_SaleStockUpdate(benchmark::State& state) {
    ensureProducts(state.range(0));
    InventoryController& c = productoController();
    c.buscar(std::nullopt);
    std::mt19937 rng(11);
    for (auto _ : state) {
        std::vector<ProductoModel> lineas;
        for (int i = 0; i < 3; ++i) {
            ProductoModel linea;
            linea.id = int64_t(1 + rng() % uint32_t(stored));
            linea.cantidad = 2;
            lineas.push_back(linea);
        }
        run(Database().descontarStock(lineas));
        c.productos.refresh();
        benchmark::DoNotOptimize(run(c.productos.result()));
    }
}

// 10,000 new products from a file, stored in one transaction.
void BM_Import10000(benchmark::State& state) {
    ensureProducts(state.range(0));
    static int64_t next = 50'000'000;
    std::mt19937 rng(5);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ProductoModel> lista;
        for (int i = 0; i < 10'000; ++i) lista.push_back(bench::groceryProduct(next++, rng));
        state.ResumeTiming();
        const ImportacionProductos r = run(Database().importarProductos(std::move(lista)));
        benchmark::DoNotOptimize(r);
    }
}

void keystrokes(benchmark::internal::Benchmark* b, int64_t n) {
    for (int64_t t = 0; t < int64_t(std::size(kTyped)); ++t) b->Args({n, t});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

// Every benchmark at 100,000 products, then at 1,000,000.
BENCHMARK(BM_ListKeystroke)->Apply([](auto* b) { keystrokes(b, 100'000); });
BENCHMARK(BM_ListKeystrokeBareSqlite)->Apply([](auto* b) { keystrokes(b, 100'000); });
BENCHMARK(BM_ListKeystrokeBareIndex)->Apply([](auto* b) { indexedKeystrokes(b, 100'000); });
BENCHMARK(BM_SaleStockUpdate)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import10000)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListKeystroke)->Apply([](auto* b) { keystrokes(b, 1'000'000); });
BENCHMARK(BM_ListKeystrokeBareSqlite)->Apply([](auto* b) { keystrokes(b, 1'000'000); });
BENCHMARK(BM_ListKeystrokeBareIndex)->Apply([](auto* b) { indexedKeystrokes(b, 1'000'000); });
BENCHMARK(BM_SaleStockUpdate)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import10000)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const bench::ThrowAwayHome home;
    if (!home.isValid()) return 2;
    QCoreApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
