// The flattened circuit: everything the expansion of a hierarchical netlist produced, which the
// engine, the topology checks, the network reducer and the netlist checking tool work on.
//
//   flattened circuit;                                   // holds the ground net "0"
//   circuit.add_subcircuit("", root_record);             // the root first
//   circuit.add_subcircuit("x1", record, "");            // then instances under their parent
//   device* d = circuit.create_device(expanded, status); // registry, container, graph, nodes
//   ...                                                  // after the expansion:
//   auto moved = circuit.get_devices().optimize_devices();
//   circuit.get_topology_graph().update_device_mapping(moved);
//   circuit.get_devices().update_device_groups();
//   circuit.process_reducer_report(report);              // after an RC reduction
//   circuit.get_topology_check().check_topology(circuit.get_topology_graph(),
//                                               circuit.get_nodes()); // once, before simulation
//
// Members are built in declaration order and destroyed in reverse: the devices die with their
// containers before the names their ids point into. One thread at a time.
#pragma once

#include "granite/circuit/flattened/devices.h"
#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/hdl_file.h"
#include "granite/circuit/flattened/ibis_file.h"
#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/instance_hierarchy.h"
#include "granite/circuit/flattened/models.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/net_aliases.h"
#include "granite/circuit/flattened/nodes.h"
#include "granite/circuit/flattened/pins.h"
#include "granite/circuit/flattened/prf_files.h"
#include "granite/circuit/flattened/subcircuits.h"
#include "granite/circuit/flattened/topology/check.h"
#include "granite/circuit/flattened/topology/graph.h"

#include <granite/circuit/hierarchical/initial_conditions.h>
#include <granite/circuit/hierarchical/nodesets.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace osprey {
class mem_info;
}

namespace granite {
class status;
}

namespace granite::circuit {

class device;
class subcircuit;

namespace expansion {
class device;
}

namespace reducer {
struct report;
}

class GRANITE_CIRCUIT_FLATTENED_API flattened {
public:
    // Device names, ordered by name: the device list of the reports.
    using device_list = std::map<std::string, id>;
    // Net to the net it stands for. Hashed: nothing lists it in order, and a circuit enters
    // one entry per net, nearly all of them a net standing for itself.
    using alias_table = net_aliases;

    // The members empty but for the ground net "0": a net name, a graph net, its own alias
    // and node 0.
    flattened();
    flattened(flattened const&) = delete;
    flattened& operator=(flattened const&) = delete;
    ~flattened();

    // The root subcircuit record under the name (kind evSubcircuit).
    void add_subcircuit(std::string const& name, subcircuit const& record);
    // Another record under the name, linked to the parent's when the parent name is
    // registered (an unknown parent leaves it without one).
    void add_subcircuit(std::string const& name, subcircuit const& record,
                        std::string const& parent);
    // The same taking the record's fields when the name has no record yet.
    void add_subcircuit(std::string const& name, subcircuit&& record, std::string const& parent);
    // The record of a name: invalid_id from the name when it is not registered, from the id
    // when it has no record.
    [[nodiscard]] subcircuit const& get_subcircuit(std::string const& name) const;

    // Enters a device the registry created: the graph vertex, then per pin in order the net
    // (name, graph net, its own alias, node) and the connection. With existing_nets_only a pin
    // whose net is not yet a node is skipped.
    void extract_device(expansion::device const* expanded, id const& device_id, device* created);
    // Creates the device of the expanded record under its name (kind evDevice) through the
    // registry (its `master` type) and enters it; null when the type has no container.
    device* create_device(expansion::device const& expanded, granite::status& status);
    // The same under a type of the caller's choosing, with one, two or three extra values that
    // reach the device's set-up as copies, in order.
    device* create_device(granite::status& status, std::string const& type,
                          expansion::device const* expanded, boost::any const& first);
    device* create_device(granite::status& status, std::string const& type,
                          expansion::device const* expanded, boost::any const& first,
                          boost::any const& second);
    device* create_device(granite::status& status, std::string const& type,
                          expansion::device const* expanded, boost::any const& first,
                          boost::any const& second, boost::any const& third);

    // A card refining the base card of the parent model (names of kind evModel; the card's
    // name is registered, the parent's only looked up), resolved under the parent subcircuit
    // when that name is registered. invalid_id when the parent has no base card, duplicate_id
    // when the name has a card already (the name stays registered either way).
    model_override* create_model_override(std::string const& name, std::string const& parent_model,
                                          std::string const& parent_subcircuit);

    // Applies a network reduction, all or nothing: every kind must have a registered type and
    // a container, every net the report removes must be a node, every device it removes must
    // be in the graph and every net a new device uses must be a node; new devices
    // ("reducer_generated_device_<n>", numbered on across reports) are created before anything
    // is removed. A report that fails a check prints its "ERROR: ..." line on standard output
    // and changes nothing; a device that cannot be created undoes the ones made before it.
    void process_reducer_report(reducer::report const& report);
    // Reads a reducer graph file word by word to its end or first failure (a word longer than
    // 64 KiB is one); builds nothing. A missing file reads nothing.
    void read_reducer_graph(std::string const& file_name) const;

    // The text report: counts, devices, subcircuits, device and net connections.
    void dump_report(std::ostream& os) const;
    void dump_report_counts(std::ostream& os) const;
    void dump_report_devices(std::ostream& os, device_list const& list) const;
    void dump_report_subcircuits(std::ostream& os) const;
    void dump_report_device_connections(std::ostream& os, device_list const& list) const;
    void dump_report_net_connections(std::ostream& os) const;
    // The device counts by display type and the totals, line by line on "granite/stdout".
    void print_summary() const;
    // Adds every member's memory to its child of the report.
    void extract_mem_usage(osprey::mem_info& report) const;

    // Whether the circuit holds a device of that name (the device name table is created, empty,
    // when the circuit has none yet).
    [[nodiscard]] bool has_device(std::string const& name) const;

    // The net a net name stands for; the empty id for a net without an entry. A copy: the
    // table keeps a net standing for itself without a second id.
    [[nodiscard]] id get_net_alias(id const& net) const;
    // Records that the net stands for the real net.
    void set_net_alias(id const& net, id const& real_net) { net_aliases_.assign(net, real_net); }

    [[nodiscard]] names& get_names() { return names_; }
    [[nodiscard]] names const& get_names() const { return names_; }
    [[nodiscard]] alias_table const& get_net_aliases() const { return net_aliases_; }
    [[nodiscard]] pins& get_pins() { return pins_; }
    [[nodiscard]] instance_hierarchy& get_instance_hierarchy() { return instances_; }
    [[nodiscard]] nodes& get_nodes() { return nodes_; }
    [[nodiscard]] nodes const& get_nodes() const { return nodes_; }
    [[nodiscard]] models& get_models() { return models_; }
    [[nodiscard]] devices& get_devices() { return devices_; }
    [[nodiscard]] devices const& get_devices() const { return devices_; }
    [[nodiscard]] subcircuits& get_subcircuits() { return subcircuits_; }
    [[nodiscard]] subcircuits const& get_subcircuits() const { return subcircuits_; }
    [[nodiscard]] hdl_files& get_hdl_files() { return hdl_files_; }
    [[nodiscard]] ibis_files& get_ibis_files() { return ibis_files_; }
    [[nodiscard]] prf_files& get_prf_files() { return prf_files_; }
    [[nodiscard]] topology::graph& get_topology_graph() { return topology_graph_; }
    [[nodiscard]] topology::graph const& get_topology_graph() const { return topology_graph_; }
    // The circuit's one topology check: its findings stay here for the engine to read.
    [[nodiscard]] topology::check& get_topology_check() { return topology_check_; }
    [[nodiscard]] topology::check const& get_topology_check() const { return topology_check_; }
    [[nodiscard]] initial_conditions& get_initial_conditions() { return initial_conditions_; }
    [[nodiscard]] nodesets& get_nodesets() { return nodesets_; }
    [[nodiscard]] std::uint64_t get_reducer_device_count() const { return reducer_device_count_; }

private:
    template <typename... Extra>
    device* create_device_with(granite::status& status, std::string const& type,
                               expansion::device const* expanded, Extra const&... extra);
    [[nodiscard]] device_list make_device_list() const;
    [[nodiscard]] bool check_reducer_report(reducer::report const& report);

    names names_;
    alias_table net_aliases_;
    id standby_; // the answer for a net without an alias: stays empty
    pins pins_;
    instance_hierarchy instances_;
    nodes nodes_;
    // Before the models, whose card scopes are parented on the subcircuit scopes: they are made
    // first and destroyed last.
    subcircuits subcircuits_;
    models models_;
    devices devices_;
    hdl_files hdl_files_;
    ibis_files ibis_files_;
    prf_files prf_files_;
    topology::graph topology_graph_;
    topology::check topology_check_;
    initial_conditions initial_conditions_;
    nodesets nodesets_;
    std::uint64_t reducer_device_count_ = 0;
};

} // namespace granite::circuit
