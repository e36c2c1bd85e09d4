// The cashier's product search and the barcode scanner over a catalogue of 100,000 products, each
// query going through the Database operation the sales counter uses.

#include <benchmark/benchmark.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <random>

#include "bench_support.h"
#include "service/database/database.h"

namespace {

using bench::run;

// Shared by fill() and BM_BarcodeLookup: codes are stored for 0 to kProducts - 1 and looked up
// from that same range, so both must keep using this constant.
constexpr int kProducts = 100000;

// Descriptions as a grocery catalogue has them: brand, product, variety and size.
QString description(std::mt19937& rng) {
    static const QStringList products{"Arroz",       "Frijol",          "Leche",    "Azúcar",
                                      "Café",        "Aceite",          "Galletas", "Atún",
                                      "Pasta",       "Harina",          "Jabón",    "Detergente",
                                      "Mantequilla", "Queso",           "Jugo",     "Refresco",
                                      "Cereal",      "Avena",           "Salsa",    "Sopa",
                                      "Pan",         "Chocolate",       "Té",       "Yogur",
                                      "Huevos",      "Papel Higiénico", "Champú",   "Crema Dental",
                                      "Mayonesa",    "Sardinas"};
    static const QStringList varieties{"Blanco",   "Integral", "Entera",     "Descremada", "Molido",
                                       "de Maíz",  "Natural",  "Light",      "Clásico",    "Premium",
                                       "Familiar", "de Fresa", "de Naranja", "Picante",    "Dulce",
                                       "Sin Sal",  "Extra",    "Original",   "Tropical",   "Rojo"};
    static const QStringList brands{"La Chorrera", "Del Istmo", "Bocas",    "Coclé", "Santeño",   "Azuero",
                                    "Chiriquí",    "Darién",    "Veraguas", "Colón", "Portobelo", "Boquete"};
    static const QStringList sizes{"250 g", "500 g", "1 kg", "2 kg", "1 L",
                                   "2 L",   "12 oz", "5 lb", "6 u",  "400 ml"};
    // The four lists give 30 * 20 * 12 * 10 = 72,000 combinations, fewer than the 100,000
    // products, so some descriptions repeat; the codes, not the text, tell products apart.
    const auto pick = [&](const QStringList& l) { return l[int(rng() % l.size())]; };
    // The product word comes first, as in "Mantequilla Sin Sal Bocas 500 g". About one product in
    // 30 starts with a given word, some 3,300 of the catalogue.
    return pick(products) + " " + pick(varieties) + " " + pick(brands) + " " + pick(sizes);
}

void fill() {
    // The fixed seed repeats the same draws in each run, which keeps the "found" counters
    // comparable. Adding, removing or moving a draw in the loop changes the products after it.
    std::mt19937 rng(20240305);
    bench::onStorageNow([&](DbHandle& h) {
        // One transaction holds all the puts, so the fill pays for a single commit instead of one
        // per product.
        h.writeTxnSync([&] {
            auto productos = productoModels(h);
            for (int i = 0; i < kProducts; ++i) {
                ProductoModel p;
                p.descripcion = description(rng);
                p.codigoPrincipal = bench::productCode(i);
                p.codigoAuxiliar = QString("AUX-%1").arg(i);
                p.cantidadProducto = int64_t(rng() % 200);
                p.medida = QString("Unidad");
                // Whole cents from 0.00 to 99.99: a draw of 1234 gives 12.34.
                p.precioUnitario = double(rng() % 10000) / 100.0;
                p.descuentoUnitario = 0;
                p.fechaCreacion = QDateTime::currentDateTime();
                // About one product in ten is stored as "DES", the others as "ACT".
                p.estado = rng() % 10 == 0 ? "DES" : "ACT";
                p.cantidad = 1;
                p.itbms = 0.07;
                p.kardex = true;
                productos.put(p);
            }
        });
    });
}

// Each keystroke of "mantequilla" is a new query with the text typed so far.
void BM_SearchAsTheCashierTypes(benchmark::State& state) {
    // The argument is the number of letters typed: 1 gives "m", 4 gives "mant", 11 the whole word.
    const QString typed = QString("mantequilla").left(int(state.range(0)));
    size_t found = 0;
    for (auto _ : state) {
        auto productos = run(Database().obtenerProductosPorCampo(typed));
        // Overwritten on each pass; the catalogue does not change between passes, so the last
        // count stands for them all.
        found = productos.size();
        benchmark::DoNotOptimize(productos);
    }
    state.SetLabel(typed.toStdString());
    state.counters["found"] = double(found);
}
// The upper bound is the length of "mantequilla"; a larger one would only repeat the full word,
// since left() stops at the end.
BENCHMARK(BM_SearchAsTheCashierTypes)->DenseRange(1, 11)->Unit(benchmark::kMillisecond);

// The same keystrokes, asking for the first 20 suggestions only.
void BM_SearchAsTheCashierTypesFirst20(benchmark::State& state) {
    const QString typed = QString("mantequilla").left(int(state.range(0)));
    size_t found = 0;
    for (auto _ : state) {
        auto productos = run(Database().obtenerProductosPorCampo(typed, 20));
        found = productos.size();
        benchmark::DoNotOptimize(productos);
    }
    state.SetLabel(typed.toStdString());
    state.counters["found"] = double(found);
}
BENCHMARK(BM_SearchAsTheCashierTypesFirst20)->DenseRange(1, 11)->Unit(benchmark::kMillisecond);

// A search by a part of the main code, as the cashier types digits.
void BM_SearchByCodeDigits(benchmark::State& state) {
    // Arguments 4, 9, 11 and 13 search "7501", "750100004", "75010000421" and the full 13 digits.
    const QString typed = QString("7501000042105").left(int(state.range(0)));
    size_t found = 0;
    for (auto _ : state) {
        auto productos = run(Database().obtenerProductosPorCampo(typed));
        found = productos.size();
        benchmark::DoNotOptimize(productos);
    }
    state.SetLabel(typed.toStdString());
    state.counters["found"] = double(found);
}
BENCHMARK(BM_SearchByCodeDigits)->Arg(4)->Arg(9)->Arg(11)->Arg(13)->Unit(benchmark::kMillisecond);

// A scanned code of a product anywhere in the catalogue; the scanner's minus key arrives as "½".
void BM_BarcodeLookup(benchmark::State& state) {
    // Declared outside the loop so that successive passes ask for different codes; the seed
    // restarts the same sequence whenever the function is called.
    std::mt19937 rng(7);
    int64_t hits = 0;
    for (auto _ : state) {
        const auto p = run(Database().buscarPorBarcode(bench::productCode(int(rng() % kProducts))));
        // has_value() adds 1 for a product found and 0 otherwise, so a "hit rate" below 1 means
        // misses are mixed into the timing.
        hits += p.has_value();
        benchmark::DoNotOptimize(p);
    }
    state.counters["hit rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BarcodeLookup)->Unit(benchmark::kMillisecond);

// A code that no product holds: the whole catalogue is looked through.
void BM_BarcodeLookupMiss(benchmark::State& state) {
    for (auto _ : state) {
        // The result is not checked: if fill() ever stored this code, the benchmark would time a
        // hit without saying so.
        const auto p = run(Database().buscarPorBarcode("9990001½77"));
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_BarcodeLookupMiss)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Declared before the application and so destroyed after it; the home must be in place before
    // fill() first touches the database.
    const bench::ThrowAwayHome home;
    if (!home.isValid()) return 2;
    QCoreApplication app(argc, argv);

    // Runs once, ahead of the benchmarks and outside their timings; they all search this one
    // catalogue.
    fill();
    return bench::runRegistered(argc, argv);
}
