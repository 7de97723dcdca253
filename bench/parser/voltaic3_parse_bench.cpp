// Throughput of the native-dialect parser on generated netlists of resistor lines: the driver
// scans and parses the text into a fresh tree per iteration. Reported: lines per second, and the
// process's peak resident memory (which includes the largest tree built so far) in MiB.
#include "voltaic3_driver.h"

#include <granite/ast/node.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// A title, n resistor lines in a chain with a mix of value forms, and .END.
std::string make_netlist(std::int64_t lines) {
    static char const* const values[] = {"1k", "4.7k tc=1m 2u", "r=10 m=2", "{rval*2}", "2.2meg"};
    std::string text = "generated resistor chain\n";
    text.reserve(static_cast<std::size_t>(lines) * 28 + 64);
    for (std::int64_t i = 0; i < lines; ++i) {
        text += "R";
        text += std::to_string(i);
        text += " n";
        text += std::to_string(i);
        text += " n";
        text += std::to_string(i + 1);
        text += ' ';
        text += values[i % 5];
        text += '\n';
    }
    text += ".end\n";
    return text;
}

double peak_memory_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

void BM_ParseResistorLines(benchmark::State& state) {
    std::int64_t const lines = state.range(0);
    std::string const text = make_netlist(lines);
    for (auto _ : state) {
        auto root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, "voltaic3");
        granite_parser_implementation::voltaic3_driver driver(root.get(), nullptr);
        bool const ok = driver.parse_string(text, "bench.vlt");
        if (!ok || root->get_children().size() != static_cast<std::size_t>(lines) + 1) {
            state.SkipWithError("the generated netlist did not parse");
            break;
        }
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        root.reset(); // freeing the tree is not parsing
        state.ResumeTiming();
    }
    state.counters["lines_per_s"] = benchmark::Counter(
        static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MiB"] = peak_memory_mib();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_ParseResistorLines)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

} // namespace
