// The working graph of the older RC network reducer: one record per net and per device of a
// topology graph, the nets filed in buckets by their number of connections, and the edits that
// the reduction steps are made of (parallel merging, opening large and shorting small
// resistors, dangling nodes, the fill-in devices of node elimination).
//
//   circuit_graph_interface g;
//   g.dev_type_map = &kinds;  g.dev_value_map = &values;  g.topology_graph = &circuit_graph;
//   g.create_ordered_degree_node_list();
//   g.merge_all_devices();   g.reorder_topology_map();
//   g.remove_r_max(1.0 / gmin);   g.reorder_topology_map();
//   ... eliminations (merge_device, else add_device and update_node on both ends;
//       remove_all_neighbor_devices, remove_current_node), post_reduction_processing
//   g.remove_empty_topolgy_map();
//   // the report: devices (survivors), new_devices with new_device_names, removed_*
//
// Every scan goes through the buckets by ascending degree, the nodes of a bucket in list order
// and a node's neighbour entries in list order; the scanning edits start again from the lowest
// bucket after every change and end when a whole scan changes nothing. Two values mark a
// device on its way out: -1 (merged into a parallel device at one of its ends) and -2 (a large
// resistor already detached from one end).
//
// Unknown nets and devices raise invalid_net and invalid_device from the topology graph. The
// only lines written (to standard output) are "New Device Construct !" and
// "Wrong !!! At least one resistor between these two nodes .".
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/reducer/dev_type.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace granite::circuit {

namespace topology {
class graph;
}

// 1 a resistor (ohms), 2 a capacitor (farads), 0 anything else.
using et_dev_type = reducer::et_dev_type;

struct ckt_node;
struct ckt_device;

// A neighbour of a node: the node at the other end and the device joining the two.
struct GRANITE_CIRCUIT_FLATTENED_API neighbor_nd_pair {
    ckt_node* node = nullptr;
    ckt_device* device = nullptr;
};

struct GRANITE_CIRCUIT_FLATTENED_API ckt_node {
    circuit::id node_id;
    bool fixed = false; // must not be eliminated
    std::uint64_t degree = 0;
    std::uint64_t r_degree = 0; // resistor connections
    // Resistor entries first (inserted at the front), others at the back.
    std::list<neighbor_nd_pair> neighbors;
};

struct GRANITE_CIRCUIT_FLATTENED_API ckt_device {
    circuit::id dev_id; // empty for devices the reducer creates
    et_dev_type type = reducer::evOther;
    double value = 0.0;
    bool linear = false;
    bool changed = false; // value or presence changed by a reduction step
    std::list<ckt_node*> ports;
    std::unique_ptr<std::string> name; // devices the reducer creates only
};

class GRANITE_CIRCUIT_FLATTENED_API circuit_graph_interface {
public:
    circuit_graph_interface();
    circuit_graph_interface(circuit_graph_interface const&) = delete;
    circuit_graph_interface& operator=(circuit_graph_interface const&) = delete;
    ~circuit_graph_interface();

    // ---- queries on the topology graph and the two tables ------------------------------------

    // Connections of the net, else of the device, of the id; 0 when the graph knows neither.
    [[nodiscard]] std::uint64_t cal_node_degree(id const& net) const;
    // Connections of the net to resistors.
    [[nodiscard]] std::uint64_t cal_node_r_degree(id const& net) const;
    // Whether a device on the net is neither a resistor nor a capacitor.
    [[nodiscard]] bool cal_node_fixed_flag(id const& net) const;
    // The table's kind when it is 1 or 2, else 0; a device not in the table is entered as 0.
    [[nodiscard]] et_dev_type cal_dev_type(id const& device) const;
    [[nodiscard]] bool cal_dev_linearity(id const& device) const;
    // The table's value; a device not in the table is entered with 0.
    [[nodiscard]] double cal_dev_val(id const& device) const;
    // The devices on a net (one per connection) and the nets of a device, in graph order.
    [[nodiscard]] std::list<id> get_neighbor_devices(id const& net) const;
    [[nodiscard]] std::list<id> get_neighbor_nodes(id const& device) const;
    // Appends the records of the device's nets, found in the buckets of their degrees.
    void cal_dev_port_list(id const& device, std::list<ckt_node*>* ports) const;
    // Fills the list with the net's neighbour entries.
    void cal_node_neighbor_nd_pair(id const& net, std::list<neighbor_nd_pair>* pairs) const;
    // Marks the net's record fixed; false when it is in no bucket.
    bool set_fixed_node(id const& net);

    // ---- building and editing ----------------------------------------------------------------

    // Rebuilds nodes, buckets, devices and neighbour lists from the topology graph; the new
    // devices, their count and names stay.
    void create_ordered_degree_node_list();
    // The node gains (loses) the connection d to o: its degree (and, for a resistor, its
    // resistor degree) changes when it is in the bucket of its degree, which it then leaves
    // for the bucket of the new degree; the entry is added (removed) in any case.
    void update_node(ckt_node* n, et_dev_type t, ckt_device* d, ckt_node* o);
    void downdate_node(ckt_node* n, et_dev_type t, ckt_device* d, ckt_node* o);
    // Each device joined to the node goes to the removed devices and leaves its far end.
    void remove_all_neighbor_devices(ckt_node* n);
    // The node leaves its bucket, is cleared and goes to the removed nodes; empty buckets at
    // the low end are dropped.
    void remove_current_node(ckt_node* n);
    // A resistor or capacitor of kind t already joining a and b takes the value in parallel:
    // true then; false otherwise.
    bool merge_device(double value, et_dev_type t, ckt_node* a, ckt_node* b);
    // A new device "REDUCER_DEV_<n>" from a to b; neighbours and degrees are the caller's.
    ckt_device* add_device(double value, et_dev_type t, ckt_node* a, ckt_node* b);
    void merge_all_devices();
    void remove_r_max(double r_max);
    void remove_r_min(double r_min);
    void remove_dangling_node();
    void reorder_topology_map();
    void remove_empty_topolgy_map();
    void post_reduction_processing();

    // ---- inputs and results --------------------------------------------------------------------

    std::map<id, et_dev_type>* dev_type_map = nullptr;          // not owned
    std::map<id, double>* dev_value_map = nullptr;              // not owned
    topology::graph* topology_graph = nullptr;                  // not owned
    std::map<std::uint64_t, std::list<ckt_node*>> topology_map; // degree to bucket
    std::list<ckt_node*> removed_nodes;
    std::list<ckt_device*> devices; // resistors first
    std::list<ckt_device*> removed_devices;
    std::list<ckt_device*> new_devices; // resistors first
    int new_device_count = 0;
    std::vector<std::string> new_device_names;

private:
    // The bucket entry of a node in the bucket of the given degree, or none.
    [[nodiscard]] bool find_in_bucket(std::uint64_t degree, ckt_node const* n,
                                      std::list<ckt_node*>::iterator* at);
    [[nodiscard]] ckt_node* find_node(std::uint64_t degree, id const& net) const;
    // Moves a node filed under old_degree to the back of the bucket of its degree.
    void rebucket(ckt_node* n, std::uint64_t old_degree);
    void drop_device(ckt_device* d, bool front);
    // One change of each scanning edit; false when a whole scan found nothing to do.
    bool merge_once();
    bool remove_r_max_once(double r_max);
    bool remove_r_min_once(double r_min);
    bool remove_dangling_once();
    bool reorder_once();

    // Every record the graph made, removed ones included.
    std::vector<std::unique_ptr<ckt_node>> node_store_;
    std::vector<std::unique_ptr<ckt_device>> device_store_;
};

} // namespace granite::circuit
