// How long the window's event loop waits for a turn while the storage works, beside the bare SQLite
// C API doing the same work on the same file (on the window's thread, where it would freeze the
// window for its whole time):
// - the opening of a database written by the previous version (its products' text index, the
//   sales' date index and the sales-line table built), with its progress reports;
// - an import of 100,000 products, beside the bare insert of the same rows in one transaction;
// - the bare commit of one sale, the reference of the sale's stall (selling_bench's gap_ms).
//
// Counters: gap_ms is the longest wait of the loop, reports the progress reports that reached it.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QFile>

#include "bench_support.h"
#include "model/collections.h"
#include "model/producto_model.h"
#include "model/venta_model.h"
#include "service/database/database.h"
#include "service/storage/sqlite_contains.h"

namespace {

using bench::catalogue;
using bench::LoopGapProbe;
using bench::openHandle;
using bench::run;

QString databaseFile() {
    return Database::documentsFolder() + "/" + Database::databaseName() + DbHandle::fileExtension();
}

void removeDatabase() {
    Database::resetForTesting();
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(databaseFile() + suffix);
}

sqlite3* bareOpen() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(databaseFile()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    registerFoldFunction(db);
    return db;
}

bool bareExec(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok) fprintf(stderr, "%s\n", err ? err : "?");
    sqlite3_free(err);
    return ok;
}

// As the previous version left it: the collections' tables with `rows` products and `rows` sales of
// two lines, without the derived tables and the date index.
void writePreviousVersionFile(int rows) {
    removeDatabase();
    run(openHandle());
    Database::resetForTesting();
    sqlite3* db = bareOpen();
    bareExec(db,
             QString("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "INSERT INTO \"ProductoModel\" (id, \"codigoPrincipal\", descripcion) "
                     "SELECT i, printf('7501%09d', i), 'Producto de prueba número ' || i FROM n; "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "INSERT INTO \"VentaModel\" (id, \"fechaCreacion\", estado, \"tipoDocumento\", items) "
                     "SELECT i, 1700000000000000 + i * 60000000, 1, '01', "
                     "json_array(json_object('id', i % 1000 + 1, 'cantidad', 2), "
                     "json_object('id', i % 500 + 1, 'cantidad', 1)) FROM n; "
                     "DROP TABLE \"ProductoModel_texto\"; DROP TABLE \"_ventaLineas1\"; "
                     "DROP TABLE \"_ventaLineas1_cambiadas\"; DROP INDEX \"VentaModel_fechaCreacion\"; "
                     "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)")
                 .arg(rows));
    sqlite3_close(db);
}

void BM_UpgradeOpening(benchmark::State& state) {
    LoopGapProbe probe;
    int reports = 0;
    Database::setUpgradeProgress([&reports](int) { ++reports; });
    for (auto _ : state) {
        state.PauseTiming();
        writePreviousVersionFile(int(state.range(0)));
        state.ResumeTiming();
        probe.start();
        run(openHandle());
        probe.stop();
    }
    Database::setUpgradeProgress({});
    removeDatabase();
    state.counters["gap_ms"] = probe.worstMs();
    state.counters["reports"] = benchmark::Counter(reports, benchmark::Counter::kAvgIterations);
}

// The same work by hand on the same file, on the window's thread: its time is its stall.
void BM_BareUpgrade(benchmark::State& state) {
    const SchemaInfo& productos = ProductoModel::schema();
    for (auto _ : state) {
        state.PauseTiming();
        writePreviousVersionFile(int(state.range(0)));
        state.ResumeTiming();
        sqlite3* db = bareOpen();
        bareExec(
            db,
            "BEGIN; CREATE INDEX \"VentaModel_fechaCreacion\" ON \"VentaModel\" (\"fechaCreacion\", estado, "
            "\"tipoDocumento\", \"precioTotal\"); COMMIT");
        bareExec(db, "BEGIN; " + TextIndex::definition(productos) +
                         "; INSERT INTO \"ProductoModel_texto\" (rowid, c0, c1) SELECT id, "
                         "kv_fold(descripcion) || char(3, 3), kv_fold(\"codigoPrincipal\") || char(3, 3) "
                         "FROM \"ProductoModel\"; COMMIT");
        bareExec(
            db,
            "BEGIN; CREATE TABLE \"_ventaLineas1\" (\"fechaCreacion\" INTEGER NOT NULL, venta INTEGER NOT "
            "NULL, orden INTEGER NOT NULL, producto INTEGER NOT NULL, cantidad INTEGER NOT NULL, PRIMARY "
            "KEY (venta, orden)) WITHOUT ROWID; CREATE INDEX \"_ventaLineas1_fecha\" ON \"_ventaLineas1\" "
            "(\"fechaCreacion\", producto, cantidad); CREATE TABLE \"_ventaLineas1_cambiadas\" (venta "
            "INTEGER PRIMARY KEY); INSERT INTO \"_ventaLineas1\" SELECT v.\"fechaCreacion\", v.id, l.key, "
            "json_extract(l.value, '$.id'), json_extract(l.value, '$.cantidad') FROM \"VentaModel\" AS v, "
            "json_each(v.items) AS l; COMMIT");
        sqlite3_close(db);
    }
    removeDatabase();
}

void BM_Import100000(benchmark::State& state) {
    removeDatabase();
    run(openHandle());
    const std::vector<ProductoModel> rows = catalogue(100'000);
    LoopGapProbe probe;
    for (auto _ : state) {
        state.PauseTiming();
        run(Database().limpiarProducto());
        bench::onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
        std::vector<ProductoModel> copy = rows;
        state.ResumeTiming();
        probe.start();
        const ImportacionProductos r = run(Database().importarProductos(std::move(copy)));
        probe.stop();
        if (r.guardados != 100'000) state.SkipWithError("not every product stored");
    }
    state.counters["gap_ms"] = probe.worstMs();
}

// The same rows, encoded as the application stores them, inserted in one transaction by hand.
void BM_BareInsert100000(benchmark::State& state) {
    removeDatabase();
    run(openHandle());
    Database::resetForTesting();
    const auto& schema = ProductoModel::schema();
    std::vector<ProductoModel> rows = catalogue(100'000);
    QStringList names, marks;
    for (int i = 0; i < schema.propertyCount(); ++i) {
        names << DbHandle::quoted(schema.propertyAt(i).name);
        marks << "?";
    }
    const QByteArray sql = ("INSERT INTO " + DbHandle::quoted(schema.name()) + " (" + names.join(", ") +
                            ") VALUES (" + marks.join(", ") + ")")
                               .toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = bareOpen();
        bareExec(db, "DELETE FROM \"ProductoModel\"");
        state.ResumeTiming();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        bareExec(db, "BEGIN");
        for (ProductoModel& p : rows) {
            const std::vector<SqlValue> columns = schema.encode(p);
            for (size_t i = 0; i < columns.size() && int(i) < schema.propertyCount(); ++i)
                bench::bindSqlValue(stmt, int(i) + 1, columns[i]);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        bareExec(db, "COMMIT");
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    removeDatabase();
}

// One sale row of three lines committed with synchronous writes: the disk's own part of a sale.
void BM_BareSaleCommit(benchmark::State& state) {
    removeDatabase();
    run(openHandle());
    Database::resetForTesting();
    sqlite3* db = bareOpen();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO \"VentaModel\" (\"fechaCreacion\", estado, \"tipoDocumento\", items) VALUES "
        "(?, 1, '01', json_array(json_object('id', 1, 'cantidad', 1), json_object('id', 2, "
        "'cantidad', 1), json_object('id', 3, 'cantidad', 1)))",
        -1, &stmt, nullptr);
    int64_t i = 0;
    for (auto _ : state) {
        bareExec(db, "BEGIN IMMEDIATE");
        sqlite3_bind_int64(stmt, 1, 1700000000000000 + ++i);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
        bareExec(db, "COMMIT");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    removeDatabase();
}

}  // namespace

BENCHMARK(BM_UpgradeOpening)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareUpgrade)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareInsert100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSaleCommit)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    const bench::ThrowAwayHome home;
    if (!home.isValid()) return 2;
    QApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
