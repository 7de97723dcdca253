// The circuit tables the user asks for with netlist options (device, model and subcircuit
// parameters, the node table, node capacitances and node resistances), published as events
// for the parameter output plug-in, and the debug printouts of nodes and vectors.
#include "voltaic/solver/circuit.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/devices/analysis_visitors.h"
#include "voltaic/output/events.h"
#include "voltaic/output/listing_records.h"

#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/flattened.h"
#include "osprey/options.h"
#include "osprey/plugin_manager.h"

#include <boost/format.hpp>

#include <algorithm>
#include <iostream>
#include <limits>
#include <sstream>

namespace voltaic::solver {

namespace {

osprey::options& opts() {
    return osprey::options::instance();
}

constexpr char const* csParameterPlugin = "voltaic_parameter_output";

// The tables are written by the parameter output plug-in, which subscribes to their events.
void ensure_parameter_plugin() {
    // The option tables below call this before they fire, because an event fired with no
    // subscriber would reach nobody. The loaded test lets every table call it without loading the
    // plug-in a second time.
    auto& manager = osprey::plugin_manager::instance();
    if (!manager.is_loaded(csParameterPlugin))
        manager.load_plugin(csParameterPlugin);
}

char const* kind_text(granite::circuit::node const& nd, granite::circuit::node::et_type type,
                      char const* set, char const* clear) {
    return nd.is_type(type) ? set : clear;
}

} // namespace

// Does nothing unless the "list" option is set. The visitor holds a reference to the local tree
// and fills it device by device, and the finished tree then goes out with the event. The tree
// lives on this stack frame, so the pointer handed out is good only until this method returns.
void circuit::output_parameters(bool is_change, std::uint64_t change) {
    if (!opts().get_option_as<bool>("list"))
        return;
    ensure_parameter_plugin();
    output::parameter_listing tree;
    devices::output_parameters_visitor v(tree);
    fc->get_devices().foreach_group("granite::all_devices", v);
    output::events::nsDeviceParameters.fire(&tree, is_change, change);
}

void circuit::output_model_parameters(bool is_change, std::uint64_t change) {
    if (!opts().get_option_as<bool>("mod"))
        return;
    ensure_parameter_plugin();
    output::parameter_listing tree;
    devices::model_map_visitor v(tree);
    fc->get_devices().foreach_group("granite::all_devices", v);
    output::events::nsModelParameters.fire(&tree, is_change, change);
}

// Works from the flattened subcircuit records instead of a device visitor: one entry per instance,
// holding its parameters and its pins together in one map of mixed values.
void circuit::output_subckt_parameters(bool is_change, std::uint64_t change) {
    if (!opts().get_option_as<bool>("subckt"))
        return;
    ensure_parameter_plugin();
    output::parameter_listing tree;
    auto const& subcircuits = fc->get_subcircuits();
    for (auto const& instance : subcircuits.get_subcircuit_ids()) {
        auto const* record = subcircuits.find_subcircuit(instance);
        // An id listed by the container must have a record. If one does not, the whole table is
        // given up with an exception and no event fires.
        if (record == nullptr)
            throw granite::circuit::invalid_id(instance);
        std::map<std::string, boost::any> values;
        for (auto const& [name, p] : record->scope.get_params()) {
            // The type number picks the getter: 0, 2 and 3 are read as numbers and 1 as text. A
            // parameter of another type is left out of the listing.
            if (p.type == 0 || p.type == 2 || p.type == 3)
                values[name] = record->scope.get_double(name);
            else if (p.type == 1)
                values[name] = record->scope.get_string(name);
        }
        // Pins share the map with the parameters, and the prefix keeps them apart: a pin "a" is
        // stored under "pin: a", so it cannot overwrite a parameter named "a".
        for (auto const& pin : record->pins)
            values["pin: " + pin.name] = pin.node;
        // Grouped first by the record's name and then by the instance's name. The values are
        // moved, so the map must not be read after this line.
        tree[record->name][std::string(instance.get_name())] = std::move(values);
    }
    output::events::nsSubcktParameters.fire(&tree, is_change, change);
}

// Maps each net name to the names of the devices on it. It starts at index 0, unlike the
// resistance map and the printout below, so that node's net is listed too. Without a circuit the
// table comes back empty.
output::node_table_listing circuit::get_node_map() const {
    output::node_table_listing table;
    if (fc == nullptr)
        return table;
    auto& g = fc->get_topology_graph();
    std::uint64_t const n = num_nodes();
    for (std::uint64_t i = 0; i < n; ++i) {
        auto const& node_id = fc->get_nodes().get_id(i);
        // A node can be in the node table without having a net in the graph. The test has to come
        // before find_net, and such nodes get no row.
        if (!g.has_net(node_id))
            continue;
        auto net = g.find_net(node_id);
        // A set, so a device with two pins on the same net appears once.
        std::set<std::string> names;
        for (auto const& entry : net.get_devices(true))
            names.emplace(entry.second->get_id().get_name());
        table.emplace(node_id.get_name(), std::move(names));
    }
    return table;
}

void circuit::output_node_table(bool is_change, std::uint64_t change) {
    if (!opts().get_option_as<bool>("node"))
        return;
    ensure_parameter_plugin();
    auto table = get_node_map();
    output::events::nsNodeTable.fire(&table, is_change, change);
}

// Returns true when the largest capacitance is above "capmax". The table is published before that
// test, so it is available even when the answer is true. Being equal to the limit passes: 1e-12
// against a capmax of 1e-12 gives false. The capacitances are collected in stamp_matrices under
// the same "cap" option, so that step must come first.
bool circuit::output_cap_table(std::string const& title) {
    if (!opts().get_option_as<bool>("cap"))
        return false;
    ensure_parameter_plugin();
    double largest = 0.0;
    auto table = capacitances.get_cap_table(largest);
    double const capmax = opts().get_option_as<double>("capmax");
    output::events::nsNodeCapacitance.fire(&table, &title, capmax);
    if (capmax < largest) {
        glError.do_named_packet("ANAL-14", largest, capmax);
        return true;
    }
    return false;
}

// Fills the map on first use with a zero for each node that has a net, and returns the member
// itself, so values written through the reference are what output_node_resist reads. Once it has
// entries it is not rebuilt, even if the nodes change.
std::map<std::int32_t, double>& circuit::get_node_resist_map() {
    if (!node_resistances.empty())
        return node_resistances;
    auto const& g = fc->get_topology_graph();
    std::uint64_t const n = num_nodes();
    for (std::uint64_t i = 1; i < n; ++i) {
        // Going back from the node's name to a net id drops nodes whose name is not a registered
        // net; the graph test then drops nets that have no vertex.
        auto const& net = fc->get_names().lookup_id(granite::circuit::id::evNet, get_node_name(i));
        if (!net.empty() && g.has_net(net))
            node_resistances[static_cast<std::int32_t>(i)] = 0.0;
    }
    return node_resistances;
}

// Reads node_resistances as it stands and does not fill it, so get_node_resist_map must have run
// before. Unlike the other tables it asks no on/off option: each call fires the event.
void circuit::output_node_resist(std::string const& title) {
    ensure_parameter_plugin();
    output::td_node_resist_struct record;
    record.resmax = opts().get_option_as<double>("resmax");
    record.label = title;
    for (auto const& [index, value] : node_resistances) {
        std::string const name = get_node_name(static_cast<std::uint64_t>(index));
        // A strictly larger value starts a new set of names and an equal one joins it: with the
        // maximum at 5, a node at 9 leaves only its own name, and a second node at 9 makes two.
        if (value > record.max_resistance) {
            record.max_resistance = value;
            record.max_nodes = {name};
        } else if (value == record.max_resistance) {
            record.max_nodes.insert(name);
        }
        // A separate test, not an else of the maximum's, because one value can be both the largest
        // and the smallest, as when there is a single node.
        if (value < record.min_resistance) {
            record.min_resistance = value;
            record.min_nodes = {name};
        } else if (value == record.min_resistance) {
            record.min_nodes.insert(name);
        }
        record.max_name_length = std::max<std::uint64_t>(record.max_name_length, name.size());
        record.resistances[name] = value;
    }
    if (record.max_resistance > record.resmax)
        glWarning.do_named_packet("SOLVER-10", record.resmax);
    output::events::nsNodeResistance.fire(&record);
}

void circuit::output(double const* x) const {
    output(x, nullptr);
}

// Prints one row per node between two lines of stars. A non-null y adds a second value column;
// both arrays must cover the printed indexes.
void circuit::output(double const* x, double const* y) const {
    std::string const stars(30, '*');
    std::ostringstream text;
    text << stars << '\n';
    std::uint64_t const n = num_nodes();
    if (n < 2) {
        text << stars << '\n';
        glStdoutStr.output(text.str());
        return;
    }
    using granite::circuit::node;
    bool const running_tran = input.analysis_kind == devices::device_input::evTran &&
                              input.phase == devices::device_input::evRunning;
    // At most 29 rows, since index 0 has none: 100 nodes print 1 to 29, and 5 nodes print 1 to 4.
    std::uint64_t const last = std::min<std::uint64_t>(n, 30);
    for (std::uint64_t i = 1; i < last; ++i) {
        node const& nd = node_at(i);
        text << boost::format("%|1$10| %2% %3% %4%") % nd.get_id().get_name() %
                    kind_text(nd, node::evBranch, "cur", "vol") %
                    kind_text(nd, node::evNonlinear, "non", "lin") %
                    kind_text(nd, node::evDynamic, "dyn", "sta");
        // Slot 0 of x belongs to no row, so a running transient shows it as an extra column on
        // every row, scaled by 1e9: 2e-9 prints as 2.
        if (running_tran)
            text << boost::format("%|17.10|") % (x[0] * 1e9);
        if (y == nullptr)
            text << boost::format("%|23.16|\n") % x[i];
        else
            text << boost::format("%|23.16|") % x[i] << boost::format("%|23.16|\n") % y[i];
    }
    text << stars << '\n';
    glStdoutStr.output(text.str());
}

void circuit::node_debug() const {
    auto const name = opts().get_option_as<std::string>("cml::node_debug");
    if (name.empty())
        return;
    auto const& node_id = fc->get_names().lookup_id(granite::circuit::id::evNet, name);
    std::uint64_t const r = fc->get_nodes().get_node(node_id)->get_index();
    std::cout << r << ": rhs=" << rhs[r] << ", rhs_max=" << rhs_abs[r] << '\n';
    for (auto const* p : entries.static_rhs_pairs) {
        // A pair is shown when the node is at either end, so both directions of a contribution are
        // seen.
        if (p->row1 != r && p->row2 != r)
            continue;
        std::cout << "rhs_pair: " << get_node_name(p->row1) << " -> " << get_node_name(p->row2)
                  << ' ' << *p->value << '\n';
    }
}

void circuit::print_device_count_map() const {
    // The counts have no reader yet: the text is built and dropped.
    std::ostringstream text;
    text << "\nDevice Statistics:\n";
    for (auto const& [type, count] : device_counts)
        text << type << ": " << count << '\n';
}

} // namespace voltaic::solver
