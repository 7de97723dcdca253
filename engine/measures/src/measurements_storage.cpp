// The storage side of the measurement store: signal references parsed into signals, and the
// value cells that measures and their expressions read (node voltages and device values).
#include "voltaic/measures/measurements.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/header.h"
#include "voltaic/output/output_parameter.h"
#include "voltaic/output/result_records.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/device_info/exceptions.h>
#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/nodes.h>
#include <granite/circuit/flattened/topology/graph.h>
#include <granite/params/expression.h>
#include <granite/params/expression_value.h>

#include <boost/algorithm/string/split.hpp>

#include <deque>

namespace voltaic::output {

namespace {

using circuit_id = granite::circuit::id;

// Empty pieces are kept: "a::b" has three pieces, "a:p:" too.
std::vector<std::string> split_reference(std::string const& text) {
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, text, [](char c) { return c == ':'; });
    return pieces;
}

// The analyses whose node voltages are complex from the first point on.
bool complex_analysis(std::int32_t kind) {
    return kind == anal_id::evAc || kind == anal_id::evStb || kind == anal_id::evXf;
}

} // namespace

// A deque never moves its elements when it grows at the end.
struct measurements::value_pool {
    std::deque<granite::expression_value> cells;
};

measurements::measurements(measurement_owner& owner_collection)
    : owner(&owner_collection), value_pool_(std::make_shared<value_pool>()) {}

granite::expression_value* measurements::new_cell() {
    value_pool_->cells.emplace_back();
    return &value_pool_->cells.back();
}

std::uint64_t measurements::get_storage_mem_usage() const {
    constexpr std::uint64_t csMapNode = 48; // a map entry's bookkeeping
    std::uint64_t bytes = value_pool_->cells.size() * sizeof(granite::expression_value);
    for (auto const* table : {&node_voltage_storage_, &node_charge_storage_}) {
        for (auto const& [name, entry] : *table) {
            bytes += csMapNode + name.capacity() + sizeof(entry);
        }
    }
    for (auto const& [name, cell] : measure_storage_) {
        bytes += csMapNode + name.capacity() + sizeof(cell);
    }
    for (auto const& [id, kinds] : device_storage_) {
        bytes += csMapNode + sizeof(id);
        for (auto const& [kind, parts] : kinds) {
            bytes += csMapNode;
            for (auto const& [part, entry] : parts)
                bytes += csMapNode + part.capacity() + sizeof(entry);
        }
    }
    return bytes;
}

signal measurements::parse_signal(std::string const& text, et_signal_type requested) const {
    signal s;
    auto const pieces = split_reference(text);
    if (pieces.size() == 3) {
        static std::map<std::string, et_signal_type> const letters{{"p", evDevicePinCurrent},
                                                                   {"w", evDevicePower},
                                                                   {"o", evDeviceParameter},
                                                                   {"i", evDeviceInstanceParameter},
                                                                   {"m", evDeviceModelParameter}};
        auto const letter = letters.find(pieces[1]);
        if (letter == letters.end()) {
            voltaic::glError.do_named_packet("MEASUREMENT-3", pieces[1], text);
            throw invalid_measure_expression_var_scope(
                "voltaic::output::invalid_measure_expression_var_scope: Invalid measure "
                "expression variable scope \"" +
                pieces[1] + "\" requested: " + text);
        }
        s.name = pieces[0];
        s.member = pieces[2];
        s.kind = letter->second;
    } else if (pieces.size() == 2) {
        if (pieces[0] == "a" || pieces[0] == "g") {
            s.name = pieces[1];
            s.kind = pieces[0] == "a" ? evAnalysisParameter : evGlobalParameter;
        } else {
            s.name = pieces[0];
            s.member = pieces[1];
            s.kind = evDeviceParameter;
        }
    } else if (pieces.size() == 1 && !text.empty()) {
        // A node by its canonical name; anything else reads as a global parameter.
        s.name = text;
        s.kind = evGlobalParameter;
        if (circuit != nullptr) {
            circuit_id const& id = circuit->get_names().lookup_id(circuit_id::evNet, text);
            if (circuit->get_nodes().has_node(id)) {
                s.name = id.get_name();
                s.kind = evNodeVoltage;
            } else if (auto alias = circuit->get_net_aliases().find(id);
                       alias != circuit->get_net_aliases().end() &&
                       circuit->get_nodes().has_node(alias->second)) {
                s.name = alias->second.get_name();
                s.kind = evNodeVoltage;
            }
        }
    } else {
        voltaic::glError.do_named_packet("MEASUREMENT-2", text);
        throw invalid_measure_expression_var_scope(
            "voltaic::output::invalid_measure_expression_var_scope: Invalid measure expression "
            "variable scope requested: " +
            text);
    }
    if (requested != evUnknownSignal) {
        s.kind = requested;
    }
    return s;
}

signal measurements::parse_signal(measure_scope const& where, std::string const& text,
                                  et_signal_type requested) const {
    switch (where.type) {
    case measure_scope::evTop:
        return parse_signal(text, requested);
    case measure_scope::evNet:
        return parse_signal(where.name, requested);
    default:
        throw invalid_measure_scope(
            "voltaic::output::invalid_measure_scope: Invalid measure scope");
    }
}

void measurements::clarify_signal(signal& s) const {
    if (s.kind == evUnparsedSignal) {
        s = parse_signal(s.name);
    }
}

std::pair<granite::expression_value*, bool>
measurements::fetch_storage(signal const& s, std::string& units, std::string const& measure_name) {
    auto no_cell = [&s]() {
        voltaic::glError.do_named_packet("MEASUREMENT-2", s.name);
        return invalid_measure_initialization(
            "voltaic::output::invalid_measure_initialization: Invalid use of improperly "
            "initialized measure object: (measure=" +
            s.name + ")");
    };
    granite::expression_value* cell = nullptr;
    switch (s.kind) {
    case evNodeVoltage:
        cell = get_node_voltage_storage(s.name);
        units = "volts";
        break;
    case evNodeCharge:
        cell = get_node_charge_storage(s.name);
        units = "coulombs";
        break;
    case evDeviceParameter:
    case evDevicePinCurrent:
        cell = get_device_storage(s.name, s.kind, s.member, units);
        break;
    case evMeasureWaveform:
    case evMeasurePoint:
        tree_.add_measure_dependency(measure_name, s.name);
        cell = get_measure_storage(s.name);
        break;
    default:
        throw no_cell();
    }
    if (cell == nullptr) {
        throw no_cell();
    }
    return {cell, false};
}

granite::expression_value* measurements::get_measure_storage(std::string const& name) {
    auto [it, inserted] = measure_storage_.try_emplace(name, nullptr);
    if (inserted) {
        it->second = new_cell();
    }
    return it->second;
}

granite::expression_value* measurements::get_node_voltage_storage(std::string const& reference) {
    if (circuit == nullptr) {
        return nullptr;
    }
    signal const s = parse_signal(reference);
    std::string name = s.name;
    if (s.kind == evDevicePinCurrent) {
        name =
            circuit->get_names().lookup_id(circuit_id::evNet, s.name + "." + s.member).get_name();
    }
    circuit_id const& id = circuit->get_names().lookup_id(circuit_id::evNet, name);
    granite::circuit::node const* n = circuit->get_nodes().find_node(id);
    if (n == nullptr) {
        return nullptr;
    }
    auto [it, inserted] = node_voltage_storage_.try_emplace(name);
    if (inserted) {
        it->second.index = n->get_index();
        it->second.cell = new_cell();
        if (owner != nullptr && complex_analysis(owner->owner_output_id().kind)) {
            it->second.cell->set_complex({1.0, 1.0});
        }
    }
    return it->second.cell;
}

granite::expression_value* measurements::get_node_charge_storage(std::string const& name) {
    if (circuit == nullptr) {
        return nullptr;
    }
    circuit_id const& id = circuit->get_names().lookup_id(circuit_id::evNet, name);
    granite::circuit::node const* n = circuit->get_nodes().find_node(id);
    if (n == nullptr) {
        return nullptr;
    }
    auto [it, inserted] = node_charge_storage_.try_emplace(name);
    if (inserted) {
        it->second.index = n->get_index();
        it->second.cell = new_cell();
    }
    return it->second.cell;
}

granite::expression_value* measurements::get_device_storage(std::string const& name,
                                                            et_signal_type kind,
                                                            std::string const& part,
                                                            std::string& units) {
    circuit_id const id = circuit != nullptr
                              ? circuit->get_names().lookup_id(circuit_id::evDevice, name)
                              : circuit_id();
    devices::device* d = nullptr;
    if (!id.empty()) {
        try {
            d = static_cast<devices::device*>(
                circuit->get_topology_graph().find_device(id).get_device());
        } catch (granite::circuit::invalid_device const&) {
            d = nullptr;
        }
    }
    if (d == nullptr) {
        voltaic::glError.do_named_packet("MEASUREMENT-4", name);
        throw invalid_assert_instance(
            "voltaic::output::invalid_assert_instance: Invalid assert instance requested: " + name);
    }
    device_cell& entry = device_storage_[id][kind][part];
    if (entry.cell != nullptr) {
        return entry.cell;
    }
    if (kind != evDeviceParameter && kind != evDevicePinCurrent) {
        return nullptr;
    }
    output_parameter_table const& table =
        choose_output_table(d->get_device_info_manifest(), owner->owner_table_type());
    if (table.kind != owner->owner_table_type()) {
        voltaic::glError.do_named_packet("OUTPUT-5", d->get_type_name(), owner->owner_output_id());
        throw invalid_output_table_type(
            "voltaic::output::invalid_output_table_type: Invalid output table type for " +
            d->get_type_name());
    }
    device* x = owner->fetch_device(id, d);
    output_parameter const* p = nullptr;
    if (kind == evDeviceParameter) {
        try {
            p = &get_parameter(table, part);
        } catch (granite::circuit::device_info::invalid_parameter const&) {
            voltaic::glError.do_named_packet("MEASUREMENT-5.1", part, name);
            throw invalid_measure_device_parameter(
                "voltaic::output::invalid_measure_device_parameter: Invalid measure device "
                "parameter \"" +
                part + "\" requested: " + name);
        }
    } else {
        p = find_pin_current(table, part);
        if (p == nullptr) {
            voltaic::glError.do_named_packet("MEASUREMENT-5.2", part, name);
            throw invalid_measure_device_pin_current(
                "voltaic::output::invalid_measure_device_pin_current: Invalid measure device pin "
                "current \"" +
                part + "\" requested: " + name);
        }
    }
    entry.cell = new_cell();
    entry.return_type = p->value_type;
    units = kind == evDevicePinCurrent ? "amps" : p->unit;
    x->add_outvar(kind == evDeviceParameter ? x->parameters : x->pin_currents, part, *p, false,
                  entry.cell);
    return entry.cell;
}

bool measurements::resolve_expression(granite::expression& e, std::string const& measure_name) {
    namespace ei = granite::expression_impl;
    bool fixed = true;
    bool missing = false;
    for (auto const& [kind, names] : e.get_full_param_map(false)) {
        for (std::string const& name : names) {
            granite::expression_value* cell = nullptr;
            if (kind == ei::param::evNode) {
                cell = get_node_voltage_storage(name.substr(3));
                fixed = false;
            } else if (kind == ei::param::evNormal) {
                std::string units;
                auto const [found, constant] =
                    fetch_storage(parse_signal(name), units, measure_name);
                cell = found;
                fixed = fixed && constant;
            } else {
                throw invalid_measure_expression_var(
                    "voltaic::output::invalid_measure_expression_var: Invalid measure expression "
                    "variable requested: " +
                    name);
            }
            if (cell == nullptr) {
                voltaic::glError.do_named_packet("MEASUREMENT-1", name, e.get_text());
                missing = true;
                continue;
            }
            e.set_variable_ptr(name, cell);
        }
    }
    if (missing) {
        throw invalid_measure_expression_var(
            "voltaic::output::invalid_measure_expression_var: Invalid measure expression variable "
            "requested: " +
            e.get_text());
    }
    return fixed;
}

void measurements::extract_node_results(node_results const& results) {
    std::size_t k = 0;
    for (auto const& [id, value] : results.voltages) {
        point_slots_.at(point_values_, k++, id) = value;
    }
    for (auto const& [id, value] : results.charges) {
        point_slots_.at(point_values_, k++, id) = value;
    }
    k = 0;
    for (auto const& [id, value] : results.complex_voltages) {
        point_complex_slots_.at(point_complex_values_, k++, id) = value;
    }
    solver::results const* solved = results.results;
    if (solved == nullptr) {
        return;
    }
    if (owner != nullptr && owner->owner_complex_results()) {
        set_complex_node_values(*solved);
    } else {
        set_node_values(*solved);
    }
}

void measurements::set_node_values(solver::results const& results) {
    set_node_voltage_values(results.solutions);
    set_node_charge_values(results.charges);
}

void measurements::set_complex_node_values(solver::results const& results) {
    set_complex_node_voltage_values(results.solutions);
}

void measurements::set_node_voltage_values(double const* const* values) {
    if (values == nullptr || *values == nullptr) {
        return;
    }
    for (auto& [name, entry] : node_voltage_storage_) {
        entry.cell->set_double((*values)[entry.index]);
    }
}

void measurements::set_node_charge_values(double const* const* values) {
    if (values == nullptr || *values == nullptr) {
        return;
    }
    for (auto& [name, entry] : node_charge_storage_) {
        entry.cell->set_double((*values)[entry.index]);
    }
}

void measurements::set_complex_node_voltage_values(double const* const* values) {
    if (values == nullptr || *values == nullptr) {
        return;
    }
    for (auto& [name, entry] : node_voltage_storage_) {
        entry.cell->set_complex({(*values)[2 * entry.index], (*values)[2 * entry.index + 1]});
    }
}

} // namespace voltaic::output
