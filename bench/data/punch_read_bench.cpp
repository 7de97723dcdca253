// Reading one signal of 1e6 points from a punch file, per encoding.
#include "pch/punchAPI.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times opening a punch file, fetching VOUT by name and closing the file, with one benchmark
// argument for each encoding. punch_file supplies the input before the timing loop and recognises
// an earlier call's file by its presence on disk. The encoding and the process id in the name keep
// the variants and concurrent runs apart.
constexpr int csPoints = 1000000;

// Writes (once per encoding) a transient analysis with the signal read and a second one.
std::string punch_file(int encoding) {
    std::string const path =
        (std::filesystem::temp_directory_path() /
         ("punch_bench_" + std::to_string(encoding) + "_" + std::to_string(::getpid()) + ".pun"))
            .string();
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::vector<double> x(csPoints), y(csPoints);
    for (int i = 0; i < csPoints; ++i) {
        x[i] = 1e-9 * i;
        // A sawtooth from 0 to 0.999: point 1234 holds 0.234.
        y[i] = (i % 1000) * 1e-3;
    }
    int const id = pchOpenFile(path.c_str(), PCHAPI_WRITE, encoding);
    sPunchInfo info{};
    info.analysis = PCHAPI_TR;
    info.rerun = 1;
    pchWriteHeader(id, &info);
    char other[] = "VOTHER";
    char name[] = "VOUT";
    for (char* n : {other, name}) {
        sWaveform w{};
        w.name = n;
        w.numPts = csPoints;
        w.analysis = PCHAPI_TR;
        w.x = x.data();
        w.y = y.data();
        pchWriteSignal(id, &w, 10);
        // w starts zeroed and free accepts null, so both calls are valid whether or not the write
        // filled these fields.
        std::free(w.alias);
        std::free(w.Yunits);
    }
    std::free(info.runDate);
    std::free(info.runTime);
    pchCloseFile(id);
    // Registered once for each file written, yet every handler tries all three encodings; removing
    // a file that does not exist is not an error.
    std::atexit([] {
        for (int e : {PCHAPI_TEXT, PCHAPI_BINARY, PCHAPI_BINARY_DBL}) {
            std::filesystem::remove(
                std::filesystem::temp_directory_path() /
                ("punch_bench_" + std::to_string(e) + "_" + std::to_string(::getpid()) + ".pun"));
        }
    });
    return path;
}

void read_signal(benchmark::State& state) {
    std::string const path = punch_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int const id = pchOpenFile(path.c_str(), PCHAPI_READ);
        sWaveform** waves = pchGetSignals(id, "VOUT", 0, PCHAPI_END);
        // Reads the last sample, so a waveform shorter than csPoints would be overrun here.
        benchmark::DoNotOptimize(waves[0]->y[csPoints - 1]);
        pchFreeWaveformList(waves);
        pchCloseFile(id);
    }
    state.SetItemsProcessed(state.iterations() * csPoints);
}

BENCHMARK(read_signal)
    ->Arg(PCHAPI_TEXT)
    ->Arg(PCHAPI_BINARY)
    ->Arg(PCHAPI_BINARY_DBL)
    ->Unit(benchmark::kMillisecond);

} // namespace
