// The rFE reader on large and deeply nested answers: its time must grow with the size of the text,
// not with size times depth, since it runs on the event loop while the cashier waits.
#include <benchmark/benchmark.h>

#include "invoice/provider/rfe_xml_limits.h"
#include "invoice/provider/rfe_xml_reader.h"

namespace {

QString nestedDocument(int levels) {
    QString xml = QStringLiteral("<rFE xmlns=\"http://dgi-fep.mef.gob.pa\"><dId>x</dId>");
    for (int i = 0; i < levels; ++i) xml += QStringLiteral("<g>texto");
    for (int i = 0; i < levels; ++i) xml += QStringLiteral("</g>");
    return xml + QStringLiteral("</rFE>");
}

QString wideDocument(int items) {
    QString xml = QStringLiteral("<rFE xmlns=\"http://dgi-fep.mef.gob.pa\"><dId>x</dId>");
    for (int i = 0; i < items; ++i)
        xml +=
            QStringLiteral(
                "<gItem><dDescProd>Producto de prueba</dDescProd><dCodProd>P-%1</dCodProd>"
                "<gPrecios><dPrUnit>1.000000</dPrUnit><dValTotItem>1.000000</dValTotItem></gPrecios></gItem>")
                .arg(i);
    return xml + QStringLiteral("</rFE>");
}

// Refused at the depth limit, whatever the depth of the rest.
void BM_NestedRefused(benchmark::State& state) {
    const QString xml = nestedDocument(int(state.range(0)));
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(parseInvoiceFromXml(xml));
        } catch (const RfeParseError&) {
        }
    }
}
BENCHMARK(BM_NestedRefused)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);

// As deep as the reader takes, with text at every level.
void BM_NestedAtTheLimit(benchmark::State& state) {
    const QString xml = nestedDocument(kRfeMaxDepth - 2);
    for (auto _ : state) benchmark::DoNotOptimize(parseInvoiceFromXml(xml));
}
BENCHMARK(BM_NestedAtTheLimit)->Unit(benchmark::kMicrosecond);

void BM_ManyLines(benchmark::State& state) {
    const QString xml = wideDocument(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(parseInvoiceFromXml(xml));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ManyLines)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The figures say which build they ran on.
int main(int argc, char** argv) {
    benchmark::AddCustomContext("kestrova_build_type", KESTROVA_BUILD_TYPE);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
