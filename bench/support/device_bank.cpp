/*
 * Builds a circuit of n devices on one shared model card and times their evaluation through the
 * engine's parallel visitor. The constructor's steps build on each other: registration, the model
 * and its parameters, the devices, their grouping, then the solver circuit with its internal nodes
 * and stamps. evaluate_in_parallel reads the solution vector and the device input that the
 * constructor leaves in the bank, so a caller writes its biases in between.
 */
#include "device_bank.h"

#include <voltaic/devices/evaluation_visitors.h>
#include <voltaic/simulation/option_table.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>
#include <osprey/options.h>

#include <tbb/global_control.h>

#include <map>

namespace bench_support {
namespace {

namespace gc = granite::circuit;

// The options once per process, each kind once.
bool register_once(void (*init_kind)()) {
    // A local static is initialised on the first call and skipped afterwards. Its value is true
    // and ends up in `registered`, which lets registration run in the constructor's initialiser
    // list ahead of the other members.
    static bool const options = [] {
        voltaic::register_options(osprey::options::instance());
        return true;
    }();
    static std::map<void (*)(), bool> kinds;
    // operator[] adds an unseen function pointer with the value false, so the first bank of a kind
    // runs init_kind and later ones skip it.
    if (!kinds[init_kind]) {
        init_kind();
        kinds[init_kind] = true;
    }
    return options;
}

} // namespace

device_bank::device_bank(void (*init_kind)(), std::string const& kind,
                         std::vector<std::pair<char const*, double>> const& card, std::int64_t n,
                         std::function<pins(std::int64_t)> const& pins_of)
    : registered(register_once(init_kind)), prefix_(kind.substr(0, 1)) {
    fc.add_subcircuit("", gc::subcircuit());
    auto& names = fc.get_names().get_map(gc::id::evModel);
    auto const& table = gc::devices::get_model_parameter_table(kind);
    // One slot per parameter of every value type: the ids are one space.
    gc::model* model = fc.get_models().create_model_full(
        names.add_name("bank_card"),
        table.get_num_real() + table.get_num_integer() + table.get_num_text());
    model->set_name("bank_card");
    model->set_polarity(gc::model::evNType);
    model->set_parameter_table(&table);
    model->set_preprocessor(gc::devices::get_model_preprocessor(kind));
    for (auto const& [key, value] : card) {
        model->get_scope().set_param(key, value, false);
    }
    static_cast<void>(model->extract_parameters(true));
    for (std::int64_t i = 0; i < n; ++i) {
        gc::expansion::full_device d(name(i), "");
        d.master = kind;
        d.model = "bank_card";
        for (auto const& [net, pin] : pins_of(i)) {
            d.pins.emplace_back(net, pin);
        }
        granite::status status;
        static_cast<void>(fc.create_device(d, status));
    }
    // The mapping returned by optimize_devices goes into the topology graph before the groups are
    // updated, and the benchmark later picks its devices by group.
    fc.get_topology_graph().update_device_mapping(fc.get_devices().optimize_devices());
    fc.get_devices().update_device_groups();
    c.sim_interface = &server;
    c.fc = &fc;
    c.temperature = 300.15;
    static_cast<void>(c.preprocess());
    c.create_internal_nodes();
    static_cast<void>(c.stamp_devices());
    count = n;
    // Sized after create_internal_nodes, so that the nodes it adds have entries too.
    x.assign(static_cast<std::size_t>(c.num_nodes()) + 1, 0.0);
    input.device_gmin = 1e-12;
    input.mode_flags = voltaic::devices::device_input::evLimiting;
}

std::string device_bank::name(std::int64_t i) const {
    // For the kind "diode" device 3 is "d3".
    return prefix_ + std::to_string(i);
}

void evaluate_in_parallel(benchmark::State& state, device_bank& b, std::size_t threads) {
    ::tbb::global_control const limit(::tbb::global_control::max_allowed_parallelism, threads);
    // The visitor gets a pointer to the elements of x, so x must not be resized while the loop
    // runs.
    voltaic::devices::evaluate_all_visitor v(b.x.data(), b.input);
    for (auto _ : state) {
        b.fc.get_devices().parallel_foreach_group("nonlinear", v);
        // Makes the compiler treat memory as read here, so the stored results count as used.
        benchmark::ClobberMemory();
    }
    state.counters["devices"] = static_cast<double>(b.count);
    // The count is per iteration and the library multiplies it by the iterations: 1000 devices in
    // 60 us show as 60n.
    state.counters["s_per_device"] = benchmark::Counter(
        static_cast<double>(b.count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace bench_support
