// The device values of a transient point as the engine's parallel device-output extraction
// fires them: DEVICES records of one pin current each, on 1, 2, 4 and 8 threads, into the
// repository output, whose handler holds one lock for its whole body. The time per point with
// one thread is the handler's own cost; the ratio to more threads shows how far the lock
// serialises the extraction (equal times: the handler is all serial). DEVICES (default 10000)
// sets the count; the repository is written under a scratch directory.
//
// Measured on 2026-12-30 (15 cores, load 43 to 52), 10^4 devices a point, per point on 1, 2, 4
// and 8 threads: 4.8, 10.4, 9.6, 10.7 ms (a second run 5.7, 6.6, 6.7, 10.1 ms), about 0.5 us
// a device. Buffers per thread merged at the point's end instead of the lock gave 5.2, 9.9,
// 10.6, 12.6 ms: the lock does not dominate (the event dispatch and the point's stores do), so
// the handler keeps its lock.
#include "voltaic/resdb/resdb_output.h"

#include <voltaic/output/events.h>
#include <voltaic/output/header.h>
#include <voltaic/output/result_records.h>
#include <voltaic/output/sweep_point.h>
#include <voltaic/simulation/option_table.h>

#include <osprey/info.h>
#include <osprey/options.h>

#include <benchmark/benchmark.h>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace ev = voltaic::output::events;
namespace fs = std::filesystem;

std::size_t device_count() {
    char const* n = std::getenv("DEVICES");
    return n != nullptr ? static_cast<std::size_t>(std::strtoull(n, nullptr, 10)) : 10000;
}

void device_values(benchmark::State& state) {
    std::size_t const devices = device_count();
    auto& o = osprey::options::instance();
    voltaic::register_options(o);
    osprey::info::instance().set_program_name("voltaic");
    fs::path const dir =
        fs::temp_directory_path() / ("resdb_devices_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    o.set_option_as<bool>("cml::resdb_monte_carlo_only", false);
    o.set_option_as<std::string>("cml::rjf_resdb", (dir / "repo").string());
    {
        voltaic::plugin::output::resdb_output out;
        osprey::id const run("base");
        voltaic::output::output_id const oid(1, "transient", "", 7);
        ev::nsSimBegin.fire(run);
        ev::nsTaskBegin.fire(run, std::string("base"), voltaic::output::evBaseTask,
                             std::string("Base level netlist"));
        ev::nsAnalysisBegin.fire(run, oid);
        voltaic::output::header h;
        h.id = oid;
        h.sweep_names = {"time"};
        for (std::size_t k = 0; k < devices; ++k) {
            voltaic::output::result_header r;
            r.serial = k + 1;
            r.sub = 1;
            r.kind = voltaic::output::evDevicePinCurrent;
            r.value_type = voltaic::output::evReal;
            r.name = "p";
            r.instance = "r" + std::to_string(k);
            r.units = "amps";
            h.results.push_back(r);
        }
        voltaic::output::header* hp = &h;
        ev::nsHeaders.fire(run, oid, hp);
        // One record per device, made once: the bench times the handler, not the records.
        std::vector<voltaic::output::device_results> records(devices);
        for (std::size_t k = 0; k < devices; ++k) {
            records[k].has_values = true;
            records[k].values.real_currents[voltaic::output::result_id(k + 1, 1)] = 1e-3;
        }
        tbb::task_arena arena(static_cast<int>(state.range(0)));
        double t = 0.0;
        for (auto _ : state) {
            voltaic::output::sweep_point p;
            p.values.push_back({"time", "seconds", "", t});
            t += 1e-9;
            voltaic::output::sweep_point const* pp = &p;
            ev::nsSweepPointBegin.fire(run, oid, pp);
            arena.execute([&] {
                tbb::parallel_for(std::size_t{0}, devices, [&](std::size_t k) {
                    voltaic::output::device_results* d = &records[k];
                    ev::nsDeviceResults.fire(run, oid, d);
                });
            });
            ev::nsSweepPointEnd.fire(run, oid);
        }
        state.counters["s per device"] = benchmark::Counter(
            static_cast<double>(devices) * static_cast<double>(state.iterations()),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        ev::nsAnalysisEnd.fire(run, oid);
        ev::nsTaskEnd.fire(run);
    }
    fs::remove_all(dir);
}

} // namespace

BENCHMARK(device_values)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
