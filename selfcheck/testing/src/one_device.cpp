// The one-device driver: a flattened circuit holding the card and the device, the solver
// circuit that preprocesses and stamps it, and the evaluation passes.
#include "voltaic/testing/one_device.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/devices/device.h"
#include "voltaic/simulation/option_table.h"
#include "voltaic/solver/circuit.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/models.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>

#include <osprey/options.h>

#include <algorithm>

namespace voltaic {

// The circuit refers to the flattened circuit and the server by address: all three live
// together, the circuit last made and first gone.
struct one_device::state {
    granite::circuit::flattened fc;
    simulation_impl::sim_interface_server server;
    solver::circuit circuit;
    devices::device_input input;
};

// The engine's options are registered before anything reads them (the device input, the
// preprocessing), as a run registers them.
std::unique_ptr<one_device::state> one_device::make_state() {
    // The constructor calls this from its initializer list, so registration is done before the
    // state's members, among them the device input, are constructed.
    register_options(osprey::options::instance());
    return std::make_unique<state>();
}

one_device::one_device(std::string kind, std::vector<std::string> nets, params const& instance,
                       params const& card, std::int32_t polarity, bool with_model,
                       granite::language::et_id dialect, double kelvin,
                       texts const& text_parameters)
    : state_(make_state()) {
    namespace gc = granite::circuit;
    gc::flattened& fc = state_->fc;
    solver::circuit& circuit = state_->circuit;
    fc.add_subcircuit("", gc::subcircuit());
    // The circuit works through these two pointers and the temperature, so they are set before
    // preprocess() below.
    circuit.sim_interface = &state_->server;
    circuit.fc = &fc;
    circuit.temperature = kelvin;
    gc::device_info::manifest const* own = &gc::device_info::manifest::lookup(kind);
    // A kind that borrows another's description has its pins there.
    gc::device_info::manifest const& info =
        own->pins.pins.empty() && own->related != nullptr ? *own->related : *own;
    // With no nets given, each pin gets a net named after itself; nets is a by-value copy, so the
    // caller's list stays as it was.
    if (nets.empty()) {
        for (auto const& p : info.pins.pins) {
            nets.push_back(p.name);
        }
    }
    if (with_model) {
        auto& names = fc.get_names().get_map(gc::id::evModel);
        gc::parameter_table const& table = gc::devices::get_model_parameter_table(kind);
        // The name added here is the text that d.model carries below, which is how the device
        // refers to this card; the two must stay equal.
        card_ = fc.get_models().create_model_full(names.add_name("checked"),
                                                  table.get_num_real() + table.get_num_integer() +
                                                      table.get_num_text());
        card_->set_name("checked");
        card_->set_language(dialect);
        card_->set_polarity(polarity);
        card_->set_parameter_table(&table);
        if (gc::devices::has_model_preprocessor(kind)) {
            card_->set_preprocessor(gc::devices::get_model_preprocessor(kind));
        }
        for (auto const& [key, value] : card) {
            card_->get_scope().set_param(key, value, false);
        }
        // Runs once the table, the preprocessor and the card's values are in place. A refusal is
        // only recorded here; the device is still created before the result is tested. Without a
        // model, card_accepted_ keeps its initial value.
        card_accepted_ = card_->extract_parameters(true);
    }
    gc::expansion::full_device d("d0", "");
    d.master = kind;
    d.model = with_model ? "checked" : "";
    d.language = dialect;
    // Nets pair with pins by position and the shorter list ends the loop: three nets on a four-pin
    // kind connect the first three pins, and surplus nets are ignored.
    for (std::size_t k = 0; k < nets.size() && k < info.pins.pins.size(); ++k) {
        d.pins.emplace_back(nets[k], info.pins.pins[k].name);
    }
    for (auto const& [key, value] : instance) {
        d.parameters.set_param(key, value, false);
    }
    for (auto const& [key, value] : text_parameters) {
        d.parameters.set_param(key, value, false);
    }
    granite::status status;
    // create_device runs first and fills status, so the state is read after the call; a device
    // returned with another state still counts as not created.
    bool const created =
        fc.create_device(d, status) != nullptr && status.state == granite::status::evOk;
    // A failed step returns instead of throwing, leaving device_ unset and the step's name in
    // failed_step_. If both failed, the card is the one reported.
    if (!card_accepted_ || !created) {
        failed_step_ = !card_accepted_
                           ? "the card's preprocessor"
                           : "the device's creation (state " + std::to_string(status.state) + ")";
        return;
    }
    // The topology graph takes the mapping that optimize_devices() returns, so both happen before
    // the groups are updated and the circuit preprocesses the result.
    fc.get_topology_graph().update_device_mapping(fc.get_devices().optimize_devices());
    fc.get_devices().update_device_groups();
    if (!circuit.preprocess()) {
        failed_step_ = "preprocessing";
        return;
    }
    circuit.create_internal_nodes();
    if (!circuit.stamp_devices()) {
        failed_step_ = "stamping";
        return;
    }
    // Looks up the name given to the device above. A missing device and one of another type both
    // give null here, and so end as "finding the device".
    device_ = dynamic_cast<devices::device*>(circuit.find_device("d0"));
    built_ = device_ != nullptr;
    failed_step_ = built_ ? "" : "finding the device";
    if (built_) {
        // One past the highest index, so that solution() can write at every node index: indices 3,
        // 0, 1 give size 4, and no nodes at all give 1.
        std::uint64_t top = 0;
        for (std::uint64_t index : device_->node_indices) {
            top = std::max<std::uint64_t>(top, index);
        }
        size_ = top + 1;
    }
}

// Defined here, where state is a complete type, as the owning pointer needs to delete it.
one_device::~one_device() = default;

solver::circuit& one_device::solver_circuit() {
    return state_->circuit;
}

// The input that the two-argument evaluate() passes on, so changes made through this reference
// take effect at its next call.
devices::device_input& one_device::input() {
    return state_->input;
}

// Needs a built device, since device_ is dereferenced unchecked. For indices 2, 0, 2 and volts
// 1.5, 0.3, 0.7 the walk writes 0.7 to x[2], skips index 0, then overwrites x[2] with 1.5.
std::vector<double> one_device::solution(std::vector<double> const& volts) const {
    std::vector<double> x(size_, 0.0);
    // From the last position down, so that a shared node keeps its first position's voltage.
    for (std::size_t k = device_->node_indices.size(); k-- > 0;) {
        // Positions beyond the given voltages, such as internal nodes, start at zero.
        double const v = k < volts.size() ? volts[k] : 0.0;
        std::uint64_t const index = device_->node_indices[k];
        // Entry 0 stays 0.0 whatever voltage was given for it.
        if (index != 0) {
            x[index] = v;
        }
    }
    return x;
}

void one_device::evaluate(double* x, et_pass pass) {
    evaluate(*device_, x, state_->input, pass);
}

// Uses only its arguments, so it also serves a device and an input other than this object's own.
void one_device::evaluate(devices::device& device, double* x, devices::device_input const& input,
                          et_pass pass) {
    if (pass == evAll) {
        device.evaluate_all(x, input);
    } else {
        device.evaluate_dc(x, input);
    }
}

} // namespace voltaic
