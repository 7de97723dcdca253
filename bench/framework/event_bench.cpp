// Cost of firing a named event, by name and through a handle looked up once: with no
// subscriber, with one (one argument, and the three of a result event: two values and a
// pointer), and from several threads at once.
#include "osprey/event/transmitter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace {

// The shape of a result event's arguments: an id-like pointer, a small record with a text, and
// the record pointer.
struct run_id {
    void const* name = nullptr;
};
struct stream_id {
    std::uint64_t serial = 1;
    std::string name = "transient";
};

} // namespace

static void fire_without_subscribers(benchmark::State& state) {
    osprey::event::transmitter t;
    double v = 1.0;
    for (auto _ : state)
        t.fire("output::node_results", v);
}
BENCHMARK(fire_without_subscribers);

static void handle_fire_without_subscribers(benchmark::State& state) {
    osprey::event::transmitter t;
    auto const h = t.get_handle<1>("output::node_results");
    double v = 1.0;
    for (auto _ : state)
        h.fire(v);
}
BENCHMARK(handle_fire_without_subscribers);

static void fire_with_one_subscriber(benchmark::State& state) {
    osprey::event::transmitter t;
    double sum = 0;
    t.connect("output::node_results", [&](boost::any& a) { sum += boost::any_cast<double>(a); });
    double v = 1.0;
    for (auto _ : state)
        t.fire("output::node_results", v);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(fire_with_one_subscriber);

static void handle_fire_with_one_subscriber(benchmark::State& state) {
    osprey::event::transmitter t;
    double sum = 0;
    t.connect("output::node_results", [&](boost::any& a) { sum += boost::any_cast<double>(a); });
    auto const h = t.get_handle<1>("output::node_results");
    double v = 1.0;
    for (auto _ : state)
        h.fire(v);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(handle_fire_with_one_subscriber);

// state.range(0): 0 by name, 1 through a handle.
static void result_event_with_one_subscriber(benchmark::State& state) {
    osprey::event::transmitter t;
    std::uint64_t sum = 0;
    t.connect("output::node_results", [&](boost::any& a, boost::any& b, boost::any& c) {
        sum += boost::any_cast<run_id const&>(a).name != nullptr;
        sum += boost::any_cast<stream_id const&>(b).serial;
        sum += boost::any_cast<double* const&>(c) != nullptr;
    });
    auto const h = t.get_handle<3>("output::node_results");
    run_id const run;
    stream_id const oid;
    double record = 0.0;
    double* const p = &record;
    bool const by_handle = state.range(0) == 1;
    for (auto _ : state) {
        if (by_handle)
            h.fire(run, oid, p);
        else
            t.fire("output::node_results", run, oid, p);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(result_event_with_one_subscriber)->Arg(0)->Arg(1);

static void fire_with_one_subscriber_parallel(benchmark::State& state) {
    static osprey::event::transmitter t;
    static std::atomic<long> calls{0};
    if (state.thread_index() == 0)
        t.connect("output::measure_results",
                  [](boost::any&) { calls.fetch_add(1, std::memory_order_relaxed); });
    long v = 1;
    for (auto _ : state)
        t.fire("output::measure_results", v);
    if (state.thread_index() == 0)
        t.clear();
}
BENCHMARK(fire_with_one_subscriber_parallel)->Threads(1)->Threads(4)->Threads(8);
