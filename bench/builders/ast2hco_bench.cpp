// The tree-to-hierarchy conversion against the parse of the same text. Two netlist shapes:
//   flat/N    a title, N resistor lines (numbers, parameters and one expression in five) and .end
//   cells/N   N subcircuit cells, each holding two nested subcircuits of ten resistors and two
//             instances of them, and one instance per cell at the top level
// parse/... times the native parser building the tree, convert/... times ast_to_hco on that
// tree (the reference form; a fresh database per iteration). Counters: statements per second,
// the parse tree's and the database's memory reports (MiB), and the process's peak resident
// memory (MiB; it holds the largest tree and database built so far). The aim is a conversion
// taking at most half the parse time of the same netlist.
#include "granite/parser_voltaic3/parser_voltaic3.h"
#include "voltaic3_driver.h"

#include <granite/ast/node.h>
#include <granite/circuit/ast2hco/ast_to_hco.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <osprey/mem_info.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

char const* const csValues[] = {"1k", "4.7k tc=1m 2u", "r=10 m=2", "{rval*2}", "2.2meg"};

struct netlist {
    std::string text;
    std::int64_t statements = 0;
};

netlist flat(std::int64_t lines) {
    netlist n;
    n.text = "generated resistor chain\n.param rval=1k\n";
    n.text.reserve(static_cast<std::size_t>(lines) * 28 + 64);
    for (std::int64_t i = 0; i < lines; ++i) {
        n.text += "R" + std::to_string(i) + " n" + std::to_string(i) + " n" +
                  std::to_string(i + 1) + ' ' + csValues[i % 5] + '\n';
    }
    n.text += ".end\n";
    n.statements = lines + 1;
    return n;
}

void ten_resistors(std::string& text) {
    for (int i = 0; i < 10; ++i) {
        text += "R" + std::to_string(i) + (i == 0 ? " a" : " m" + std::to_string(i)) +
                (i == 9 ? " b " : " m" + std::to_string(i + 1) + " ") + csValues[i % 5] + '\n';
    }
}

netlist cells(std::int64_t count) {
    netlist n;
    n.text = "generated cells\n.param rval=1k\n";
    for (std::int64_t c = 0; c < count; ++c) {
        std::string const cell = "cell" + std::to_string(c);
        n.text += ".subckt " + cell + " a b w=1\n";
        for (char const* inner : {"lo", "hi"}) {
            n.text += ".subckt " + std::string(inner) + " a b\n";
            ten_resistors(n.text);
            n.text += ".ends\n";
        }
        n.text += "X1 a m lo\nX2 m b hi\n.ends\n";
        n.text += "X" + cell + " t" + std::to_string(c) + " t" + std::to_string(c + 1) + " " +
                  cell + " w=2\n";
    }
    n.text += ".end\n";
    n.statements = 1 + count * (3 + 2 * 11 + 1);
    return n;
}

double peak_memory_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

double mib(std::uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

std::unique_ptr<granite::ast::node> parse(std::string const& text) {
    auto root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, "voltaic3");
    granite_parser_implementation::voltaic3_driver driver(root.get(), nullptr);
    if (!driver.parse_string(text, "bench.vlt")) {
        return nullptr;
    }
    return root;
}

netlist make(std::int64_t shape, std::int64_t size) {
    return shape == 0 ? flat(size) : cells(size);
}

void BM_Parse(benchmark::State& state) {
    netlist const n = make(state.range(0), state.range(1));
    std::uint64_t tree_bytes = 0;
    for (auto _ : state) {
        auto root = parse(n.text);
        if (!root) {
            state.SkipWithError("the generated netlist did not parse");
            break;
        }
        state.PauseTiming();
        osprey::mem_info report("tree");
        root->extract_mem_usage(report);
        tree_bytes = report.get_size();
        root.reset(); // freeing the tree is not parsing
        state.ResumeTiming();
    }
    state.counters["statements_per_s"] = benchmark::Counter(
        static_cast<double>(n.statements), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tree_MiB"] = mib(tree_bytes);
    state.counters["peak_MiB"] = peak_memory_mib();
}

void BM_Convert(benchmark::State& state) {
    static bool const fsRegistered =
        granite::parser::osprey_plugin_init_granite_parser_voltaic3() == 1;
    netlist const n = make(state.range(0), state.range(1));
    auto const root = parse(n.text);
    if (!fsRegistered || !root) {
        state.SkipWithError("the generated netlist did not parse");
        return;
    }
    std::uint64_t database_bytes = 0;
    for (auto _ : state) {
        auto database = std::make_unique<granite::circuit::hierarchical>();
        granite::ast_to_hco(*root, *database);
        state.PauseTiming();
        if (database->status.failed()) {
            state.SkipWithError("the conversion reported faults");
            break;
        }
        osprey::mem_info report("database");
        database->extract_mem_usage(report);
        database_bytes = report.get_size();
        database.reset();
        state.ResumeTiming();
    }
    state.counters["statements_per_s"] = benchmark::Counter(
        static_cast<double>(n.statements), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["database_MiB"] = mib(database_bytes);
    state.counters["peak_MiB"] = peak_memory_mib();
}

// {shape, size}: shape 0 flat lines, 1 cells.
void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"cells", "n"});
    b->Args({0, 100000})->Args({0, 1000000})->Args({1, 5000})->Args({1, 50000});
}

BENCHMARK(BM_Parse)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->Apply(sizes)->Unit(benchmark::kMillisecond);

} // namespace
