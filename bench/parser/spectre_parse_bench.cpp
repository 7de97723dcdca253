// Parsing the Spectre dialect beside the native dialect and ngspice, in one run.
//
// (a) Generated meshes of n element lines (resistors along a chain, capacitors to ground, with
//     plain values, parameter expressions and scale words) in the Spectre dialect and the
//     equivalent native netlist: in process, a fresh tree per iteration (lines per second and
//     the process's peak memory; aim: within 1.25 of the native time);
// (b) the same files each in a process of its own, beside "ngspice -b" on the SPICE equivalent
//     (which reads the netlist and builds its circuit): wall time and peak resident memory of
//     each whole process and their ratios (aims at 10^6 lines: at least 1.5 times ngspice's
//     speed with at most its peak memory, within 1.25 of the native dialect in time and
//     memory);
// (c) one parameter whose value is an expression of 10^3 and 10^4 terms (aim: under 0.1 s,
//     linear in the terms);
// (d) the mesh with every tenth line a pulse source and every tenth a vcvs beside the plain
//     mesh (aim: the translation within 1.1 of the plain mesh's time).
#include "process_run.h"
#include "spectre_driver.h"
#include "voltaic3_driver.h"

#include <granite/ast/node.h>
#include <granite/ast/node_pool.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using process_run::measure;

// Element i of the mesh: a resistor from node i to node i + 1 (even i) or a capacitor from
// node i to ground (odd i), its value taken in turn from the forms.
enum class dialect { spectre, native, spice };

std::string mesh(std::int64_t lines, dialect d) {
    static char const* const spectre_values[] = {"r=1k", "r=rval * 2", "r=2.2meg", "r=rval + 10"};
    static char const* const native_values[] = {"1k", "{rval*2}", "2.2meg", "{rval+10}"};
    static char const* const spectre_caps[] = {"c=1p", "c=cval * 2", "c=10f", "c=cval + 1f"};
    static char const* const native_caps[] = {"1p", "{cval*2}", "10f", "{cval+1f}"};
    std::string text = "generated mesh\n";
    text +=
        d == dialect::spectre ? "parameters rval=1k cval=1p\n" : ".param rval=1k\n.param cval=1p\n";
    text.reserve(static_cast<std::size_t>(lines) * 36 + 64);
    for (std::int64_t i = 0; i < lines; ++i) {
        bool const resistor = i % 2 == 0;
        std::string const a = "n" + std::to_string(i / 2);
        std::string const b = resistor ? "n" + std::to_string(i / 2 + 1) : "0";
        std::size_t const form = static_cast<std::size_t>(i / 2) % 4;
        text += (resistor ? "R" : "C") + std::to_string(i);
        if (d == dialect::spectre) {
            text += " (" + a + " " + b + ") ";
            text += resistor ? "resistor " : "capacitor ";
            text += resistor ? spectre_values[form] : spectre_caps[form];
        } else {
            text += " " + a + " " + b + " ";
            text += resistor ? native_values[form] : native_caps[form];
        }
        text += '\n';
    }
    text += d == dialect::spectre ? "" : ".end\n";
    return text;
}

// The statements a tree holds: Spectre's body container after the title; the native dialect's
// under the language node after its title.
std::size_t statements(granite::ast::node const& root, dialect d) {
    if (d == dialect::spectre)
        return root.child_count() == 2 ? root[1]->child_count() : 0;
    return root.child_count() >= 1 ? root.child_count() - 1 : 0;
}

template <class Driver>
bool parse_once(std::string const& text, dialect d, std::size_t expected,
                std::unique_ptr<granite::ast::node>& root) {
    root = std::make_unique<granite::ast::node>(granite::ast::evLanguage,
                                                d == dialect::spectre ? "spectre" : "voltaic3");
    Driver driver(root.get(), nullptr);
    bool const ok = driver.parse_string(text, "bench.scs");
    return ok && statements(*root, d) == expected;
}

template <class Driver> void parse_lines(benchmark::State& state, dialect d) {
    std::int64_t const lines = state.range(0);
    std::string const text = mesh(lines, d);
    // The elements and the two parameters.
    auto const expected = static_cast<std::size_t>(lines) + 2;
    for (auto _ : state) {
        granite::ast::node_pool::scope pool;
        std::unique_ptr<granite::ast::node> root;
        if (!parse_once<Driver>(text, d, expected, root)) {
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
    state.counters["peak_MiB"] = process_run::peak_memory_mib();
}

void BM_SpectreMeshLines(benchmark::State& state) {
    parse_lines<granite_parser_implementation::spectre_driver>(state, dialect::spectre);
}

void BM_NativeMeshLines(benchmark::State& state) {
    parse_lines<granite_parser_implementation::voltaic3_driver>(state, dialect::native);
}

// A scratch directory of this process, removed with the object.
struct scratch {
    fs::path dir;
    scratch()
        : dir(fs::temp_directory_path() / ("osprey_spectre_bench_" + std::to_string(getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~scratch() { fs::remove_all(dir); }
    scratch(scratch const&) = delete;
    scratch& operator=(scratch const&) = delete;
    fs::path write(std::string const& name, std::string const& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
};

void BM_SpectreSideBySideWithNativeAndNgspice(benchmark::State& state) {
    std::int64_t const lines = state.range(0);
    scratch const files;
    std::string const spectre = files.write("mesh.scs", mesh(lines, dialect::spectre)).string();
    std::string const native = files.write("mesh.vlt", mesh(lines, dialect::native)).string();
    std::string const spice = files.write("mesh.cir", mesh(lines, dialect::spice)).string();
    std::string const count = std::to_string(lines);
    for (auto _ : state) {
        auto const ours = measure({process_run::self(), "--parse-spectre", spectre, count}, {0});
        auto const base = measure({process_run::self(), "--parse-native", native, count}, {0});
        // ngspice ends with 1 when the netlist asks for no analysis, as here.
        auto const theirs = measure({"ngspice", "-b", spice}, {0, 1});
        if (!ours.ok || !base.ok || !theirs.ok) {
            state.SkipWithError(!theirs.ok ? "ngspice could not be run"
                                           : "the parse of a netlist file failed");
            break;
        }
        state.SetIterationTime(ours.seconds);
        state.counters["lines_per_s"] = static_cast<double>(lines) / ours.seconds;
        state.counters["native_lines_per_s"] = static_cast<double>(lines) / base.seconds;
        state.counters["ngspice_lines_per_s"] = static_cast<double>(lines) / theirs.seconds;
        state.counters["time_vs_native"] = ours.seconds / base.seconds;
        state.counters["vs_ngspice"] = theirs.seconds / ours.seconds;
        state.counters["peak_MiB"] = ours.peak_mib;
        state.counters["native_peak_MiB"] = base.peak_mib;
        state.counters["ngspice_peak_MiB"] = theirs.peak_mib;
        state.counters["memory_vs_native"] = ours.peak_mib / base.peak_mib;
        state.counters["memory_vs_ngspice"] = ours.peak_mib / theirs.peak_mib;
    }
}

// The mesh with every tenth element line a pulse source and every tenth (the fifth of each ten)
// a vcvs, against the plain mesh, in process: what the translation of sources costs.
std::string translated_mesh(std::int64_t lines) {
    std::string text = mesh(lines, dialect::spectre);
    std::string out;
    out.reserve(text.size() + static_cast<std::size_t>(lines) * 24);
    std::size_t start = 0;
    std::int64_t line = -2; // the title and the parameters first
    while (start < text.size()) {
        std::size_t const end = text.find('\n', start);
        std::string const current = text.substr(start, end - start + 1);
        start = end + 1;
        if (line >= 0 && line % 10 == 0) {
            out += "V" + std::to_string(line) + " (n" + std::to_string(line / 2) +
                   " 0) vsource type=pulse val0=0 val1=1 rise=1n fall=1n width=1u period=2u\n";
        } else if (line >= 0 && line % 10 == 5) {
            out += "E" + std::to_string(line) + " (n" + std::to_string(line / 2) + " 0 n" +
                   std::to_string(line / 2 + 1) + " 0) vcvs gain=2\n";
        } else {
            out += current;
        }
        ++line;
    }
    return out;
}

void BM_SpectreTranslatedMesh(benchmark::State& state) {
    std::int64_t const lines = state.range(0);
    bool const translated = state.range(1) != 0;
    std::string const text = translated ? translated_mesh(lines) : mesh(lines, dialect::spectre);
    auto const expected = static_cast<std::size_t>(lines) + 2;
    for (auto _ : state) {
        granite::ast::node_pool::scope pool;
        std::unique_ptr<granite::ast::node> root;
        if (!parse_once<granite_parser_implementation::spectre_driver>(text, dialect::spectre,
                                                                       expected, root)) {
            state.SkipWithError("the generated netlist did not parse");
            break;
        }
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.counters["lines_per_s"] = benchmark::Counter(
        static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SpectreLongExpression(benchmark::State& state) {
    std::int64_t const terms = state.range(0);
    std::string text = "parameters p=x0";
    for (std::int64_t i = 1; i < terms; ++i)
        text += " + x" + std::to_string(i % 10) + " * 2";
    text += "\n";
    for (auto _ : state) {
        granite::ast::node_pool::scope pool;
        auto root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, "spectre");
        granite_parser_implementation::spectre_driver driver(root.get(), nullptr);
        driver.set_file_is_include(true);
        if (!driver.parse_string(text, "bench.scs")) {
            state.SkipWithError("the expression did not parse");
            break;
        }
        benchmark::DoNotOptimize(root.get());
    }
    state.counters["per_term"] = benchmark::Counter(static_cast<double>(terms),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// A child of the side-by-side run: parse the file, check the statements, free the tree.
template <class Driver> int parse_file(char const* path, dialect d, char const* lines) {
    granite::ast::node_pool::scope pool;
    auto root = std::make_unique<granite::ast::node>(
        granite::ast::evLanguage, d == dialect::spectre ? "spectre" : "voltaic3");
    Driver driver(root.get(), nullptr);
    bool const ok = driver.parse_file(path) && statements(*root, d) == std::stoull(lines) + 2;
    return ok ? 0 : 1;
}

} // namespace

// 10^4, 10^5 and 10^6 lines.
static void mesh_sizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SpectreMeshLines)->Apply(mesh_sizes);
BENCHMARK(BM_NativeMeshLines)->Apply(mesh_sizes);
BENCHMARK(BM_SpectreSideBySideWithNativeAndNgspice)
    ->Apply(mesh_sizes)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_SpectreTranslatedMesh)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectreLongExpression)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--parse-spectre") == 0)
        return parse_file<granite_parser_implementation::spectre_driver>(argv[2], dialect::spectre,
                                                                         argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--parse-native") == 0)
        return parse_file<granite_parser_implementation::voltaic3_driver>(argv[2], dialect::native,
                                                                          argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0)
        return process_run::launch(argv + 2);
    process_run::set_self(fs::canonical("/proc/self/exe").string());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
