// The statistics of the visualisation file contexts on large inputs.
//
//   build/bench/wavx_stats_bench [--benchmark_filter=...]
//
// Every benchmark runs three rounds of one iteration and reports the smallest wall time.
// Aims: vector statistics of 1e7 values (median and quartiles by partial ordering) at least
// 2 x faster than the same statistics from a full sort, with equal results (the "equal" counter
// is 1 when they are); the correlation matrix of 100 variables over 1e4 runs; a Monte Carlo
// experiment of 1e4 runs x 100 variables written as compressed binary ("bytes" is the file size).
#include <wavxapi/context_acs_experiment.h>
#include <wavxapi/context_acs_monte_carlo.h>
#include <wavxapi/context_histogram.h>
#include <wavxapi/context_table.h>
#include <wavxapi/data_table.h>
#include <wavxapi/data_vector.h>
#include <wavxapi/utils.h>
#include <wavxapi/wavxfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using wavxapi::data;

namespace {

// Measures the statistics, binning, correlation and file-writing paths of the library on synthetic
// data. The first three benchmarks share one large vector from samples(), while the last two build
// an experiment through fill(). Both generators have fixed seeds, so repetitions and separate runs
// work on the same numbers. stats_full_sort is also a check: after its timed loop it compares its
// own results with those of calculate_stats().
constexpr std::uint32_t csValues = 10000000;
constexpr std::uint32_t csVariables = 100;
constexpr std::uint32_t csRuns = 10000;

// Iterations(1) stops the library from choosing an iteration count itself, so a repetition is one
// pass over the large input. "min" is added to the library's own aggregates.
void configure(benchmark::internal::Benchmark* b) {
    b->Iterations(1)
        ->Repetitions(3)
        ->ComputeStatistics(
            "min",
            [](std::vector<double> const& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// The function-local static is filled on the first call and reused by later benchmarks. That call
// can fall inside a timed round; the minimum then comes from a later one.
std::vector<double> const& samples() {
    static std::vector<double> const values = [] {
        std::mt19937_64 generator(7);
        std::normal_distribution<double> normal(1.0, 0.25);
        std::vector<double> v(csValues);
        for (double& x : v) {
            x = normal(generator);
        }
        return v;
    }();
    return values;
}

// Expects an ascending range with length at least 1. For from 0, length 5 gives v[2], and length 4
// gives the mean of v[1] and v[2].
double median_of_sorted(std::vector<double> const& v, std::size_t from, std::size_t length) {
    std::size_t const h = from + length / 2;
    return length % 2 == 1 ? v[h] : (v[h - 1] + v[h]) * 0.5;
}

// The full-sort form: the median and the quartiles of the sorted copy.
void stats_full_sort(benchmark::State& state) {
    double median = 0;
    double iqr = 0;
    for (auto _ : state) {
        // Sorting needs its own copy because samples() is shared and const; the copy counts
        // towards the measured time.
        std::vector<double> sorted = samples();
        std::sort(sorted.begin(), sorted.end());
        // Integer division leaves the middle value out of both halves when the count is odd: 5
        // values give half 2, so the quartiles come from indices 0-1 and 3-4.
        std::size_t const half = sorted.size() / 2;
        median = median_of_sorted(sorted, 0, sorted.size());
        iqr = median_of_sorted(sorted, sorted.size() - half, half) -
              median_of_sorted(sorted, 0, half);
        benchmark::DoNotOptimize(median);
    }
    // Runs after the loop and so is not timed. The const_cast only satisfies the parameter type:
    // the values belong to a const vector and must not be written through this pointer.
    wavxapi::data_vector_double block(csValues, const_cast<double*>(samples().data()),
                                      data::method_borrow);
    block.calculate_stats();
    // The comparison is exact, so a difference in the last bit already turns the counter to 0.
    state.counters["equal"] =
        block.statistics->median == median && block.statistics->interquartile_range == iqr;
}

void stats_partial(benchmark::State& state) {
    for (auto _ : state) {
        // A new block each round makes calculate_stats() start without earlier results.
        wavxapi::data_vector_double block(csValues, const_cast<double*>(samples().data()),
                                          data::method_borrow);
        block.calculate_stats();
        benchmark::DoNotOptimize(block.statistics->median);
    }
}

void rebin(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        wavxapi::context_histogram histogram("h", "");
        auto* values = new wavxapi::data_vector_double(
            csValues, const_cast<double*>(samples().data()), data::method_copy);
        values->name = "Values";
        histogram.add_data(values);
        histogram.prop_set_val<std::int32_t, wavxapi::prop::prop_int>("BinMethod", 3);
        // Timing covers rebin_values() and, at the end of the loop body, the destruction of the
        // histogram.
        state.ResumeTiming();
        histogram.rebin_values();
    }
}

// 100 mismatch variables over 1e4 runs, and one objective.
void fill(wavxapi::context_acs_experiment& e) {
    std::mt19937_64 generator(11);
    std::normal_distribution<double> normal(0.0, 1.0);
    auto* inputs = new wavxapi::data_table_double(csVariables, csRuns, nullptr, data::method_copy);
    auto* results = new wavxapi::data_table_double(1, csRuns, nullptr, data::method_copy);
    for (std::uint32_t run = 0; run < csRuns; ++run) {
        double sum = 0;
        for (std::uint32_t v = 0; v < csVariables; ++v) {
            double const x = normal(generator);
            inputs->set_value(v, run, x);
            // Weights run from 0 to 6: m9 counts twice, while m0, m7 and m14 do not influence the
            // objective at all.
            sum += x * (v % 7);
        }
        results->set_value(0, run, sum);
    }
    // Name and row are recorded in both directions, "m5" to row 5 and "5" to "m5", and the two
    // must agree with the column index used in set_value().
    for (std::uint32_t v = 0; v < csVariables; ++v) {
        std::string const name = "m" + std::to_string(v);
        wavxapi::proplist* item = e.get_variables_proplist()->obtain_proplist(name);
        item->prop_set_val<std::uint32_t, wavxapi::prop::prop_ulong>("Row", v);
        // correlation() selects its variables by this same word.
        item->prop_set_val<std::string, wavxapi::prop::prop_string>("Source", "Mismatch");
        e.get_var_dbl_rows_proplist()->prop_set_val<std::string, wavxapi::prop::prop_string>(
            wavxapi::int2string(v), name);
    }
    wavxapi::proplist* out = e.get_objectives_proplist()->obtain_proplist("out");
    out->prop_set_val<std::uint32_t, wavxapi::prop::prop_ulong>("Row", 0);
    out->prop_set_val<std::string, wavxapi::prop::prop_string>("Bounds", "none");
    e.get_objective_rows_proplist()->prop_set_val<std::string, wavxapi::prop::prop_string>("0",
                                                                                           "out");
    e.set_inputs_double(inputs);
    e.set_results(results);
}

void correlation(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        wavxapi::context_acs_experiment e("e", "");
        fill(e);
        state.ResumeTiming();
        e.make_mm_snd_user_vectors();
        wavxapi::context_table* matrix = e.get_correlation_matrix_selected("Mismatch", "Mismatch");
        benchmark::DoNotOptimize(matrix);
    }
}

void monte_carlo_write(benchmark::State& state) {
    // The process id keeps simultaneous runs from sharing a directory.
    fs::path const dir = fs::temp_directory_path() / ("wavx_stats_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string const path = (dir / "mc.wavx").string();
    for (auto _ : state) {
        wavxapi::wavxfile f(path, wavxapi::format_binary, true);
        // The type string must yield a context_acs_monte_carlo, since the cast result is
        // dereferenced below.
        auto* mc = dynamic_cast<wavxapi::context_acs_monte_carlo*>(
            f.obtain_context("acs monte carlo", "monte_carlo", ""));
        // Unlike in correlation(), filling is part of the measured time.
        fill(*mc);
        mc->commit();
    }
    // Read once the loop body has destroyed f, and before the directory is removed.
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
    fs::remove_all(dir);
}

} // namespace

BENCHMARK(stats_full_sort)->Apply(configure);
BENCHMARK(stats_partial)->Apply(configure);
BENCHMARK(rebin)->Apply(configure);
BENCHMARK(correlation)->Apply(configure);
BENCHMARK(monte_carlo_write)->Apply(configure);
