// The rFE builder over invoices of many lines: its time must grow with the number of lines, since an
// offline sale builds its document on the event loop while the cashier waits.
#include <benchmark/benchmark.h>

#include "invoice/provider/rfe_xml_builder.h"

namespace {

using Json = nlohmann::ordered_json;

Json request(int lines) {
    Json r;
    r["dverForm"] = "1.00";
    r["fechaCompleta"] = "2026-12-16 10:30:00";
    Json& g = r["gdgen"];
    for (const char* k : {"iamb", "itpEmis", "idoc", "dnroDF", "dptoFacDF", "inatOp", "itipoOp", "idest",
                          "iformCAFE", "ientCAFE", "denvFE", "iproGen", "itipoTranVenta", "itipoSuc"})
        g[k] = "1";
    g["dinfEmFE"] = "Gracias por su compra";
    g["gemis"]["grucEmi"] = {{"dtipoRuc", "2"}, {"druc", "155704364-2-2021"}, {"ddv", "10"}};
    g["gemis"]["dnombEm"] = "Comercial de prueba";
    g["gemis"]["gubiEm"] = {
        {"dcodUbi", "8-8-8"}, {"dcorreg", "Bella Vista"}, {"ddistr", "Panamá"}, {"dprov", "Panamá"}};
    g["gdatRec"] = {{"itipoRec", "02"}, {"dnombRec", "CONSUMIDOR FINAL"}, {"cpaisRec", "PA"}};
    Json& items = r["gitem"];
    items = Json::array();
    for (int i = 0; i < lines; ++i) {
        Json item;
        item["dsecItem"] = i + 1;
        item["ddescProd"] = "Arroz Blanco La Chorrera 1 kg <oferta> & más";
        item["dcodProd"] = "7501" + std::to_string(100000000 + i);
        item["dcantCodInt"] = "2.000000";
        item["gprecios"] = {{"dprUnit", "1.250000"},
                            {"dprUnitDesc", "0.000000"},
                            {"dprItem", "2.500000"},
                            {"dvalTotItem", "2.675000"}};
        item["gitbmsitem"] = {{"dtasaITBMS", "01"}, {"dvalITBMS", "0.175000"}};
        items.push_back(std::move(item));
    }
    r["gtot"] = {{"dtotNeto", "2.50"},
                 {"dtotITBMS", "0.18"},
                 {"dtotGravado", "0.18"},
                 {"dvtot", "2.68"},
                 {"dtotRec", "2.68"},
                 {"ipzPag", "1"},
                 {"dnroItems", lines},
                 {"dvtotItems", "2.68"},
                 {"gformaPago", {{{"iformaPago", "02"}, {"dvlrCuota", "2.68"}}}}};
    return r;
}

// 80, 800 and 8,000 lines: a linear builder takes about ten times longer at each step.
void BM_BuildRfeXml(benchmark::State& state) {
    const Json r = request(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(buildRfeXml(r));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildRfeXml)->Arg(80)->Arg(800)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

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
