// How long the window's thread itself stalls on the ledger's large lists and answers:
// - opening "Documentos por asentar" with 10,000 uncertain entries in the journal (read, sorted and
//   split on the storage thread, the rows drawn a slice at a time);
// - the authorisation service's answer of an invoice of 80,000 items read (JSON and signed XML) on
//   the worker thread as the issuing road reads it (Arg 1), beside the same answer read on the
//   window's thread, as the road read it before (Arg 0).
//
// Counters: own_stall_ms is the window thread's longest stall less its run-queue wait; gap_ms the
// plain longest wait of the loop. Goal: own_stall_ms under 16.
//
// Sizes: KESTROVA_BENCH_SIZE entries (default 10,000) and answer items (default 80,000).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "bench_support.h"
#include "invoice/provider/fep_api.h"
#include "model/collections.h"
#include "model/intento_model.h"
#include "pages/asientos/asientos_page.h"
#include "service/fiscal/attempt_journal.h"
#include "utils/worker_thread.h"

namespace {

using bench::run;

int sizeFrom(const char* variable, int fallback) {
    return qEnvironmentVariableIsEmpty(variable) ? fallback : qEnvironmentVariableIntValue(variable);
}

void runLoopUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void report(benchmark::State& state, const bench::LoopGapProbe& probe) {
    state.counters["own_stall_ms"] = probe.worstOwnMs();
    state.counters["gap_ms"] = probe.worstMs();
}

Database::Handle handle() {
    static Database::Handle h = [] {
        Database::setSchemasForTesting(collectionSchemas());
        return run(bench::openHandle());
    }();
    return h;
}

// Uncertain invoices and credit notes of three lines each, as time-outs leave them.
void fillJournal(int rows) {
    bench::onStorageNow([rows](DbHandle& h) {
        h.writeTxnSync([&] {
            auto intentos = intentoModels(h);
            intentos.clear();
            for (int n = 1; n <= rows; ++n) {
                VentaModel v;
                for (int k = 0; k < 3; ++k) {
                    ProductItemModel p;
                    p.id = 1 + (n * 7 + k * 13) % 2000;
                    p.descripcion = QStringLiteral("Producto de prueba número %1").arg(*p.id);
                    p.precioUnitario = 0.25 * double(1 + *p.id % 80);
                    p.cantidad = 1 + (n + k) % 4;
                    v.items.push_back(std::move(p));
                }
                v.precioTotal = 12.5;
                const bool nota = n % 2 == 0;
                if (nota) {
                    v.facturaId = n - 1;
                    v.facturaCufe = QStringLiteral("FE01-%1").arg(n - 1);
                }
                IntentoModel i =
                    AttemptJournal::de(nota ? IntentoModel::kNotaCredito : IntentoModel::kFactura,
                                       QString::number(n).rightJustified(10, u'0'), v);
                i.solicitud = QStringLiteral("{\"gdgen\":{\"dnroDF\":\"%1\"}}").arg(n);
                i.estado = IntentoModel::kIncierto;
                i.resultado = QStringLiteral("Tiempo de espera agotado");
                i.proceso = QStringLiteral("una ejecución anterior");
                intentos.put(i);
            }
        });
    });
}

int rows(const QWidget& page) {
    int n = 0;
    for (const QWidget* w : page.findChildren<QWidget*>())
        if (w->objectName().startsWith(QStringLiteral("incierto:"))) ++n;
    return n;
}

void BM_PorAsentarPageOpens(benchmark::State& state) {
    handle();
    const int entries = sizeFrom("KESTROVA_BENCH_SIZE", 10'000);
    fillJournal(entries);
    QWidget window;
    window.resize(1200, 800);
    window.show();
    // A first page, not measured: the style, fonts and drawer are made once for the whole run.
    {
        AsientosPage first(&window);
        bool drawn = false;
        QObject::connect(&first, &AsientosPage::recargada, &first, [&drawn] { drawn = true; });
        first.show();
        runLoopUntil([&] { return drawn; });
    }
    bench::LoopGapProbe probe;
    for (auto _ : state) {
        probe.start();
        auto* page = new AsientosPage(&window);
        bool drawn = false;
        QObject::connect(page, &AsientosPage::recargada, page, [&drawn] { drawn = true; });
        page->show();
        // Its first slice drawn, over as many turns of the loop as it takes.
        runLoopUntil(
            [&] { return drawn && rows(*page) == std::min<int>(entries, int(AsientosPage::kTramo)); });
        // Laid out and painted once, as the user would see it.
        QCoreApplication::processEvents();
        probe.stop();
        state.PauseTiming();
        delete page;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    report(state, probe);
}
BENCHMARK(BM_PorAsentarPageOpens)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// An authorised answer whose signed document holds `items` lines.
HttpResponse largeAnswer(int items) {
    QString xml = QStringLiteral(
        "<rFE xmlns=\"http://dgi-fep.mef.gob.pa\"><dId>FE0120000155596713-2-2015-"
        "0001002000000001</dId><gDGen><dNroDF>0000000001</dNroDF></gDGen>");
    // Short lines, so that 80,000 of them stay within the reader's size limit.
    for (int i = 0; i < items; ++i)
        xml += QStringLiteral("<gItem><dDescProd>Prod %1</dDescProd><dCodProd>P%1</dCodProd></gItem>").arg(i);
    xml += QStringLiteral("</rFE>");
    const QString prot = QStringLiteral(
        "<rProtFe><gInfProt><dProtAut>123</dProtAut><dFecProc>2024-01-01T08:00:00-05:00</dFecProc>"
        "</gInfProt></rProtFe>");
    nlohmann::ordered_json answer = {
        {"message", "AUTORIZADO"}, {"xmlFirmado", xml.toStdString()}, {"rprotFe", prot.toStdString()}};
    HttpResponse r;
    r.statusCode = 200;
    r.body = QByteArray::fromStdString(answer.dump());
    return r;
}

// Each hands the answer read to the worker to be freed, so that only its reading is measured.
// An answer the reader refuses yields 0 items.
QCoro::Task<size_t> readOnWindow(HttpResponse response) {
    std::shared_ptr<FacturaAutorizada> read;
    try {
        read = std::make_shared<FacturaAutorizada>(leerRespuestaFepApi(response));
    } catch (const std::exception&) {
        co_return size_t(0);
    }
    const size_t items = read->datosFactura.items.size();
    freeOnWorker(std::move(read));
    co_return items;
}

QCoro::Task<size_t> readApart(HttpResponse response) {
    std::shared_ptr<FacturaAutorizada> read;
    try {
        QCoro::Task<FacturaAutorizada> reading = leerRespuestaFepApiAparte(std::move(response));
        read = std::make_shared<FacturaAutorizada>(co_await std::move(reading));
    } catch (const std::exception&) {
        co_return size_t(0);
    }
    const size_t items = read->datosFactura.items.size();
    freeOnWorker(std::move(read));
    co_return items;
}

void BM_LargeAnswerRead(benchmark::State& state) {
    const HttpResponse answer = largeAnswer(sizeFrom("KESTROVA_BENCH_ANSWER_ITEMS", 80'000));
    bench::LoopGapProbe probe;
    size_t items = 0;
    for (auto _ : state) {
        probe.start();
        std::optional<size_t> read;
        QCoro::Task<size_t> reading = state.range(0) != 0 ? readApart(answer) : readOnWindow(answer);
        QCoro::connect(std::move(reading), qApp, [&read](size_t n) { read = n; });
        runLoopUntil([&] { return read.has_value(); });
        probe.stop();
        items = *read;
        if (items == 0) {
            state.SkipWithError("the answer was not read");
            break;
        }
    }
    state.counters["items"] = double(items);
    report(state, probe);
}
BENCHMARK(BM_LargeAnswerRead)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::ThrowAwayHome home;
    QApplication app(argc, argv);
    return bench::runRegistered(argc, argv);
}
