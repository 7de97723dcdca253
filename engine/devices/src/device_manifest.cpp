// What a device takes from its type's manifest: the manifest itself, its type text, its pin
// table (terminal names, pin positions for the capacitance table) and its noise sources.
#include "voltaic/devices/device.h"
#include "voltaic/devices/noise_data.h"

#include "voltaic/circuit/capacitance_node.h"
#include "voltaic/circuit/capacitance_table.h"
#include "voltaic/circuit/stamp.h"

#include <granite/circuit/flattened/device_info/manifest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

namespace voltaic::devices {

namespace {

using granite::circuit::device_info::manifest;
using granite::circuit::device_info::output_parameter_table;
using granite::circuit::device_info::pin_table;

pin_table const& applicable_pins(manifest const& m) {
    manifest const* at = &m;
    while (at->pins.empty() && at->related != nullptr && at->related != at) {
        at = at->related;
    }
    return at->pins;
}

bool declares_outputs(output_parameter_table const& t) {
    return !t.parameters.empty() || !t.pin_currents.empty() || !t.noise_voltages.empty() ||
           !t.noise_currents.empty() || !t.aliases.empty();
}

// The small-signal output table of the first manifest along the chain that declares outputs.
output_parameter_table const& noise_table(manifest const& m) {
    manifest const* at = &m;
    while (!declares_outputs(at->complex_outputs) && at->related != nullptr && at->related != at) {
        at = at->related;
    }
    return at->complex_outputs;
}

} // namespace

noise_data::noise_data(manifest const& m, bool transient) : tran_mode(transient) {
    // The union by name of the table's noise currents and those of its parent tables.
    std::map<std::string, bool> sources;
    for (output_parameter_table const* t = &noise_table(m); t != nullptr; t = t->parent) {
        for (auto const& [name, entry] : t->noise_currents) {
            sources.emplace(name, entry.flicker_noise);
        }
        if (t->parent == t) {
            break;
        }
    }
    for (auto const& [name, is_flicker] : sources) {
        ++(is_flicker ? n_flicker : n_white);
    }
    allocate();
}

manifest const& device::get_device_info_manifest() const {
    // A circuit has few kinds and many devices: each thread remembers the manifests of the
    // last kinds it looked up (a name compare instead of a hashed look-up per device), until
    // the manifests are cleaned up.
    struct remembered {
        std::uint64_t generation = 0; // 0: empty (generations count from 1)
        std::string type;
        manifest const* found = nullptr;
    };
    thread_local std::array<remembered, 4> recent;
    thread_local std::size_t next = 0;
    std::uint64_t const now = manifest::generation();
    std::string const& type = get_type_name();
    for (remembered const& r : recent) {
        if (r.generation == now && r.type == type) {
            return *r.found;
        }
    }
    manifest const& found = manifest::lookup(type);
    remembered& slot = recent[next];
    next = (next + 1) % recent.size();
    slot.type = type;
    slot.found = &found;
    slot.generation = now;
    return found;
}

std::string const& device::get_device_type_string() const {
    return get_device_info_manifest().display_name;
}

std::string device::get_device_terminal_name(std::uint64_t index) const {
    try {
        pin_table const& pins = applicable_pins(get_device_info_manifest());
        if (index >= pins.pins.size()) {
            return csUndefinedStr;
        }
        auto const& p = pins.pins[index];
        return p.terminal.empty() ? p.name : p.terminal;
    } catch (...) {
        return csUndefinedStr;
    }
}

solver::capacitance_table device::build_capacitance_table() {
    solver::capacitance_table table;
    std::vector<solver::stamp*> working = lists().nl_dynamic_stamps;
    for (solver::stamp* s : linear_stamps) {
        if (s != nullptr &&
            (s->kind == stamp_id::linear_dynamic || s->kind == stamp_id::nonlinear_dynamic)) {
            working.push_back(s);
        }
    }
    if (working.empty()) {
        return table;
    }
    pin_table const& pins = applicable_pins(get_device_info_manifest());
    std::map<granite::circuit::node const*, solver::capacitance_node> by_node;
    for (auto const& p : pins.pins) {
        std::uint64_t const position = p.index;
        granite::circuit::node const* n = pin_nodes.at(position);
        std::uint64_t const index = node_indices.at(position);
        auto found = by_node.find(n);
        if (found == by_node.end()) {
            found = by_node.emplace(n, solver::capacitance_node(index)).first;
        }
        get_shorted_cap_nodes(found->second, position);
    }
    for (auto& [n, cap] : by_node) {
        table.insert(n, cap.get_node_stamps(working));
    }
    return table;
}

void device::init_noise() {
    set_noise(nullptr);
    set_noise(std::make_unique<noise_data>(get_device_info_manifest(), false));
}

void device::init_noise(solver::stamps& store) {
    set_noise(nullptr);
    set_noise(std::make_unique<noise_data>(get_device_info_manifest(), true));
    stamp_tran_noise(store);
}

} // namespace voltaic::devices
