// The fiscal ledger's own costs, each beside its bare reference in the same run and the same file:
// - storing a sale as the issuing road does (the journal entry committed before the send, the
//   issued-number record checked, then the sale, its sequence and the closed entry in one
//   transaction, the record's line added and synced) beside the two bare SQLite transactions it
//   needs, and beside those two with one bare line appended and synced to a file of its own: the
//   least any record kept durable outside the database adds to a sale;
// - the start's settling with 10,000 open journal rows (all from an earlier run) beside a bare read
//   of those rows, and the read of 10,000 uncertain entries a press makes beside the same bare read.
// Both real time: the writes wait on the disk, on the storage thread.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include "bench_support.h"
#include "model/collections.h"
#include "model/intento_model.h"
#include "model/venta_model.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"

namespace {

constexpr int kJournalRows = 10'000;

Database::Handle handle() {
    static Database::Handle h = [] {
        Database::setSchemasForTesting(collectionSchemas());
        return bench::run(bench::openHandle());
    }();
    return h;
}

VentaModel sale(int64_t numero) {
    VentaModel v;
    for (int64_t n = 0; n < 3; ++n) {
        ProductItemModel p;
        p.id = 1 + (numero * 7 + n * 13) % 2000;
        p.descripcion = QStringLiteral("Producto de prueba número %1").arg(*p.id);
        p.precioUnitario = 0.25 * double(1 + *p.id % 80);
        p.cantidad = 1 + (numero + n) % 4;
        p.itbms = 0.07;
        v.items.push_back(std::move(p));
    }
    v.fechaCreacion = QDateTime::currentDateTime();
    v.precioTotal = 12.5;
    v.esSincronizado = true;
    v.numeroFactura = QString::number(numero).rightJustified(10, u'0');
    v.cufe = QStringLiteral("FE01200001557043642-%1").arg(numero, 10, 10, QChar('0'));
    v.estado = almacenado(EstadoDocumento::autorizada);
    return v;
}

void putStore(const QString& secuencial) {
    TiendaModel t;
    t.id = 1;
    t.razonSocial = "Kestrova S.A.";
    t.secuencial = secuencial;
    bench::onStorageNow([t](DbHandle& h) mutable { h.writeTxnSync([&] { tiendaModels(h).put(t); }); });
}

void emptyLedger() {
    bench::onStorageNow([](DbHandle& h) {
        h.writeTxnSync([&] {
            ventaModels(h).clear();
            intentoModels(h).clear();
        });
    });
}

int64_t g_next = 1;

void BM_SaleStoredByTheIssuingRoad(benchmark::State& state) {
    handle();
    emptyLedger();
    IssuedNumberRecord::forgetForTesting();
    putStore(QStringLiteral("0001-001-%1").arg(g_next));
    for (auto _ : state) {
        VentaModel v = sale(g_next++);
        IntentoModel i = AttemptJournal::de(IntentoModel::kFactura, *v.numeroFactura, v);
        i = bench::run(AttemptJournal::abrir(i));
        IssuedNumberRecord::checkWritable();
        bench::run(AttemptJournal::guardarDocumento(v, *i.id));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaleStoredByTheIssuingRoad)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows, encoded by the same schemas, by prepared statements on a connection of its own to
// the same file (WAL, full synchronous writes): the entry in one transaction, then the sale, the
// store's sequence and the entry's close in a second one.
// Arg 1: and a line appended to a file beside the database, its data synced, after the second.
void BM_SaleBareTransactions(benchmark::State& state) {
    const QString path = handle()->filePath();
    const QByteArray linePath = QFile::encodeName(path + QStringLiteral(".linea"));
    const int lines = state.range(0) != 0
                          ? ::open(linePath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)
                          : -1;
    emptyLedger();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt* entry = nullptr;
    sqlite3_stmt* venta = nullptr;
    sqlite3_stmt* store = nullptr;
    sqlite3_stmt* close = nullptr;
    sqlite3_prepare_v2(db, bench::bareInsertOf(IntentoModel::schema()).constData(), -1, &entry, nullptr);
    sqlite3_prepare_v2(db, bench::bareInsertOf(VentaModel::schema()).constData(), -1, &venta, nullptr);
    sqlite3_prepare_v2(
        db,
        ("UPDATE " + DbHandle::quoted(TiendaModel::schema().name()) + " SET \"secuencial\" = ? WHERE id = 1")
            .toUtf8()
            .constData(),
        -1, &store, nullptr);
    sqlite3_prepare_v2(
        db,
        ("UPDATE " + DbHandle::quoted(IntentoModel::schema().name()) + " SET \"estado\" = 2 WHERE id = ?")
            .toUtf8()
            .constData(),
        -1, &close, nullptr);
    if (!entry || !venta || !store || !close || (state.range(0) != 0 && lines < 0)) {
        state.SkipWithError(sqlite3_errmsg(db));
        if (lines >= 0) ::close(lines);
        sqlite3_close(db);
        return;
    }
    const auto step = [](sqlite3_stmt* s, const std::vector<SqlValue>& columns) {
        for (int c = 0; c < int(columns.size()); ++c) bench::bindSqlValue(s, c + 1, columns[size_t(c)]);
        sqlite3_step(s);
        sqlite3_reset(s);
    };
    for (auto _ : state) {
        const VentaModel v = sale(g_next++);
        const IntentoModel i = AttemptJournal::de(IntentoModel::kFactura, *v.numeroFactura, v);
        std::vector<SqlValue> e = IntentoModel::schema().encode(i);
        for (auto& l : IntentoModel::schema().encodeLinks(i)) e.push_back(std::move(l));
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        step(entry, e);
        const int64_t id = sqlite3_last_insert_rowid(db);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        std::vector<SqlValue> columns = VentaModel::schema().encode(v);
        for (auto& l : VentaModel::schema().encodeLinks(v)) columns.push_back(std::move(l));
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        step(venta, columns);
        step(store, {stored::textValue(QStringLiteral("0001-001-%1").arg(g_next))});
        step(close, {SqlValue(id)});
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (lines >= 0) {
            const std::string line = "{\"1-1\":" + std::to_string(g_next) + "}\n";
            if (::write(lines, line.data(), line.size()) != ssize_t(line.size()) || ::fdatasync(lines) != 0)
                state.SkipWithError("the line was not written");
        }
    }
    if (lines >= 0) {
        ::close(lines);
        ::unlink(linePath.constData());
    }
    for (sqlite3_stmt* s : {entry, venta, store, close}) sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaleBareTransactions)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 10,000 open entries of an earlier run: credit notes cut off by a kill, authorised or not.
void fillJournal(int64_t estado, bool autorizadas = false) {
    emptyLedger();
    putStore(QStringLiteral("0001-001-1"));
    bench::onStorageNow([estado, autorizadas](DbHandle& h) {
        h.writeTxnSync([&] {
            auto intentos = intentoModels(h);
            for (int n = 1; n <= kJournalRows; ++n) {
                const VentaModel v = sale(n);
                IntentoModel i = AttemptJournal::de(IntentoModel::kNotaCredito, *v.numeroFactura, v);
                i.proceso = QStringLiteral("una ejecución anterior");
                i.estado = estado;
                if (autorizadas) {
                    i.autorizado = true;
                    i.cufe = v.cufe;
                }
                intentos.put(i);
            }
        });
    });
}

void BM_StartSettlingTenThousandOpenEntries(benchmark::State& state) {
    handle();
    for (auto _ : state) {
        state.PauseTiming();
        fillJournal(IntentoModel::kAbierto, state.range(0) != 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench::run(AttemptJournal::asentar(false)));
    }
    state.SetItemsProcessed(state.iterations() * kJournalRows);
}
// Arg 0: no answer came back for any; 1: each was authorised, so each is stored now.
BENCHMARK(BM_StartSettlingTenThousandOpenEntries)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OpenEntriesRead(benchmark::State& state) {
    handle();
    fillJournal(IntentoModel::kIncierto);
    for (auto _ : state) benchmark::DoNotOptimize(bench::run(AttemptJournal::sinCerrar()));
    state.SetItemsProcessed(state.iterations() * kJournalRows);
}
BENCHMARK(BM_OpenEntriesRead)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare read of the same rows: every column of the open entries, by the state's index.
void BM_OpenEntriesBareRead(benchmark::State& state) {
    const QString path = handle()->filePath();
    fillJournal(IntentoModel::kIncierto);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql =
        ("SELECT * FROM " + DbHandle::quoted(IntentoModel::schema().name()) + " WHERE \"estado\" != 2")
            .toUtf8();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    for (auto _ : state) {
        int64_t bytes = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(s); ++c) bytes += sqlite3_column_bytes(s, c);
        sqlite3_reset(s);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kJournalRows);
}
BENCHMARK(BM_OpenEntriesBareRead)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::ThrowAwayHome home;
    QCoreApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
