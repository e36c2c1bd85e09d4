// Restore of a large backup (1,000,000 products and 1,000,000 sales of 3 lines, or KESTROVA_BENCH_ROWS
// of each): the whole restore as the user runs it, with the window thread's longest own stall (its
// wall gap less the time it waited for a processor) and the longest wait for news of its progress,
// paired in the same run with the bare work: the file copied and the same derived tables (text
// indexes and their terms, the sales' per-line and figures tables) rebuilt by the same statements on
// the bare C API, with the page cache the opening gives them. The bare run is refused when the
// restored file holds a table or index it did not build.
//
// The fixture and its backup are built once and kept in KESTROVA_BENCH_HOME (default: a folder per
// size in the temporary folder).
#include <benchmark/benchmark.h>

#include <qcoro/qcorofuture.h>
#include <sqlite3.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "controller/data_maintenance.h"
#include "model/collections.h"
#include "model/producto_model.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/database/database.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage/sqlite_centavos.h"
#include "service/storage/sqlite_contains.h"

namespace {

int64_t benchRows() {
    bool ok = false;
    const qlonglong n = qEnvironmentVariableIntValue("KESTROVA_BENCH_ROWS", &ok);
    return ok && n > 0 ? n : 1'000'000;
}
const int64_t kRows = benchRows();

QString home() {
    const QByteArray configured = qgetenv("KESTROVA_BENCH_HOME");
    return configured.isEmpty() ? QDir::tempPath() + "/kestrova-restore-bench-" + QString::number(kRows)
                                : QString::fromLocal8Bit(configured);
}

QString sourceFile() {
    return home() + "/respaldo.sqlite";
}

VentaModel sale(int64_t i) {
    VentaModel v;
    for (int64_t n = 0; n < 3; ++n) {
        ProductItemModel p;
        const int64_t product = 1 + (i * 7 + n * 13) % 2000;
        p.id = product;
        p.descripcion = QStringLiteral("Producto de prueba número %1").arg(product);
        p.codigoPrincipal = QStringLiteral("P-%1").arg(product, 6, 10, QChar('0'));
        p.cantidad = 1 + (i + n) % 4;
        p.precioUnitario = 0.25 * double(1 + product % 80);
        p.itbms = 0.07;
        v.productoTotal += *p.cantidad;
        v.precioTotal += *p.precioUnitario * double(*p.cantidad) * 1.07;
        v.items.push_back(std::move(p));
    }
    v.fechaCreacion = QDateTime(QDate(2022, 1, 1), QTime(0, 0)).addSecs(i * 90);
    v.numeroFactura = QString::number(i + 1).rightJustified(10, u'0');
    v.cufe = QStringLiteral("FE0120000155704364-2-2021-%1").arg(i + 1, 10, 10, QChar('0'));
    v.estado = almacenado(EstadoDocumento::autorizada);
    v.esSincronizado = true;
    v.tipoPago = "01";
    return v;
}

// The live database and the backup that is restored over it, holding the same records.
void fixture() {
    if (QFile::exists(sourceFile())) {
        bench::run(bench::openHandle());
        return;
    }
    std::fprintf(stderr, "Building %lld products and sales ...\n", static_cast<long long>(kRows));
    QElapsedTimer timer;
    timer.start();
    std::mt19937 rng(7);
    constexpr int64_t kBatch = 50'000;
    for (int64_t from = 0; from < kRows; from += kBatch)
        bench::onStorageNow([from, &rng](DbHandle& h) {
            h.writeTxnSync([&] {
                auto productos = h.collection<ProductoModel>();
                auto ventas = h.collection<VentaModel>();
                for (int64_t i = from; i < std::min(kRows, from + kBatch); ++i) {
                    ProductoModel p = bench::groceryProduct(i, rng);
                    productos.put(p);
                    VentaModel v = sale(i);
                    ventas.put(v);
                }
                if (from == 0) {
                    TiendaModel t;
                    t.id = 1;
                    t.razonSocial = "Kestrova S.A.";
                    t.secuencial = QStringLiteral("001-001-%1").arg(kRows + 1);
                    h.collection<TiendaModel>().put(t);
                }
            });
        });
    bench::run(Database().createBackUp());
    std::filesystem::copy_file(QFile::encodeName(Database::backupPath()).constData(),
                               QFile::encodeName(sourceFile()).constData(),
                               std::filesystem::copy_options::overwrite_existing);
    std::fprintf(stderr, "Built in %.1f s\n", double(timer.elapsed()) / 1000.0);
}

QStringList namesOf(sqlite3* db, const QString& sql) {
    QStringList names;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return names;
}

// The tables and indexes of a database file, as sqlite_master names them.
QStringList objectsOf(const QString& file) {
    sqlite3* db = nullptr;
    QStringList names;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        names = namesOf(db, "SELECT name FROM sqlite_master WHERE type IN ('table', 'index')");
    sqlite3_close(db);
    return names;
}

// What the restore left in the database, for the bare run to match.
QStringList& restoredObjects() {
    static QStringList names;
    return names;
}

// The trace of a run, kept in memory and printed once the run is over: a line written to a file
// on the window's thread while the restore fills the disk's queue waits for the disk, and would
// be measured as a stall of the window.
std::string& traceLines() {
    static std::string lines;
    return lines;
}

template <typename... Args>
void trace(const char* format, Args... args) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) traceLines().append(line, size_t(std::min<int>(n, int(sizeof line) - 1)));
}

// The user's road: the review of the picked file (`review_s`, before the user is asked), the restore
// with its progress shown, and every controller read again. `progress_gap_s` is the longest time the
// window was told nothing new from the review's start to the restore's end (to the first report,
// between two, and from the last to the end), the review's reports included.
void BM_RestoreWhole(benchmark::State& state) {
    fixture();
    // A turn asked for each millisecond rather than at every turn: a spinning loop would take a
    // processor from the restore it measures.
    static double lastTold = -1;
    static QElapsedTimer sinceStart;
    sinceStart.start();
    bench::LoopGapProbe probe(
        // With KESTROVA_BENCH_TRACE, each gap above 10 ms (or above KESTROVA_BENCH_TRACE_MS of the
        // thread's own, blocked time) is printed with the processor time the window's thread ran and
        // waited for in it (the rest it was blocked), the progress shown, and the monotonic clock at
        // its end, the clock of `perf record -k CLOCK_MONOTONIC`.
        [](qint64 gapNs) {
            static const bool tracing = std::getenv("KESTROVA_BENCH_TRACE") != nullptr;
            static const double ownMs = qEnvironmentVariableIsSet("KESTROVA_BENCH_TRACE_MS")
                                            ? qEnvironmentVariable("KESTROVA_BENCH_TRACE_MS").toDouble()
                                            : -1;
            if (!tracing) return;
            static unsigned long long ranBefore = 0, waitedBefore = 0;
            unsigned long long ran = 0, waited = 0;
            if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
                if (std::fscanf(f, "%llu %llu", &ran, &waited) != 2) ran = waited = 0;
                std::fclose(f);
            }
            const double blockedMs = double(gapNs - qint64(waited - waitedBefore)) / 1e6;
            if (gapNs > 10'000'000 || (ownMs >= 0 && blockedMs > ownMs)) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                trace("gap %.1f ms (ran %.1f, waited %.1f) at %.2f s after %.1f, clock %.6f\n",
                      double(gapNs) / 1e6, double(ran - ranBefore) / 1e6, double(waited - waitedBefore) / 1e6,
                      double(sinceStart.nsecsElapsed()) / 1e9, lastTold,
                      double(now.tv_sec) + double(now.tv_nsec) / 1e9);
            }
            ranBefore = ran;
            waitedBefore = waited;
        },
        1);
    double worst = 0, worstWall = 0, worstSilence = 0;
    double silenceEndedAt = -1, reviewS = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTold;
        qint64 silence = 0;
        double last = -1;
        // The review's percents are recorded less 1000, so that the one ending the longest silence
        // says which step it was.
        double phase = -1000;
        const auto told = [&sinceTold, &silence, &last, &silenceEndedAt, &phase](double percent) {
            percent += phase;
            if (sinceTold.nsecsElapsed() > silence) {
                silence = sinceTold.nsecsElapsed();
                silenceEndedAt = percent;
            }
            if (std::getenv("KESTROVA_BENCH_TRACE"))
                trace("progress %.1f after %.3f s\n", percent, double(sinceTold.nsecsElapsed()) / 1e9);
            last = percent;
            lastTold = percent;
            sinceTold.start();
        };
        probe.reset();
        traceLines().reserve(4 << 20);
        QElapsedTimer reviewing;
        reviewing.start();
        probe.start();
        sinceTold.start();
        const RevisionDeBackup review = bench::run(revisarBackup(sourceFile(), told));
        if (review.resultado != RevisionDeBackup::Resultado::revisada) state.SkipWithError("not reviewed");
        reviewS = std::max(reviewS, double(reviewing.nsecsElapsed()) / 1e9);
        phase = 0;
        const RestauracionDeDatos r =
            bench::run(restaurarBackup(sourceFile(), told, review.revision, [](const QString&) {}));
        probe.stop();
        std::fputs(traceLines().c_str(), stderr);
        traceLines().clear();
        if (sinceTold.nsecsElapsed() > silence) {
            silence = sinceTold.nsecsElapsed();
            silenceEndedAt = 1000 + last;  // after the last report, until the end
        }
        if (r.resultado != RestauracionDeDatos::Resultado::restaurada)
            state.SkipWithError(("not restored: " + r.detalle).toUtf8().constData());
        restoredObjects() = objectsOf(Database::documentsFolder() + "/" + Database::databaseName() +
                                      DbHandle::fileExtension());
        worst = std::max(worst, probe.worstOwnMs());
        worstWall = std::max(worstWall, probe.worstMs());
        worstSilence = std::max(worstSilence, double(silence) / 1e9);
    }
    state.counters["own_stall_ms"] = worst;
    state.counters["wall_gap_ms"] = worstWall;
    state.counters["progress_gap_s"] = worstSilence;
    // The percent that ended the longest silence (below 0: the review's, less 1000; 1000 and more: the
    // last one told, before the end).
    state.counters["progress_gap_until"] = silenceEndedAt;
    state.counters["review_s"] = reviewS;
}
BENCHMARK(BM_RestoreWhole)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "bare reference: %s\n%s\n", error ? error : "?", qPrintable(sql));
        sqlite3_free(error);
        std::abort();
    }
}

// The same statements the opening runs to build the derived tables of a restored file.
void BM_BareCopyAndRebuild(benchmark::State& state) {
    fixture();
    const QString target = home() + "/bare.sqlite";
    for (auto _ : state) {
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(target + suffix);
        std::filesystem::copy_file(QFile::encodeName(sourceFile()).constData(),
                                   QFile::encodeName(target).constData());
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(target).constData(), &db);
        registerFoldFunction(db);
        exec(db,
             "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA trusted_schema=OFF; "
             "PRAGMA cache_size=-131072");
        registerCentavosFunction(db);
        exec(db, "BEGIN");
        // Every table but the records goes, as the restore drops them: what the restore builds and
        // this does not is then missing below.
        QStringList records{"_collections"};
        for (const SchemaInfo* s : collectionSchemas()) records << s->name();
        for (const char* kind : {"sql LIKE 'CREATE VIRTUAL%'", "1"})
            for (const QString& name :
                 namesOf(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                            "'table' AND name NOT LIKE 'sqlite%' AND ") +
                                 kind))
                if (!records.contains(name)) exec(db, "DROP TABLE IF EXISTS " + DbHandle::quoted(name));
        for (const SchemaInfo* s : collectionSchemas()) {
            if (s->searchedText().empty()) continue;
            const QString index = TextIndex::table(*s);
            exec(db, "DROP TABLE IF EXISTS " + index);
            exec(db, TextIndex::definition(*s));
            QStringList columns{"rowid"}, folded;
            for (std::size_t i = 0; i < s->searchedText().size(); ++i) {
                columns << TextIndex::column(i);
                folded << "(kv_fold(" + DbHandle::quoted(s->requireProperty(s->searchedText()[i]).name) +
                              ") || char(3, 3))";
            }
            exec(db, "INSERT INTO " + index + " (" + columns.join(", ") + ") SELECT id, " +
                         folded.join(", ") + " FROM " + DbHandle::quoted(s->name()));
            const QString terms = TextIndex::termsTable(*s);
            exec(db, "DROP TABLE IF EXISTS " + terms);
            exec(db, "CREATE TABLE " + terms +
                         " (termino TEXT PRIMARY KEY, registros INTEGER NOT NULL) WITHOUT ROWID");
            exec(db, "CREATE VIRTUAL TABLE IF NOT EXISTS " + TextIndex::vocabularyTable(*s) +
                         " USING fts5vocab(main, " + DbHandle::quoted(s->name() + "_texto") + ", 'row')");
            exec(db, "INSERT INTO " + terms + " (termino, registros) SELECT term, doc FROM " +
                         TextIndex::vocabularyTable(*s));
        }
        exec(db, R"(DROP TABLE IF EXISTS "_ventaLineas1"; DROP TABLE IF EXISTS "_ventaLineas1_cambiadas";
            CREATE TABLE "_ventaLineas1" ("fechaCreacion" INTEGER NOT NULL, venta INTEGER NOT NULL,
              orden INTEGER NOT NULL, producto INTEGER NOT NULL, cantidad INTEGER NOT NULL,
              PRIMARY KEY (venta, orden)) WITHOUT ROWID;
            CREATE INDEX "_ventaLineas1_fecha" ON "_ventaLineas1" ("fechaCreacion", producto, cantidad);
            CREATE TABLE "_ventaLineas1_cambiadas" (venta INTEGER PRIMARY KEY);
            INSERT INTO "_ventaLineas1" SELECT coalesce(v."fechaCreacion", 0), v.id, l.key,
              json_extract(l.value, '$.id'), CAST(coalesce(json_extract(l.value, '$.cantidad'), 0) AS INTEGER)
              FROM "VentaModel" AS v, json_each(CASE WHEN json_valid(v."items") THEN v."items" ELSE '[]' END) AS l
              WHERE l.type = 'object' AND json_type(l.value, '$.id') = 'integer'
              AND v."estado" IS NOT 2 AND v."estado" IS NOT 12 AND v."tipoDocumento" IS NOT '04';
            DROP TABLE IF EXISTS "_ventaCifras2";
            CREATE TABLE "_ventaCifras2" (venta INTEGER PRIMARY KEY, "fechaCreacion" INTEGER NOT NULL,
              centavos INTEGER NOT NULL, aparte INTEGER NOT NULL);
            CREATE INDEX "_ventaCifras2_fecha" ON "_ventaCifras2" ("fechaCreacion", centavos);
            CREATE INDEX "_ventaCifras2_aparte" ON "_ventaCifras2" ("fechaCreacion") WHERE aparte <> 0;
            INSERT INTO "_ventaCifras2" SELECT v.id, v."fechaCreacion", coalesce(kv_centavos(v."precioTotal"), 0),
              (v."tipoDocumento" IS '04') * 1 + (coalesce(v."estado" IN (3, 13), 0)) * 2 +
              (coalesce(v."estado" IN (13), 0)) * 4 FROM "VentaModel" AS v
              WHERE v."fechaCreacion" IS NOT NULL AND v."estado" IS NOT 2 AND v."estado" IS NOT 12)");
        exec(db, "COMMIT");
        sqlite3_close(db);
        if (!restoredObjects().isEmpty())
            for (const QString& name : restoredObjects())
                if (!objectsOf(target).contains(name)) {
                    std::fprintf(stderr, "bare reference: %s is not built\n", qPrintable(name));
                    state.SkipWithError("the bare reference does not build what the restore builds");
                }
    }
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(target + suffix);
}
BENCHMARK(BM_BareCopyAndRebuild)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QDir().mkpath(home() + "/Documents");
    QDir().mkpath(home() + "/Downloads");
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home() + "/.config"));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(home() + "/Documents"));
    qputenv("XDG_DOWNLOAD_DIR", QFile::encodeName(home() + "/Downloads"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::fprintf(stderr, "Rows: %lld of each\n", static_cast<long long>(kRows));
    const int rc = bench::runRegistered(argc, argv);
    Database::resetForTesting();
    return rc;
}
