// The sales counter's product search over 100,000 and 1,000,000 products: from the keystroke that
// ends the debounce to the 20 suggestions drawn in the panel (offscreen), beside the bare SQLite
// query that finds them. Texts common and rare, short and long, and digits of the codes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <chrono>
#include <random>

#include "bench_support.h"
#include "controller/selling/cart_service.h"
#include "controller/selling/selling_controller.h"
#include "controller/selling/selling_services.h"
#include "pages/selling/selling_left.h"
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
                // The last hundredth of each catalogue is an import of wafers: "w" is rare, and held
                // only by the products written last.
                if (i >= n - n / 100) p.descripcion = "Wafer " + p.descripcion;
                productos.put(p);
            }
        });
    });
    stored = n;
}

// Common and rare texts, short (no trigram) and long, and digits of the codes.
const char* const kTyped[] = {"m", "ma", "zq", "man", "mantequilla", "queso rojo", "zzq", "0004210",
                              "7501000099999", "ñq", "x", "4",
                              // Held only by the products imported last.
                              "w", "wa", "waf", "wafer arroz"};

SellingLeft* panel() {
    static SellingLeft* left = [] {
        SellingLeft::timing().searchDebounce = std::chrono::milliseconds(0);
        resetSellingControllerForTesting({.cartService = [] {
            return std::make_unique<CartService>(std::vector<ProductoModel>{}, std::chrono::milliseconds(1));
        }});
        auto* w = new SellingLeft();
        w->resize(600, 700);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }();
    return left;
}

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// One keystroke: the text typed, its search run, the suggestions set in the list and painted.
void BM_KeystrokeToSuggestionsDrawn(benchmark::State& state) {
    ensureProducts(state.range(0));
    const QString typed = QString::fromUtf8(kTyped[state.range(1)]);
    SellingLeft* left = panel();
    auto* field = left->findChild<QLineEdit*>(QStringLiteral("busqueda"));
    auto* list = left->findChild<QListView*>(QStringLiteral("sugerencias"));
    std::size_t shown = 0;
    bool answered = false;
    QMetaObject::Connection c =
        QObject::connect(left, &SellingLeft::suggestionsShown, [&] { answered = true; });
    for (auto _ : state) {
        state.PauseTiming();
        field->clear();
        settle();
        answered = false;
        state.ResumeTiming();
        field->setText(typed);
        while (!answered) QCoreApplication::processEvents(QEventLoop::AllEvents);
        list->viewport()->repaint();
        shown = left->suggestions().size();
    }
    QObject::disconnect(c);
    state.SetLabel(typed.toStdString());
    state.counters["shown"] = double(shown);
}

// The same 20 suggestions straight on the SQLite C API: the trigram index joined with the products
// from three characters on, a scan of the products below that.
void BM_SuggestionsBareSqlite(benchmark::State& state) {
    ensureProducts(state.range(0));
    const QByteArray typed = QString::fromUtf8(kTyped[state.range(1)]).toCaseFolded().toUtf8();
    const bool indexed = QString::fromUtf8(typed).size() >= 3;
    sqlite3* db = nullptr;
    sqlite3_open_v2(run(openHandle())->filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const char* sql =
        indexed
            ? "SELECT p.* FROM \"ProductoModel_texto\" f JOIN \"ProductoModel\" p ON p.id = f.rowid "
              "WHERE \"ProductoModel_texto\" MATCH ?1 AND p.estado = 'ACT' ORDER BY f.rowid LIMIT 20"
            : "SELECT * FROM \"ProductoModel\" WHERE estado = 'ACT' AND (instr(lower(descripcion), ?1) > 0 "
              "OR instr(lower(codigoPrincipal), ?1) > 0) ORDER BY id LIMIT 20";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    const QByteArray bound = indexed ? "\"" + typed + "\"" : typed;
    int64_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        sqlite3_bind_text(stmt, 1, bound.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
            ++rows;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetLabel(typed.toStdString());
    state.counters["rows"] = double(rows);
}

// A short text on the C API as the storage layer answers it when it is rare: the index's trigrams
// beginning with it read from its vocabulary, then a MATCH of any of them.
void BM_ShortTextBareVocabulary(benchmark::State& state) {
    ensureProducts(state.range(0));
    const QString typed = QString::fromUtf8(kTyped[state.range(1)]).toCaseFolded();
    sqlite3* db = nullptr;
    sqlite3_open_v2(run(openHandle())->filePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "CREATE VIRTUAL TABLE temp.v USING fts5vocab(main, 'ProductoModel_texto', 'row')",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* vocab = nullptr;
    sqlite3_prepare_v2(db, "SELECT term FROM temp.v WHERE term >= ?1", -1, &vocab, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT p.* FROM \"ProductoModel_texto\" f JOIN \"ProductoModel\" p ON p.id = f.rowid "
        "WHERE \"ProductoModel_texto\" MATCH ?1 AND p.estado = 'ACT' ORDER BY f.rowid LIMIT 20",
        -1, &stmt, nullptr);
    const QByteArray prefix = typed.toUtf8();
    int64_t rows = 0;
    for (auto _ : state) {
        QByteArray match;
        sqlite3_bind_text(vocab, 1, prefix.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(vocab) == SQLITE_ROW) {
            const QByteArray term(reinterpret_cast<const char*>(sqlite3_column_text(vocab, 0)));
            if (!term.startsWith(prefix)) break;
            match += (match.isEmpty() ? "\"" : " OR \"") + term + "\"";
        }
        sqlite3_reset(vocab);
        rows = 0;
        if (match.isEmpty()) continue;
        sqlite3_bind_text(stmt, 1, match.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
            ++rows;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(vocab);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetLabel(typed.toStdString());
    state.counters["rows"] = double(rows);
}

// A scan at the counter: a code some product holds (anywhere in the catalogue) and one none holds.
void BM_BarcodeScan(benchmark::State& state) {
    ensureProducts(state.range(0));
    const bool known = state.range(1) == 1;
    std::mt19937 rng(7);
    int64_t hits = 0;
    for (auto _ : state) {
        const QString code =
            known ? bench::productCode(int64_t(rng() % uint32_t(state.range(0)))) : "9990001½77";
        const auto p = run(Database().buscarPorBarcode(code));
        hits += p.has_value();
        benchmark::DoNotOptimize(p);
    }
    state.SetLabel(known ? "known" : "unknown");
    state.counters["hit rate"] = double(hits) / double(state.iterations());
}

// The same on the C API: the code as one phrase in the main code's column of the index, and the
// plain scan of the codes that comparing them one by one amounts to.
void BM_BarcodeScanBareSqlite(benchmark::State& state) {
    ensureProducts(state.range(0));
    const bool known = state.range(1) == 1, indexed = state.range(2) == 1;
    sqlite3* db = nullptr;
    sqlite3_open_v2(run(openHandle())->filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       indexed
                           ? "SELECT p.* FROM \"ProductoModel_texto\" f JOIN \"ProductoModel\" p ON "
                             "p.id = f.rowid WHERE \"ProductoModel_texto\" MATCH '{c1} : \"' || ?1 || '\"' "
                             "AND p.estado = 'ACT' ORDER BY f.rowid LIMIT 1"
                           : "SELECT * FROM \"ProductoModel\" WHERE estado = 'ACT' AND "
                             "instr(lower(codigoPrincipal), ?1) > 0 ORDER BY id LIMIT 1",
                       -1, &stmt, nullptr);
    std::mt19937 rng(7);
    int64_t hits = 0;
    for (auto _ : state) {
        const QByteArray code =
            (known ? bench::productCode(int64_t(rng() % uint32_t(state.range(0)))) : QString("9990001-77"))
                .toUtf8();
        sqlite3_bind_text(stmt, 1, code.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) ++hits;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetLabel(std::string(known ? "known" : "unknown") + (indexed ? ", index" : ", scan"));
    state.counters["hit rate"] = double(hits) / double(state.iterations());
}

void scans(benchmark::internal::Benchmark* b, int64_t n) {
    for (int64_t known = 0; known <= 1; ++known) b->Args({n, known});
    b->Unit(benchmark::kMillisecond);
}

void bareScans(benchmark::internal::Benchmark* b, int64_t n) {
    for (int64_t known = 0; known <= 1; ++known)
        for (int64_t indexed = 0; indexed <= 1; ++indexed) b->Args({n, known, indexed});
    b->Unit(benchmark::kMillisecond);
}

void shortTexts(benchmark::internal::Benchmark* b, int64_t n) {
    for (int64_t t = 0; t < int64_t(std::size(kTyped)); ++t)
        if (QString::fromUtf8(kTyped[t]).size() < 3) b->Args({n, t});
    b->Unit(benchmark::kMillisecond);
}

void texts(benchmark::internal::Benchmark* b, int64_t n) {
    for (int64_t t = 0; t < int64_t(std::size(kTyped)); ++t) b->Args({n, t});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_KeystrokeToSuggestionsDrawn)->Apply([](auto* b) { texts(b, 100'000); });
BENCHMARK(BM_SuggestionsBareSqlite)->Apply([](auto* b) { texts(b, 100'000); });
BENCHMARK(BM_ShortTextBareVocabulary)->Apply([](auto* b) { shortTexts(b, 100'000); });
BENCHMARK(BM_BarcodeScan)->Apply([](auto* b) { scans(b, 100'000); });
BENCHMARK(BM_BarcodeScanBareSqlite)->Apply([](auto* b) { bareScans(b, 100'000); });
BENCHMARK(BM_KeystrokeToSuggestionsDrawn)->Apply([](auto* b) { texts(b, 1'000'000); });
BENCHMARK(BM_SuggestionsBareSqlite)->Apply([](auto* b) { texts(b, 1'000'000); });
BENCHMARK(BM_ShortTextBareVocabulary)->Apply([](auto* b) { shortTexts(b, 1'000'000); });
BENCHMARK(BM_BarcodeScan)->Apply([](auto* b) { scans(b, 1'000'000); });
BENCHMARK(BM_BarcodeScanBareSqlite)->Apply([](auto* b) { bareScans(b, 1'000'000); });

int main(int argc, char** argv) {
    const bench::ThrowAwayHome home;
    if (!home.isValid()) return 2;
    QApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
