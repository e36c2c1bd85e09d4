// Writing 100,000 sales of three lines through the sales collection (with the change notes its
// derived per-line table keeps), in transactions of 10,000, beside the bare SQLite C API inserting
// the same encoded rows into the same table of the same file, with the same settings. Each
// transaction is a body run on the thread that owns the connection and waited for, as an operation
// runs it: the hop there and back is part of the figure. Both are timed in real time: the write's
// processor time is spent on that thread.
//
// And one sale at a time as the issuing road stores it (the issued-number record checked and its
// journal entry committed before the send, in one trip to the storage thread, then the sale, its sequence and
// the closed entry in one transaction, the record's line written just before its COMMIT and made durable by
// the COMMIT's sync, or synced after it where that cannot hold), taking turns with its two
// bare transactions, with those two and one line appended and synced to a file of their own, with
// the two each run by a trip to the storage thread, with those trips and a line sent to the disk
// just before the second COMMIT, and with those and the sale's rows in the tables derived from it,
// sale after sale in the same run: on a shared disk the six meet the same load.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <cmath>

#include "bench_support.h"
#include "model/collections.h"
#include "model/intento_model.h"
#include "model/venta_model.h"
#include "service/database/database.h"
#include "service/database/ventas_derivadas.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"

namespace {

constexpr int64_t kSales = 100'000;
constexpr int64_t kBatch = 10'000;

VentaModel sale(int64_t i) {
    VentaModel v;
    for (int64_t n = 0; n < 3; ++n) {
        ProductItemModel p;
        p.id = 1 + (i * 7 + n * 13) % 2000;
        p.descripcion = QStringLiteral("Producto de prueba número %1").arg(*p.id);
        p.codigoPrincipal = QStringLiteral("P-%1").arg(*p.id, 6, 10, QChar('0'));
        p.precioUnitario = 0.25 * double(1 + *p.id % 80);
        p.descuentoUnitario = 0.0;
        p.estado = QStringLiteral("ACT");
        p.cantidad = 1 + (i + n) % 4;
        p.itbms = 0.07;
        v.items.push_back(std::move(p));
    }
    v.fechaCreacion = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(i * 60);
    v.precioTotal = 12.5;
    v.usuario = 1 + i % 5;
    v.esSincronizado = true;
    v.tipoReceptor = "02";
    v.numeroFactura = QStringLiteral("0001-0001-%1").arg(i + 1, 10, 10, QChar('0'));
    v.tipoPago = "01";
    v.cufe = QStringLiteral("FE0120000155704364-2-2021-%1").arg(i + 1, 10, 10, QChar('0'));
    v.estado = almacenado(EstadoDocumento::autorizada);
    return v;
}

const std::vector<VentaModel>& sales() {
    static const std::vector<VentaModel> all = [] {
        std::vector<VentaModel> out;
        for (int64_t i = 0; i < kSales; ++i) out.push_back(sale(i));
        return out;
    }();
    return all;
}

Database::Handle handle() {
    static Database::Handle h = bench::run(bench::openHandle());
    return h;
}

void emptySales() {
    handle();
    bench::onStorageNow([](DbHandle& h) { h.writeTxnSync([&] { h.collection<VentaModel>().clear(); }); });
}

void BM_SalesWritten(benchmark::State& state) {
    handle();
    for (auto _ : state) {
        state.PauseTiming();
        emptySales();
        state.ResumeTiming();
        for (int64_t from = 0; from < kSales; from += kBatch)
            bench::onStorageNow([from](DbHandle& h) {
                h.writeTxnSync([&] {
                    auto ventas = h.collection<VentaModel>();
                    for (int64_t i = from; i < from + kBatch; ++i) {
                        VentaModel v = sales()[size_t(i)];
                        ventas.put(v);
                    }
                });
            });
    }
    state.SetItemsProcessed(state.iterations() * kSales);
}
BENCHMARK(BM_SalesWritten)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows, encoded by the same schema, inserted by one prepared statement on a connection of
// its own to the same file (WAL, full synchronous writes), in transactions of the same size.
void BM_SalesBareInsert(benchmark::State& state) {
    const auto& schema = VentaModel::schema();
    const QString path = handle()->filePath();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    const QByteArray sql = bench::bareInsertOf(schema);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        emptySales();
        state.ResumeTiming();
        for (int64_t from = 0; from < kSales; from += kBatch) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (int64_t i = from; i < from + kBatch; ++i) {
                const VentaModel& v = sales()[size_t(i)];
                std::vector<SqlValue> columns = schema.encode(v);
                for (auto& l : schema.encodeLinks(v)) columns.push_back(std::move(l));
                for (int c = 0; c < int(columns.size()); ++c)
                    bench::bindSqlValue(insert, c + 1, columns[size_t(c)]);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kSales);
}
BENCHMARK(BM_SalesBareInsert)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare transactions of one sale, by prepared statements on a connection of their own to the
// same file (WAL, full synchronous writes): the entry in one transaction, then the sale, the store's
// sequence and the entry's close in a second one; with `lines` open, a line appended to it and its
// data synced after them.
class BareSale {
  public:
    explicit BareSale(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(_db, bench::bareInsertOf(IntentoModel::schema()).constData(), -1, &_entry,
                           nullptr);
        sqlite3_prepare_v2(_db, bench::bareInsertOf(VentaModel::schema()).constData(), -1, &_venta, nullptr);
        sqlite3_prepare_v2(_db,
                           ("UPDATE " + DbHandle::quoted(TiendaModel::schema().name()) +
                            " SET \"secuencial\" = ? WHERE id = 1")
                               .toUtf8()
                               .constData(),
                           -1, &_store, nullptr);
        sqlite3_prepare_v2(
            _db,
            ("UPDATE " + DbHandle::quoted(IntentoModel::schema().name()) + " SET \"estado\" = 2 WHERE id = ?")
                .toUtf8()
                .constData(),
            -1, &_close, nullptr);
        sqlite3_prepare_v2(
            _db,
            "INSERT INTO \"_ventaLineas1\" (\"fechaCreacion\", venta, orden, producto, cantidad) "
            "VALUES (?, ?, ?, ?, ?)",
            -1, &_linea, nullptr);
        sqlite3_prepare_v2(_db,
                           ("INSERT INTO " + tablaDeCifras() +
                            " (venta, \"fechaCreacion\", centavos, aparte) VALUES (?, ?, ?, 0)")
                               .toUtf8()
                               .constData(),
                           -1, &_cifra, nullptr);
    }
    ~BareSale() {
        for (sqlite3_stmt* s : {_entry, _venta, _store, _close, _linea, _cifra}) sqlite3_finalize(s);
        sqlite3_close(_db);
    }
    bool ready() const { return _entry && _venta && _store && _close && _linea && _cifra; }

    // Stores `v` and leaves the store's sequence at `siguiente`; false when a line was not synced.
    bool store(const VentaModel& v, const QString& siguiente, int lines) {
        storeSale(v, siguiente, openEntry(v));
        return lines < 0 || appendLine(siguiente, lines);
    }
    // The entry, in a transaction of its own; yields its id.
    int64_t openEntry(const VentaModel& v) {
        const IntentoModel i = AttemptJournal::de(IntentoModel::kFactura, *v.numeroFactura, v);
        std::vector<SqlValue> e = IntentoModel::schema().encode(i);
        for (auto& l : IntentoModel::schema().encodeLinks(i)) e.push_back(std::move(l));
        sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        step(_entry, e);
        const int64_t id = sqlite3_last_insert_rowid(_db);
        sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
        return id;
    }
    // The sale, the store's sequence and the entry's close, in one transaction; with `ahead` open, a
    // line written over its zeros and sent to the disk, unsynced, just before the COMMIT; with
    // `derivadas`, the sale's rows in the tables derived from it (its lines and its figures), each a
    // plain insert of values known here.
    bool storeSale(const VentaModel& v, const QString& siguiente, int64_t entry, int ahead = -1,
                   bool derivadas = false) {
        const CollectionSchema<VentaModel>& schema = VentaModel::schema();
        std::vector<SqlValue> columns = schema.encode(v);
        for (auto& l : schema.encodeLinks(v)) columns.push_back(std::move(l));
        sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        step(_venta, columns);
        if (derivadas) {
            const SqlValue id(sqlite3_last_insert_rowid(_db));
            const SqlValue fecha =
                schema.typedAt(schema.requireProperty(QStringLiteral("fechaCreacion")).index).encode(v);
            for (int64_t orden = 0; orden < int64_t(v.items.size()); ++orden) {
                const ProductItemModel& p = v.items[size_t(orden)];
                step(_linea, {fecha, id, SqlValue(orden), SqlValue(*p.id), SqlValue(int64_t(*p.cantidad))});
            }
            step(_cifra, {id, fecha, SqlValue(int64_t(std::llround(v.precioTotal * 100)))});
        }
        step(_store, {stored::textValue(siguiente)});
        step(_close, {SqlValue(entry)});
        bool sent = true;
        if (ahead >= 0) {
            const std::string line = "{\"1-1\":" + siguiente.section(u'-', 2).toStdString() + "}\n";
            const off_t at = off_t(line.size()) * off_t(siguiente.section(u'-', 2).toLongLong() % 64);
            sent = ::pwrite(ahead, line.data(), line.size(), at) == ssize_t(line.size());
#ifdef __linux__
            sent = sent && ::sync_file_range(ahead, at, off_t(line.size()),
                                             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                 SYNC_FILE_RANGE_WAIT_AFTER) == 0;
#endif
        }
        sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
        return sent;
    }
    static bool appendLine(const QString& siguiente, int lines) {
        const std::string line = "{\"1-1\":" + siguiente.section(u'-', 2).toStdString() + "}\n";
        return ::write(lines, line.data(), line.size()) == ssize_t(line.size()) && ::fdatasync(lines) == 0;
    }

  private:
    static void step(sqlite3_stmt* s, const std::vector<SqlValue>& columns) {
        for (int c = 0; c < int(columns.size()); ++c) bench::bindSqlValue(s, c + 1, columns[size_t(c)]);
        sqlite3_step(s);
        sqlite3_reset(s);
    }

    sqlite3* _db = nullptr;
    sqlite3_stmt* _entry = nullptr;
    sqlite3_stmt* _venta = nullptr;
    sqlite3_stmt* _store = nullptr;
    sqlite3_stmt* _close = nullptr;
    sqlite3_stmt* _linea = nullptr;
    sqlite3_stmt* _cifra = nullptr;
};

VentaModel numbered(int64_t numero) {
    VentaModel v = sale(numero);
    v.fechaCreacion = QDateTime::currentDateTime();
    v.numeroFactura = QString::number(numero).rightJustified(10, u'0');
    v.cufe = QStringLiteral("FE01200001557043642-%1").arg(numero, 10, 10, QChar('0'));
    return v;
}

double median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

// Each iteration stores six sales, one by each way, in an order that turns at every iteration: the
// road, its bare transactions, those with a line synced, the bare transactions each run by a trip to
// the storage thread, as the road's two are (their hops there and back, on a machine whose idle
// threads wake slowly, are part of what the road cannot drop), those trips with a line sent to the
// disk just before the second COMMIT, as the road's is: the least the road's design can cost, and
// those with the rows the road writes besides the sale (its lines and its figures, for the reports)
// as plain inserts: the same writes as the road, bare.
// Counters: the median of each way (road_ms, bare_ms, bare_line_ms, bare_trips_ms, least_ms,
// rows_ms), the road's over the bare transactions (ratio), over the bare ones in their trips
// (ratio_trips) and over the same writes bare (ratio_rows), the bare line's and the least's over the
// bare ones (floor, least), and the share of the road's lines written ahead of the sale's commit
// rather than synced after it (ahead).
void BM_SaleByTheIssuingRoadBesideBare(benchmark::State& state) {
    handle();
    emptySales();
    bench::onStorageNow([](DbHandle& h) {
        h.writeTxnSync([&] {
            h.collection<IntentoModel>().clear();
            TiendaModel t;
            t.id = 1;
            t.razonSocial = "Kestrova S.A.";
            t.secuencial = QStringLiteral("0001-001-1");
            h.collection<TiendaModel>().put(t);
        });
    });
    IssuedNumberRecord::forgetForTesting();
    const QString path = handle()->filePath();
    const QByteArray linePath = QFile::encodeName(path + QStringLiteral(".linea"));
    const int lines = ::open(linePath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Zeros written and synced once, as the record's padding is, for the lines sent ahead.
    const QByteArray aheadPath = QFile::encodeName(path + QStringLiteral(".adelante"));
    const int aheadLines = ::open(aheadPath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string zeros(4096, '\0');
    // The bare transactions write a copy of the database of their own: in the application the road's
    // connection is the only writer of its file, and a write by another connection to the same file
    // would have each read its pages again at its next transaction, which the road never meets.
    const QString barePath = path + QStringLiteral(".bare");
    const auto removeBare = [&] {
        for (const char* side : {"", "-wal", "-shm"}) QFile::remove(barePath + QLatin1String(side));
    };
    removeBare();
    const auto cleanUp = qScopeGuard(removeBare);
    try {
        bench::onStorageNow([&](DbHandle& h) { h.copyToFile(barePath); });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        for (const int fd : {lines, aheadLines})
            if (fd >= 0) ::close(fd);
        return;
    }
    BareSale bare(barePath);
    if (!bare.ready() || lines < 0 || aheadLines < 0 ||
        ::write(aheadLines, zeros.data(), zeros.size()) != ssize_t(zeros.size()) ||
        ::fsync(aheadLines) != 0) {
        state.SkipWithError("the bare statements were not prepared");
        for (const int fd : {lines, aheadLines})
            if (fd >= 0) ::close(fd);
        return;
    }
    // The road's numbers follow its store's sequence; the bare ways' follow the copy's.
    int64_t numeroDelCamino = 1;
    int64_t numero = 1;
    int64_t vuelta = 0;
    std::vector<double> road, plain, line, trips, least, rows;
    bool failed = false;
    // Set on the storage thread while the test thread waits for the sale: no race.
    static int ahead = 0;
    ahead = 0;
    IssuedNumberRecord::pasoForTesting() = [](IssuedNumberRecord::Paso p) {
        if (p == IssuedNumberRecord::Paso::lineaEnviada) ++ahead;
    };
    for (auto _ : state) {
        for (int turn = 0; turn < 6; ++turn) {
            const int way = int((vuelta + turn) % 6);
            int64_t& n = way == 0 ? numeroDelCamino : numero;
            const VentaModel v = numbered(n);
            const QString usado = QStringLiteral("0001-001-%1").arg(n);
            const QString siguiente = QStringLiteral("0001-001-%1").arg(++n);
            QElapsedTimer clock;
            clock.start();
            if (way == 0) {
                IntentoModel i = AttemptJournal::de(IntentoModel::kFactura, *v.numeroFactura, v);
                i = bench::run(AttemptJournal::abrir(i, usado));
                bench::run(AttemptJournal::guardarDocumento(v, *i.id));
            } else if (way >= 3) {
                const int64_t entry = bench::onStorageNow([&](DbHandle&) { return bare.openEntry(v); });
                const int ahead = way >= 4 ? aheadLines : -1;
                failed = !bench::onStorageNow([&](DbHandle&) {
                    return bare.storeSale(v, siguiente, entry, ahead, way == 5);
                }) || failed;
            } else {
                failed = !bare.store(v, siguiente, way == 2 ? lines : -1) || failed;
            }
            std::vector<double>* const times[] = {&road, &plain, &line, &trips, &least, &rows};
            times[way]->push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        ++vuelta;
    }
    IssuedNumberRecord::pasoForTesting() = nullptr;
    ::close(lines);
    ::close(aheadLines);
    ::unlink(linePath.constData());
    ::unlink(aheadPath.constData());
    if (failed) state.SkipWithError("a line was not written");
    state.counters["ahead"] = road.empty() ? 0 : double(ahead) / double(road.size());
    const double bareMs = median(plain);
    state.counters["road_ms"] = median(road);
    state.counters["bare_ms"] = bareMs;
    state.counters["bare_line_ms"] = median(line);
    state.counters["bare_trips_ms"] = median(trips);
    state.counters["ratio"] = bareMs > 0 ? median(road) / bareMs : 0;
    state.counters["ratio_trips"] = median(trips) > 0 ? median(road) / median(trips) : 0;
    state.counters["floor"] = bareMs > 0 ? median(line) / bareMs : 0;
    state.counters["least_ms"] = median(least);
    state.counters["least"] = bareMs > 0 ? median(least) / bareMs : 0;
    state.counters["rows_ms"] = median(rows);
    state.counters["ratio_rows"] = median(rows) > 0 ? median(road) / median(rows) : 0;
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_SaleByTheIssuingRoadBesideBare)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::ThrowAwayHome home;
    QCoreApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
