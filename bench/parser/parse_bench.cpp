// Parsing the native and the PSpice dialects side by side, and beside ngspice, in one run.
//
// (a) Generated chains of 10^4, 10^5 and 10^6 resistor lines (one mix of value forms, in each
//     dialect's syntax): in process, a fresh tree per iteration, for both dialects (lines per
//     second and the process's peak memory; PSpice's aim: at least 0.8 of the native rate);
//     then each in a process of its own reading its file, beside "ngspice -b" on the PSpice
//     file (Debian's ngspice, which reads the netlist and builds its circuit): wall time and
//     peak resident memory of each whole process and their ratios (aims at 10^6 lines: PSpice
//     at least 1.5 times ngspice's speed with at most its peak memory; the native dialect at
//     least 1.5 times its speed with at most half its memory).
// (b) A PSpice resistor line whose value comes on a "+" line after a block of 2k, 20k and 200k
//     comment lines: time per comment line, which must not grow with the block (20k/2k <= 12
//     in total time).
// (c) A PSpice netlist of 1000 .INCLUDE lines, each a file of 10 resistor lines, read through
//     a parse task: time per include (aim <= 0.2 ms).
// (d) A model library of 10^4 .MODEL lines with parenthesised lists continued over "+" lines
//     and 10^3 .SUBCKT blocks, read through .LIB by a parse task in a process of its own,
//     beside the native dialect reading the equivalent library through .include and "ngspice
//     -b" reading the PSpice library: lines per second and peak memory of each whole process
//     (aims: PSpice at least 1.5 times ngspice's speed with at most its peak memory).
#include "model_library.h"
#include "process_run.h"
#include "pspice_driver.h"
#include "resistor_netlist.h"
#include "voltaic3_driver.h"

#include "granite/parser_pspice/parser_pspice.h"
#include "granite/parser_voltaic3/parser_voltaic3.h"

#include <granite/ast/node.h>
#include <granite/ast/node_pool.h>
#include <granite/parser/task.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using process_run::measure;

// The number of statements a tree holds after its title: the native dialect puts them under
// the language node, PSpice's under a body container after the title.
std::size_t statements(granite::ast::node const& root, bool pspice) {
    if (!pspice)
        return root.child_count() >= 1 ? root.child_count() - 1 : 0;
    return root.child_count() == 2 ? root[1]->child_count() : 0;
}

// Parses the text with the dialect's driver into a fresh tree, in a pool as the parse task
// does; true when it read without error and holds the statements expected.
template <class Driver>
bool parse_once(std::string const& text, char const* language, std::size_t expected,
                std::unique_ptr<granite::ast::node>& root) {
    root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, language);
    Driver driver(root.get(), nullptr);
    bool const ok = driver.parse_string(text, "bench.cir");
    return ok && statements(*root, std::strcmp(language, "pspice") == 0) == expected;
}

template <class Driver>
void parse_lines(benchmark::State& state, char const* language, std::string (*make)(std::int64_t)) {
    std::int64_t const lines = state.range(0);
    std::string const text = make(lines);
    for (auto _ : state) {
        granite::ast::node_pool::scope pool;
        std::unique_ptr<granite::ast::node> root;
        // The resistors and the parameter.
        if (!parse_once<Driver>(text, language, static_cast<std::size_t>(lines) + 1, root)) {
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

void BM_PspiceResistorLines(benchmark::State& state) {
    parse_lines<granite_parser_implementation::pspice_driver>(state, "pspice",
                                                              resistor_netlist::pspice);
}

void BM_NativeResistorLines(benchmark::State& state) {
    parse_lines<granite_parser_implementation::voltaic3_driver>(state, "voltaic3",
                                                                resistor_netlist::native);
}

// A scratch directory of this process, removed with the object.
struct scratch {
    fs::path dir;
    explicit scratch(std::string const& what)
        : dir(fs::temp_directory_path() /
              ("osprey_pspice_bench_" + what + "_" + std::to_string(getpid()))) {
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

void BM_SideBySideWithNativeAndNgspice(benchmark::State& state) {
    std::int64_t const lines = state.range(0);
    scratch const files("lines");
    std::string const pspice = files.write("chain.cir", resistor_netlist::pspice(lines)).string();
    std::string const native = files.write("chain.vlt", resistor_netlist::native(lines)).string();
    std::string const count = std::to_string(lines);
    for (auto _ : state) {
        auto const ours = measure({process_run::self(), "--parse-pspice", pspice, count}, {0});
        auto const base = measure({process_run::self(), "--parse-native", native, count}, {0});
        // ngspice ends with 1 when the netlist asks for no analysis, as here.
        auto const theirs = measure({"ngspice", "-b", pspice}, {0, 1});
        if (!ours.ok || !base.ok || !theirs.ok) {
            state.SkipWithError(!theirs.ok ? "ngspice could not be run"
                                           : "the parse of a netlist file failed");
            break;
        }
        state.SetIterationTime(ours.seconds);
        state.counters["lines_per_s"] = static_cast<double>(lines) / ours.seconds;
        state.counters["native_lines_per_s"] = static_cast<double>(lines) / base.seconds;
        state.counters["ngspice_lines_per_s"] = static_cast<double>(lines) / theirs.seconds;
        state.counters["vs_native"] = base.seconds / ours.seconds;
        state.counters["vs_ngspice"] = theirs.seconds / ours.seconds;
        state.counters["peak_MiB"] = ours.peak_mib;
        state.counters["native_peak_MiB"] = base.peak_mib;
        state.counters["ngspice_peak_MiB"] = theirs.peak_mib;
        state.counters["memory_vs_ngspice"] = ours.peak_mib / theirs.peak_mib;
        state.counters["native_vs_ngspice"] = theirs.seconds / base.seconds;
        state.counters["native_memory_vs_ngspice"] = base.peak_mib / theirs.peak_mib;
    }
}

void BM_CommentBlockBeforeContinuation(benchmark::State& state) {
    std::int64_t const comments = state.range(0);
    std::string text = "comment block\nR1 a b\n";
    for (std::int64_t i = 0; i < comments; ++i)
        text += "* comment line " + std::to_string(i) + " of the block\n";
    text += "+ 1k\n.END\n";
    for (auto _ : state) {
        granite::ast::node_pool::scope pool;
        std::unique_ptr<granite::ast::node> root;
        if (!parse_once<granite_parser_implementation::pspice_driver>(text, "pspice", 1, root)) {
            state.SkipWithError("the comment block did not parse as one statement");
            break;
        }
        benchmark::DoNotOptimize(root.get());
    }
    state.counters["per_comment_line"] = benchmark::Counter(
        static_cast<double>(comments),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_IncludeFiles(benchmark::State& state) {
    std::int64_t const includes = state.range(0);
    scratch const files("includes");
    std::string top = "includes\n";
    for (std::int64_t k = 0; k < includes; ++k) {
        std::string body;
        for (int i = 0; i < 10; ++i)
            body += "R" + std::to_string(k) + "_" + std::to_string(i) + " a" + std::to_string(i) +
                    " b" + std::to_string(i) + " 1k\n";
        std::string const name = "part" + std::to_string(k) + ".inc";
        (void)files.write(name, body);
        top += ".INCLUDE " + name + "\n";
    }
    top += ".END\n";
    std::string const path = files.write("top.pspice", top).string();
    (void)granite::parser::osprey_plugin_init_granite_parser_pspice();
    for (auto _ : state) {
        granite::parser::task task;
        if (!task.add_netlist(path)) {
            state.SkipWithError("the netlist was refused");
            break;
        }
        auto root = task.parse();
        if (!root) {
            state.SkipWithError("the includes did not parse");
            break;
        }
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.counters["per_include"] = benchmark::Counter(
        static_cast<double>(includes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The library's lines, as the rates count them.
std::int64_t library_lines(std::string const& text) {
    return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
}

void BM_ModelLibrarySideBySide(benchmark::State& state) {
    std::int64_t const models = state.range(0);
    std::int64_t const subcircuits = state.range(1);
    scratch const files("library");
    std::string const pspice_library = model_library::pspice(models, subcircuits);
    (void)files.write("models.lib", pspice_library);
    (void)files.write("models.vlt.lib", model_library::native(models, subcircuits));
    std::string const pspice =
        files.write("top.pspice", model_library::pspice_top("models.lib")).string();
    std::string const native =
        files.write("top.vlt", model_library::native_top("models.vlt.lib")).string();
    std::string const ngspice =
        files.write("top.cir", model_library::ngspice_top((files.dir / "models.lib").string()))
            .string();
    std::string const m = std::to_string(models), k = std::to_string(subcircuits);
    double const lines = static_cast<double>(library_lines(pspice_library));
    for (auto _ : state) {
        auto const ours = measure({process_run::self(), "--read-library", pspice, m, k}, {0});
        auto const base = measure({process_run::self(), "--read-library", native, m, k}, {0});
        auto const theirs = measure({"ngspice", "-b", ngspice}, {0, 1});
        if (!ours.ok || !base.ok || !theirs.ok) {
            state.SkipWithError(!theirs.ok ? "ngspice could not be run"
                                           : "a library did not read as generated");
            break;
        }
        state.SetIterationTime(ours.seconds);
        state.counters["lines_per_s"] = lines / ours.seconds;
        state.counters["native_lines_per_s"] = lines / base.seconds;
        state.counters["ngspice_lines_per_s"] = lines / theirs.seconds;
        state.counters["vs_ngspice"] = theirs.seconds / ours.seconds;
        state.counters["peak_MiB"] = ours.peak_mib;
        state.counters["native_peak_MiB"] = base.peak_mib;
        state.counters["ngspice_peak_MiB"] = theirs.peak_mib;
        state.counters["memory_vs_ngspice"] = ours.peak_mib / theirs.peak_mib;
    }
}

// A child of the library run: read the top netlist and its library through a parse task (the
// dialect by the file's extension) and check the models and subcircuits.
int read_library(char const* path, char const* models, char const* subcircuits) {
    (void)granite::parser::osprey_plugin_init_granite_parser_voltaic3();
    (void)granite::parser::osprey_plugin_init_granite_parser_pspice();
    granite::parser::task task;
    if (!task.add_netlist(path))
        return 1;
    auto const root = task.parse();
    bool const ok =
        root && model_library::count_nodes(*root, granite::ast::evModel) == std::stoull(models) &&
        model_library::count_nodes(*root, granite::ast::evSubcircuit) == std::stoull(subcircuits);
    return ok ? 0 : 1;
}

// A child of the side-by-side run: parse the file, check the statements, free the tree.
template <class Driver> int parse_file(char const* path, char const* language, char const* lines) {
    granite::ast::node_pool::scope pool;
    auto root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, language);
    Driver driver(root.get(), nullptr);
    bool const ok = driver.parse_file(path) && statements(*root, std::strcmp(language, "pspice") ==
                                                                     0) == std::stoull(lines) + 1;
    return ok ? 0 : 1;
}

} // namespace

// 10^4, 10^5 and 10^6 lines.
static void chain_sizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PspiceResistorLines)->Apply(chain_sizes);
BENCHMARK(BM_NativeResistorLines)->Apply(chain_sizes);
BENCHMARK(BM_SideBySideWithNativeAndNgspice)->Apply(chain_sizes)->Iterations(1)->UseManualTime();
BENCHMARK(BM_CommentBlockBeforeContinuation)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncludeFiles)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLibrarySideBySide)
    ->Args({10000, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--parse-pspice") == 0)
        return parse_file<granite_parser_implementation::pspice_driver>(argv[2], "pspice", argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--parse-native") == 0)
        return parse_file<granite_parser_implementation::voltaic3_driver>(argv[2], "voltaic3",
                                                                          argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "--read-library") == 0)
        return read_library(argv[2], argv[3], argv[4]);
    if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0)
        return process_run::launch(argv + 2);
    process_run::set_self(fs::canonical("/proc/self/exe").string());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
