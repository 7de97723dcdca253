// Integral assertions and reports in process, without a circuit:
//   integral_finalize/<n>  finalising n min/max integral assertions (one integrand each, a
//       final expression, an accumulating report) after a violation of 100 points.
//   age_rows/<n>           n ageing rows handed to a store-mode report and committed: one
//       prepared insert inside one transaction. Aim: 10^4 rows in under 0.5 s.
#include "voltaic/assertions/assert_integral_kinds.h"
#include "voltaic/assertions/report.h"
#include "voltaic/output/sweep_point.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>
#include <granite/params/scope.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace vo = voltaic::output;
namespace fs = std::filesystem;

// One value named "time" is all the point carries; the flag marks it as a time point.
vo::sweep_point point_at(double t) {
    vo::sweep_point p(vo::output_id(), 1);
    p.values[0].name = "time";
    p.values[0].value = t;
    p.is_time_point = true;
    return p;
}

void integral_finalize(benchmark::State& state) {
    granite::scope settings;
    settings.set_param("accumulate", std::string("yes"), false);
    // The assertions keep raw pointers to this value and to y, so both are declared outside the
    // loop and outlive each batch.
    granite::expression_value watched(2.0);
    double y = 1.0;
    for (auto _ : state) {
        state.PauseTiming();
        vo::report r("r1", settings);
        // Declared after r, so the assertions are destroyed before the report they point to.
        std::vector<std::unique_ptr<vo::assert_minmax_integral>> asserts;
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            auto a = std::make_unique<vo::assert_minmax_integral>();
            a->set_name("a" + std::to_string(i));
            a->assert_name = a->get_name();
            a->value = &watched;
            // The watched value stays at 2.0, above this limit, so the limit is exceeded at each
            // point fed in below.
            a->trigger_max = 1.0;
            a->add_integral_expr("e", granite::expression("y"));
            a->integral_table.at("e").expr.expr.set_variable_ptr("y", &y);
            // The "e" here is the integral registered under that name above.
            a->final_expr.set_expstr("e*2");
            a->bind_final();
            a->target_report = &r;
            a->output_flag = false;
            // Points run from 0 to 99 us in 1 us steps, so the finalize call below uses the time
            // of the last point.
            for (int k = 0; k < 100; ++k)
                static_cast<void>(a->evaluate(point_at(1e-6 * k)));
            asserts.push_back(std::move(a));
        }
        state.ResumeTiming();
        for (auto& a : asserts)
            benchmark::DoNotOptimize(a->finalize(point_at(99e-6)));
    }
    // The inverted rate yields seconds per assertion: 1000 assertions in a 2 ms iteration give
    // 2e-6.
    state.counters["per_assert_ns"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void age_rows(benchmark::State& state) {
    // The process id keeps benchmark processes running side by side off each other's file.
    fs::path const file =
        fs::temp_directory_path() / ("voltaic_age_rows_bench_" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration must start without the previous rows; removing a file that does not exist
        // is not an error.
        fs::remove(file);
        granite::scope settings;
        settings.set_param("age_file", file.string(), false);
        auto r = std::make_unique<vo::report>("aging_results", settings);
        // One record serves all rows, and only the name and value change: row 3 is x1.m3 with
        // 3e-9.
        vo::assert_data record;
        record.assert_name = "hci";
        record.subject_kind = vo::evSubjectDevice;
        record.report_ready = true;
        state.ResumeTiming();
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            record.subject_name = "x1.m" + std::to_string(i);
            record.report_value = 1e-9 * static_cast<double>(i);
            benchmark::DoNotOptimize(r->add_data(record));
        }
        benchmark::DoNotOptimize(r->flush());
        // Destroying the report here counts towards the time and ends its life before the next
        // iteration removes the file.
        r.reset();
    }
    fs::remove(file);
}

} // namespace

BENCHMARK(integral_finalize)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(age_rows)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
