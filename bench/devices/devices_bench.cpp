// The device visitors at circuit scale, over the engine's nonlinear test device (a cubic
// current and charge between two nodes, four value slots), N devices chained node to node and
// stamped like a real circuit:
//   evaluate/N/threads/m   one parallel evaluation visit (evaluate_all over "nonlinear") on at
//                          most `threads` threads, with every device of multiplicity m.
//                          Counters: time per device, allocations per visit.
//   status/N               the serial status pass that follows each evaluation
//                          (update_status over "event_source"), timed apart.
// Aims: 4x or more from 1 to 8 threads at 1e6 devices; the status pass under 10 % of the
// evaluation visit; m = 1 costing nothing over m = 2's scaling; no allocation in either.
// Building and stamping a circuit is not timed; one circuit of the largest size lives at a time.
#include "voltaic/base/device_input.h"
#include "voltaic/devices/evaluation_visitors.h"
#include "voltaic/devices/setup_visitors.h"
#include "voltaic/simulation/option_table.h"

#include "voltaic/circuit/stamps.h"

#include "voltaic_test/test_devices.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>
#include <osprey/options.h>

#include "allocation_count.h"

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace vd = voltaic::devices;

class bench_circuit {
public:
    bench_circuit(std::int64_t n, double m) : count(n), multiplicity(m) {
        voltaic::register_options(osprey::options::instance());
        voltaic_test::register_test_devices();
        circuit = std::make_unique<granite::circuit::flattened>();
        circuit->add_subcircuit("", granite::circuit::subcircuit());
        for (std::int64_t k = 0; k < n; ++k) {
            granite::circuit::expansion::full_device d("c" + std::to_string(k), "");
            d.master = voltaic_test::cubic_device::csType;
            d.pins.emplace_back("n" + std::to_string(k), "p");
            d.pins.emplace_back("n" + std::to_string(k + 1), "n");
            d.parameters.set_param("m", m, false);
            granite::status status;
            circuit->create_device(d, status);
        }
        auto& registry = circuit->get_devices();
        static_cast<void>(registry.optimize_devices());
        registry.update_device_groups();
        vd::preprocess_visitor pre(300.0, circuit.get());
        static_cast<void>(registry.foreach_group_return("granite::all_devices", pre));
        vd::stamps_visitor stamper(store, circuit.get());
        static_cast<void>(registry.foreach_group_return("granite::all_devices", stamper));
        x.resize(circuit->get_nodes().get_num_nodes() + 1);
        for (std::size_t k = 0; k < x.size(); ++k) {
            x[k] = 0.5 * std::sin(0.37 * static_cast<double>(k));
        }
        input = std::make_unique<vd::device_input>();
    }

    std::int64_t count;
    double multiplicity;
    std::unique_ptr<granite::circuit::flattened> circuit;
    voltaic::solver::stamps store;
    std::vector<double> x;
    std::unique_ptr<vd::device_input> input;
};

bench_circuit& circuit_of(std::int64_t n, double m) {
    static std::unique_ptr<bench_circuit> held;
    if (!held || held->count != n || held->multiplicity != m) {
        held.reset();
        held = std::make_unique<bench_circuit>(n, m);
    }
    return *held;
}

void evaluate(benchmark::State& state) {
    bench_circuit& c = circuit_of(state.range(0), static_cast<double>(state.range(2)));
    ::tbb::global_control const threads(::tbb::global_control::max_allowed_parallelism,
                                        static_cast<std::size_t>(state.range(1)));
    vd::evaluate_all_visitor visit(c.x.data(), *c.input);
    auto& registry = c.circuit->get_devices();
    registry.parallel_foreach_group("nonlinear", visit); // warm the scheduler's threads
    std::uint64_t const before = bench_support::allocations();
    for (auto _ : state) {
        registry.parallel_foreach_group("nonlinear", visit);
    }
    double const visits = static_cast<double>(state.iterations());
    state.counters["allocs_per_visit"] =
        static_cast<double>(bench_support::allocations() - before) / visits;
    // Seconds per device visited.
    state.counters["per_device"] =
        benchmark::Counter(visits * static_cast<double>(c.count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void status(benchmark::State& state) {
    bench_circuit& c = circuit_of(state.range(0), 1.0);
    auto& registry = c.circuit->get_devices();
    std::uint64_t const before = bench_support::allocations();
    for (auto _ : state) {
        vd::update_status_visitor visit;
        registry.foreach_group("event_source", visit);
        benchmark::DoNotOptimize(visit.result);
    }
    double const visits = static_cast<double>(state.iterations());
    state.counters["allocs_per_visit"] =
        static_cast<double>(bench_support::allocations() - before) / visits;
}

void evaluate_args(benchmark::internal::Benchmark* b) {
    for (std::int64_t n : {10000, 100000, 1000000}) {
        for (std::int64_t m : {1, 2}) {
            for (std::int64_t t : {1, 2, 4, 8}) {
                b->Args({n, t, m});
            }
        }
    }
}

} // namespace

BENCHMARK(evaluate)
    ->Apply(evaluate_args)
    ->ArgNames({"N", "threads", "m"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(status)->Arg(10000)->Arg(100000)->Arg(1000000)->ArgNames({"N"})->UseRealTime()->Unit(
    benchmark::kMicrosecond);
