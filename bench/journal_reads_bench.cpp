// What the attempt journal costs a press of the counter, with 0 and 10,000 uncertain invoices in it:
// - the cashier's retry looked up by the cart's brief (the press's one journal read: a new cart, so
//   nothing is found), beside the bare keyed read of the same index by the SQLite C API;
// - the same lookup as the press made it before: every open entry read, each uncertain document
//   decoded and compared with the cart;
// - the credit-note bound and the notes of one invoice, read by the invoice's keys, with 10,000
//   uncertain notes of other invoices in the journal.
// Goal: the press's read does not grow with the uncertain rows (Arg 10000 within a keyed read of
// Arg 0). Real time: each read runs on the storage thread.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <QCoreApplication>
#include <QFile>

#include "bench_support.h"
#include "invoice/nota_credito_limites.h"
#include "model/collections.h"
#include "model/intento_model.h"
#include "model/venta_model.h"
#include "service/fiscal/attempt_journal.h"

namespace {

Database::Handle handle() {
    static Database::Handle h = [] {
        Database::setSchemasForTesting(collectionSchemas());
        return bench::run(bench::openHandle());
    }();
    return h;
}

// The cart of sale `n`: three lines drawn from a catalogue of 2,000 products.
VentaModel cart(int64_t n) {
    VentaModel v;
    for (int64_t k = 0; k < 3; ++k) {
        ProductItemModel p;
        p.id = 1 + (n * 7 + k * 13) % 2000;
        p.descripcion = QStringLiteral("Producto de prueba número %1").arg(*p.id);
        p.precioUnitario = 0.25 * double(1 + *p.id % 80);
        p.cantidad = 1 + (n + k) % 4;
        p.itbms = 0.07;
        v.items.push_back(std::move(p));
    }
    v.tipoPago = QStringLiteral("02");
    v.consumidorFinal = QStringLiteral("Cliente %1").arg(n);
    v.precioTotal = 12.5 + double(n % 100);
    v.cufe = QStringLiteral("NA");
    v.fechaCreacion = QDateTime::currentDateTime();
    return v;
}

// `rows` uncertain entries of `tipo` (each an invoice of its own cart, or a note of invoice row n),
// with the request they sent, as a time-out leaves them.
void fillJournal(int rows, const QString& tipo) {
    bench::onStorageNow([rows, tipo](DbHandle& h) {
        h.writeTxnSync([&] {
            auto intentos = intentoModels(h);
            intentos.clear();
            for (int n = 1; n <= rows; ++n) {
                VentaModel v = cart(n);
                if (tipo == IntentoModel::kNotaCredito) {
                    v.facturaId = 100'000 + n;
                    v.facturaCufe = QStringLiteral("FE01200001557043642-%1").arg(n, 10, 10, QChar('0'));
                }
                IntentoModel i = AttemptJournal::de(tipo, QString::number(n).rightJustified(10, u'0'), v);
                i.solicitud = QStringLiteral("{\"gdgen\":{\"dnroDF\":\"%1\"}}").arg(n);
                i.estado = IntentoModel::kIncierto;
                i.proceso = QStringLiteral("una ejecución anterior");
                intentos.put(i);
            }
        });
    });
}

void BM_PressLooksUpTheCashiersRetry(benchmark::State& state) {
    handle();
    fillJournal(int(state.range(0)), IntentoModel::kFactura);
    const VentaModel nueva = cart(1'000'000);
    for (auto _ : state) benchmark::DoNotOptimize(bench::run(AttemptJournal::porConfirmarDe(nueva)));
}
BENCHMARK(BM_PressLooksUpTheCashiersRetry)->Arg(0)->Arg(10'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The press's lookup as it was: every open entry read, each uncertain invoice decoded and compared.
void BM_PressReadsEveryUncertainEntry(benchmark::State& state) {
    handle();
    fillJournal(int(state.range(0)), IntentoModel::kFactura);
    const VentaModel nueva = cart(1'000'000);
    for (auto _ : state) {
        bool found = false;
        for (const IntentoModel& i : bench::run(AttemptJournal::sinCerrar()))
            if (i.tipo == IntentoModel::kFactura && i.estado == IntentoModel::kIncierto && i.solicitud &&
                AttemptJournal::mismaVenta(AttemptJournal::documentoDe(i), nueva))
                found = true;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PressReadsEveryUncertainEntry)
    ->Arg(0)
    ->Arg(10'000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The bare reference: the same index sought by the C API on a connection of its own, every column
// of what it finds read.
void BM_BareKeyedRead(benchmark::State& state) {
    const QString path = handle()->filePath();
    fillJournal(int(state.range(0)), IntentoModel::kFactura);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = ("SELECT * FROM " + DbHandle::quoted(IntentoModel::schema().name()) +
                            " WHERE \"huella\" = ? AND \"estado\" = 1 AND \"tipo\" = 'factura'")
                               .toUtf8();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    const QByteArray huella = AttemptJournal::huellaDeVenta(cart(1'000'000)).toUtf8();
    for (auto _ : state) {
        sqlite3_bind_text(s, 1, huella.constData(), int(huella.size()), SQLITE_STATIC);
        int64_t bytes = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(s); ++c) bytes += sqlite3_column_bytes(s, c);
        sqlite3_reset(s);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_BareKeyedRead)->Arg(0)->Arg(10'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One invoice's bound and its journal notes, with `Arg` uncertain notes of other invoices.
void BM_InvoiceNotesByItsKeys(benchmark::State& state) {
    handle();
    fillJournal(int(state.range(0)), IntentoModel::kNotaCredito);
    VentaModel factura = cart(7);
    factura.id = 7;
    factura.numeroFactura = QStringLiteral("0000000007");
    factura.cufe = QStringLiteral("FE01200001557043642-otra");
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::run(AttemptJournal::notasSinAsentar(factura)));
        benchmark::DoNotOptimize(
            bench::onStorageNow([factura](DbHandle& h) { return acreditadoEn(h, factura); }));
    }
}
BENCHMARK(BM_InvoiceNotesByItsKeys)->Arg(0)->Arg(10'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::ThrowAwayHome home;
    QCoreApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
