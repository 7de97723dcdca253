// Parameter changes (a new global scope, a new temperature), the device look-up by name, and
// the devices' restart records.
#include "voltaic/solver/circuit.h"

#include "voltaic/circuit/save_restore.h"
#include "voltaic/devices/analysis_visitors.h"
#include "voltaic/devices/setup_visitors.h"
#include "voltaic/devices/step_visitors.h"

#include "granite/circuit/flattened/flattened.h"

#include <iostream>

namespace voltaic::solver {

bool circuit::apply_param_change(bool force) {
    return apply_param_change(force, false);
}

bool circuit::apply_param_change(bool force, bool cards_changed) {
    // A comparison with not-a-number is a difference too.
    bool const changed = force || !(input.temperature == temperature);
    input.temperature = temperature;
    input.update_global_options();
    devices::apply_param_change_visitor visitor(fc, temperature, changed, cards_changed);
    bool const ok =
        fc->get_devices().parallel_foreach_group_return("granite::all_devices", visitor).all_true;
    // Even a failed change may have moved some devices: no saved point survives it.
    ++value_version_;
    if (ok) {
        ija_linear_static.clear();
        ija_linear_dynamic.clear();
        entries.load_linear_static();
        entries.load_linear_dynamic();
    }
    fc->get_devices().flush_unused();
    return ok;
}

// The cards are extracted again under the new scope and their preprocessors run again, so
// every device bound to a card is preprocessed again too. A card its preprocessor now refuses
// fails the change (its messages are sent) before any device reads it.
bool circuit::override_global_scope(granite::scope const* scope, bool force) {
    fc->get_subcircuits().override_global_scope(scope);
    if (!fc->get_models().override_global_scope()) {
        ++value_version_;
        return false;
    }
    return apply_param_change(force, true);
}

bool circuit::restore_global_scope(bool force) {
    auto& subcircuits = fc->get_subcircuits();
    subcircuits.override_global_scope(&subcircuits.get_global());
    if (!fc->get_models().restore_global_scope()) {
        ++value_version_;
        return false;
    }
    return apply_param_change(force, true);
}

granite::circuit::device* circuit::find_device(std::string const& name) const {
    using granite::circuit::id;
    if (fc == nullptr)
        return nullptr;
    id const& device_id = fc->get_names().lookup_id(id::evDevice, name);
    if (device_id.empty())
        return nullptr;
    auto const& graph_devices = fc->get_topology_graph();
    if (!graph_devices.has_device(device_id))
        return nullptr;
    return graph_devices.find_device(device_id).get_device();
}

granite::circuit::device* circuit::search_device(std::string const& name) {
    if (fc == nullptr) {
        std::cout << "ERROR! Need to expand the circuit first\n";
        return nullptr;
    }
    auto const cached = devices_by_name.find(name);
    if (cached != devices_by_name.end())
        return cached->second;
    auto* d = find_device(name);
    if (d != nullptr)
        devices_by_name[name] = d;
    return d;
}

bool circuit::save_device_restart(save_restore& store) {
    // A device that passed acceptances by commits them first: its record is that of the
    // accepted point.
    devices::catch_up_timepoint_visitor catch_up(input);
    fc->get_devices().parallel_foreach_group("accept_timepoint", catch_up);
    devices::save_restart_visitor visitor;
    // A device that cannot save makes the answer false; the records of the devices that
    // could are kept (the fold of the visitor copies, the device base's rule).
    auto saved = fc->get_devices().parallel_foreach_group_return("non-analytical", visitor);
    store.circuit_data = std::move(saved.data);
    return saved.ok;
}

bool circuit::restore_device_restart(save_restore& store) {
    devices::restore_restart_visitor visitor(store);
    return fc->get_devices().parallel_foreach_group_return("non-analytical", visitor).all_true;
}

} // namespace voltaic::solver
