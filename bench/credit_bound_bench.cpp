// The credit-note editor's bound over an invoice with 10,000 uncertain credit notes in the journal
// (KESTROVA_BENCH_NOTES for another count): the one read the editor and the issuing road make, the
// sums per invoice line computed on the storage thread and only they handed to the window. Beside it,
// a bare read of the same journal rows on the SQLite C API (every open row's columns, nothing
// decoded), which the bound's read is held to.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>

#include "bench_support.h"
#include "invoice/nota_credito_limites.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage/stored_collections.h"

namespace {

using bench::run;

int notes() {
    static const int n = qEnvironmentVariableIsEmpty("KESTROVA_BENCH_NOTES")
                             ? 10000
                             : qEnvironmentVariableIntValue("KESTROVA_BENCH_NOTES");
    return n;
}

ProductItemModel linea(int64_t id, const char* descripcion, double precio, int64_t cantidad, double itbms) {
    ProductItemModel l;
    l.id = id;
    l.descripcion = QString::fromUtf8(descripcion);
    l.codigoPrincipal = QString::number(7700000 + id);
    l.precioUnitario = precio;
    l.descuentoUnitario = 0.0;
    l.cantidad = cantidad;
    l.itbms = itbms;
    return l;
}

int64_t g_factura = 0;
QString g_file;

// One invoice of three lines, and as many uncertain credit notes of one unit of its first line.
void fill() {
    g_factura = bench::onStorageNow([](DbHandle& h) {
        int64_t id = 0;
        h.writeTxnSync([&] {
            VentaModel factura;
            factura.items = {linea(1, "Café molido", 4.35, 2 * notes(), 0.07),
                             linea(2, "Azúcar", 1.25, 10, 0.0), linea(3, "Leche", 1.10, 10, 0.07)};
            factura.precioTotal = 4.35 * 1.07 * 2 * notes() + 12.5 + 11.77;
            factura.numeroFactura = QStringLiteral("0000000001");
            factura.cufe = QStringLiteral("FE-BENCH-1");
            factura.estado = almacenado(EstadoDocumento::autorizada);
            factura.fechaCreacion = QDateTime::currentDateTime();
            Database::putVentaIn(h, factura);
            id = *factura.id;
            auto intentos = intentoModels(h);
            for (int i = 0; i < notes(); ++i) {
                VentaModel nota;
                nota.items = {linea(1, "Café molido", 4.35, 1, 0.07)};
                nota.precioTotal = 4.6545;
                nota.tipoDocumento = VentaModel::kTipoNotaCredito;
                nota.facturaId = id;
                nota.facturaCufe = factura.cufe;
                IntentoModel intento = AttemptJournal::de(
                    IntentoModel::kNotaCredito, QString::number(i + 2).rightJustified(10, u'0'), nota);
                intento.estado = IntentoModel::kIncierto;
                intentos.put(intento);
            }
        });
        return id;
    });
    g_file = run(bench::openHandle())->filePath();
}

// The bound as the editor reads it: one read, the per-line sums made on the storage thread.
void BM_BoundRead(benchmark::State& state) {
    for (auto _ : state) {
        const std::optional<Acreditado> a = run(acreditado(g_factura));
        if (!a || a->porLinea.front().cantidad != notes()) state.SkipWithError("the notes were not counted");
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_BoundRead)->Unit(benchmark::kMillisecond);

// The journal's open rows decoded into their records on the storage thread, nothing summed: what the
// bound's read costs before it reads a note's lines.
void BM_JournalRowsDecoded(benchmark::State& state) {
    for (auto _ : state) {
        const size_t n =
            bench::onStorageNow([](DbHandle& h) { return AttemptJournal::sinCerrarEn(h).size(); });
        if (n != size_t(notes())) state.SkipWithError("the journal rows were not read");
    }
}
BENCHMARK(BM_JournalRowsDecoded)->Unit(benchmark::kMillisecond);

// The same rows read bare: every column of the journal's rows not closed, on a connection of its own.
void BM_CApiOpenJournalRows(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM \"IntentoModel\" WHERE \"estado\" IS NOT 2", -1, &stmt, nullptr);
    for (auto _ : state) {
        int64_t rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
        sqlite3_reset(stmt);
        if (rows != notes()) state.SkipWithError("the journal rows were not read");
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_CApiOpenJournalRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const bench::ThrowAwayHome home;
    if (!home.isValid()) return 2;
    QCoreApplication app(argc, argv);
    bench::addBuildContext();
    fill();
    return bench::runRegistered(argc, argv);
}
