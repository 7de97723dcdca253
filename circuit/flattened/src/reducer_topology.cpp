/*
 * Keeps an editable record of a circuit graph: nodes with degree, parallel resistance R and total
 * capacitance C, plus devices linked through per-node neighbour tables. populate_topology builds
 * it, nodes before devices; locks can be set after that. Edits then go through update_node_up and
 * update_node_down, once for each end of a device, which keep R, C, the tables and the index of
 * nodes by degree in step. Removed nodes and devices stay as records and are listed in the
 * eliminated maps, so pointers to them remain usable.
 */
#include "granite/circuit/flattened/reducer/topology.h"

#include "reducer_tables.h"

#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/topology/graph.h"

#include <cassert>
#include <iostream>

namespace granite::circuit::reducer {

using namespace tables;

// ---- orders and records ----------------------------------------------------------------------

bool id_name_less::operator()(circuit::id const& a, circuit::id const& b) const {
    // Order is decided by name text, not by pointer. Equal pointers only save the comparison, and
    // two different pointers may still hold equal text, in which case the type and then the id's
    // own order break the tie. An id without a name sorts first.
    name_text const* const na = a.get_name_ptr();
    name_text const* const nb = b.get_name_ptr();
    if (na != nb) {
        if (na == nullptr || nb == nullptr) {
            return na == nullptr;
        }
        int const c = na->view().compare(nb->view());
        if (c != 0) {
            return c < 0;
        }
    }
    if (a.get_type() != b.get_type()) {
        return a.get_type() < b.get_type();
    }
    return a < b;
}

// The device id matters only when the neighbours are equal, which keeps all entries to one
// neighbour side by side for the range lookups in entries_to and count_to.
bool id_pair_name_less::operator()(id_pair const& a, id_pair const& b) const {
    id_name_less const less;
    if (less(a.first, b.first)) {
        return true;
    }
    if (less(b.first, a.first)) {
        return false;
    }
    return less(a.second, b.second);
}

// Keeps a resistor's value away from zero so that callers can divide by it: 0 reads as 1e-50,
// giving a conductance of 1e50 instead of infinity. A tiny negative value keeps its sign. The
// stored value is not altered, and capacitors are returned as they are.
double ckt_device::get_value() const {
    constexpr double csSmallest = 1e-50; // ohms
    if (type == evResistor) {
        if (value >= 0.0 && value < csSmallest) {
            return csSmallest;
        }
        if (value < 0.0 && value > -csSmallest) {
            return -csSmallest;
        }
    }
    return value;
}

topology::topology(circuit::topology::graph const& graph) : graph_(graph) {}

topology::~topology() = default;

ckt_node* topology::new_node(circuit::id const& net) {
    ckt_node* const node = node_records_.append();
    node->id = net;
    return node;
}

ckt_device* topology::new_device() {
    return device_records_.append();
}

// Files the node under its current degree, so the degree must be set first.
void topology::file_node(ckt_node* node) {
    degree_index_[node->degree].emplace(node->id, node);
}

// The degree is passed in because node->degree has often moved on by the time the old entry is
// dropped. A bucket that becomes empty stays until remove_empty_topolgy_entry.
void topology::unfile_node(ckt_node* node, std::uint64_t degree) {
    auto const entry = degree_index_.find(degree);
    if (entry != degree_index_.end()) {
        entry->second.erase(node->id);
    }
}

// An eliminated node keeps its record in nodes_by_net_ but is reported as not found.
ckt_node const* topology::find_node(circuit::id const& net) const {
    auto const found = nodes_by_net_.find(net);
    return found == nodes_by_net_.end() || found->second->eliminated ? nullptr : found->second;
}

ckt_device const* topology::find_device(circuit::id const& device) const {
    auto const found = existing_devices_.find(device);
    return found == existing_devices_.end() ? nullptr : found->second;
}

// Gives the degree recorded during population, before self-shorted devices were taken off; later
// edits do not show here. An unknown net gives 0.
std::uint64_t topology::get_node_connections(circuit::id const& net) const {
    auto const found = net_connection_counts_.find(net);
    return found == net_connection_counts_.end() ? 0 : found->second;
}

// ---- population ------------------------------------------------------------------------------

void topology::populate_topology() {
    eliminated_nodes_.clear();
    eliminated_devices_.clear();
    added_devices_.clear();
    degree_index_.clear();
    nodes_by_net_.clear();

    // Nodes come first because reading a device looks its nets up in nodes_by_net_ and leaves out
    // any port it cannot find there.
    for (circuit::id const& net : graph_.get_net_ids()) {
        ckt_node* const node = new_node(net);
        get_node_info_from_graph(node);
        nodes_by_net_[net] = node;
        net_connection_counts_.emplace(net, node->degree);
        file_node(node);
    }

    existing_devices_.clear();
    for (circuit::id const& device_id : graph_.get_device_ids()) {
        ckt_device* const device = new_device();
        device->id = device_id;
        device->name = device_id.get_name();
        get_dev_info_from_graph(device);
    }
}

void topology::get_node_info_from_graph(ckt_node* node) {
    circuit::topology::net handle = graph_.find_net(node->id);
    bool const ground = is_ground_name(node->id);
    std::vector<et_dev_type> kinds;
    // Three-terminal resistors with two or more pins on ground count once, after the others.
    std::set<circuit::id> grounded_three_pin;
    for (auto const& [pin, device] : handle.get_devices(true)) {
        et_dev_type const kind = kind_of(device->get_device());
        // This must agree with get_dev_info_from_graph, which drops the first ground pin of such a
        // resistor. With pins a, b, 0 the ports become a and b, so ground counts nothing; with a,
        // 0, 0 they become a and 0, so ground counts one.
        if (ground && kind == evResistor && device->get_num_connections() == 3) {
            std::uint64_t on_ground = 0;
            for (auto const& [device_pin, net] : device->get_nets(false)) {
                on_ground += is_ground_name(net->get_id()) ? 1 : 0;
            }
            if (on_ground >= 2) {
                // The set holds the device once, although the outer loop may meet it at each of
                // its ground pins.
                grounded_three_pin.insert(device->get_id());
            }
            continue;
        }
        kinds.push_back(kind);
    }
    kinds.insert(kinds.end(), grounded_three_pin.size(), evResistor);
    node->degree = kinds.size();
    node->r_degree = static_cast<std::uint64_t>(std::count(kinds.begin(), kinds.end(), evResistor));
    // One non-reducible device is enough to fix the node.
    node->fixed = std::find(kinds.begin(), kinds.end(), evOther) != kinds.end();
    // Ground is the reference: never reduced, whatever touches it.
    if (ground) {
        node->fixed = true;
    }
}

void topology::get_dev_info_from_graph(ckt_device* device) {
    circuit::topology::device handle = graph_.find_device(device->id);
    device->type = kind_of(handle.get_device());
    if (device->type == evOther) {
        device->fixed = true;
    } else {
        device->value = handle.get_device()->get_reducer_rc_val();
    }

    // Ports in pin order; a three-terminal resistor leaves out its first pin on ground.
    bool skip_ground = device->type == evResistor && handle.get_num_connections() == 3;
    std::vector<ckt_node*> distinct;
    for (auto const& [pin, net] : handle.get_nets(true)) {
        if (skip_ground && is_ground_name(net->get_id())) {
            skip_ground = false;
            continue;
        }
        auto const found = nodes_by_net_.find(net->get_id());
        if (found == nodes_by_net_.end()) {
            continue;
        }
        device->ports.push_back(found->second);
        if (std::find(distinct.begin(), distinct.end(), found->second) == distinct.end()) {
            distinct.push_back(found->second);
        }
    }

    if (distinct.size() == 1 && device->type != evOther) {
        // Shorts itself: gone at once, without neighbour entries or a share of R or C.
        for (ckt_node* const node : device->ports) {
            // A resistor with both ports on node n visits n twice, so a degree of 5 goes to 4 and
            // then 3, with the index refiled each time. The checks for zero stop the unsigned
            // counts from wrapping around.
            std::uint64_t const old_degree = node->degree;
            if (node->degree > 0) {
                --node->degree;
            }
            if (device->type == evResistor && node->r_degree > 0) {
                --node->r_degree;
            }
            update_node_based_on_degree(node, old_degree);
        }
        eliminated_devices_.emplace(device->id, device);
        // Leaving here keeps the device out of existing_devices_, so find_device does not return
        // it.
        return;
    }

    // Each port gets an entry for every other port, so a device can be found from any of its ends.
    // Pairs on the same node are skipped; no node becomes its own neighbour here.
    neighbor_table ckt_node::*const table = table_of(device->type);
    for (ckt_node* const p : device->ports) {
        for (ckt_node* const q : device->ports) {
            if (p != q) {
                (p->*table).emplace(id_pair(q->id, device->id), neighbor_nd_pair{q, device});
            }
        }
    }
    for (ckt_node* const node : device->ports) {
        if (device->type == evCapacitor) {
            node->C += device->value;
        } else if (device->type == evResistor) {
            double const r = device->get_value();
            // R = 0 means no resistor has been counted yet. For 3 and then 6 ohms, R goes from 0
            // to 3 and then to 1 / (1/6 + 1/3) = 2.
            node->R = node->R == 0.0 ? r : 1.0 / (1.0 / r + 1.0 / node->R);
        }
    }
    existing_devices_.emplace(device->id, device);
}

// ---- locks -----------------------------------------------------------------------------------

void topology::set_fixed_nets(std::vector<circuit::id> const& nets) {
    // Nodes are searched through the degree index, so this works only after population. Names that
    // are not found are ignored, and a node sits in one bucket, which ends the search at the first
    // hit.
    for (circuit::id const& net : nets) {
        for (auto& [degree, nodes] : degree_index_) {
            auto const found = nodes.find(net);
            if (found != nodes.end()) {
                found->second->fixed = true;
                break;
            }
        }
    }
}

void topology::set_fixed_devices(std::vector<circuit::id> const& devices) {
    for (circuit::id const& device_id : devices) {
        auto const found = existing_devices_.find(device_id);
        if (found == existing_devices_.end()) {
            continue;
        }
        // A fixed device is passed over by parallel_partner, so no new value is merged into it.
        // Its end nodes are locked with it.
        found->second->fixed = true;
        for (ckt_node* const node : found->second->ports) {
            node->fixed = true;
        }
    }
}

// ---- bookkeeping primitives ------------------------------------------------------------------

void topology::update_node_up(ckt_node* node, ckt_device* device, ckt_node* other) {
    // Checked before anything is changed, so where assert is compiled out the node is still left
    // untouched.
    if (device->type != evResistor && device->type != evCapacitor) {
        std::cout << "Non R/C devices should not be added !!!" << std::endl;
        assert(!"only resistors and capacitors are added to a node");
        return;
    }
    std::uint64_t const old_degree = node->degree++;
    if (device->type == evResistor) {
        ++node->r_degree;
        // If update_node_down left R at +inf, 1 / R is 0 and the new parallel value is simply r.
        double const r = device->get_value();
        // A node that never had a resistor holds R = 0, which is no parallel value.
        node->R = node->R == 0.0 ? r : 1.0 / (1.0 / r + 1.0 / node->R);
    } else {
        node->C += device->value;
    }
    update_node_based_on_degree(node, old_degree);
    (node->*table_of(device->type))
        .emplace(id_pair(other->id, device->id), neighbor_nd_pair{other, device});
}

// Reverses update_node_up for one end of a device; other must be the neighbour the entry was filed
// under, since it is part of the key. Devices that are neither resistor nor capacitor lose only
// their degree and table entry.
void topology::update_node_down(ckt_node* node, ckt_device* device, ckt_node* other) {
    std::uint64_t const old_degree = node->degree;
    if (node->degree > 0) {
        --node->degree;
    }
    neighbor_table& table = node->*table_of(device->type);
    table.erase(id_pair(other->id, device->id));
    if (device->type == evResistor) {
        if (node->r_degree > 0) {
            --node->r_degree;
        }
        if (node->r_degree == 0) {
            node->R = csInfinity; // exactly: no resistor is left
        } else {
            // Subtracts the conductance: two 4 ohm resistors give R = 2, and taking one away gives
            // 1 / (1/2 - 1/4) = 4. The negated test below also catches NaN, which a plain R < 0
            // would miss.
            node->R = 1.0 / (1.0 / node->R - 1.0 / device->get_value());
            if (!(node->R >= 0.0)) {
                std::cout << "Problematic resistor value (<0) has been found in node update down."
                          << std::endl;
                std::cout << "It may be caused by rounding errors! Please try to set rmin and rmax."
                          << std::endl;
            }
        }
    } else if (device->type == evCapacitor) {
        // The entry is already erased, so an empty table means the last capacitor is gone and C
        // becomes exactly 0, without a rounding remainder.
        node->C = table.empty() ? 0.0 : node->C - device->value;
        if (!(node->C >= 0.0)) {
            std::cout << "Problematic capacitor value (<0) has been found in node update down."
                      << std::endl;
            std::cout << "It may be caused by rounding errors! Please try to set rmin and rmax."
                      << std::endl;
        }
    }
    update_node_based_on_degree(node, old_degree);
}

void topology::update_node_based_on_degree(ckt_node* node, std::uint64_t old_degree) {
    // With an unchanged degree the old and new bucket are the same, and unfiling after filing
    // would drop the node from the index.
    if (node->degree != old_degree) {
        file_node(node);
        unfile_node(node, old_degree);
    }
}

// Reading a's tables is enough, because each connection is also entered on b's side.
topology::interconnect topology::find_interconnect(ckt_node const* a, ckt_node const* b) {
    return {count_to(a->resistors, b), count_to(a->capacitors, b), count_to(a->others, b)};
}

// Folds r into an existing unfixed resistor between a and b. Degrees and tables stay as they are
// because no device is added. On false nothing has changed, and the resistor still has to be
// placed, for instance with add_one_device.
bool topology::merge_new_resistor(double r, ckt_node* a, ckt_node* b) {
    ckt_device* const device = parallel_partner(&ckt_node::resistors, a, b);
    if (device == nullptr) {
        return false;
    }
    device->changed = true;
    // Merging 6 ohms into 3 gives 1 / (1/3 + 1/6) = 2. Both nodes gain only the conductance of r,
    // since the old value is already part of their R.
    device->value = 1.0 / (1.0 / device->get_value() + 1.0 / r);
    a->R = 1.0 / (1.0 / a->R + 1.0 / r);
    b->R = 1.0 / (1.0 / b->R + 1.0 / r);
    return true;
}

bool topology::merge_new_capacitor(double c, ckt_node* a, ckt_node* b) {
    ckt_device* const device = parallel_partner(&ckt_node::capacitors, a, b);
    if (device == nullptr) {
        return false;
    }
    // Parallel capacitances add, so the device and both nodes each grow by c.
    device->changed = true;
    device->value += c;
    a->C += c;
    b->C += c;
    return true;
}

ckt_device* topology::parallel_partner(neighbor_table ckt_node::*table, ckt_node* a, ckt_node* b) {
    // The smaller of the two tables is walked (a's when the sizes are equal).
    ckt_node* const walked = (b->*table).size() < (a->*table).size() ? b : a;
    ckt_node* const other = walked == a ? b : a;
    // Both ends hold an entry for a shared device, so either table finds the same candidates. The
    // first unfixed one in key order wins.
    auto [first, last] = entries_to(walked->*table, other);
    for (auto e = first; e != last; ++e) {
        if (!e->second.device->fixed) {
            return e->second.device;
        }
    }
    return nullptr;
}

ckt_device* topology::add_one_device(et_dev_type type, double value, ckt_node* a, ckt_node* b) {
    // Counting before naming makes the first name REDUCER_DEV_1. The function does not look for a
    // parallel device to merge with.
    ++added_device_count_;
    std::string const name = "REDUCER_DEV_" + std::to_string(added_device_count_);
    ckt_device* const device = new_device();
    // The name object is kept in new_device_names_, as the id is made from what its get() returns.
    // Id, type and value must be set before the maps and update_node_up use them.
    device->id = circuit::id(new_device_names_.emplace_back(name).get(), circuit::id::evDevice);
    device->type = type;
    device->value = value;
    device->changed = true;
    device->ports = {a, b};
    device->name = name;
    existing_devices_.emplace(device->id, device);
    added_devices_.emplace(device->id, device);
    update_node_up(a, device, b);
    update_node_up(b, device, a);
    return device;
}

void topology::delete_adjacent_devices(ckt_node* x) {
    for (neighbor_table* table : {&x->resistors, &x->capacitors, &x->others}) {
        for (auto const& [key, pair] : *table) {
            eliminated_devices_.emplace(pair.device->id, pair.device);
            // This edits the neighbour's tables, not x's, so the loop over x's tables is
            // undisturbed as long as no entry leads back to x. The device record outlives its
            // removal from existing_devices_.
            update_node_down(pair.node, pair.device, x);
            existing_devices_.erase(pair.device->id);
        }
    }
    // Reset directly, without touching the degree index; the caller has to unfile x beforehand.
    x->degree = 0;
    x->r_degree = 0;
    x->R = 0.0;
    x->C = 0.0;
    x->resistors.clear();
    x->capacitors.clear();
    x->others.clear();
}

void topology::delete_one_node_with_adjacent_devices(ckt_node* x) {
    // Must come first: delete_adjacent_devices sets the degree to 0, after which the bucket
    // holding x could no longer be told.
    unfile_node(x, x->degree);
    delete_adjacent_devices(x);
    x->eliminated = true;
    eliminated_nodes_.emplace(x->id, x);
}

// Only marks and lists the node. Its tables, devices and index entry stay, unlike in
// delete_one_node_with_adjacent_devices.
void topology::eliminate_node(ckt_node* x) {
    x->eliminated = true;
    eliminated_nodes_.emplace(x->id, x);
}

void topology::remove_empty_topolgy_entry() {
    for (auto entry = degree_index_.begin(); entry != degree_index_.end();) {
        // Erasing invalidates the current iterator, so the loop continues from the one erase
        // returns.
        entry = entry->second.empty() ? degree_index_.erase(entry) : std::next(entry);
    }
}

// ---- report ----------------------------------------------------------------------------------

} // namespace granite::circuit::reducer
