// osprey_math_fastexp against std::exp over arguments spread across the table range.
#include "osprey/math/fastexp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

std::vector<double> arguments() {
    std::vector<double> x(4096);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = -250.0 + 500.0 * static_cast<double>(i) / static_cast<double>(x.size());
    return x;
}

void bm_fastexp(benchmark::State& state) {
    auto x = arguments();
    for (auto _ : state) {
        double sum = 0;
        for (double v : x)
            sum += osprey_math_fastexp(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(x.size()));
}

void bm_std_exp(benchmark::State& state) {
    auto x = arguments();
    for (auto _ : state) {
        double sum = 0;
        for (double v : x)
            sum += std::exp(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(x.size()));
}

} // namespace

BENCHMARK(bm_fastexp);
BENCHMARK(bm_std_exp);
