// The models of a large design: 10^4 registrations (10^3 subcircuit calls, the rest devices
// sharing 10 models), each registered in both passes, and the copy of 10^3 subcircuits from
// a 5 MB library. Argument 1: indexed look-ups and one reading per library; 0: the plain scans.
#include <lumenta/netlist/model_manager.h>
#include <lumenta/netlist/model_writer.h>
#include <lumenta/netlist/netlist_writer.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The first thousand of the csComponents indices become subcircuit calls, so this count must stay
// below csComponents for any plain device to remain.
constexpr int csSubcircuits = 1000;
constexpr int csComponents = 10000;

// The library is written once per run and removed at exit.
struct bench_library {
    // Binary mode keeps the written "\r\n" line ends as they are on every platform. Each SUB body
    // ends with a call of STAGE, which is defined once, after all the others, so copying any
    // subcircuit also involves a definition at the far end of the file.
    bench_library() : path((std::filesystem::temp_directory_path() / "models_bench.lib").string()) {
        std::ofstream out(path, std::ios::binary);
        for (int s = 0; s < csSubcircuits; ++s) {
            out << ".SUBCKT SUB" << s << " in out\r\n";
            for (int line = 0; line < 90; ++line) {
                out << "R" << line << " in n" << line << " 1k ; a resistor of the ladder\r\n";
            }
            out << "X1 in out STAGE\r\n.ENDS\r\n";
        }
        out << ".SUBCKT STAGE a b\r\nR1 a b 1\r\n.ENDS\r\n";
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would end the program.
    ~bench_library() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    // Copying is deleted because a copy's destructor would remove the file while the original
    // still hands out its path.
    bench_library(bench_library const&) = delete;
    bench_library& operator=(bench_library const&) = delete;

    std::string path;
};

// The static is built on the first call, which writes the file; later calls only return the path,
// so all benchmarks share one library.
std::string const& library_file() {
    static bench_library const library;
    return library.path;
}

// The second pass repeats the names of the first, so it exercises the look-up of existing entries.
// Index 7 gives X7 with SUB7; index 1234 gives R1234 with RMOD4, so 9000 devices share ten models.
void register_all(lumenta::TModelManager& manager) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int c = 0; c < csComponents; ++c) {
            if (c < csSubcircuits) {
                (void)manager.AddModelInstance("X" + std::to_string(c), "SUB" + std::to_string(c),
                                               library_file(), "bench", "", nullptr);
            } else {
                (void)manager.AddModelInstance("R" + std::to_string(c),
                                               "RMOD" + std::to_string(c % 10), library_file(),
                                               "bench", "", nullptr);
            }
        }
    }
}

void BM_AddModelInstance(benchmark::State& state) {
    // The switch is static and outlives this run, so it is set back to true after the loop;
    // otherwise the plain scans would carry over into later benchmarks.
    lumenta::TModelManager::csIndexedLookup = state.range(0) != 0;
    for (auto _ : state) {
        lumenta::TModelManager manager;
        register_all(manager);
        benchmark::DoNotOptimize(manager.Count());
    }
    lumenta::TModelManager::csIndexedLookup = true;
}
BENCHMARK(BM_AddModelInstance)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_WriteModels(benchmark::State& state) {
    lumenta::TModelWriter::csLibraryCache = state.range(0) != 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Manager, registration and writer are all inside the timed loop, so a reading covers one
        // pass of registrations as well as the writing.
        lumenta::TModelManager manager;
        for (int s = 0; s < csSubcircuits; ++s) {
            (void)manager.AddModelInstance("X" + std::to_string(s), "SUB" + std::to_string(s),
                                           library_file(), "bench", "", nullptr);
        }
        std::ostringstream netlist;
        lumenta::TNetlistLineWriter lines(&netlist, nullptr, nullptr);
        lumenta::TModelWriter writer(manager, lines, {}, nullptr, false);
        writer.WriteModels();
        bytes = netlist.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    lumenta::TModelWriter::csLibraryCache = true;
}
BENCHMARK(BM_WriteModels)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
