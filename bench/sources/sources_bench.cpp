// The source functions at a transient's time points:
//   waveform/kind/start   1000 sources of one kind (0 pulse, 1 sine, 2 PWL of 64 points), each
//                         evaluated (value and slope, as an independent source does) at 1e4
//                         increasing times starting at `start` periods into the run; the
//                         late start shows how the cost grows with t. Counters: ns per
//                         evaluation, allocations per evaluation.
//   laplace/form          one Laplace source (0 state-space, 1 convolution, 2 FFT convolution)
//                         of 1/(1 + s tau) through 1e4 accepted steps (the FFT form, which
//                         transforms its whole history at every step, through 200): ns per
//                         step, allocations per step (the first step, which builds the
//                         convolution's impulse response, apart).
// Aims: no allocation in eval; pulse, sine and PWL under 50 ns per evaluation.
#include "voltaic/base/device_input.h"
#include "voltaic/simulation/option_table.h"
#include "voltaic/sources/function_fft_convolution.h"
#include "voltaic/sources/function_laplace.h"
#include "voltaic/sources/function_pulse.h"
#include "voltaic/sources/function_pwl.h"
#include "voltaic/sources/function_sin.h"

#include "voltaic/sources/device_cross.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/expression.h>
#include <granite/util/status.h>
#include <osprey/options.h>

#include "allocation_count.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using voltaic::devices::function;

// The shifts in make_source depend on this count: source i starts i ns late, so 1000 sources
// spread over 0 to 999 ns, just under one period.
constexpr int csSources = 1000;
// The run covers ten periods whatever this count is, since waveform divides them by it: 10000
// points give steps of 1 ns, or 1000 points a period.
constexpr int csPoints = 10000;
constexpr double csPeriod = 1e-6; // s

// Packs name and value pairs into the record that the source constructors take. The names have to
// be spelt as the source class expects them.
granite::circuit::expansion::function
record(std::string const& name, std::vector<std::pair<std::string, double>> const& values) {
    granite::circuit::expansion::function r;
    r.name = name;
    for (auto const& [k, v] : values)
        r.parameters.set_param(k, v, false);
    return r;
}

// Builds source i of the wanted kind. A kind other than 0 or 1 falls through to the 64-point
// table.
std::unique_ptr<function> make_source(int kind, int i) {
    // The pulse and the sine use this as their delay. The table ignores it and takes i as a phase
    // in its values instead.
    double const shift = 1e-9 * i; // the sources do not all switch at once
    if (kind == 0) {
        return std::make_unique<voltaic::devices::function_pulse>(
            record("pulse", {{"v1", 0},
                             {"v2", 1},
                             {"td", shift},
                             {"tr", 1e-8},
                             {"tf", 1e-8},
                             {"pw", 4e-7},
                             {"per", csPeriod}}));
    }
    if (kind == 1) {
        return std::make_unique<voltaic::devices::function_sin>(
            record("sin", {{"vo", 0}, {"va", 1}, {"freq", 1 / csPeriod}, {"td", shift}}));
    }
    // The count has to agree with the loop below, which writes the pairs t0, v0 to t63, v63.
    std::vector<std::pair<std::string, double>> pts = {{"num_points", 64}};
    for (int k = 0; k < 64; ++k) {
        // Dividing by 63, not 64, puts the first point at 0 and the last one at the end of the
        // period: k = 63 gives 1e-6 s.
        pts.emplace_back("t" + std::to_string(k), csPeriod * k / 63.0);
        pts.emplace_back("v" + std::to_string(k), std::sin(0.37 * k + i));
    }
    // The table ends after one period, while the run lasts ten and may begin 1000 periods in, so
    // nearly all evaluation times lie past the last point.
    pts.emplace_back("periodic", 1);
    return std::make_unique<voltaic::devices::function_pwl>(record("pwl_waveform", pts));
}

// Evaluates all sources at one time before it moves to the next, as a simulator does at a time
// point, so consecutive calls go to different objects.
void waveform(benchmark::State& state) {
    // Comes before the sources are made, so that the options exist if a constructor or an
    // evaluation reads them.
    voltaic::register_options(osprey::options::instance());
    int const kind = static_cast<int>(state.range(0));
    double const start = static_cast<double>(state.range(1)) * csPeriod;
    std::vector<std::unique_ptr<function>> sources;
    for (int i = 0; i < csSources; ++i)
        sources.push_back(make_source(kind, i));
    double const dt = 10 * csPeriod / csPoints;
    // Summing the results and handing the sum to DoNotOptimize after the loop keeps the compiler
    // from dropping the calls.
    double sink = 0.0;
    // Read after the sources are built, so their construction does not count towards the
    // allocations per evaluation.
    std::uint64_t const before = bench_support::allocations();
    for (auto _ : state) {
        for (int p = 0; p < csPoints; ++p) {
            // Computed from p instead of by adding dt again and again, so rounding errors do not
            // pile up. A new iteration begins at `start` again, so the sources then see time jump
            // back by almost ten periods.
            double const t = start + p * dt;
            for (auto& s : sources) {
                sink += s->eval(t);
                sink += s->get_dvdt(t, 1e-15);
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    // One evaluation is the pair of eval and get_dvdt, so an iteration counts 10000 * 1000 = 1e7
    // of them, not 2e7.
    double const evaluations = static_cast<double>(state.iterations()) * csPoints * csSources;
    state.counters["allocs_per_eval"] =
        static_cast<double>(bench_support::allocations() - before) / evaluations;
    // The rate is evaluations per second and kInvert turns it into seconds per evaluation: 1e7
    // evaluations in 0.3 s show as 30n.
    state.counters["per_eval"] =
        benchmark::Counter(evaluations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Drives one source through the call order of a transient: set-up, the point at time 0, a first
// step counted by itself, then the timed steps.
void laplace(benchmark::State& state) {
    voltaic::register_options(osprey::options::instance());
    int const form = static_cast<int>(state.range(0));
    granite::circuit::expansion::function r;
    r.name = "laplace";
    // The state-space form takes polynomial coefficients, n0 / (d0 + d1 s) = 1 / (1 + 1e-6 s). The
    // other two take the same function as an expression, so all forms solve one problem.
    if (form == 0) {
        r.parameters.set_param("dim_num", 1.0, false);
        r.parameters.set_param("dim_den", 2.0, false);
        r.parameters.set_param("n0", 1.0, false);
        r.parameters.set_param("d0", 1.0, false);
        r.parameters.set_param("d1", 1e-6, false);
        r.parameters.set_param("ctrlp", std::string("a"), false);
    } else {
        r.parameters.set_param("rhs", granite::expression("1/(1+s*1e-6)"), false);
        r.parameters.set_param("lhs", granite::expression("v(a)"), false);
    }
    int const steps = form == 2 ? 200 : csPoints;
    // A thousandth of tau: 10000 steps cover 10 tau, the 200 steps of the FFT form 0.2 tau.
    double const h = 1e-9;
    // Backward Euler weights, (new - previous) / h. They hold for this h alone, so the times below
    // must advance by exactly h.
    double const coeffs[3] = {1 / h, -1 / h, 0.0};
    for (auto _ : state) {
        // A source keeps the history of its accepted points, so every iteration builds a new one,
        // with the clock stopped.
        state.PauseTiming();
        std::unique_ptr<function> f;
        if (form == 0) {
            f = std::make_unique<voltaic::devices::function_laplace_statespace>(r);
        } else if (form == 1) {
            f = std::make_unique<voltaic::devices::function_laplace_convolution>(r);
        } else {
            f = std::make_unique<voltaic::devices::function_fft_convolution>(r);
        }
        granite::status st;
        function::value_array values;
        function::deriv_array derivs;
        std::vector<std::string> vn;
        std::vector<std::string> in;
        voltaic::devices::device_cross cross;
        // Runs before the first evaluation, on the same value and derivative arrays that all later
        // calls pass.
        f->setup_control_inputs(st, values, derivs, vn, in, cross);
        voltaic::devices::device_input input;
        input.analysis_kind = voltaic::devices::device_input::evTran;
        input.integration_coeffs = coeffs;
        // The point at time 0 is evaluated and accepted first, so that the step to h has an
        // earlier point to start from.
        input.time = 0.0;
        benchmark::DoNotOptimize(f->eval_function(input, values, derivs));
        f->accept_timepoint(0.0, values, 1.0, cross);
        // The first transient step builds the convolution form's impulse response once:
        // counted apart from the steps.
        input.time = h;
        std::uint64_t const at_start = bench_support::allocations();
        benchmark::DoNotOptimize(f->eval_function(input, values, derivs));
        f->accept_timepoint(input.time, values, 1.0, cross);
        state.counters["allocs_first_step"] =
            static_cast<double>(bench_support::allocations() - at_start);
        // Taken after the first step, which leaves its allocations out of the per-step count.
        std::uint64_t const before = bench_support::allocations();
        state.ResumeTiming();
        // Times 0 and h are already done, so p starts at 2. Ending at steps + 1 still makes
        // exactly `steps` passes, 2 to 10001 for 10000.
        for (int p = 2; p <= steps + 1; ++p) {
            input.time = p * h;
            // The input changes at every step and goes through a full sine in about 628 steps.
            values[0] = std::sin(p * 1e-2);
            benchmark::DoNotOptimize(f->eval_function(input, values, derivs));
            // Accepting follows the evaluation at the same time and values, so the next step finds
            // this point in the history.
            f->accept_timepoint(input.time, values, 1.0, cross);
        }
        state.PauseTiming();
        // Assigned, not summed, so the counter holds the last iteration's figure. With the single
        // iteration registered below, that is the whole run.
        state.counters["allocs_per_step"] =
            static_cast<double>(bench_support::allocations() - before) / steps;
        state.ResumeTiming();
    }
    state.counters["per_step"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * steps,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(waveform)
    ->Args({0, 0})
    ->Args({0, 1000})
    ->Args({1, 0})
    ->Args({1, 1000})
    ->Args({2, 0})
    ->Args({2, 1000})
    ->ArgNames({"kind", "start"})
    ->Unit(benchmark::kMillisecond);
// A single iteration is already a full run of 200 or 10000 steps, so the count is fixed and not
// left to the library to choose.
BENCHMARK(laplace)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"form"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
