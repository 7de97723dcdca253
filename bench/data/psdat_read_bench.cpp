// Reading one signal of 1e6 points from a probe data file of four signals.
#include "psdatapi/file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Times opening a probe data file and fetching the y values of one signal. The file is written by
// the first call of probe_file, ahead of the timing loop. Later calls return the same path, which
// matters because the benchmark library may enter read_signal several times while it settles the
// iteration count.
constexpr std::uint64_t csPoints = 1000000;

std::string probe_file() {
    static std::string const path = [] {
        std::string const p = (std::filesystem::temp_directory_path() /
                               ("psdat_bench_" + std::to_string(::getpid()) + ".dat"))
                                  .string();
        psdatapi::file f(p, psdatapi::file::em_write);
        psdatapi::analysis& a = f.create_analysis();
        for (char const* n : {"Time", "a", "b", "c", "d"}) {
            a.add_signal(n);
        }
        // Matches the five names added above, the sweep Time included.
        a.headers["AnaCols"] = "5";
        a.write_headers();
        for (std::uint64_t i = 0; i < csPoints; ++i) {
            a.write_sweep_value(1e-9 * double(i));
            for (int c = 0; c < 4; ++c) {
                // Point 1234 gets 234, 235, 236 and 237 after its sweep value.
                a.write_value(double(i % 1000) + c);
            }
        }
        a.close();
        // atexit takes a plain function pointer, so the lambda cannot capture the path and builds
        // it again; both spellings must stay equal.
        std::atexit([] {
            std::filesystem::remove(std::filesystem::temp_directory_path() /
                                    ("psdat_bench_" + std::to_string(::getpid()) + ".dat"));
        });
        return p;
    }();
    return path;
}

void read_signal(benchmark::State& state) {
    std::string const path = probe_file();
    for (auto _ : state) {
        psdatapi::file f(path, psdatapi::file::em_read);
        auto const* y = f.analyses[0].signals[2].get_y_values();
        benchmark::DoNotOptimize(y->back());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * csPoints));
}

BENCHMARK(read_signal)->Unit(benchmark::kMillisecond);

} // namespace
