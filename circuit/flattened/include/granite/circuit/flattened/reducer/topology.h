// The RC reducer's working graph: one node record per net and one device record per device of
// a flattened circuit's topology graph, with each resistor's or capacitor's value as the
// device reports it. The reduction operations remove and create resistors and capacitors on
// it so that the network between the remaining nodes keeps its behaviour; the flattened circuit
// itself is never touched. The reducer engine (granite/circuit/flattened/reducer/engine.h) drives
// it:
//
//   topology t(graph);
//   t.populate_topology();                        // records from the graph
//   t.set_fixed_nets(locked);                     // optional locks
//   t.operation_parallel_device_merging();        // ... any operations, any order
//   t.operation_remove_dangling_node();
//   t.operation_pure_rc_reduction(10);
//   t.populate_report(report);                    // what the circuit must change
//
// Every table keyed by an id uses name order (ids with equal names, which only the reducer's
// own devices can share with circuit devices, by identity), and every walk runs in that order,
// so results do not depend on addresses. Ground (net "0"), nodes touching a device that is not
// a resistor or capacitor, and locked nets and devices are fixed: fixed nodes are never
// eliminated, fixed devices never merged, opened or shorted. Records live until the topology is
// destroyed. Numerical trouble is reported by plain lines on standard output; nothing throws.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/reducer/dev_type.h"

#include <osprey/chunk_list.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace granite::circuit {

// A pair of ids: a neighbour table's key (the neighbour node, then the device).
using id_pair = std::pair<id, id>;

namespace topology {
class graph;
}

} // namespace granite::circuit

namespace granite::circuit::reducer {

struct report;
struct ckt_node;

// Name order of ids, with identity order between different ids of one name.
struct GRANITE_CIRCUIT_FLATTENED_API id_name_less {
    bool operator()(circuit::id const& a, circuit::id const& b) const;
};

struct GRANITE_CIRCUIT_FLATTENED_API id_pair_name_less {
    bool operator()(id_pair const& a, id_pair const& b) const;
};

struct GRANITE_CIRCUIT_FLATTENED_API ckt_device {
    circuit::id id;
    et_dev_type type = evOther;
    double value = 0.0;           // ohms or farads; 0 for other kinds
    bool fixed = false;           // never merged, opened, shorted or changed
    bool changed = false;         // differs from the circuit's device, or made by the reducer
    std::vector<ckt_node*> ports; // one entry per pin, in the device's pin order
    std::string name;

    // The value; a resistance is kept away from zero: [0, 1e-50) reads 1e-50 and (-1e-50, 0)
    // reads -1e-50.
    [[nodiscard]] double get_value() const;
};

struct GRANITE_CIRCUIT_FLATTENED_API neighbor_nd_pair {
    ckt_node* node = nullptr;
    ckt_device* device = nullptr;
};

using neighbor_table = std::map<id_pair, neighbor_nd_pair, id_pair_name_less>;

struct GRANITE_CIRCUIT_FLATTENED_API ckt_node {
    circuit::id id;
    bool fixed = false;
    std::uint64_t degree = 0;   // device connections
    std::uint64_t r_degree = 0; // resistor connections
    neighbor_table resistors;
    neighbor_table capacitors;
    neighbor_table others;
    double R = 0.0; // ohms: parallel value of the resistors (0 without any, +inf once all gone)
    double C = 0.0; // farads: sum of the capacitances

    // Bookkeeping: eliminated (or merged away); a candidate of an eliminating walk, filed
    // there under walk_degree.
    bool eliminated = false;
    bool in_walk = false;
    std::uint64_t walk_degree = 0;
};

class GRANITE_CIRCUIT_FLATTENED_API topology {
public:
    using node_map = std::map<circuit::id, ckt_node*, id_name_less>;
    using device_map = std::map<circuit::id, ckt_device*, id_name_less>;
    using degree_index = std::map<std::uint64_t, node_map>;

    explicit topology(circuit::topology::graph const& graph);
    topology(topology const&) = delete;
    topology& operator=(topology const&) = delete;
    virtual ~topology();

    // Builds the node and device records from the graph. A second call starts the tables
    // afresh but keeps the records made so far and the count of new device names.
    void populate_topology();
    // Marks the nodes of those nets fixed; unknown ids are ignored.
    void set_fixed_nets(std::vector<circuit::id> const& nets);
    // Marks those devices and every node they touch fixed; unknown ids are ignored.
    void set_fixed_devices(std::vector<circuit::id> const& devices);
    // The net's number of connections when the topology was populated; 0 for an id that was
    // not a net then.
    [[nodiscard]] std::uint64_t get_node_connections(circuit::id const& net) const;

    // ---- reduction operations; each may run any number of times, in any order ----
    // Merges unfixed resistors (capacitors) in parallel into one.
    void operation_parallel_device_merging();
    // Removes unfixed nodes with a single connection, cascading, then unfixed nodes with none.
    void operation_remove_dangling_node();
    // Opens unfixed resistors above rmax (ohms) that are the only device between their nodes.
    void operation_open_large_r(double rmax);
    // Shorts unfixed resistors below rmin (ohms) that are the only device between their
    // nodes, merging the two nodes (a fixed node survives; two fixed nodes stay apart).
    void operation_short_small_r(double rmin);
    // Eliminates unfixed nodes of degree 2 up to max_degree (0: no limit), lowest degree
    // first, that touch only resistors (star-mesh transformation).
    void operation_pure_r_reduction(std::uint64_t max_degree);
    // The same for nodes that touch only capacitors.
    void operation_pure_c_reduction(std::uint64_t max_degree);
    // Either kind of node, lowest degree first.
    void operation_pure_rc_reduction(std::uint64_t max_degree);
    // Time-constant elimination (TICER) of nodes of degree 2 to max_degree: a node whose
    // R*C is below quick_tol/(2 pi fmax) or above slow_tol/(2 pi fmin) (frequencies in hertz)
    // is eliminated approximately; pure resistor or capacitor nodes exactly.
    void operation_ticer_rc_reduction(std::uint64_t max_degree, double fmin, double fmax,
                                      double slow_tol, double quick_tol);
    // Erases degree-index entries that hold no node.
    void remove_empty_topolgy_entry();

    // Appends the outcome to the report: devices the reducer added (and kept), the devices
    // and nodes it eliminated, and each circuit device it changed (removed and made anew).
    void populate_report(report& out);

    // ---- diagnostic dumps to standard output ----
    void print_node_info() const;
    void print_device_info() const;
    void print_eliminated_device_info() const;
    void print_eliminated_node_info() const;
    void print_added_device_info() const;
    void print_input_info() const;  // nodes and devices
    void print_output_info() const; // all five dumps
    // Nodes and devices in one listing, flagging negative values.
    void print_info() const;

    // ---- state, for the engine and for tests ----
    [[nodiscard]] degree_index const& get_degree_index() const { return degree_index_; }
    [[nodiscard]] device_map const& get_existing_devices() const { return existing_devices_; }
    [[nodiscard]] node_map const& get_eliminated_nodes() const { return eliminated_nodes_; }
    [[nodiscard]] device_map const& get_eliminated_devices() const { return eliminated_devices_; }
    [[nodiscard]] device_map const& get_added_devices() const { return added_devices_; }
    // The live node of a net (null when eliminated or unknown); the live device of an id.
    [[nodiscard]] ckt_node const* find_node(circuit::id const& net) const;
    [[nodiscard]] ckt_device const* find_device(circuit::id const& device) const;

    // Runs the eliminating walks by restarting from the lowest degree after every
    // elimination, literally, instead of following the changed nodes. Same eliminations in
    // the same order, at quadratic cost; kept to verify the fast walk.
    void set_restart_walk(bool on) { restart_walk_ = on; }

private:
    enum et_walk { evPureR, evPureC, evPureRC, evTicer };
    struct ticer_limits {
        double quick = 0.0; // seconds
        double slow = 0.0;  // seconds
    };

    ckt_node* new_node(circuit::id const& net);
    ckt_device* new_device();
    void file_node(ckt_node* node);
    void unfile_node(ckt_node* node, std::uint64_t degree);

    // Population.
    void get_node_info_from_graph(ckt_node* node);
    void get_dev_info_from_graph(ckt_device* device);

    // Bookkeeping primitives.
    void update_node_up(ckt_node* node, ckt_device* device, ckt_node* other);
    void update_node_down(ckt_node* node, ckt_device* device, ckt_node* other);
    void update_node_based_on_degree(ckt_node* node, std::uint64_t old_degree);
    struct interconnect {
        std::uint64_t resistors = 0;
        std::uint64_t capacitors = 0;
        std::uint64_t others = 0;
    };
    [[nodiscard]] static interconnect find_interconnect(ckt_node const* a, ckt_node const* b);
    bool merge_new_resistor(double r, ckt_node* a, ckt_node* b);
    // The first unfixed device of the kind's table joining a and b, or null.
    static ckt_device* parallel_partner(neighbor_table ckt_node::*table, ckt_node* a, ckt_node* b);
    bool merge_new_capacitor(double c, ckt_node* a, ckt_node* b);
    ckt_device* add_one_device(et_dev_type type, double value, ckt_node* a, ckt_node* b);
    void delete_adjacent_devices(ckt_node* x);
    void delete_one_node_with_adjacent_devices(ckt_node* x);
    void eliminate_node(ckt_node* x); // to the eliminated nodes, out of the index

    // Workers of the operations.
    void merge_all_devices();
    void merge_parallel(ckt_node* x, neighbor_table ckt_node::*table);
    void merge_two_nodes(ckt_node* s, ckt_node* t);
    void delete_dangling_node();
    void delete_r_max(double rmax);
    void delete_r_min(double rmin);
    // The mesh that replaces x's resistors (capacitors), merged into parallel ones.
    void mesh_resistors(ckt_node* x);
    void mesh_capacitors(ckt_node* x);
    void eliminate_pure_r_node(ckt_node* x);
    void eliminate_pure_c_node(ckt_node* x);
    void eliminate_quick_node(ckt_node* x);
    void eliminate_slow_node(ckt_node* x);

    // The walks: repeatedly the first eligible node by (degree, name) among degrees 2 to
    // max_degree (0: no limit) is eliminated.
    void eliminating_walk(et_walk walk, std::uint64_t max_degree, ticer_limits limits);
    void restarting_walk(et_walk walk, std::uint64_t max_degree, ticer_limits limits);
    [[nodiscard]] bool eligible(ckt_node const* x, et_walk walk, ticer_limits limits) const;
    void eliminate_in_walk(ckt_node* x, et_walk walk, ticer_limits limits);

    osprey::chunk_list<ckt_device> device_records_{64};
    osprey::chunk_list<ckt_node> node_records_{64};
    std::deque<owned_name_text> new_device_names_; // the names the reducer's own ids point at
    degree_index degree_index_;
    device_map existing_devices_;
    node_map eliminated_nodes_;
    device_map eliminated_devices_;
    device_map added_devices_;
    std::uint64_t added_device_count_ = 0;
    circuit::topology::graph const& graph_;
    std::map<circuit::id, std::uint64_t> net_connection_counts_;
    std::unordered_map<circuit::id, ckt_node*, circuit::id::hash> nodes_by_net_;
    bool restart_walk_ = false;
};

} // namespace granite::circuit::reducer
