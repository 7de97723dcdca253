// The measurement engine's levels at one point, in process: expression measures that read the
// measure below them (meas(m<k-1>_<i>) + 1) over a source cell written at every point.
//   levels/<levels>/<per level>/<serial level size>/<threads>
//     1000 measures in 10 levels of 100, and 5 in one level, with the store's serial level
//     size (csSerialLevelSize) at 1, 16, 64, 256 and 4096 (every level serial), on 1 and 8
//     threads. Counter "ns_per_measure": the time of a point over the measures.
// Every variant must end with the same values: a run whose last level differs from a serial
// one skips with an error. The store's default (256) comes from these runs: levels of 100
// cost less on the evaluating thread than split into tasks.
#include "voltaic/measures/measure_expr.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output_control/collection.h"

#include <granite/params/expression_value.h>

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace vo = voltaic::output;

struct chain {
    chain(std::int64_t levels, std::int64_t per_level) {
        source = owner.measurements.get_measure_storage("src");
        for (std::int64_t k = 0; k < levels; ++k) {
            for (std::int64_t i = 0; i < per_level; ++i) {
                std::string const name = "m" + std::to_string(k) + "_" + std::to_string(i);
                auto* m = new vo::measure_expr(name);
                m->output_flag = false;
                m->expression.set_expstr(k == 0 ? "meas(src)*" + std::to_string(i + 1)
                                                : "meas(m" + std::to_string(k - 1) + "_" +
                                                      std::to_string(i) + ")+1");
                owner.measurements.save_measure(m);
                if (k + 1 == levels)
                    last.push_back(owner.measurements.get_measure_storage(name));
            }
        }
        bool const built = !owner.measurements.build_measure_dependencies().failed();
        std::size_t filled = 0;
        for (auto const& level : owner.measurements.get_levels())
            filled += level.empty() ? 0 : 1;
        ok = built && filled == static_cast<std::size_t>(levels);
    }
    // One point at source value x; the sum of the last level.
    double point(double x) {
        source->set_double(x);
        vo::sweep_point p(oid, 1);
        p.values[0] = {"time", "seconds", "", x};
        static_cast<void>(owner.measurements.evaluate_measures(run, oid, p));
        double sum = 0;
        for (auto const* cell : last)
            sum += cell->get_double();
        return sum;
    }

    vo::collection owner;
    granite::expression_value* source = nullptr;
    std::vector<granite::expression_value*> last;
    osprey::id run{"bench"};
    vo::output_id oid{1, "transient", "", voltaic::anal_id::evTran};
    bool ok = false;
};

void BM_levels(benchmark::State& state) {
    auto const levels = state.range(0);
    auto const per_level = state.range(1);
    std::size_t const saved = vo::measurements::csSerialLevelSize;
    tbb::global_control const threads(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(state.range(3)));
    // The reference: every level serial.
    vo::measurements::csSerialLevelSize = 1U << 20;
    chain serial(levels, per_level);
    double const expected = serial.point(0.5);
    vo::measurements::csSerialLevelSize = static_cast<std::size_t>(state.range(2));
    chain c(levels, per_level);
    if (!c.ok || !serial.ok) {
        state.SkipWithError("the chain did not make its levels");
    } else if (c.point(0.5) != expected) {
        state.SkipWithError("the results differ from the serial evaluation");
    } else {
        double x = 0;
        std::int64_t points = 0;
        auto const t0 = std::chrono::steady_clock::now();
        for (auto _ : state) {
            x += 1e-3;
            benchmark::DoNotOptimize(c.point(x));
            ++points;
        }
        double const seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["ns_per_measure"] =
            seconds * 1e9 /
            static_cast<double>(std::max<std::int64_t>(points, 1) * levels * per_level);
    }
    vo::measurements::csSerialLevelSize = saved;
}

void arguments(benchmark::internal::Benchmark* b) {
    for (std::int64_t threads : {1, 8})
        for (std::int64_t cutoff : {1, 16, 64, 256, 4096}) {
            b->Args({10, 100, cutoff, threads});
            b->Args({1, 5, cutoff, threads});
        }
}

} // namespace

BENCHMARK(BM_levels)->Name("levels")->Apply(arguments)->UseRealTime();
