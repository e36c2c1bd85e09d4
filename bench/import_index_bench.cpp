// Storing an import of products with their text index, beside the bare insert of the same rows with
// an FTS5 trigram index of theirs, in one run: each iteration times both on the same file, so the
// ratio holds on a shared machine. Sizes 10,000 (quick), 100,000 and 1,000,000 (pick them with
// --benchmark_filter=/100000 and so on).
//
// The same beside the whole road from a file: a workbook through "Cargar Excel" (its rows stored while
// the rest of it is read), a CSV file read as the preview reads it, then stored.
//
// Counters: import_ms (Database::importarProductos, every slice to its commit), bare_ms (one
// transaction by hand: the rows and their index rows, the text folded by SQLite's lower()), ratio.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <QTemporaryDir>

#include "bench_support.h"
#include "service/database/database.h"
#include "service/workbook/producto_csv.h"
#include "service/workbook/producto_workbook.h"
#include "utils/workbook/workbook_writer.h"

namespace {

using bench::catalogue;
using bench::openHandle;
using bench::run;

void bareExec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
        sqlite3_free(error);
    }
}

double bareInsertMs(const QString& file, const std::vector<ProductoModel>& rows) {
    const auto& schema = ProductoModel::schema();
    QStringList names{"id"}, marks{"?"};
    for (int i = 0; i < schema.propertyCount(); ++i) {
        names << DbHandle::quoted(schema.propertyAt(i).name);
        marks << "?";
    }
    const QByteArray insert = ("INSERT INTO " + DbHandle::quoted(schema.name()) + " (" + names.join(", ") +
                               ") VALUES (" + marks.join(", ") + ")")
                                  .toUtf8();
    QStringList folded{"rowid"}, values{"?"};
    const SchemaInfo& info = schema;
    for (std::size_t i = 0; i < info.searchedText().size(); ++i) {
        folded << TextIndex::column(i);
        values << "lower(?) || char(3, 3)";
    }
    const QByteArray index = ("INSERT INTO " + TextIndex::table(schema) + " (" + folded.join(", ") +
                              ") VALUES (" + values.join(", ") + ")")
                                 .toUtf8();
    QList<int> searched;
    for (const QString& p : info.searchedText()) searched << schema.requireProperty(p).index;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    bareExec(db, "PRAGMA synchronous = FULL");
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* text = nullptr;
    sqlite3_prepare_v2(db, insert.constData(), -1, &row, nullptr);
    sqlite3_prepare_v2(db, index.constData(), -1, &text, nullptr);
    QElapsedTimer clock;
    clock.start();
    bareExec(db, "BEGIN");
    int64_t id = 0;
    for (const ProductoModel& p : rows) {
        const std::vector<SqlValue> columns = schema.encode(p);
        sqlite3_bind_int64(row, 1, ++id);
        for (size_t i = 0; i < columns.size() && int(i) < schema.propertyCount(); ++i)
            bench::bindSqlValue(row, int(i) + 2, columns[i]);
        sqlite3_step(row);
        sqlite3_reset(row);
        sqlite3_bind_int64(text, 1, id);
        for (int i = 0; i < int(searched.size()); ++i)
            bench::bindSqlValue(text, i + 2, columns[size_t(searched[i])]);
        sqlite3_step(text);
        sqlite3_reset(text);
    }
    bareExec(db, "COMMIT");
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    // Left as the application left it: empty, its index too.
    bareExec(db, ("BEGIN; DELETE FROM " + DbHandle::quoted(schema.name()) + "; DELETE FROM " +
                  TextIndex::table(schema) + "; COMMIT")
                     .toUtf8()
                     .constData());
    sqlite3_finalize(text);
    sqlite3_finalize(row);
    sqlite3_close(db);
    return ms;
}

void BM_ImportBesideBareInsert(benchmark::State& state) {
    const std::vector<ProductoModel> rows = catalogue(int(state.range(0)));
    double importMs = 0, bareMs = 0;
    for (auto _ : state) {
        const QString file = run(openHandle())->filePath();
        run(Database().limpiarProducto());
        bench::onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
        std::vector<ProductoModel> copy = rows;
        QElapsedTimer clock;
        clock.start();
        const ImportacionProductos r = run(Database().importarProductos(std::move(copy)));
        importMs = double(clock.nsecsElapsed()) / 1e6;
        if (r.guardados != int64_t(rows.size())) state.SkipWithError("not every product stored");
        run(Database().limpiarProducto());
        bench::onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
        Database::resetForTesting();
        bareMs = bareInsertMs(file, rows);
        state.SetIterationTime(importMs / 1e3);
    }
    state.counters["import_ms"] = importMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["ratio"] = bareMs > 0 ? importMs / bareMs : 0;
}

QTemporaryDir& files() {
    static QTemporaryDir dir(QDir::tempPath() + "/kestrova-import-index-bench-XXXXXX");
    return dir;
}

// The whole road from a file, beside the bare insert of its rows: arg 0 a workbook through
// "Cargar Excel" (read and parsed on the worker thread, each chunk of rows stored on the storage
// thread meanwhile); arg 1 a CSV file read on the worker thread as the preview reads it, then
// stored. Rows: the second arg.
void BM_ImportFileBesideBareInsert(benchmark::State& state) {
    const bool csv = state.range(0) != 0;
    const std::vector<ProductoModel> rows = catalogue(int(state.range(1)));
    const QString path = files().path() + (csv ? "/productos.csv" : "/productos.xlsx");
    if (csv) {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(producto_csv::exportar(rows));
    } else {
        WorkbookWriter::saveAtomically(path, ProductoWorkbook::encode(rows));
    }
    double importMs = 0, bareMs = 0;
    for (auto _ : state) {
        const QString file = run(openHandle())->filePath();
        run(Database().limpiarProducto());
        bench::onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
        QElapsedTimer clock;
        clock.start();
        int64_t stored = 0;
        if (csv) {
            QFile in(path);
            in.open(QIODevice::ReadOnly);
            std::vector<ProductoModel> read = run(producto_csv::leerAparte(in.readAll()));
            stored = run(Database().importarProductos(std::move(read))).guardados;
        } else {
            stored = int64_t(run(ProductoWorkbook::importFile(path)).guardados);
        }
        importMs = double(clock.nsecsElapsed()) / 1e6;
        if (stored != int64_t(rows.size())) state.SkipWithError("not every product stored");
        run(Database().limpiarProducto());
        bench::onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
        Database::resetForTesting();
        bareMs = bareInsertMs(file, rows);
        state.SetIterationTime(importMs / 1e3);
    }
    state.counters["import_ms"] = importMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["ratio"] = bareMs > 0 ? importMs / bareMs : 0;
}

}  // namespace

BENCHMARK(BM_ImportFileBesideBareInsert)
    ->ArgsProduct({{0, 1}, {10'000, 100'000}})
    ->ArgNames({"csv", "rows"})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBesideBareInsert)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const bench::ThrowAwayHome home;
    if (!home.isValid()) return 2;
    QApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
