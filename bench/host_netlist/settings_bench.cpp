// Export and import of a stored settings text with 10^3 global parameters and 10^3 plot
// variables.
#include <lumenta/netlist/netlist_settings.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int csCount = 1000;

// Every index gives distinct names, such as P7 with the value "7k" and NODE7, so a full round trip
// must bring back exactly csCount entries in both lists.
void fill(lumenta::TXSpiceNetlistSettings& settings) {
    for (int i = 0; i < csCount; ++i) {
        settings.GlobalParameters.AddParameter("P" + std::to_string(i), std::to_string(i) + "k");
        settings.ActivePlotVariables.Add("NODE" + std::to_string(i));
    }
}

void BM_Export(benchmark::State& state) {
    lumenta::TXSpiceNetlistSettings settings;
    fill(settings);
    std::string text;
    for (auto _ : state) {
        settings.Export_ToParameters(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);

void BM_Import(benchmark::State& state) {
    lumenta::TXSpiceNetlistSettings source;
    fill(source);
    std::string text;
    // The text is made once before the loop, so only the import, with the construction and
    // destruction of its target, is timed.
    source.Export_ToParameters(text);
    for (auto _ : state) {
        // A fresh object per iteration means the counts below come from this import alone. They
        // compare numbers of entries, not names or values.
        lumenta::TXSpiceNetlistSettings settings;
        settings.Import_FromParameters(text);
        benchmark::DoNotOptimize(settings.GlobalParameters.Count());
        if (settings.GlobalParameters.Count() != csCount ||
            settings.ActivePlotVariables.Count() != csCount) {
            state.SkipWithError("the import lost entries");
        }
    }
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

} // namespace
