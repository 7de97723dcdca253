// The hierarchical side of the measurement store: pin currents of subcircuit instances and
// the powers of instances, as summing measures over the device values below them.
#include "voltaic/measures/measurements.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/measures/measure_hier_pin_current.h"
#include "voltaic/output/header.h"

#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/params/expression_value.h>

#include <boost/algorithm/string/replace.hpp>

#include <algorithm>
#include <memory>

namespace voltaic::output {

namespace {

using circuit_id = granite::circuit::id;

// The circuit joins an instance and its pin with ","; measure names use ":".
std::string measure_name_of(circuit_id const& id) {
    // An id without a comma passes unchanged, so the same helper names pins and whole instances:
    // "x1,out" becomes "x1:out", while "x1" stays "x1".
    return boost::replace_all_copy(std::string(id.get_name()), ",", ":");
}

bool complex_analysis(std::int32_t kind) {
    return kind == anal_id::evAc || kind == anal_id::evStb || kind == anal_id::evXf;
}

// Each id once, in order: a link the expansion reported twice would count its current twice.
std::vector<circuit_id> distinct(std::vector<circuit_id> ids) {
    // A linear search keeps the first-seen order, which a sorted set would lose; the cost grows
    // with the square of the list, so it suits short child lists.
    std::vector<circuit_id> seen;
    seen.reserve(ids.size());
    for (auto const& id : ids)
        if (std::find(seen.begin(), seen.end(), id) == seen.end())
            seen.push_back(id);
    return seen;
}

} // namespace

void measurements::add_hier_pin_current(granite::circuit::id const& pin, result_id const& id) {
    add_hier(pin, id, false);
}

void measurements::add_hier_power(granite::circuit::id const& instance, result_id const& id) {
    add_hier(instance, id, true);
}

// A sum may already be in the tree because another measure reads it, made with output off. Then it
// is switched to output under the caller's id, so one name never gets two measures. Otherwise it
// is generated with output on from the start.
void measurements::add_hier(granite::circuit::id const& which, result_id const& id, bool power) {
    std::string const name = measure_name_of(which);
    if (auto const held = tree_.measures.find(name); held != tree_.measures.end()) {
        held->second->output_flag = true;
        held->second->set_result_id(id);
        return;
    }
    if (power)
        generate_hier_power(which, id, true);
    else
        generate_hier_pin_current(which, id, true);
}

granite::expression_value* measurements::get_hier_pin_current_storage(std::string const& name) {
    return get_hier_storage(name, false);
}

granite::expression_value* measurements::get_hier_power_storage(std::string const& name) {
    return get_hier_storage(name, true);
}

// Returns the cell a summing measure writes, generating that measure on the first request. Inner
// instances come back here through the generate methods, so one request can build a whole tree of
// sums.
granite::expression_value* measurements::get_hier_storage(std::string const& name, bool power) {
    if (auto const known = measure_storage_.find(name); known != measure_storage_.end())
        return known->second;
    // Undoes measure_name_of before the lookup: "x1:out" is searched as the pin "x1,out". Without
    // a circuit the id stays empty and the request fails like an unknown name.
    circuit_id const id =
        circuit != nullptr
            ? circuit->get_names().lookup_id(power ? circuit_id::evSubcircuit : circuit_id::evPin,
                                             boost::replace_all_copy(name, ":", ","))
            : circuit_id();
    if (id.empty()) {
        if (power) {
            voltaic::glError.do_named_packet("MEASUREMENT-11", name);
            throw invalid_power("voltaic::output::invalid_power: Invalid power requested: " + name);
        }
        voltaic::glError.do_named_packet("MEASUREMENT-8", name);
        throw invalid_pin_current(
            "voltaic::output::invalid_pin_current: Invalid pin current requested: " + name);
    }
    granite::expression_value* cell = new_cell();
    if (owner != nullptr && complex_analysis(owner->owner_output_id().kind))
        cell->set_complex({1.0, 1.0});
    // The cell is registered before generation starts, so a request for the same name from inside
    // the generation finds it and does not recurse again.
    measure_storage_.emplace(name, cell);
    // Without an owner there is no numbering, and the measure keeps the id 0, 0.
    result_id numbered(0, 0);
    if (owner != nullptr)
        set_next_result_id(numbered);
    try {
        if (power)
            generate_hier_power(id, numbered, false);
        else
            generate_hier_pin_current(id, numbered, false);
    } catch (...) {
        // No measure writes the cell: a later request tries again (and reports again).
        measure_storage_.erase(name);
        throw;
    }
    return cell;
}

void measurements::generate_hier_pin_current(granite::circuit::id const& pin, result_id const& id,
                                             bool output) {
    std::string const name = measure_name_of(pin);
    // Held by a unique pointer until save_measure takes it, because the fetches in the loop can
    // throw and a half-built sum must then be freed.
    auto made = std::make_unique<measure_hier_pin_current>(name, evHierPinCurrent);
    made->output_flag = output;
    made->set_result_id(id);
    auto const inside = circuit != nullptr ? distinct(circuit->get_pins().get_children(pin))
                                           : std::vector<circuit_id>();
    for (circuit_id const& lower : inside) {
        std::string const text(lower.get_name());
        // The last comma parts holder and pin: "x1.r1,p" gives "x1.r1" and "p". Without a comma
        // the holder is the whole text and the inner-instance branch is taken.
        std::size_t const comma = text.rfind(',');
        std::string const holder = text.substr(0, comma);
        if (comma != std::string::npos &&
            !circuit->get_names().lookup_id(circuit_id::evDevice, holder).empty()) {
            signal device_pin;
            device_pin.name = holder;
            device_pin.member = text.substr(comma + 1);
            device_pin.kind = evDevicePinCurrent;
            made->components.push_back(fetch_storage(device_pin, name).first);
        } else {
            // A pin of an inner instance: its own sum, evaluated before this one.
            std::string const inner = measure_name_of(lower);
            // This call generates and saves the inner sum if it is new. The dependency is added
            // after it, so a failing inner pin leaves no link behind.
            made->components.push_back(get_hier_pin_current_storage(inner));
            tree_.add_measure_dependency(name, inner);
        }
    }
    save_measure(made.release());
}

// Has the same shape as the pin current sum, but walks the instance's members and tells devices
// from inner instances by the id's type, not by a name lookup. An instance without members still
// gets a measure, with no components.
void measurements::generate_hier_power(granite::circuit::id const& instance, result_id const& id,
                                       bool output) {
    std::string const name = measure_name_of(instance);
    auto made = std::make_unique<measure_hier_pin_current>(name, evHierPower);
    made->output_flag = output;
    made->set_result_id(id);
    auto const members = circuit != nullptr
                             ? distinct(circuit->get_instance_hierarchy().get_children(instance))
                             : std::vector<circuit_id>();
    for (circuit_id const& member : members) {
        if (member.get_type() == circuit_id::evDevice) {
            signal device_power;
            device_power.name = std::string(member.get_name());
            device_power.kind = evDevicePower;
            made->components.push_back(fetch_storage(device_power, name).first);
        } else {
            std::string const inner = measure_name_of(member);
            made->components.push_back(get_hier_power_storage(inner));
            tree_.add_measure_dependency(name, inner);
        }
    }
    save_measure(made.release());
}

} // namespace voltaic::output
