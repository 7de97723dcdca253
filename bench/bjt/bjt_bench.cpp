// The bipolar transistor's evaluation, per device.
//   one/pass/bias     evaluate_dc (pass 0) or evaluate_all (pass 1) of one transistor with the
//                     full card (series resistances, Early voltages, knee currents, leakage,
//                     modulated rb, transit times, depletion charges, substrate junction) in a
//                     loop, forward active (bias 0) or in cut-off (bias 1); counters ns per
//                     evaluation and allocations per evaluation
//   bank/N/threads    evaluate_all of N such transistors at scattered forward biases through
//                     the engine's parallel evaluation visitor over the "nonlinear" group; the
//                     set-up (preprocessing, nodes, stamps) is not timed; counter s_per_device
// Aims: per-device evaluation within 1.2x of ngspice's device load; no allocation in an
// evaluation. ngspice's figure comes from bench/bjt/ce_stages_bench.sh (its load time per
// device and iteration).
#include "voltaic/devpack_bjt/bjt.h"

#include "../support/allocation_count.h"

#include <voltaic/solver/circuit.h>
#include <voltaic/base/device_input.h>
#include <voltaic/devices/evaluation_visitors.h>
#include <voltaic/simulation/option_table.h>
#include <voltaic/base/sim_interface_server.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>
#include <osprey/options.h>

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace gc = granite::circuit;
using voltaic::plugin::device::bjt;

bool register_once() {
    static bool const done = [] {
        voltaic::register_options(osprey::options::instance());
        bjt::init_device();
        return true;
    }();
    return done;
}

std::vector<std::pair<char const*, double>> const csCard = {
    {"tnom", 27.0}, {"is", 1e-15},  {"bf", 120.0},  {"br", 3.0},    {"ise", 2e-13},
    {"ne", 1.6},    {"isc", 1e-13}, {"nc", 1.9},    {"va", 40.0},   {"var", 15.0},
    {"ikf", 5e-3},  {"ikr", 1e-3},  {"rb", 60.0},   {"rbm", 8.0},   {"rc", 5.0},
    {"re", 2.0},    {"cje", 2e-12}, {"cjc", 1e-12}, {"tf", 3e-10},  {"xtf", 2.0},
    {"vtf", 3.0},   {"itf", 1e-2},  {"tr", 5e-9},   {"iss", 1e-16}, {"ccs", 5e-13}};

// N transistors, each on nets of its own, set up as the engine sets them up.
struct bank {
    explicit bank(std::int64_t n) {
        fc.add_subcircuit("", gc::subcircuit());
        auto& names = fc.get_names().get_map(gc::id::evModel);
        auto const& table = gc::devices::get_model_parameter_table(bjt::csType);
        gc::model* card =
            fc.get_models().create_model_full(names.add_name("qmod"), table.get_num_real());
        card->set_name("qmod");
        card->set_polarity(gc::model::evNType);
        card->set_parameter_table(&table);
        card->set_preprocessor(gc::devices::get_model_preprocessor(bjt::csType));
        for (auto const& [key, value] : csCard) {
            card->get_scope().set_param(key, value, false);
        }
        static_cast<void>(card->extract_parameters(true));
        for (std::int64_t i = 0; i < n; ++i) {
            std::string const k = std::to_string(i);
            gc::expansion::full_device d("q" + k, "");
            d.master = bjt::csType;
            d.model = "qmod";
            d.pins.emplace_back("c" + k, "c");
            d.pins.emplace_back("b" + k, "b");
            d.pins.emplace_back("e" + k, "e");
            granite::status status;
            static_cast<void>(fc.create_device(d, status));
        }
        fc.get_topology_graph().update_device_mapping(fc.get_devices().optimize_devices());
        fc.get_devices().update_device_groups();
        c.sim_interface = &server;
        c.fc = &fc;
        c.temperature = 300.15;
        static_cast<void>(c.preprocess());
        c.create_internal_nodes();
        static_cast<void>(c.stamp_devices());
        count = n;
        // Six unknowns per transistor (three pins, three internal nodes) and ground.
        x.assign(static_cast<std::size_t>(6 * n + 2), 0.0);
        for (std::int64_t i = 0; i < n; ++i) {
            auto& d = *dynamic_cast<bjt*>(c.find_device("q" + std::to_string(i)));
            double const vbe = 0.65 + 1e-3 * static_cast<double>(i % 100);
            x[d.node(bjt::csC)] = 3.0;
            x[d.node(bjt::csCi)] = 2.9;
            x[d.node(bjt::csB)] = vbe + 0.02;
            x[d.node(bjt::csBi)] = vbe;
            x[d.node(bjt::csE)] = 0.0;
            x[d.node(bjt::csEi)] = 1e-3;
        }
        input.device_gmin = 1e-12;
        input.mode_flags = voltaic::devices::device_input::evLimiting;
    }
    bool registered = register_once(); // the options before the device input reads them
    gc::flattened fc;
    voltaic::simulation_impl::sim_interface_server server;
    voltaic::solver::circuit c;
    std::vector<double> x;
    voltaic::devices::device_input input;
    std::int64_t count = 0;
};

void one(benchmark::State& state) {
    bank b(1);
    bjt& d = *dynamic_cast<bjt*>(b.c.find_device("q0"));
    if (state.range(1) == 1) {
        b.x[d.node(bjt::csB)] = -0.5;
        b.x[d.node(bjt::csBi)] = -0.5;
    }
    bool const all = state.range(0) == 1;
    std::uint64_t const before = bench_support::allocations();
    for (auto _ : state) {
        if (all) {
            d.evaluate_all(b.x.data(), b.input);
        } else {
            d.evaluate_dc(b.x.data(), b.input);
        }
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_eval"] =
        benchmark::Counter(static_cast<double>(bench_support::allocations() - before),
                           benchmark::Counter::kAvgIterations);
}

void bank_eval(benchmark::State& state) {
    bank b(state.range(0));
    ::tbb::global_control const limit(::tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(state.range(1)));
    voltaic::devices::evaluate_all_visitor v(b.x.data(), b.input);
    for (auto _ : state) {
        b.fc.get_devices().parallel_foreach_group("nonlinear", v);
        benchmark::ClobberMemory();
    }
    state.counters["devices"] = static_cast<double>(b.count);
    // Seconds per device evaluation (printed with an SI prefix: 60n is 60 ns).
    state.counters["s_per_device"] = benchmark::Counter(
        static_cast<double>(b.count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(one)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"pass", "bias"})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(bank_eval)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 2, 4, 8}})
    ->ArgNames({"n", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
