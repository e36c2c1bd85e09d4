// Writing 100,000 sales of three lines through the sales collection (with the change notes its
// derived per-line table keeps), in transactions of 10,000, beside the bare SQLite C API inserting
// the same encoded rows into the same table of the same file, with the same settings. Each
// transaction is a body run on the thread that owns the connection and waited for, as an operation
// runs it: the hop there and back is part of the figure. Both are timed in real time: the write's
// processor time is spent on that thread.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <QCoreApplication>
#include <QFile>

#include "bench_support.h"
#include "model/venta_model.h"
#include "service/database/database.h"
#include "service/fiscal/estado_documento.h"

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
    QStringList names, marks;
    for (int i = 0; i < schema.propertyCount(); ++i) {
        names << DbHandle::quoted(schema.propertyAt(i).name);
        marks << "?";
    }
    for (const auto& l : schema.links()) {
        names << DbHandle::linkColumn(l.name);
        marks << "?";
    }
    const QByteArray sql = ("INSERT INTO " + DbHandle::quoted(schema.name()) + " (" + names.join(", ") +
                            ") VALUES (" + marks.join(", ") + ")")
                               .toUtf8();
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

}  // namespace

int main(int argc, char** argv) {
    bench::ThrowAwayHome home;
    QCoreApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
