// The storage side of the measurement store: signal references parsed into signals, and the
// value cells that measures and their expressions read (node voltages and device values).
#include "voltaic/measures/measurements.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/measures/node_voltage_watch.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/events.h"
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

#include <algorithm>
#include <cstdint>
#include <deque>

#include <osprey/options.h>

namespace voltaic::output {

namespace {

using circuit_id = granite::circuit::id;

// Empty pieces are kept: "a::b" has three pieces, "a:p:" too.
std::vector<std::string> split_reference(std::string const& text) {
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, text, [](char c) { return c == ':'; });
    return pieces;
}

// Calls visit(kind, name) for every name of e not yet bound, grouped by kind in the order
// get_full_param_map gives. Most measure expressions read one signal: with one unbound name
// (or none) the grouping is trivial, so the map and its four allocations are not built.
template <typename F> void for_each_unbound(granite::expression const& e, F&& visit) {
    // Binding a name inside visit changes e. With one unbound name the visit is the last use of
    // the iterator, so the callback may bind that name at once.
    auto const& params = e.get_params();
    auto const unbound = [](auto const& entry) { return !entry.second.is_resolved(); };
    auto const count = std::count_if(params.begin(), params.end(), unbound);
    if (count == 0) {
        return;
    }
    if (count == 1) {
        auto const& [name, p] = *std::find_if(params.begin(), params.end(), unbound);
        visit(p.obType, name);
        return;
    }
    for (auto const& [kind, names] : e.get_full_param_map(false)) {
        for (std::string const& name : names) {
            visit(kind, name);
        }
    }
}

// Builds the exception without sending a packet; a caller that wants the packet sends it first, as
// no_cell in fetch_storage does.
invalid_measure_initialization uninitialised(std::string const& name) {
    return invalid_measure_initialization(
        "voltaic::output::invalid_measure_initialization: Invalid use of improperly initialized "
        "measure object: (measure=" +
        name + ")");
}

// The option that decides whether a missing device is an error or a warning.
bool punch_select_is(char const* value) {
    // An option that is unset or cannot be read as a string counts as no match, so a missing
    // device then stays an error.
    try {
        return osprey::options::instance().get_option_as<std::string>("punch_select") == value;
    } catch (std::exception const&) {
        return false;
    }
}

// The pin current a kind reads without a pin name: the first default its manifest, or a
// manifest it links to, names.
std::string default_pin_current(granite::circuit::device_info::manifest const& kind) {
    // The chain is short; a cycle of related types would be a registry fault, so the walk
    // stops after a few links.
    int links = 0;
    // The nearest manifest with a default wins, and at most 16 manifests are looked at. An empty
    // result means that none of them names a default.
    for (auto const* m = &kind; m != nullptr && links < 16; m = m->related, ++links) {
        if (!m->default_current_pin.empty()) {
            return m->default_current_pin;
        }
    }
    return {};
}

// The analyses whose node voltages are complex from the first point on.
bool complex_analysis(std::int32_t kind) {
    return kind == anal_id::evAc || kind == anal_id::evStb || kind == anal_id::evXf;
}

} // namespace

// A deque never moves its elements when it grows at the end.
struct measurements::value_pool {
    // Expressions, lookup tables and device outputs hold raw pointers to these cells. Cells may
    // therefore be added at the end, but not erased or inserted in the middle.
    std::deque<granite::expression_value> cells;
};

// The pool and the watch sit behind shared pointers, so copying those members shares the same
// cells instead of duplicating them.
measurements::measurements(measurement_owner& owner_collection)
    : owner(&owner_collection), value_pool_(std::make_shared<value_pool>()),
      voltage_watch_(std::make_shared<node_voltage_watch>()),
      record_readers_(&events::nsMeasureResults.subscriber_counter()) {}

// The pool owns the cell; callers keep the pointer but must not delete it. Callers make a cell
// after their lookup has failed to find one, since nothing here gives a cell back.
granite::expression_value* measurements::new_cell() {
    value_pool_->cells.emplace_back();
    return &value_pool_->cells.back();
}

// An estimate, not a measurement: the cells by count, then for each table entry a fixed 48 bytes,
// the name's capacity and the size of the stored value. A name of capacity 20 with an 8-byte
// pointer counts as 48 + 20 + 8 = 76.
std::uint64_t measurements::get_storage_mem_usage() const {
    constexpr std::uint64_t csMapNode = 48; // a map entry's bookkeeping
    std::uint64_t bytes = value_pool_->cells.size() * sizeof(granite::expression_value);
    for (auto const* table : {&node_voltage_storage_, &node_charge_storage_}) {
        for (auto const& [name, entry] : *table) {
            bytes += csMapNode + name.capacity() + sizeof(entry);
        }
    }
    // Vectors are counted by capacity, so room reserved but not yet used is included.
    bytes += (node_voltage_cells_.capacity() + node_charge_cells_.capacity()) * sizeof(node_cell);
    for (auto const& [name, cell] : measure_storage_) {
        bytes += csMapNode + name.capacity() + sizeof(cell);
    }
    for (auto const* table :
         {&analysis_storage_, &analysis_param_storage_, &global_param_storage_}) {
        for (auto const& [name, cell] : *table) {
            bytes += csMapNode + name.capacity() + sizeof(cell);
        }
    }
    // Three maps are nested here, and each level adds its own 48: an instance with one kind and
    // one part counts 144 bytes of bookkeeping plus the id, the part name and the entry.
    for (auto const& [id, kinds] : subcircuit_storage_) {
        bytes += csMapNode + sizeof(id);
        for (auto const& [kind, parts] : kinds) {
            bytes += csMapNode;
            for (auto const& [part, entry] : parts)
                bytes += csMapNode + part.capacity() + sizeof(entry);
        }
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

// The number of pieces picks the form. "r1:p:1" is the pin current of pin 1 of r1, "a:temp" an
// analysis parameter, "r1:gm" a device parameter, and "out" a node or a global parameter. An empty
// text or more than three pieces is reported and thrown.
signal measurements::parse_signal(std::string const& text, et_signal_type requested) const {
    signal s;
    // Most signals are one piece, a node: no split into a list of strings.
    bool const one_piece = text.find(':') == std::string::npos;
    auto const pieces = one_piece ? std::vector<std::string>() : split_reference(text);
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
        // "a" and "g" are taken as scope letters before a device name is considered. An output
        // parameter of a device named "a" must therefore use the three-piece form, as in "a:o:gm".
        if (pieces[0] == "a" || pieces[0] == "g") {
            s.name = pieces[1];
            s.kind = pieces[0] == "a" ? evAnalysisParameter : evGlobalParameter;
        } else {
            s.name = pieces[0];
            s.member = pieces[1];
            s.kind = evDeviceParameter;
        }
    } else if (one_piece && !text.empty()) {
        s = node_or_global(text);
    } else {
        voltaic::glError.do_named_packet("MEASUREMENT-2", text);
        throw invalid_measure_expression_var_scope(
            "voltaic::output::invalid_measure_expression_var_scope: Invalid measure expression "
            "variable scope requested: " +
            text);
    }
    // The requested kind replaces the parsed one, while name and member stay. "r1:1" parses as a
    // device parameter, and with evDevicePinCurrent requested it becomes the current of pin 1 of
    // r1. "r1" alone becomes a pin current with an empty member, which get_device_storage reads as
    // the default pin.
    if (requested != evUnknownSignal) {
        s.kind = requested;
    }
    return s;
}

// Nothing is reported here for an unknown name. It comes back as a global parameter and fails
// later, when scope_param_cell finds no such parameter.
signal measurements::node_or_global(std::string const& piece) const {
    // A node by its canonical name; anything else reads as a global parameter.
    signal s;
    s.name = piece;
    s.kind = evGlobalParameter;
    if (circuit != nullptr) {
        // The net's own node is tried first, then one alias step. If "b" is an alias of "a" and
        // has no node, the signal is named "a", so both spellings lead to the same cell.
        circuit_id const& id = circuit->get_names().lookup_id(circuit_id::evNet, piece);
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
    return s;
}

// Parses a reference as seen from inside an instance. With instance "x1", "r1:p:1" means pin 1 of
// "x1.r1" and "p:out" means pin out of x1 itself. The two-piece form has to start with a scope
// letter: there is no "device:parameter" short form as at the top level.
signal measurements::parse_signal_scope_subcircuit(std::string const& instance,
                                                   std::string const& text,
                                                   et_signal_type requested) const {
    signal s;
    auto const pieces = split_reference(text);
    if (pieces.size() == 3) {
        // "w" maps to evHierPower here, because "x1.r1" may be a device or an inner instance;
        // fetch_storage decides which by looking the name up.
        static std::map<std::string, et_signal_type> const letters{{"p", evDevicePinCurrent},
                                                                   {"w", evHierPower},
                                                                   {"o", evDeviceParameter},
                                                                   {"i", evDeviceInstanceParameter},
                                                                   {"m", evDeviceModelParameter}};
        auto const letter = letters.find(pieces[1]);
        if (letter == letters.end()) {
            throw unknown_letter(pieces[1], text);
        }
        s.name = instance + "." + pieces[0];
        s.member = pieces[2];
        s.kind = letter->second;
    } else if (pieces.size() == 2) {
        static std::map<std::string, et_signal_type> const letters{{"p", evHierPinCurrent},
                                                                   {"w", evHierPower},
                                                                   {"i", evSubcircuitParameter},
                                                                   {"a", evAnalysisParameter},
                                                                   {"g", evGlobalParameter}};
        auto const letter = letters.find(pieces[0]);
        if (letter == letters.end()) {
            throw unknown_letter(pieces[0], text);
        }
        // Pin currents, powers and parameters belong to the instance, so its name goes into the
        // signal and the second piece becomes the member. Analysis and global parameters lie
        // outside it: "g:vdd" gives the name "vdd" and no member.
        bool const own = letter->second == evHierPinCurrent || letter->second == evHierPower ||
                         letter->second == evSubcircuitParameter;
        s.name = own ? instance : pieces[1];
        s.member = own ? pieces[1] : std::string();
        s.kind = letter->second;
    } else if (pieces.size() == 1 && !text.empty()) {
        // When a pin current is asked for, a bare word is a pin of the instance: "out" in x1 gives
        // name "x1" and member "out", which fetch_storage joins to "x1:out".
        if (requested == evHierPinCurrent) {
            s.name = instance;
            s.member = text;
        } else {
            // A node as written: the scope does not prefix it.
            s = node_or_global(text);
        }
    } else {
        throw wrong_piece_count(text);
    }
    if (requested != evUnknownSignal) {
        s.kind = requested;
    }
    return s;
}

// The device is already known, so a reference has one or two pieces: in the scope of "m1", "p:d"
// is its pin current at d and "g:vdd" the global parameter vdd. Three pieces are refused as a
// wrong count.
signal measurements::parse_signal_scope_device(std::string const& device_name,
                                               std::string const& text,
                                               et_signal_type requested) const {
    signal s;
    auto const pieces = split_reference(text);
    if (pieces.size() == 2) {
        static std::map<std::string, et_signal_type> const letters{
            {"p", evDevicePinCurrent},     {"w", evDevicePower},
            {"o", evDeviceParameter},      {"i", evDeviceInstanceParameter},
            {"m", evDeviceModelParameter}, {"a", evAnalysisParameter},
            {"g", evGlobalParameter}};
        auto const letter = letters.find(pieces[0]);
        if (letter == letters.end()) {
            throw unknown_letter(pieces[0], text);
        }
        bool const global =
            letter->second == evAnalysisParameter || letter->second == evGlobalParameter;
        s.name = global ? pieces[1] : device_name;
        s.member = global ? std::string() : pieces[1];
        s.kind = letter->second;
    } else if (pieces.size() == 1 && !text.empty()) {
        // With a pin current requested the bare word is taken as a pin name unchecked; an unknown
        // pin is reported once its cell is fetched.
        if (requested == evDevicePinCurrent) {
            s.name = device_name;
            s.member = text;
        } else {
            s = device_piece(device_name, text);
        }
    } else {
        throw wrong_piece_count(text);
    }
    if (requested != evUnknownSignal) {
        s.kind = requested;
    }
    return s;
}

// Decides what a bare word means in a device's scope. The device's own output parameters come
// before nets, so a net with the same name as a parameter is hidden by it. The device has to exist
// even when the word turns out to be a net.
signal measurements::device_piece(std::string const& device_name, std::string const& piece) const {
    signal s;
    circuit_id const id = circuit != nullptr
                              ? circuit->get_names().lookup_id(circuit_id::evDevice, device_name)
                              : circuit_id();
    devices::device* d = nullptr;
    if (!id.empty()) {
        // The exception is folded into a null pointer, so an unknown name and an id without a
        // device end in the same report.
        try {
            d = static_cast<devices::device*>(
                circuit->get_topology_graph().find_device(id).get_device());
        } catch (granite::circuit::invalid_device const&) {
            d = nullptr;
        }
    }
    if (d == nullptr) {
        voltaic::glError.do_named_packet("MEASUREMENT-4", device_name);
        throw invalid_assert_instance(
            "voltaic::output::invalid_assert_instance: Invalid assert instance requested: " +
            device_name);
    }
    // The table is chosen from the device's manifest for the owner's table type. A result of
    // another kind means the device has no table of that type, and its parameter names must not be
    // read for this output.
    output_parameter_table const& table =
        choose_output_table(d->get_device_info_manifest(), owner->owner_table_type());
    if (table.kind != owner->owner_table_type()) {
        throw wrong_table_type(d->get_type_name());
    }
    if (has_parameter(table, piece)) {
        s.name = device_name;
        s.member = piece;
        s.kind = evDeviceParameter;
        return s;
    }
    // Otherwise a net the device's scope sees; a name that is none reads as a parameter.
    s = node_or_global(piece);
    return s;
}

signal measurements::parse_signal(measure_scope const& where, std::string const& text,
                                  et_signal_type requested) const {
    switch (where.type) {
    case measure_scope::evTop:
        return parse_signal(text, requested);
    case measure_scope::evDevice:
        return parse_signal_scope_device(where.name, text, requested);
    case measure_scope::evNet:
        // In a net scope the scope's own name is the signal, and text is not looked at.
        return parse_signal(where.name, requested);
    case measure_scope::evSubcircuit:
        return signal();
    default:
        throw invalid_measure_scope(
            "voltaic::output::invalid_measure_scope: Invalid measure scope");
    }
}

// Turns a signal stored as raw text into a parsed one, in place; signals of other kinds stay as
// they are. For evUnparsedDeviceSignal, name holds the device and member the text to parse.
void measurements::clarify_signal(signal& s) const {
    if (s.kind == evUnparsedSignal) {
        s = parse_signal(s.name);
    } else if (s.kind == evUnparsedDeviceSignal) {
        s = parse_signal_scope_device(s.name, s.member);
    }
}

// Sends the packet and hands the exception back for the caller to throw, so the throw stays
// visible in the parser's control flow and the report is sent once.
invalid_measure_expression_var_scope measurements::unknown_letter(std::string const& letter,
                                                                  std::string const& text) {
    voltaic::glError.do_named_packet("MEASUREMENT-3", letter, text);
    return invalid_measure_expression_var_scope(
        "voltaic::output::invalid_measure_expression_var_scope: Invalid measure expression "
        "variable scope \"" +
        letter + "\" requested: " + text);
}

invalid_measure_expression_var_scope measurements::wrong_piece_count(std::string const& text) {
    voltaic::glError.do_named_packet("MEASUREMENT-2", text);
    return invalid_measure_expression_var_scope(
        "voltaic::output::invalid_measure_expression_var_scope: Invalid measure expression "
        "variable scope requested: " +
        text);
}

// Reports with the owner's output id, so an owner must be set before a device's table is checked.
invalid_output_table_type measurements::wrong_table_type(std::string const& device_type) const {
    voltaic::glError.do_named_packet("OUTPUT-5", device_type, owner->owner_output_id());
    return invalid_output_table_type(
        "voltaic::output::invalid_output_table_type: Invalid output table type for " + device_type);
}

// Finds or makes the cell a signal is read from. The flag in the result is true for values copied
// once when the cell is made (model, instance, subcircuit, analysis and global parameters) and
// false for those that change during a run. For signals read from other measures it also records
// the dependency, so that those are evaluated first.
std::pair<granite::expression_value*, bool>
measurements::fetch_storage(signal const& s, std::string& units, std::string const& measure_name) {
    // Sends the packet before building the exception. It serves references that parse well but
    // name nothing, such as an unknown net or parameter.
    auto no_cell = [&s]() {
        voltaic::glError.do_named_packet("MEASUREMENT-2", s.name);
        return uninitialised(s.name);
    };
    granite::expression_value* cell = nullptr;
    bool fixed = false;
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
    case evDevicePower:
        // An instance name is accepted here too: get_device_storage passes it on to
        // get_subcircuit_storage, which returns the cell of the summing measure. For "x1" and pin
        // "out" the dependency recorded below is "x1:out", for its power it is "x1".
        cell = get_device_storage(s.name, s.kind, s.member, units);
        // A subcircuit instance's pin current or power is a summing measure to evaluate first.
        if (s.kind != evDeviceParameter && names_instance(s.name)) {
            tree_.add_measure_dependency(
                measure_name, s.kind == evDevicePinCurrent ? s.name + ":" + s.member : s.name);
        }
        break;
    case evHierPinCurrent: {
        // Joined the way the hierarchical sums are named, so that the cell and the dependency
        // refer to the same measure.
        std::string const key = s.name + ":" + s.member;
        cell = get_hier_pin_current_storage(key);
        tree_.add_measure_dependency(measure_name, key);
        units = "amps";
        break;
    }
    case evHierPower:
        // The subcircuit scope's power forms: a device's own power, or an instance's sum.
        if (names_instance(s.name)) {
            cell = get_hier_power_storage(s.name);
            tree_.add_measure_dependency(measure_name, s.name);
            units = "watts";
        } else {
            // A plain device is asked for under evDevicePower, not under the signal's own kind, so
            // it shares the cell with a direct request for that device's power.
            cell = get_device_storage(s.name, evDevicePower, s.member, units);
        }
        break;
    case evDeviceModelParameter:
    case evDeviceInstanceParameter:
        cell = get_device_storage(s.name, s.kind, s.member, units);
        fixed = true;
        break;
    case evSubcircuitParameter:
        cell = get_subcircuit_storage(s.name, s.kind, s.member, units);
        fixed = true;
        break;
    case evMeasureWaveform:
    case evMeasurePoint:
        // The measure need not exist yet: its cell is made on demand, and the dependency settles
        // the order of evaluation. Measures can thus refer to others that are defined later.
        tree_.add_measure_dependency(measure_name, s.name);
        cell = get_measure_storage(s.name);
        break;
    case evAnalysisParameter:
        cell = get_analysis_param_storage(s.name);
        fixed = true;
        break;
    case evGlobalParameter:
        cell = get_global_param_storage(s.name);
        fixed = true;
        break;
    case evUnparsedSignal:
        // The raw text is parsed now, and the resulting signal goes through the same switch again.
        return fetch_storage(parse_signal(s.name), units, measure_name);
    case evUnparsedDeviceSignal:
        return fetch_storage(parse_signal_scope_device(s.name, s.member), units, measure_name);
    case evDeviceNoiseVoltage:
    case evDeviceNoiseCurrent:
    case evAnalysisResult:
    case evUnknownSignal:
        // No reference text gives these kinds: a caller's fault, not the netlist's.
        throw uninitialised(s.name);
    default:
        if (static_cast<std::int32_t>(s.kind) == 19) {
            throw uninitialised(s.name);
        }
        throw no_cell();
    }
    // The storage getters return null for a net, parameter or scope they do not find; here that
    // becomes one report and one exception.
    if (cell == nullptr) {
        throw no_cell();
    }
    return {cell, fixed};
}

// For callers that have no use for the unit, such as the expression binding and the hierarchical
// sums.
std::pair<granite::expression_value*, bool>
measurements::fetch_storage(signal const& s, std::string const& measure_name) {
    std::string units;
    return fetch_storage(s, units, measure_name);
}

// Asking for the cell also registers the need, because needs_analysis_output tests for the name in
// this table. A null goes in first and is replaced only for a new name, so a known name takes one
// lookup and adds no cell to the pool.
granite::expression_value* measurements::get_analysis_storage(std::string const& name) {
    auto [it, inserted] = analysis_storage_.try_emplace(name, nullptr);
    if (inserted) {
        it->second = new_cell();
    }
    return it->second;
}

// The answer holds for the expressions bound so far; one bound later can still turn it to true.
bool measurements::needs_analysis_output(std::string const& name) const {
    return analysis_storage_.count(name) != 0;
}

granite::expression_value* measurements::get_analysis_param_storage(std::string const& name) {
    return scope_param_cell(analysis_scope, analysis_param_storage_, name);
}

granite::expression_value* measurements::get_global_param_storage(std::string const& name) {
    return scope_param_cell(task_scope, global_param_storage_, name);
}

// Gives a parameter of a scope as a cell, or null when there is no scope, no such name, or a value
// that is neither a number nor an expression. The table is touched after these checks, so a
// refused name leaves no entry.
granite::expression_value*
measurements::scope_param_cell(granite::scope const* where,
                               std::map<std::string, granite::expression_value*>& table,
                               std::string const& name) {
    if (where == nullptr || where->get_params().count(name) == 0 ||
        !(where->is_double(name) || where->is_expression(name))) {
        return nullptr;
    }
    auto [it, inserted] = table.try_emplace(name, nullptr);
    if (inserted) {
        it->second = new_cell();
        // The value is read once, when the cell is made. Later requests return the same cell
        // without looking at the scope's value again, which is why fetch_storage marks these
        // signals as fixed.
        it->second->set_double(where->get_double(name));
    }
    return it->second;
}

// Does not check that a measure of this name exists. The table is shared with the hierarchical
// sums, so the name "x1:out" leads to the same cell from both sides.
granite::expression_value* measurements::get_measure_storage(std::string const& name) {
    auto [it, inserted] = measure_storage_.try_emplace(name, nullptr);
    if (inserted) {
        it->second = new_cell();
    }
    return it->second;
}

// Returns one shared cell per net, or null when there is no circuit or the name leads to no node;
// reporting is left to the caller. A new cell is entered in three places: the table by name, the
// list that the fills walk, and the watch.
granite::expression_value* measurements::get_node_voltage_storage(std::string const& reference) {
    if (circuit == nullptr) {
        return nullptr;
    }
    if (reference.find(':') == std::string::npos) {
        // A net's own name, bound before, reads as that net again: many expressions name the
        // same few nets, and the parse and the two lookups would find the same cell.
        if (auto const known = node_voltage_storage_.find(reference);
            known != node_voltage_storage_.end()) {
            // The reader has to be noted on this short path as well, or the watch would not learn
            // that another expression reads the net.
            voltage_watch_->read_by(known->second.position, resolving_);
            return known->second.cell;
        }
    }
    signal const s = parse_signal(reference);
    std::string name = s.name;
    // A pin reference stands for the net named after device and pin: "m1:p:d" is looked up as the
    // net "m1.d".
    if (s.kind == evDevicePinCurrent) {
        name =
            circuit->get_names().lookup_id(circuit_id::evNet, s.name + "." + s.member).get_name();
    }
    circuit_id const& id = circuit->get_names().lookup_id(circuit_id::evNet, name);
    granite::circuit::node const* n = circuit->get_nodes().find_node(id);
    if (n == nullptr) {
        return nullptr;
    }
    // The key is the net's canonical name, not the reference as written, so an alias gets the cell
    // its net already has. The short path above therefore finds canonical names, while an alias is
    // parsed each time.
    auto [it, inserted] = node_voltage_storage_.try_emplace(name);
    if (inserted) {
        it->second.index = n->get_index();
        it->second.cell = new_cell();
        // The cell is complex from the start in an AC, stability or transfer function run, before
        // the first solution is written into it.
        if (owner != nullptr && complex_analysis(owner->owner_output_id().kind)) {
            it->second.cell->set_complex({1.0, 1.0});
        }
        // The watch's size before the add is the position the new cell is about to take. With 4
        // cells watched the new one gets position 4, so this line must stay ahead of the add.
        it->second.position = static_cast<std::uint32_t>(voltage_watch_->size());
        // The list takes a copy of the entry, so index, cell and position must be set before this
        // line; later changes in the table would not reach the copy.
        node_voltage_cells_.push_back(it->second);
        voltage_watch_->add(it->second.cell, it->second.index);
    }
    voltage_watch_->read_by(it->second.position, resolving_);
    return it->second.cell;
}

// Takes a plain net name: unlike the voltages, the reference is not parsed and aliases are not
// followed. These cells are not watched either and are filled by set_node_charge_values alone.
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
        node_charge_cells_.push_back(it->second);
    }
    return it->second.cell;
}

// Finds or makes the cell for one value of a device. The name is tried as a device first and then
// as a subcircuit instance, so a device wins if both exist. The cell is created after the checks
// for its kind have passed, and is then wired to whatever writes it or given its constant value.
granite::expression_value* measurements::get_device_storage(std::string const& name,
                                                            et_signal_type kind,
                                                            std::string const& part,
                                                            std::string& units) {
    circuit_id const id = circuit != nullptr
                              ? circuit->get_names().lookup_id(circuit_id::evDevice, name)
                              : circuit_id();
    if (id.empty()) {
        circuit_id const instance =
            circuit != nullptr ? circuit->get_names().lookup_id(circuit_id::evSubcircuit, name)
                               : circuit_id();
        if (instance.empty()) {
            throw missing_instance(name);
        }
        return get_subcircuit_storage(name, kind, part, units);
    }
    // The lookup creates an empty entry. If a check below throws, the entry stays with a null
    // cell, and the next request goes through the checks and reports again.
    device_cell& entry = device_storage_[id][kind][part];
    if (entry.cell != nullptr) {
        return entry.cell;
    }
    devices::device* d = nullptr;
    try {
        d = static_cast<devices::device*>(
            circuit->get_topology_graph().find_device(id).get_device());
    } catch (granite::circuit::invalid_device const&) {
        d = nullptr;
    }
    if (d == nullptr) {
        throw missing_instance(name);
    }
    // The owner is needed from here on, for the analysis kind and for the table type.
    bool const complex_run = complex_analysis(owner->owner_output_id().kind);
    // Called by the parameter, current and power cases alone. Model and instance parameters do not
    // come from an output table, so they can be read whatever table type the owner uses.
    auto checked_table = [&]() -> output_parameter_table const& {
        output_parameter_table const& table =
            choose_output_table(d->get_device_info_manifest(), owner->owner_table_type());
        if (table.kind != owner->owner_table_type()) {
            throw wrong_table_type(d->get_type_name());
        }
        return table;
    };
    switch (kind) {
    case evDeviceParameter:
    case evDevicePinCurrent: {
        output_parameter_table const& table = checked_table();
        device* x = owner->fetch_device(id, d);
        output_parameter const* p = nullptr;
        std::string pin = part;
        if (kind == evDeviceParameter) {
            // The table's own exception is translated, so the user sees which parameter of which
            // device was asked for.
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
            // An empty pin, as in a current of "r1" without a pin, is replaced by the kind's
            // default. If that is "1", the nested call makes the cell for "1", and both the empty
            // entry and the "1" entry point to it. The nested pin is not empty, so the recursion
            // ends there.
            if (pin.empty()) {
                pin = default_pin_current(d->get_device_info_manifest());
                // The extractor writes one cell per pin: the default pin's own, shared.
                if (!pin.empty()) {
                    // The nested call adds a second part to the same table while entry refers to
                    // the first one. The container must keep references valid across an insert.
                    entry.cell = get_device_storage(name, kind, pin, units);
                    return entry.cell;
                }
            }
            p = find_pin_current(table, pin);
            if (p == nullptr) {
                voltaic::glError.do_named_packet("MEASUREMENT-5.2", pin, name);
                throw invalid_measure_device_pin_current(
                    "voltaic::output::invalid_measure_device_pin_current: Invalid measure device "
                    "pin current \"" +
                    pin + "\" requested: " + name);
            }
        }
        entry.cell = new_cell();
        entry.return_type = p->value_type;
        units = kind == evDevicePinCurrent ? "amps" : p->unit;
        // Pin currents alone are made complex here; a device parameter keeps the plain form of a
        // new cell.
        if (kind == evDevicePinCurrent && complex_run) {
            entry.cell->set_complex({1.0, 1.0});
        }
        // Hands the cell to the device's list of parameters or pin currents. The entry must hold
        // the cell by now, since it is passed on as the place the output variable is tied to.
        x->add_outvar(kind == evDeviceParameter ? x->parameters : x->pin_currents, pin, *p, false,
                      entry.cell);
        return entry.cell;
    }
    case evDevicePower: {
        output_parameter_table const& table = checked_table();
        // The table's state decides: 0 has a power to extract, 1 reads as zero, and other values
        // are reported as an invalid request.
        if (table.power_state == 0) {
            device* x = owner->fetch_device(id, d);
            output_parameter const& power = table.get_power();
            entry.cell = new_cell();
            entry.return_type = power.value_type;
            units = "watts";
            x->power.parameter = &power;
            if (x->power.value == nullptr) {
                x->power.value = entry.cell;
            }
            // Marks the device as having a power to be read, next to the parameter and the cell
            // set above.
            x->has_power = true;
            if (complex_run) {
                entry.cell->set_complex({1.0, 1.0});
            }
            return entry.cell;
        }
        if (table.power_state == 1) {
            // A kind that dissipates nothing reads 0.
            entry.cell = new_cell();
            if (complex_run) {
                entry.cell->set_complex({0.0, 0.0});
            }
            return entry.cell;
        }
        voltaic::glError.do_named_packet("MEASUREMENT-5.5", name);
        throw invalid_measure_device_power(
            "voltaic::output::invalid_measure_device_power: Invalid measure device power "
            "requested: " +
            name);
    }
    case evDeviceModelParameter:
    case evDeviceInstanceParameter: {
        bool const model = kind == evDeviceModelParameter;
        // A model parameter is looked up in the model's table and read from the model card; an
        // instance parameter is looked up and read on the device itself.
        granite::circuit::parameter_table const* table =
            model ? d->get_model_table() : d->get_parameter_table();
        granite::circuit::parameter const* p =
            table != nullptr ? table->find_parameter(part) : nullptr;
        granite::circuit::model const* card = d->model_card();
        // A model parameter also needs a card, since its value is read from there. A device whose
        // kind has the parameter but which has no card fails like one with an unknown parameter.
        if (p == nullptr || (model && card == nullptr)) {
            // Each failure is named after what was asked for.
            voltaic::glError.do_named_packet(model ? "MEASUREMENT-5.3" : "MEASUREMENT-5.4", part,
                                             name);
            if (model) {
                throw invalid_measure_model_parameter(
                    "voltaic::output::invalid_measure_model_parameter: Invalid measure model "
                    "parameter \"" +
                    part + "\" requested: " + name);
            }
            throw invalid_measure_instance_parameter(
                "voltaic::output::invalid_measure_instance_parameter: Invalid measure instance "
                "parameter \"" +
                part + "\" requested: " + name);
        }
        entry.cell = new_cell();
        entry.return_type = 1;
        units = p->unit;
        // Copied once, when the cell is made, and not tied to the device's outputs: the value the
        // cell then holds is the one its readers see throughout.
        entry.cell->set_double(model ? card->get_double_parameter(p->id)
                                     : d->get_netlist_value(p->id));
        return entry.cell;
    }
    default:
        // Kinds that are no device value give null, which fetch_storage turns into its report.
        return nullptr;
    }
}

// Reached directly for subcircuit parameters, and from get_device_storage when a name is an
// instance and not a device. Currents and powers are passed on to the hierarchical sums; a
// parameter is copied from the instance's scope.
granite::expression_value* measurements::get_subcircuit_storage(std::string const& name,
                                                                et_signal_type kind,
                                                                std::string const& part,
                                                                std::string& units) {
    circuit_id const id = circuit != nullptr
                              ? circuit->get_names().lookup_id(circuit_id::evSubcircuit, name)
                              : circuit_id();
    if (id.empty()) {
        voltaic::glError.do_named_packet("MEASUREMENT-4", name);
        throw invalid_assert_instance(
            "voltaic::output::invalid_assert_instance: Invalid assert instance requested: " + name);
    }
    // As in the device table, an entry whose check fails keeps its null cell and is tried again on
    // the next request.
    device_cell& entry = subcircuit_storage_[id][kind][part];
    if (entry.cell != nullptr) {
        return entry.cell;
    }
    granite::circuit::subcircuit const* record = circuit->get_subcircuits().find_subcircuit(id);
    if (record == nullptr) {
        throw granite::circuit::invalid_id(name);
    }
    switch (kind) {
    case evSubcircuitParameter:
        // The parameter must be held as a number in the instance's scope. One held as an
        // expression is refused here, while scope_param_cell takes both.
        if (record->scope.get_params().count(part) != 0 && record->scope.is_double(part)) {
            entry.cell = new_cell();
            entry.return_type = 1;
            entry.cell->set_double(record->scope.get_double(part));
            return entry.cell;
        }
        voltaic::glError.do_named_packet("MEASUREMENT-5.4", part, name);
        throw invalid_measure_instance_parameter(
            "voltaic::output::invalid_measure_instance_parameter: Invalid measure instance "
            "parameter \"" +
            part + "\" requested: " + name);
    // An instance has no output parameters, so "x1:gm" ends here when x1 is a subcircuit.
    case evDeviceParameter:
        voltaic::glError.do_named_packet("MEASUREMENT-5.1", part, name);
        throw invalid_measure_device_parameter(
            "voltaic::output::invalid_measure_device_parameter: Invalid measure device "
            "parameter \"" +
            part + "\" requested: " + name);
    case evDevicePinCurrent:
        units = "amps";
        // The same cell is now known to two tables: to measure_storage_ as "x1:out", and to this
        // one by id, kind and pin. The dependency is recorded by fetch_storage, which knows the
        // measure that reads it.
        entry.cell = get_hier_pin_current_storage(name + ":" + part);
        return entry.cell;
    case evDevicePower:
        units = "watts";
        // An instance has one total power, so the part does not go into the name of the sum.
        entry.cell = get_hier_power_storage(name);
        return entry.cell;
    default:
        // The cell is still null at this point, so a request such as "x1:m:vth" on an instance is
        // reported by the caller.
        return entry.cell;
    }
}

// The device is ruled out first, in line with get_device_storage: a name that is both counts as a
// device, and no dependency on a sum is added for it.
bool measurements::names_instance(std::string const& name) const {
    return circuit != nullptr &&
           circuit->get_names().lookup_id(circuit_id::evDevice, name).empty() &&
           !circuit->get_names().lookup_id(circuit_id::evSubcircuit, name).empty();
}

// Both outcomes stop the caller. With punch_select set to "warning" the non-fatal exception is
// thrown from here; otherwise the fatal one is returned for the caller to throw. The separate
// types let a handler skip the measure in one case and stop in the other.
invalid_assert_instance measurements::missing_instance(std::string const& name) const {
    std::string const text =
        "voltaic::output::invalid_assert_instance: Invalid assert instance requested: " + name;
    if (punch_select_is("warning")) {
        voltaic::glWarning.do_named_packet("MEASUREMENT-4.1", name);
        throw invalid_assert_instance_notfatal(text);
    }
    voltaic::glError.do_named_packet("MEASUREMENT-4", name);
    return invalid_assert_instance(text);
}

// Gives each unbound name of the expression a cell and returns true when the values behind them
// are all fixed, so that the expression can be treated as a constant. An expression with nothing
// left to bind returns true as well.
bool measurements::resolve_expression(granite::expression& e, std::string const& measure_name) {
    namespace ei = granite::expression_impl;
    bool fixed = true;
    // Names without a cell are reported one by one and the walk goes on, so one pass lists them
    // together; the exception follows after the loop.
    bool missing = false;
    for_each_unbound(e, [&](std::uint32_t kind, std::string const& name) {
        // Names of the special kinds carry three leading characters that are not part of the
        // reference: a seven-character name leaves its last four. A name of three characters or
        // fewer leaves an empty text. Plain names are used whole.
        std::string const rest = name.size() > 3 ? name.substr(3) : std::string();
        granite::expression_value* cell = nullptr;
        switch (kind) {
        case ei::param::evBranch: {
            // For the text "r1:1" the parse gives device r1 and member 1 with the kind forced to a
            // pin current. If r1 is an instance, fetch_storage adds the dependency on its sum.
            auto const [found, constant] =
                fetch_storage(parse_signal(rest, evDevicePinCurrent), measure_name);
            cell = found;
            fixed = fixed && constant;
            break;
        }
        case ei::param::evHierCurrent:
            // These cases go past fetch_storage, so the dependency has to be recorded here by
            // hand. Without it the sum could be evaluated after the measure that reads it.
            tree_.add_measure_dependency(measure_name, rest);
            cell = get_hier_pin_current_storage(rest);
            fixed = false;
            break;
        case ei::param::evNode:
            cell = get_node_voltage_storage(rest);
            fixed = false;
            break;
        case ei::param::evCharge:
            cell = get_node_charge_storage(rest);
            fixed = false;
            break;
        case ei::param::evMeasure:
            tree_.add_measure_dependency(measure_name, rest);
            cell = get_measure_storage(rest);
            fixed = false;
            break;
        case ei::param::evAnalysis:
            // This request is also what makes needs_analysis_output answer true for the name.
            cell = get_analysis_storage(rest);
            fixed = false;
            break;
        case ei::param::evNormal: {
            // A plain name can turn out to be a node, a device value or a parameter, so the parsed
            // signal alone decides whether it is fixed.
            auto const [found, constant] = fetch_storage(parse_signal(name), measure_name);
            cell = found;
            fixed = fixed && constant;
            break;
        }
        default:
            throw invalid_measure_expression_var(
                "voltaic::output::invalid_measure_expression_var: Invalid measure expression "
                "variable requested: " +
                name);
        }
        if (cell == nullptr) {
            voltaic::glError.do_named_packet("MEASUREMENT-1", name, e.get_text());
            missing = true;
            // Leaves the callback for this name alone; the remaining names are still visited.
            return;
        }
        // The expression keeps the pointer and reads the cell at each evaluation, so new results
        // reach it without binding again. A bound name is skipped by later calls.
        e.set_variable_ptr(name, cell);
    });
    if (missing) {
        throw invalid_measure_expression_var(
            "voltaic::output::invalid_measure_expression_var: Invalid measure expression variable "
            "requested: " +
            e.get_text());
    }
    return fixed;
}

// An empty device name falls back to the top-level rules. Otherwise names are read in the device's
// scope, while nodes and charges keep their full names, as the empty prefix shows. Hierarchical
// currents are refused, since a device has no instances below it.
bool measurements::resolve_expression_scope_device(std::string const& device_name,
                                                   granite::expression& e,
                                                   std::string const& measure_name) {
    if (device_name.empty()) {
        return resolve_expression(e, measure_name);
    }
    auto const parse = [&](std::string const& text, bool pin) {
        return pin ? parse_signal_scope_device(device_name, text, evDevicePinCurrent)
                   : parse_signal_scope_device(device_name, text);
    };
    return resolve_scoped(e, measure_name, parse, "", false);
}

// Works like the device scope, but special node, charge and hierarchical current names get the
// instance as a prefix: in "x1" the node "out" is looked up as "x1.out". An empty instance name
// falls back to the top level.
bool measurements::resolve_expression_scope_subcircuit(std::string const& instance,
                                                       granite::expression& e,
                                                       std::string const& measure_name) {
    if (instance.empty()) {
        return resolve_expression(e, measure_name);
    }
    auto const parse = [&](std::string const& text, bool pin) {
        return pin ? parse_signal_scope_subcircuit(instance, text, evHierPinCurrent)
                   : parse_signal_scope_subcircuit(instance, text);
    };
    return resolve_scoped(e, measure_name, parse, instance + ".", true);
}

// The common loop of the two scopes, which differ in the parse function, the prefix and whether
// hierarchical currents are accepted. Unlike the top-level version it throws at the first name
// without a cell, and it does not accept analysis results.
bool measurements::resolve_scoped(granite::expression& e, std::string const& measure_name,
                                  std::function<signal(std::string const&, bool)> const& parse,
                                  std::string const& node_prefix, bool hier_currents) {
    namespace ei = granite::expression_impl;
    bool fixed = true;
    for_each_unbound(e, [&](std::uint32_t kind, std::string const& name) {
        std::string const rest = name.size() > 3 ? name.substr(3) : std::string();
        granite::expression_value* cell = nullptr;
        switch (kind) {
        case ei::param::evBranch:
        case ei::param::evNormal: {
            bool const pin = kind == ei::param::evBranch;
            // Names of these two kinds get no prefix here; placing them in the scope is the parse
            // function's task. A plain word that names a node in a subcircuit scope is thus looked
            // up as written.
            auto const [found, constant] =
                fetch_storage(parse(pin ? rest : name, pin), measure_name);
            cell = found;
            fixed = fixed && constant;
            break;
        }
        case ei::param::evHierCurrent:
            if (!hier_currents) {
                throw unsupported_variable(name);
            }
            // The same prefixed name must go to both calls, or the dependency would point to
            // another measure than the cell: in "x1" the text "x2:out" becomes "x1.x2:out".
            tree_.add_measure_dependency(measure_name, node_prefix + rest);
            cell = get_hier_pin_current_storage(node_prefix + rest);
            fixed = false;
            break;
        case ei::param::evNode:
            cell = get_node_voltage_storage(node_prefix + rest);
            fixed = false;
            break;
        case ei::param::evCharge:
            cell = get_node_charge_storage(node_prefix + rest);
            fixed = false;
            break;
        case ei::param::evMeasure:
            // Measures share one set of names, so the scope's prefix is left out.
            tree_.add_measure_dependency(measure_name, rest);
            cell = get_measure_storage(rest);
            fixed = false;
            break;
        default:
            throw unsupported_variable(name);
        }
        if (cell == nullptr) {
            throw unbound_variable(name, e);
        }
        e.set_variable_ptr(name, cell);
    });
    return fixed;
}

// Picks the binding rules by the scope's type. A net scope names a signal and holds no expression,
// so it is refused.
bool measurements::resolve_expression(measure_scope const& where, granite::expression& e,
                                      std::string const& measure_name) {
    switch (where.type) {
    case measure_scope::evTop:
        return resolve_expression(e, measure_name);
    case measure_scope::evSubcircuit:
        return resolve_expression_scope_subcircuit(where.name, e, measure_name);
    case measure_scope::evDevice:
        return resolve_expression_scope_device(where.name, e, measure_name);
    case measure_scope::evNet:
        throw invalid_measure_scope(
            "voltaic::output::invalid_measure_scope: Invalid measure scope");
    default:
        if (static_cast<std::int32_t>(where.type) == 4) {
            throw invalid_measure_scope(
                "voltaic::output::invalid_measure_scope: Invalid measure scope");
        }
        return false;
    }
}

// Builds the exception without a packet, in contrast to unbound_variable, which sends one first.
invalid_measure_expression_var measurements::unsupported_variable(std::string const& name) {
    return invalid_measure_expression_var(
        "voltaic::output::invalid_measure_expression_var: Invalid measure expression variable "
        "requested: " +
        name);
}

invalid_measure_expression measurements::unbound_variable(std::string const& name,
                                                          granite::expression const& e) {
    voltaic::glError.do_named_packet("MEASUREMENT-1", name, e.get_text());
    return invalid_measure_expression(
        "voltaic::output::invalid_measure_expression: Invalid measure expression requested: " +
        e.get_text());
}

// The measures read their nets through the node cells, filled from the solution itself: the
// saved node values of the record (every net, under "vavo") are not copied again.
void measurements::extract_node_results(node_results const& results) {
    // Without a solution nothing is written, and the cells keep the values of the point before.
    solver::results const* solved = results.results;
    if (solved == nullptr) {
        return;
    }
    // The owner's flag tells how the solution is laid out, one number or two per node, and so
    // which fill may read it.
    if (owner != nullptr && owner->owner_complex_results()) {
        set_complex_node_values(*solved);
    } else {
        set_node_values(*solved);
    }
}

void measurements::set_node_values(solver::results const& results) {
    set_node_voltage_values(results.solutions);
    // Charges are read when some expression asked for one; otherwise results.charges is not
    // touched.
    if (!node_charge_cells_.empty())
        set_node_charge_values(results.charges);
}

// Fills the voltages alone; charge cells are not written on this path.
void measurements::set_complex_node_values(solver::results const& results) {
    set_complex_node_voltage_values(results.solutions);
}

void measurements::set_node_voltage_values(double const* const* values) {
    // The argument points to the pointer of the solution array, so both levels are tested before a
    // value is read.
    if (values == nullptr || *values == nullptr) {
        return;
    }
    // A watched fill writes the same cells (a copy of the store that made cells of its own
    // walks its own list).
    if (voltage_watch_->size() == node_voltage_cells_.size() && voltage_watch_->fill(*values)) {
        return;
    }
    for (node_cell const& entry : node_voltage_cells_) {
        // The index is the node's place in the solution array, taken when the cell was made. The
        // array must therefore come from the circuit the cells were bound against.
        entry.cell->set_double((*values)[entry.index]);
    }
    // Tells the watch that its cells were written without it, so this has to follow the loop.
    voltage_watch_->written_elsewhere();
}

bool measurements::voltage_fill_watched() const {
    return voltage_watch_->held();
}

void measurements::set_node_charge_values(double const* const* values) {
    if (values == nullptr || *values == nullptr) {
        return;
    }
    // Charges have no watch, so the whole list is written at every call.
    for (node_cell const& entry : node_charge_cells_) {
        entry.cell->set_double((*values)[entry.index]);
    }
}

void measurements::set_complex_node_voltage_values(double const* const* values) {
    if (values == nullptr || *values == nullptr) {
        return;
    }
    for (node_cell const& entry : node_voltage_cells_) {
        // Real and imaginary parts lie side by side, so each node takes two places: index 3 reads
        // elements 6 and 7. The array must hold twice as many numbers as there are nodes.
        entry.cell->set_complex({(*values)[2 * entry.index], (*values)[2 * entry.index + 1]});
    }
    // The complex fill goes around the watch, which must be told just as after the real loop.
    voltage_watch_->written_elsewhere();
}

} // namespace voltaic::output
