/*
 * Builds an editable resistor-capacitor network from a topology graph and shrinks it by merging,
 * removing and adding elements. create_ordered_degree_node_list comes first, and needs
 * topology_graph, dev_type_map and dev_value_map to be set. It files node records in topology_map
 * by degree and links neighbours. The lists hold raw pointers while node_store_ and device_store_
 * own the objects, so removed items stay readable. merge_once and remove_r_max_once change degrees
 * without moving nodes, so reorder_topology_map must run before edits that look nodes up by
 * degree. post_reduction_processing finally clears removed and new items from the working lists.
 */
#include "granite/circuit/flattened/circuit_graph_interface.h"

#include "granite/circuit/flattened/topology/graph.h"

#include <algorithm>
#include <iostream>

namespace granite::circuit {

namespace {

bool is_rc(et_dev_type t) {
    return t == reducer::evResistor || t == reducer::evCapacitor;
}

// The counts are unsigned, so lowering 0 would wrap round to a huge degree; 0 stays 0 instead.
void lower(std::uint64_t& count) {
    if (count != 0) {
        --count;
    }
}

// Values of parallel elements: conductances add for resistors, capacitances add.
double parallel(et_dev_type t, double a, double b) {
    // For 6 and 3, resistors give 1 / (1/6 + 1/3) = 2 and capacitors give 9.
    return t == reducer::evResistor ? 1.0 / (1.0 / a + 1.0 / b) : a + b;
}

} // namespace

circuit_graph_interface::circuit_graph_interface() = default;

circuit_graph_interface::~circuit_graph_interface() = default;

// ---- queries
// -------------------------------------------------------------------------------------

std::uint64_t circuit_graph_interface::cal_node_degree(id const& net) const {
    return topology_graph->get_num_connections(net);
}

std::uint64_t circuit_graph_interface::cal_node_r_degree(id const& net) const {
    std::uint64_t count = 0;
    for (id const& d : get_neighbor_devices(net)) {
        if (cal_dev_type(d) == reducer::evResistor) {
            ++count;
        }
    }
    return count;
}

// A net that touches anything but resistors and capacitors is fixed: remove_r_min_once will not
// absorb it into another node and remove_dangling_once will not delete it.
bool circuit_graph_interface::cal_node_fixed_flag(id const& net) const {
    for (id const& d : get_neighbor_devices(net)) {
        if (!is_rc(cal_dev_type(d))) {
            return true;
        }
    }
    return false;
}

// Types other than resistor and capacitor become evOther, which the merging and removing steps
// test for by type and leave alone.
et_dev_type circuit_graph_interface::cal_dev_type(id const& device) const {
    et_dev_type const t = (*dev_type_map)[device];
    return is_rc(t) ? t : reducer::evOther;
}

bool circuit_graph_interface::cal_dev_linearity(id const& device) const {
    return is_rc((*dev_type_map)[device]);
}

double circuit_graph_interface::cal_dev_val(id const& device) const {
    return (*dev_value_map)[device];
}

// Gives one id per pin entry, so a device listed under two pins of this net appears twice.
std::list<id> circuit_graph_interface::get_neighbor_devices(id const& net) const {
    std::list<id> ids;
    topology::net n = topology_graph->find_net(net);
    for (auto const& [pin, d] : n.get_devices(true)) {
        ids.push_back(d->get_id());
    }
    return ids;
}

std::list<id> circuit_graph_interface::get_neighbor_nodes(id const& device) const {
    std::list<id> ids;
    topology::device d = topology_graph->find_device(device);
    for (auto const& [pin, n] : d.get_nets(true)) {
        ids.push_back(n->get_id());
    }
    return ids;
}

// Searches just the bucket of the given degree. A node filed under a different degree is not
// found, and the result is null.
ckt_node* circuit_graph_interface::find_node(std::uint64_t degree, id const& net) const {
    auto const bucket = topology_map.find(degree);
    if (bucket == topology_map.end()) {
        return nullptr;
    }
    auto const found = std::find_if(bucket->second.begin(), bucket->second.end(),
                                    [&net](ckt_node const* n) { return n->node_id == net; });
    return found != bucket->second.end() ? *found : nullptr;
}

// Appends in the order of the device's nets without clearing the list first. Nets that have no
// node record under their graph degree are left out.
void circuit_graph_interface::cal_dev_port_list(id const& device,
                                                std::list<ckt_node*>* ports) const {
    for (id const& net : get_neighbor_nodes(device)) {
        if (ckt_node* n = find_node(cal_node_degree(net), net)) {
            ports->push_back(n);
        }
    }
}

// Pairs each device on the net with every other net of that device, so a device with three
// distinct nets gives two pairs. A device with all its pins on this net gives none. Resistors go
// to the front of the list, other devices to the back.
void circuit_graph_interface::cal_node_neighbor_nd_pair(id const& net,
                                                        std::list<neighbor_nd_pair>* pairs) const {
    pairs->clear();
    for (id const& device : get_neighbor_devices(net)) {
        auto const record =
            std::find_if(devices.begin(), devices.end(),
                         [&device](ckt_device const* d) { return d->dev_id == device; });
        if (record == devices.end()) {
            continue;
        }
        for (id const& other : get_neighbor_nodes(device)) {
            if (other == net) {
                continue;
            }
            if (ckt_node* o = find_node(cal_node_degree(other), other)) {
                if ((*record)->type == reducer::evResistor) {
                    pairs->push_front({o, *record});
                } else {
                    pairs->push_back({o, *record});
                }
            }
        }
    }
}

// Looks up by the degree in the graph, not the edited one, so it finds a node only while that node
// is still filed under its graph degree. Returns false otherwise.
bool circuit_graph_interface::set_fixed_node(id const& net) {
    ckt_node* n = find_node(cal_node_degree(net), net);
    if (n == nullptr) {
        return false;
    }
    n->fixed = true;
    return true;
}

// ---- building
// ------------------------------------------------------------------------------------

void circuit_graph_interface::create_ordered_degree_node_list() {
    // Nodes must exist before devices, because cal_dev_port_list finds its ports through
    // topology_map.
    topology_map.clear();
    for (id const& net : topology_graph->get_net_ids()) {
        auto n = std::make_unique<ckt_node>();
        n->node_id = net;
        n->fixed = cal_node_fixed_flag(net);
        n->degree = cal_node_degree(net);
        n->r_degree = cal_node_r_degree(net);
        topology_map[n->degree].push_back(n.get());
        node_store_.push_back(std::move(n));
    }
    devices.clear();
    for (id const& device : topology_graph->get_device_ids()) {
        auto d = std::make_unique<ckt_device>();
        d->dev_id = device;
        d->type = cal_dev_type(device);
        d->value = cal_dev_val(device);
        d->linear = cal_dev_linearity(device);
        cal_dev_port_list(device, &d->ports);
        if (d->type == reducer::evResistor) {
            devices.push_front(d.get());
        } else {
            devices.push_back(d.get());
        }
        device_store_.push_back(std::move(d));
    }
    // Neighbours are linked last, since cal_node_neighbor_nd_pair needs both the filed nodes and
    // the complete device list.
    for (auto& [degree, bucket] : topology_map) {
        for (ckt_node* n : bucket) {
            cal_node_neighbor_nd_pair(n->node_id, &n->neighbors);
        }
    }
    removed_nodes.clear();
    removed_devices.clear();
}

// ---- single edits
// ----------------------------------------------------------------------------------

bool circuit_graph_interface::find_in_bucket(std::uint64_t degree, ckt_node const* n,
                                             std::list<ckt_node*>::iterator* at) {
    auto const bucket = topology_map.find(degree);
    if (bucket == topology_map.end()) {
        return false;
    }
    auto const found = std::find(bucket->second.begin(), bucket->second.end(), n);
    if (found == bucket->second.end()) {
        return false;
    }
    *at = found;
    return true;
}

// Call it after n->degree has its new value; old_degree is the key n is still filed under. The old
// bucket may be left empty, and a missing new one is created.
void circuit_graph_interface::rebucket(ckt_node* n, std::uint64_t old_degree) {
    // Only a node that is in a bucket moves, so no node is ever filed twice.
    std::list<ckt_node*>::iterator at;
    if (find_in_bucket(old_degree, n, &at)) {
        topology_map[old_degree].erase(at);
        topology_map[n->degree].push_back(n);
    }
}

// Handles one end of a link: o is the node at the far side of d, so a device between two nodes
// needs a second call with the nodes swapped. The counts change only if n is filed under its
// current degree, but the neighbour entry is added either way.
void circuit_graph_interface::update_node(ckt_node* n, et_dev_type t, ckt_device* d, ckt_node* o) {
    std::list<ckt_node*>::iterator at;
    if (find_in_bucket(n->degree, n, &at)) {
        std::uint64_t const old_degree = n->degree;
        ++n->degree;
        if (t == reducer::evResistor) {
            ++n->r_degree;
        }
        rebucket(n, old_degree);
    }
    if (t == reducer::evResistor) {
        n->neighbors.push_front({o, d});
    } else {
        n->neighbors.push_back({o, d});
    }
}

// Undoes update_node for one end. The entry must match both node and device, so a parallel device
// to the same node keeps its own entry.
void circuit_graph_interface::downdate_node(ckt_node* n, et_dev_type t, ckt_device* d,
                                            ckt_node* o) {
    std::list<ckt_node*>::iterator at;
    if (find_in_bucket(n->degree, n, &at)) {
        std::uint64_t const old_degree = n->degree;
        lower(n->degree);
        if (t == reducer::evResistor) {
            lower(n->r_degree);
        }
        rebucket(n, old_degree);
    }
    auto const entry =
        std::find_if(n->neighbors.begin(), n->neighbors.end(),
                     [o, d](neighbor_nd_pair const& p) { return p.node == o && p.device == d; });
    if (entry != n->neighbors.end()) {
        n->neighbors.erase(entry);
    }
}

// Queues the devices of n for removal and unlinks them at the far nodes. The devices stay in the
// working list until post_reduction_processing, and n keeps its own entries until
// remove_current_node clears them.
void circuit_graph_interface::remove_all_neighbor_devices(ckt_node* n) {
    // Copied first: a neighbour entry pointing back at n itself would change the list.
    std::list<neighbor_nd_pair> const entries = n->neighbors;
    for (neighbor_nd_pair const& entry : entries) {
        removed_devices.push_back(entry.device);
        downdate_node(entry.node, entry.device->type, entry.device, n);
    }
}

// Run remove_all_neighbor_devices first: this clears the neighbour list, after which the far nodes
// could no longer be reached from n to be unlinked.
void circuit_graph_interface::remove_current_node(ckt_node* n) {
    std::list<ckt_node*>::iterator at;
    if (find_in_bucket(n->degree, n, &at)) {
        topology_map[n->degree].erase(at);
    }
    n->fixed = false;
    n->degree = 0;
    n->r_degree = 0;
    n->neighbors.clear();
    removed_nodes.push_back(n);
    // Erases empty buckets from the low end, then at most one further up. With 1 and 2 empty, 3
    // filled, 5 and 7 empty, it erases 1, 2 and 5 and leaves 7 for remove_empty_topolgy_map.
    for (;;) {
        auto const empty = std::find_if(topology_map.begin(), topology_map.end(),
                                        [](auto const& bucket) { return bucket.second.empty(); });
        if (empty == topology_map.end()) {
            break;
        }
        bool const was_first = empty == topology_map.begin();
        topology_map.erase(empty);
        if (!was_first) {
            break;
        }
    }
}

// Folds a new element into an existing one of the same type between a and b, which avoids creating
// a device. False means no such element exists, or the type is neither resistor nor capacitor, and
// nothing has changed.
bool circuit_graph_interface::merge_device(double value, et_dev_type t, ckt_node* a, ckt_node* b) {
    if (!is_rc(t)) {
        return false;
    }
    // A link is recorded at both ends, so searching the shorter list is enough.
    bool const scan_b = b->neighbors.size() < a->neighbors.size();
    ckt_node* owner = scan_b ? b : a;
    ckt_node* other = scan_b ? a : b;
    for (neighbor_nd_pair const& entry : owner->neighbors) {
        if (entry.node == other && entry.device->type == t) {
            entry.device->value = parallel(t, entry.device->value, value);
            entry.device->changed = true;
            return true;
        }
    }
    return false;
}

// Creates the device but does not touch the neighbours or degrees of a and b; update_node does
// that, once for each end.
ckt_device* circuit_graph_interface::add_device(double value, et_dev_type t, ckt_node* a,
                                                ckt_node* b) {
    ++new_device_count;
    std::string name = "REDUCER_DEV_" + std::to_string(new_device_count);
    // The name is copied here before the original is moved into the device below.
    new_device_names.push_back(name);
    auto d = std::make_unique<ckt_device>();
    d->name = std::make_unique<std::string>(std::move(name));
    d->type = t;
    d->value = value;
    d->linear = true;
    d->changed = true;
    d->ports = {a, b};
    std::cout << "New Device Construct !" << std::endl;
    ckt_device* created = d.get();
    device_store_.push_back(std::move(d));
    devices.push_back(created);
    if (t == reducer::evResistor) {
        new_devices.push_front(created);
    } else {
        new_devices.push_back(created);
    }
    return created;
}

// Only unlinks the device: its object stays in device_store_, so the pointer queued in
// removed_devices remains valid.
void circuit_graph_interface::drop_device(ckt_device* d, bool front) {
    if (front) {
        removed_devices.push_front(d);
    } else {
        removed_devices.push_back(d);
    }
    devices.remove(d);
}

// ---- scanning edits
// ------------------------------------------------------------------------------

bool circuit_graph_interface::merge_once() {
    // Parallel elements are merged in two steps, one from each end. Resistors 6 and 3 between a
    // and b: at a, the first becomes 2, the second is marked -1.0 and a loses its entry. At b, a
    // later call meets the mark, drops the marked device and erases that entry too.
    for (auto& [degree, bucket] : topology_map) {
        for (ckt_node* n : bucket) {
            for (auto x = n->neighbors.begin(); x != n->neighbors.end(); ++x) {
                for (auto y = std::next(x); y != n->neighbors.end(); ++y) {
                    ckt_device* dx = x->device;
                    ckt_device* dy = y->device;
                    if (y->node != x->node || dx->type != dy->type || !is_rc(dx->type)) {
                        continue;
                    }
                    bool const resistor = dx->type == reducer::evResistor;
                    lower(n->degree);
                    if (resistor) {
                        lower(n->r_degree);
                    }
                    // The neighbour lists of the two ends may hold the pair in either order, so
                    // the mark has to be looked for on both devices. The exact comparison works
                    // because -1.0 is assigned, never computed.
                    if (dx->value == -1.0) {
                        dy->changed = true;
                        drop_device(dx, resistor);
                        n->neighbors.erase(x);
                    } else if (dy->value == -1.0) {
                        dx->changed = true;
                        drop_device(dy, resistor);
                        n->neighbors.erase(y);
                    } else {
                        dx->value = parallel(dx->type, dx->value, dy->value);
                        dx->changed = true;
                        dy->value = -1.0;
                        n->neighbors.erase(y);
                    }
                    // The erase has invalidated an iterator of the running loops, so the scan
                    // starts afresh in the next call.
                    return true;
                }
            }
        }
    }
    return false;
}

// Ends because each successful call erases one neighbour entry. Three parallel elements take four
// calls: two merges at one end and two drops at the other.
void circuit_graph_interface::merge_all_devices() {
    while (merge_once()) {
    }
}

bool circuit_graph_interface::remove_r_max_once(double r_max) {
    for (auto& [degree, bucket] : topology_map) {
        for (ckt_node* n : bucket) {
            for (auto entry = n->neighbors.begin(); entry != n->neighbors.end(); ++entry) {
                ckt_device* d = entry->device;
                if (d->type != reducer::evResistor) {
                    continue;
                }
                // This test comes first, so r_max must be greater than -2.0; otherwise the mark
                // itself would count as a large value and the device would never reach the drop.
                if (d->value >= r_max) {
                    d->value = -2.0;
                } else if (d->value == -2.0) {
                    drop_device(d, true);
                } else {
                    continue;
                }
                d->changed = true;
                lower(n->degree);
                lower(n->r_degree);
                n->neighbors.erase(entry);
                return true;
            }
        }
    }
    return false;
}

void circuit_graph_interface::remove_r_max(double r_max) {
    while (remove_r_max_once(r_max)) {
    }
}

// Shorts one small resistor by absorbing its far node o into n. Each success takes a node out of
// the buckets, so the loop in remove_r_min ends.
bool circuit_graph_interface::remove_r_min_once(double r_min) {
    for (auto bucket = topology_map.begin(); bucket != topology_map.end(); ++bucket) {
        for (auto n_at = bucket->second.begin(); n_at != bucket->second.end(); ++n_at) {
            ckt_node* n = *n_at;
            for (auto x = n->neighbors.begin(); x != n->neighbors.end(); ++x) {
                ckt_device* d = x->device;
                ckt_node* o = x->node;
                // Only o must not be fixed, as n is the node that survives. A NaN value fails the
                // comparison and is skipped as well.
                if (d->type != reducer::evResistor || !(d->value <= r_min) || o->fixed) {
                    continue;
                }
                auto const joining =
                    std::count_if(n->neighbors.begin(), n->neighbors.end(),
                                  [o](neighbor_nd_pair const& p) { return p.node == o; });
                if (joining == 0) {
                    std::cout << "Wrong !!! At least one resistor between these two nodes ."
                              << std::endl;
                    continue;
                }
                // Any further element between the two nodes would end up with both ends on n, so
                // the pair is left alone. Run merge_all_devices first to reduce parallel resistors
                // to one.
                if (joining > 1) {
                    continue;
                }
                // The far node: after n in n's bucket when their degrees are equal, else in
                // the buckets above; it must hold an entry for this same resistor.
                auto holds_d = [d](ckt_node const* m) {
                    return std::any_of(m->neighbors.begin(), m->neighbors.end(),
                                       [d](neighbor_nd_pair const& p) { return p.device == d; });
                };
                std::list<ckt_node*>* far_bucket = nullptr;
                std::list<ckt_node*>::iterator far_at;
                // The absorbed node is thus the one later in the scan; when o comes earlier than
                // n, no far bucket is found and the pair is passed over here.
                if (o->degree == n->degree) {
                    for (auto m = std::next(n_at); m != bucket->second.end(); ++m) {
                        if (*m == o && holds_d(*m)) {
                            far_bucket = &bucket->second;
                            far_at = m;
                            break;
                        }
                    }
                } else {
                    for (auto above = std::next(bucket);
                         above != topology_map.end() && far_bucket == nullptr; ++above) {
                        for (auto m = above->second.begin(); m != above->second.end(); ++m) {
                            if (*m == o && holds_d(*m)) {
                                far_bucket = &above->second;
                                far_at = m;
                                break;
                            }
                        }
                    }
                }
                if (far_bucket == nullptr) {
                    continue;
                }

                // Merge o into n.
                std::uint64_t const old_degree = n->degree;
                // The shorted resistor counted once in each node, hence the 2: degrees 3 and 2
                // give 3. The same holds for the resistor counts, where 1 and 1 give 0. Signed
                // arithmetic keeps a sum below 2 from wrapping, and the result is raised to 0.
                auto const add = [](std::uint64_t base, std::uint64_t plus) {
                    std::int64_t const v =
                        static_cast<std::int64_t>(base) + static_cast<std::int64_t>(plus) - 2;
                    return static_cast<std::uint64_t>(std::max<std::int64_t>(v, 0));
                };
                n->degree = add(n->degree, o->degree);
                n->r_degree = add(n->r_degree, o->r_degree);
                drop_device(d, true);
                n->neighbors.erase(x);
                auto const o_entry =
                    std::find_if(o->neighbors.begin(), o->neighbors.end(),
                                 [d](neighbor_nd_pair const& p) { return p.device == d; });
                if (o_entry != o->neighbors.end()) {
                    o->neighbors.erase(o_entry);
                }
                // The neighbours of o must point at n before o leaves the network, or later scans
                // would still walk to the removed node. If n and o shared a neighbour, n now has
                // two entries for it, which merge_all_devices can combine.
                for (neighbor_nd_pair const& entry : o->neighbors) {
                    for (neighbor_nd_pair& back : entry.node->neighbors) {
                        if (back.node == o) {
                            back.node = n;
                        }
                    }
                }
                for (neighbor_nd_pair const& entry : o->neighbors) {
                    n->neighbors.push_back(entry);
                }
                far_bucket->erase(far_at);
                // Without a change of degree n keeps its place in the bucket; rebucket would move
                // it to the end.
                if (n->degree != old_degree) {
                    rebucket(n, old_degree);
                }
                removed_nodes.push_back(o);
                return true;
            }
        }
    }
    return false;
}

void circuit_graph_interface::remove_r_min(double r_min) {
    while (remove_r_min_once(r_min)) {
    }
}

// Removes a node that hangs on a single device, together with that device. The check reads the
// node's own degree, not the bucket key.
bool circuit_graph_interface::remove_dangling_once() {
    for (auto& [degree, bucket] : topology_map) {
        for (auto m_at = bucket.begin(); m_at != bucket.end(); ++m_at) {
            ckt_node* m = *m_at;
            if (m->degree != 1 || m->fixed || m->neighbors.empty()) {
                continue;
            }
            neighbor_nd_pair const first = m->neighbors.front();
            ckt_node* o = first.node;
            ckt_device* d = first.device;
            auto const back = std::find_if(o->neighbors.begin(), o->neighbors.end(),
                                           [m](neighbor_nd_pair const& p) { return p.node == m; });
            if (back != o->neighbors.end()) {
                o->neighbors.erase(back);
            }
            // Kept because rebucket must find o under the key it had before its degree is lowered.
            std::uint64_t const old_degree = o->degree;
            lower(o->degree);
            if (d->type == reducer::evResistor) {
                lower(o->r_degree);
            }
            drop_device(d, true);
            removed_nodes.push_back(m);
            bucket.erase(m_at);
            rebucket(o, old_degree);
            return true;
        }
    }
    return false;
}

// Repeating this eats a hanging chain from its tip: with F-a-b and F fixed, b goes first, a drops
// from degree 2 to 1 and goes next, and F stays. Two free nodes joined by one device leave one
// node of degree 0.
void circuit_graph_interface::remove_dangling_node() {
    while (remove_dangling_once()) {
    }
}

// Moves the first node whose degree differs from its bucket key. A node filed under 4 that lost
// one parallel resistor moves to bucket 3.
bool circuit_graph_interface::reorder_once() {
    for (auto& [degree, bucket] : topology_map) {
        for (auto at = bucket.begin(); at != bucket.end(); ++at) {
            ckt_node* n = *at;
            if (n->degree != degree) {
                bucket.erase(at);
                topology_map[n->degree].push_back(n);
                return true;
            }
        }
    }
    return false;
}

// Moving a node does not change its degree, so each misfiled node moves once and the loop ends.
// Buckets that become empty stay in the map.
void circuit_graph_interface::reorder_topology_map() {
    while (reorder_once()) {
    }
}

void circuit_graph_interface::remove_empty_topolgy_map() {
    for (auto bucket = topology_map.begin(); bucket != topology_map.end();) {
        // erase returns the following bucket, as the erased iterator can no longer be advanced.
        bucket = bucket->second.empty() ? topology_map.erase(bucket) : std::next(bucket);
    }
}

void circuit_graph_interface::post_reduction_processing() {
    // Searches all buckets, because remove_current_node resets the degree to 0 and so it no longer
    // tells where a node was filed. This also catches nodes that were misfiled at that time; a
    // node already gone is no problem for remove.
    for (ckt_node* n : removed_nodes) {
        for (auto& [degree, bucket] : topology_map) {
            bucket.remove(n);
        }
    }
    // Devices queued by remove_all_neighbor_devices leave the working list here; those that went
    // through drop_device are already out.
    for (ckt_device* d : removed_devices) {
        devices.remove(d);
    }
    // Added devices are then found through new_devices alone, and the working list keeps the
    // remaining original ones.
    for (ckt_device* d : new_devices) {
        devices.remove(d);
    }
}

} // namespace granite::circuit
