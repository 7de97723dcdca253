// Cost of firing a one-argument named event, with no subscriber and with one.
#include "osprey/event/transmitter.h"

#include <benchmark/benchmark.h>

static void fire_without_subscribers(benchmark::State& state) {
    osprey::event::transmitter t;
    double v = 1.0;
    for (auto _ : state) t.fire("output::node_results", v);
}
BENCHMARK(fire_without_subscribers);

static void fire_with_one_subscriber(benchmark::State& state) {
    osprey::event::transmitter t;
    double sum = 0;
    t.connect("output::node_results", [&](boost::any& a) { sum += boost::any_cast<double>(a); });
    double v = 1.0;
    for (auto _ : state) t.fire("output::node_results", v);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(fire_with_one_subscriber);

static void fire_with_one_subscriber_parallel(benchmark::State& state) {
    static osprey::event::transmitter t;
    static std::atomic<long> calls{0};
    if (state.thread_index() == 0)
        t.connect("output::measure_results", [](boost::any&) { calls.fetch_add(1, std::memory_order_relaxed); });
    long v = 1;
    for (auto _ : state) t.fire("output::measure_results", v);
    if (state.thread_index() == 0) t.clear();
}
BENCHMARK(fire_with_one_subscriber_parallel)->Threads(1)->Threads(4)->Threads(8);
