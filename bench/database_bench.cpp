// Local database throughput: single-record synchronous writes, one large transaction, a "contains"
// query and get by id, through the same handle and schema mechanism the application uses. Each
// measured call is a body run on the thread that owns the connection and waited for, as an
// operation runs it: the hop there and back is part of the figure, and the rates are of the real
// time (the work's own processor time is spent on that thread).
#include <benchmark/benchmark.h>

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QTemporaryDir>

#include "bench_support.h"
#include "model/schema.h"
#include "service/database/database.h"

namespace {

// The two text fields serve the two "contains" cases: descripcion holds an accented letter, codigo
// only ASCII.
struct BenchRecord {
    int64_t id = kAutoIncrement;
    QString descripcion;
    QString codigo;
    double precio = 0;
    bool esSincronizado = true;

    // Built once, on the first call, and kept until the program ends, so main() can register it by
    // address.
    static const CollectionSchema<BenchRecord>& schema() {
        static const CollectionSchema<BenchRecord> s = [] {
            CollectionSchema<BenchRecord> s("BenchRecord", 1);
            s.id(&BenchRecord::id)
                .property("descripcion", &BenchRecord::descripcion)
                .property("codigo", &BenchRecord::codigo)
                .property("precio", &BenchRecord::precio)
                .property("esSincronizado", &BenchRecord::esSincronizado, true)
                .index("codigo", 2, true);
            return s;
        }();
        return s;
    }
};

// The same i gives the same row: 1234 gives "Producto número 1234 de prueba", "COD-1234" and
// 12.34. The id keeps kAutoIncrement.
BenchRecord make(int64_t i) {
    BenchRecord r;
    r.descripcion = QStringLiteral("Producto número %1 de prueba").arg(i);
    r.codigo = QStringLiteral("COD-%1").arg(i);
    r.precio = double(i) / 100.0;
    return r;
}

using bench::onStorageNow;

// Starts from an empty database: the reset comes first, then the file and its "-wal" companion go,
// then a new one is opened. A file that isn't there yet is no error, as the result of remove() is
// ignored.
Database::Handle freshHandle() {
    Database::resetForTesting();
    QFile::remove(Database::documentsFolder() + "/default" + DbHandle::fileExtension());
    QFile::remove(Database::documentsFolder() + "/default" + DbHandle::fileExtension() + "-wal");
    return bench::run(bench::openHandle());
}

// The loop is inside the transaction's body, so all n rows share one commit.
void putMany(int64_t n) {
    onStorageNow([n](DbHandle& h) {
        h.writeTxnSync([&] {
            auto c = h.collection<BenchRecord>();
            for (int64_t i = 0; i < n; ++i) {
                BenchRecord r = make(i);
                c.put(r);
            }
        });
    });
}

// The reading cases share one filled database, since the library may call a benchmark function
// several times while it settles the iteration count. A freshHandle() made elsewhere goes
// unnoticed here, so the cases that replace the file are registered before those that read.
void fill(int64_t n) {
    static Database::Handle h;
    static int64_t count = 0;
    if (h && count == n) return;
    h = freshHandle();
    putMany(n);
    count = n;
}

void BM_PutOneSynchronousWriteEach(benchmark::State& state) {
    freshHandle();
    int64_t i = 0;
    for (auto _ : state) {
        // The record is built on the calling thread, inside the timed loop, and moves with the
        // body.
        onStorageNow([r = make(i++)](DbHandle& h) mutable {
            h.writeTxnSync([&] { h.collection<BenchRecord>().put(r); });
        });
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutOneSynchronousWriteEach)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Put100000InOneTransaction(benchmark::State& state) {
    for (auto _ : state) {
        // Replacing the database file is kept out of the figure.
        state.PauseTiming();
        freshHandle();
        state.ResumeTiming();
        putMany(100000);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Put100000InOneTransaction)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContainsOver100000(benchmark::State& state) {
    fill(100000);
    for (auto _ : state) {
        // The search text is in capitals and the stored text isn't, so a match needs case folding
        // that covers Ú as well. The text occurs, case aside, in rows 9999 and 99990 to 99999: 11
        // of 100,000.
        auto found = onStorageNow([](DbHandle& h) {
            return h.collection<BenchRecord>()
                .where(Filter::contains("descripcion", QString("NÚMERO 9999")))
                .findAll();
        });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ContainsOver100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContainsAsciiOver100000(benchmark::State& state) {
    fill(100000);
    for (auto _ : state) {
        // The same 11 rows, sought through text that needs only ASCII folding.
        auto found = onStorageNow([](DbHandle& h) {
            return h.collection<BenchRecord>()
                .where(Filter::contains("codigo", QString("cod-9999")))
                .findAll();
        });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ContainsAsciiOver100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetById(benchmark::State& state) {
    fill(100000);
    int64_t i = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 100,000, so the ids jump about (1, 7920, 15839) yet cover 1
        // to 100,000 once before repeating.
        const int64_t id = 1 + (i++ * 7919) % 100000;
        auto r = onStorageNow([id](DbHandle& h) { return h.collection<BenchRecord>().get(id); });
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_GetById)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Declared before app, so the directory is deleted after it. The variables are set before
    // anything looks up a path.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    QCoreApplication app(argc, argv);
    // The schema is registered before any benchmark opens a handle.
    Database::setSchemasForTesting({&BenchRecord::schema()});
    bench::addBuildContext();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Runs while app and the temporary home still exist.
    Database::resetForTesting();
    return 0;
}
