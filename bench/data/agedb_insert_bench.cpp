// 1e5 inserts into a fresh ageing store.
#include "agedbapi/file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Times the whole life of a store: opening it, adding the rows and closing it all count towards
// the time per row, and only the removal of the previous iteration's file is kept off the clock.
void insert_rows(benchmark::State& state) {
    std::string const path = (std::filesystem::temp_directory_path() /
                              ("agedb_bench_" + std::to_string(::getpid()) + ".db"))
                                 .string();
    auto const rows = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        agedbapi::file store(path);
        for (std::int64_t i = 0; i < rows; ++i) {
            // The second part carries i itself, so no name repeats: row 1000 becomes x3.m1000, as
            // 1000 % 997 is 3.
            store.add_value("x" + std::to_string(i % 997) + ".m" + std::to_string(i), "vth0",
                            1e-3 * double(i));
        }
        store.close();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    std::filesystem::remove(path);
}

BENCHMARK(insert_rows)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
