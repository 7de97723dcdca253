// The reduction operations of the reducer topology and the walks that drive the node
// eliminations.
#include "granite/circuit/flattened/reducer/topology.h"

#include "reducer_tables.h"

#include <cassert>
#include <set>

namespace granite::circuit::reducer {

using namespace tables;

// ---- entry points ----------------------------------------------------------------------------

void topology::operation_parallel_device_merging() {
    merge_all_devices();
}

void topology::operation_remove_dangling_node() {
    delete_dangling_node();
}

// The comparison is strict: a resistor exactly at the threshold stays.
void topology::operation_open_large_r(double rmax) {
    delete_r_max(rmax);
}

void topology::operation_short_small_r(double rmin) {
    delete_r_min(rmin);
}

// The walk takes nodes from degree 2 upwards, and a max_degree of 0 removes the upper bound.
void topology::operation_pure_r_reduction(std::uint64_t max_degree) {
    eliminating_walk(evPureR, max_degree, {});
}

void topology::operation_pure_c_reduction(std::uint64_t max_degree) {
    eliminating_walk(evPureC, max_degree, {});
}

void topology::operation_pure_rc_reduction(std::uint64_t max_degree) {
    eliminating_walk(evPureRC, max_degree, {});
}

void topology::operation_ticer_rc_reduction(std::uint64_t max_degree, double fmin, double fmax,
                                            double slow_tol, double quick_tol) {
    // A bound of 0 must stop here, because the walk would read it as no bound at all. A bound of 1
    // leaves nothing to do, as the walk starts at degree 2.
    if (max_degree <= 1) {
        return;
    }
    constexpr double csOneOverTwoPi = 0.15915494309189535;
    // A frequency f becomes a time constant 1 / (2 pi f), scaled by its tolerance. With tolerances
    // of 1, fmax = 1e10 gives a quick limit of about 1.59e-11 s and fmin = 1000 a slow limit of
    // about 1.59e-4 s.
    ticer_limits const limits{quick_tol * csOneOverTwoPi / fmax, slow_tol * csOneOverTwoPi / fmin};
    eliminating_walk(evTicer, max_degree, limits);
}

// ---- parallel merging ------------------------------------------------------------------------

void topology::merge_all_devices() {
    // Merging at x also lowers the neighbour's degree, yet the neighbour stays filed under its old
    // one. That is put right at its own visit, where the key of the bucket, not the node's current
    // degree, is passed as the old degree.
    for (auto& [degree, nodes] : degree_index_) {
        for (auto next = nodes.begin(); next != nodes.end();) {
            // The next node is taken first: x may be re-filed, and only x.
            ckt_node* const x = next->second;
            ++next;
            merge_parallel(x, &ckt_node::resistors);
            merge_parallel(x, &ckt_node::capacitors);
            // Merging lowers degrees only, so a re-filed node is not met again.
            update_node_based_on_degree(x, degree);
        }
    }
}

// Folds parallel devices of one kind into the first unfixed one met for each neighbour. The member
// pointer selects the same table on both ends, so the two sides of a device are removed together.
void topology::merge_parallel(ckt_node* x, neighbor_table ckt_node::*table_member) {
    neighbor_table& table = x->*table_member;
    for (auto e1 = table.begin(); e1 != table.end(); ++e1) {
        ckt_device* const d1 = e1->second.device;
        // A fixed device neither absorbs others nor is absorbed, so it can remain in parallel with
        // a merged one.
        if (d1->fixed) {
            continue;
        }
        ckt_node* const n = e1->second.node;
        // Entries to one neighbour are adjacent: the key orders by neighbour first.
        for (auto e2 = std::next(e1); e2 != table.end() && e2->first.first == n->id;) {
            ckt_device* const d2 = e2->second.device;
            if (d2->fixed) {
                ++e2;
                continue;
            }
            if (d1->type == evResistor) {
                // Conductances add: 100 and 300 ohms give 1 / (0.01 + 0.00333) = 75 ohms. The
                // result replaces the value of d1, so a third parallel resistor is folded into the
                // 75.
                d1->value = 1.0 / (1.0 / d1->get_value() + 1.0 / d2->get_value());
                --x->r_degree;
                --n->r_degree;
            } else {
                d1->value += d2->value;
            }
            // The mark makes populate_report publish the new value; without it a circuit device
            // would keep its old one.
            d1->changed = true;
            d2->value = 0.0;
            --x->degree;
            --n->degree;
            (n->*table_member).erase(id_pair(x->id, d2->id));
            // The erase hands back the next entry, so the scan goes on with the following parallel
            // device, while e1 stays valid.
            e2 = table.erase(e2);
            eliminated_devices_.emplace(d2->id, d2);
            existing_devices_.erase(d2->id);
        }
    }
}

// ---- dangling nodes --------------------------------------------------------------------------

void topology::delete_dangling_node() {
    // A node qualifies when one device hangs on it, that device is a resistor or capacitor, and
    // the node is not fixed.
    auto qualifies = [](ckt_node const* node) {
        return !node->eliminated && node->degree == 1 && !node->fixed && node->others.empty();
    };
    auto const single = degree_index_.find(1);
    if (single != degree_index_.end()) {
        // Both branches remove the first qualifying node by name each time. The restarting one
        // scans the bucket afresh after a removal, because the removal may change the bucket under
        // the iterator.
        if (restart_walk_) {
            for (bool removed = true; removed;) {
                removed = false;
                for (auto const& [net, node] : single->second) {
                    if (qualifies(node)) {
                        delete_one_node_with_adjacent_devices(node);
                        removed = true;
                        break;
                    }
                }
            }
        } else {
            // The first qualifying node in name order, again and again: only the far end of a
            // removed node can start or stop qualifying.
            std::set<ckt_node*, bool (*)(ckt_node const*, ckt_node const*)> candidates(
                [](ckt_node const* a, ckt_node const* b) { return id_name_less()(a->id, b->id); });
            for (auto const& [net, node] : single->second) {
                if (qualifies(node)) {
                    candidates.insert(node);
                }
            }
            while (!candidates.empty()) {
                ckt_node* const x = *candidates.begin();
                candidates.erase(candidates.begin());
                // The neighbours are read before the deletion, which takes away the devices that
                // lead to them.
                std::vector<ckt_node*> const far = neighbours_of(x);
                delete_one_node_with_adjacent_devices(x);
                for (ckt_node* const node : far) {
                    // The neighbour is taken out and tested again with its new degree. In a chain
                    // a-b-c with a fixed, removing c leaves b with degree 1, so b now qualifies
                    // and goes next; a never does.
                    candidates.erase(node);
                    if (qualifies(node)) {
                        candidates.insert(node);
                    }
                }
            }
        }
    }
    // Looked up after the pass above, since removing one end of a lone two-node piece leaves the
    // other with degree 0.
    auto const isolated = degree_index_.find(0);
    if (isolated != degree_index_.end()) {
        for (auto node = isolated->second.begin(); node != isolated->second.end();) {
            if (node->second->fixed) {
                ++node;
                continue;
            }
            // The node is eliminated first because the erase below invalidates the iterator it is
            // read through.
            eliminate_node(node->second);
            node = isolated->second.erase(node);
        }
    }
}

// ---- resistance thresholds -------------------------------------------------------------------

void topology::delete_r_max(double rmax) {
    for (auto next = existing_devices_.begin(); next != existing_devices_.end();) {
        ckt_device* const device = next->second;
        // Stepping ahead now keeps the loop valid when the current device is erased from the map
        // at the end.
        ++next;
        // A resistor without exactly two ports (a third pin off ground) is left alone.
        if (device->type != evResistor || device->fixed || !(device->get_value() > rmax) ||
            device->ports.size() != 2) {
            continue;
        }
        ckt_node* const a = device->ports[0];
        ckt_node* const b = device->ports[1];
        interconnect const joined = find_interconnect(a, b);
        // The resistor is opened only when it is the sole device between the two nodes.
        if (joined.resistors != 1 || joined.capacitors != 0 || joined.others != 0) {
            continue;
        }
        for (ckt_node* const node : {a, b}) {
            // The post-decrement keeps the degree the node is still filed under, which the
            // re-filing below needs to find it.
            std::uint64_t const old_degree = node->degree--;
            --node->r_degree;
            remove_parallel_r(node, device->get_value(), "rmax deletion");
            update_node_based_on_degree(node, old_degree);
        }
        a->resistors.erase(id_pair(b->id, device->id));
        b->resistors.erase(id_pair(a->id, device->id));
        eliminated_devices_.emplace(device->id, device);
        existing_devices_.erase(device->id);
    }
}

void topology::delete_r_min(double rmin) {
    for (auto next = existing_devices_.begin(); next != existing_devices_.end();) {
        ckt_device* const device = next->second;
        ++next;
        if (device->type != evResistor || device->fixed || !(device->get_value() < rmin) ||
            device->ports.size() != 2) {
            continue;
        }
        ckt_node* s = device->ports[0];
        ckt_node* t = device->ports[1];
        // One of the two nodes has to disappear, so a resistor between two fixed nodes stays
        // however small it is.
        if (s->fixed && t->fixed) {
            continue;
        }
        if (t->fixed) {
            std::swap(s, t); // a fixed node survives
        }
        interconnect const joined = find_interconnect(s, t);
        // With a further device between s and t, the merge would leave that device with both ends
        // on one node.
        if (joined.resistors != 1 || joined.capacitors != 0 || joined.others != 0) {
            continue;
        }
        // The degrees are saved before they change, because the index still files both nodes under
        // them. With s at 3 and t at 2, the loop leaves 2 and 1, and the merged s ends at 3 again.
        std::uint64_t const s_degree = s->degree;
        std::uint64_t const t_degree = t->degree;
        for (ckt_node* const node : {s, t}) {
            --node->degree;
            --node->r_degree;
            remove_parallel_r(node, device->get_value(), "rmin deletion");
        }
        // These entries must go before merge_two_nodes, which would otherwise carry the shorted
        // resistor over to s as one of t's devices.
        s->resistors.erase(id_pair(t->id, device->id));
        t->resistors.erase(id_pair(s->id, device->id));
        merge_two_nodes(s, t);
        update_node_based_on_degree(s, s_degree);
        unfile_node(t, t_degree);
        eliminate_node(t);
        eliminated_devices_.emplace(device->id, device);
        existing_devices_.erase(device->id);
    }
}

void topology::merge_two_nodes(ckt_node* s, ckt_node* t) {
    // Plain sums are right because the caller has already taken the joining resistor out of both
    // counts.
    s->degree += t->degree;
    s->r_degree += t->r_degree;
    s->C += t->C;
    s->R = 1.0 / (1.0 / t->R + 1.0 / s->R);

    // A device with several ports can show up in more than one entry of t, so it is collected once
    // and rewired once.
    std::vector<ckt_device*> moved;
    for (neighbor_table const* table : {&t->resistors, &t->capacitors, &t->others}) {
        for (auto const& [key, pair] : *table) {
            if (std::find(moved.begin(), moved.end(), pair.device) == moved.end()) {
                moved.push_back(pair.device);
            }
        }
    }
    for (ckt_device* const device : moved) {
        // The far ends now list the device under s.
        for (ckt_node* const far : device->ports) {
            if (far == t) {
                continue;
            }
            for (neighbor_table* table : {&far->resistors, &far->capacitors, &far->others}) {
                // The erase tells which table held the entry, so the device is listed again in
                // that same table, now under the key of s.
                if (table->erase(id_pair(t->id, device->id)) != 0) {
                    table->emplace(id_pair(s->id, device->id), neighbor_nd_pair{s, device});
                }
            }
        }
        // Each port on t is dropped and s is appended, so the port order can change: (t, b)
        // becomes (b, s). The loop ends because s is not t.
        for (auto port = std::find(device->ports.begin(), device->ports.end(), t);
             port != device->ports.end();
             port = std::find(device->ports.begin(), device->ports.end(), t)) {
            device->ports.erase(port);
            device->ports.push_back(s);
        }
        // The device now hangs on another node, so a circuit device must be replaced in the report
        // even though its value is the same.
        device->changed = true;
    }
    for (neighbor_table ckt_node::*table :
         {&ckt_node::resistors, &ckt_node::capacitors, &ckt_node::others}) {
        (s->*table).insert((t->*table).begin(), (t->*table).end());
        (t->*table).clear();
    }
}

// ---- node eliminations -----------------------------------------------------------------------

void topology::mesh_resistors(ckt_node* x) {
    // Star to mesh: G_ij = G_i G_j / sum G, so R_ij = R_i R_j sum G.
    double const g = conductance_of(x->resistors); // siemens
    // Starting j after i takes each pair of arms once. Arms of 100, 200 and 200 ohms have a
    // conductance sum of 0.02, which gives 400 ohms between the first and either other arm and 800
    // between the last two. With two arms the formula is the series sum.
    for (auto i = x->resistors.begin(); i != x->resistors.end(); ++i) {
        for (auto j = std::next(i); j != x->resistors.end(); ++j) {
            ckt_node* const ni = i->second.node;
            ckt_node* const nj = j->second.node;
            // Two arms to the same neighbour would give a resistor with both ends on one node,
            // which carries nothing.
            if (ni == nj) {
                continue;
            }
            double const r = i->second.device->get_value() * j->second.device->get_value() * g;
            // An existing resistor between the two nodes takes up the new one where possible; a
            // device is added only when that fails.
            if (!merge_new_resistor(r, ni, nj)) {
                add_one_device(evResistor, r, ni, nj);
            }
        }
    }
}

void topology::mesh_capacitors(ckt_node* x) {
    // C_ij = C_i C_j / sum C.
    double const c_sum = capacitance_of(x->capacitors); // farads
    for (auto i = x->capacitors.begin(); i != x->capacitors.end(); ++i) {
        for (auto j = std::next(i); j != x->capacitors.end(); ++j) {
            ckt_node* const ni = i->second.node;
            ckt_node* const nj = j->second.node;
            if (ni == nj) {
                continue;
            }
            // Two arms of 2 pF give 2 * 2 / 4 = 1 pF, the value of the two in series.
            double const c = i->second.device->value * j->second.device->value / c_sum;
            if (!merge_new_capacitor(c, ni, nj)) {
                add_one_device(evCapacitor, c, ni, nj);
            }
        }
    }
}

void topology::eliminate_pure_r_node(ckt_node* x) {
    // The mesh covers resistors only, so a node that holds other devices is left untouched.
    if (x->degree != x->r_degree) {
        return;
    }
    // The mesh comes first, because it reads the arms that the next call deletes.
    mesh_resistors(x);
    delete_adjacent_devices(x);
}

void topology::eliminate_pure_c_node(ckt_node* x) {
    mesh_capacitors(x);
    delete_adjacent_devices(x);
}

void topology::eliminate_quick_node(ckt_node* x) {
    mesh_resistors(x);
    // Each capacitor moves to the far ends of the resistors, split as their conductances:
    // C_j G_i / sum G.
    double const g = conductance_of(x->resistors);
    // The sum of conductances is still that of the original star, since the mesh adds devices
    // between neighbours and not on x.
    for (auto const& [rkey, resistor] : x->resistors) {
        for (auto const& [ckey, capacitor] : x->capacitors) {
            if (resistor.node == capacitor.node) {
                continue;
            }
            // Dividing by R_i * G is the same as multiplying by G_i / G. A 4 pF capacitor on a
            // node with arms of 100 and 300 ohms splits into 3 pF and 1 pF, so the total is kept.
            double const c = capacitor.device->value / (resistor.device->get_value() * g);
            if (!merge_new_capacitor(c, resistor.node, capacitor.node)) {
                add_one_device(evCapacitor, c, resistor.node, capacitor.node);
            }
        }
    }
    delete_adjacent_devices(x);
}

// The capacitors and the resistors are each meshed on their own, with no exchange between the two
// kinds, and the star is removed once both meshes exist.
void topology::eliminate_slow_node(ckt_node* x) {
    mesh_capacitors(x);
    mesh_resistors(x);
    delete_adjacent_devices(x);
}

// ---- the eliminating walks -------------------------------------------------------------------

namespace {

bool is_pure_r(ckt_node const* x) {
    return x->degree == x->r_degree;
}

bool is_pure_c(ckt_node const* x) {
    return x->degree == x->capacitors.size() && x->resistors.empty() && x->others.empty();
}

// R*C of the node in seconds, from its tables.
double time_constant(ckt_node const* x) {
    // The ticer walk asks for this only after ruling out other devices and both pure kinds, so the
    // node has resistors and the divisor is not zero.
    return capacitance_of(x->capacitors) / conductance_of(x->resistors);
}

} // namespace

bool topology::eligible(ckt_node const* x, et_walk walk, ticer_limits limits) const {
    if (x->fixed || x->eliminated) {
        return false;
    }
    switch (walk) {
    case evPureR:
        return is_pure_r(x);
    case evPureC:
        return is_pure_c(x);
    case evPureRC:
        return is_pure_r(x) || is_pure_c(x);
    case evTicer:
        if (!x->others.empty()) {
            return false;
        }
        // Pure nodes are taken whatever the limits are. Testing them first also keeps a node
        // without resistors away from the division in time_constant.
        if (is_pure_r(x) || is_pure_c(x)) {
            return true;
        }
        {
            double const tau = time_constant(x);
            // Nodes between the limits stay: 1 pF with 1 kilohm gives 1e-9 s, which lies between
            // 1.59e-11 and 1.59e-4.
            return limits.quick > tau || tau > limits.slow;
        }
    }
    return false;
}

void topology::eliminate_in_walk(ckt_node* x, et_walk walk, ticer_limits limits) {
    // The eliminations change the degree, and the index can find x only under the one it was filed
    // with.
    std::uint64_t const old_degree = x->degree;
    switch (walk) {
    case evPureR:
        eliminate_pure_r_node(x);
        break;
    case evPureC:
        eliminate_pure_c_node(x);
        break;
    case evPureRC:
        if (is_pure_r(x)) {
            eliminate_pure_r_node(x);
        } else {
            eliminate_pure_c_node(x);
        }
        break;
    case evTicer:
        // The tests run in the order eligible uses. A node that gets past them and is not quick
        // must be slow, because eligible has already refused those in between.
        if (is_pure_r(x)) {
            eliminate_pure_r_node(x);
        } else if (is_pure_c(x)) {
            eliminate_pure_c_node(x);
        } else if (limits.quick > time_constant(x)) {
            eliminate_quick_node(x);
        } else {
            eliminate_slow_node(x);
        }
        break;
    }
    unfile_node(x, old_degree);
    eliminate_node(x);
}

void topology::eliminating_walk(et_walk walk, std::uint64_t max_degree, ticer_limits limits) {
    if (restart_walk_) {
        restarting_walk(walk, max_degree, limits);
        return;
    }
    auto in_range = [max_degree](std::uint64_t degree) {
        // Nodes of degree 0 or 1 are left to the dangling-node removal.
        return degree >= 2 && (max_degree == 0 || degree <= max_degree);
    };
    // The candidates in walk order: by degree, then by name. An elimination changes only the
    // eliminated node and its neighbours, so only those are looked at again; the walk so makes
    // the eliminations the restart-from-the-lowest-degree rule makes, in the same order.
    auto const walk_order = [](ckt_node const* a, ckt_node const* b) {
        // The order rests on a copy of the degree taken on entry, not on the live degree, because
        // the key of an element must not change while it is in the set.
        if (a->walk_degree != b->walk_degree) {
            return a->walk_degree < b->walk_degree;
        }
        return id_name_less()(a->id, b->id);
    };
    std::set<ckt_node*, decltype(walk_order)> candidates(walk_order);
    auto enter = [&](ckt_node* node) {
        if (in_range(node->degree) && eligible(node, walk, limits)) {
            // The copy must be written before the insert, which already compares by it.
            node->walk_degree = node->degree;
            node->in_walk = true;
            candidates.insert(node);
        }
    };
    auto leave = [&](ckt_node* node) {
        if (node->in_walk) {
            candidates.erase(node);
            node->in_walk = false;
        }
    };
    for (auto entry = degree_index_.lower_bound(2);
         entry != degree_index_.end() && in_range(entry->first); ++entry) {
        for (auto const& [net, node] : entry->second) {
            enter(node);
        }
    }
    while (!candidates.empty()) {
        ckt_node* const x = *candidates.begin();
        leave(x);
        // Read before the elimination, while the devices of x still lead to its neighbours.
        std::vector<ckt_node*> const near = neighbours_of(x);
        for (ckt_node* const node : near) {
            // The neighbours leave before enter overwrites their walk_degree; changing it inside
            // the set would break the order and make them impossible to find.
            leave(node);
        }
        eliminate_in_walk(x, walk, limits);
        for (ckt_node* const node : near) {
            // A neighbour loses its devices to x and may gain mesh devices, so both its degree and
            // its eligibility can differ from before. It comes back under the new degree, possibly
            // ahead of the candidates that were waiting.
            enter(node);
        }
    }
}

void topology::restarting_walk(et_walk walk, std::uint64_t max_degree, ticer_limits limits) {
    // Each pass eliminates at most one node and starts again from degree 2; a pass that finds none
    // ends the walk.
    for (bool eliminated = true; eliminated;) {
        eliminated = false;
        for (auto entry = degree_index_.lower_bound(2);
             !eliminated && entry != degree_index_.end() &&
             (max_degree == 0 || entry->first <= max_degree);
             ++entry) {
            for (auto const& [net, node] : entry->second) {
                if (eligible(node, walk, limits)) {
                    eliminate_in_walk(node, walk, limits);
                    eliminated = true;
                    // The elimination has unfiled the node from the bucket being iterated, so this
                    // loop cannot go on.
                    break;
                }
            }
        }
    }
}

// ---- report ----------------------------------------------------------------------------------

void topology::populate_report(report& out) {
    // Runs first so that devices made and removed again also leave the eliminated map, and the
    // next loop does not report ids the circuit never had. The method thus changes the topology's
    // maps as it fills the report.
    for (auto next = added_devices_.begin(); next != added_devices_.end();) {
        ckt_device* const device = next->second;
        if (eliminated_devices_.erase(device->id) != 0) {
            // Made and removed again by the reducer: reported nowhere.
            next = added_devices_.erase(next);
            continue;
        }
        assert(device->ports.size() == 2 && "a device the reducer made has two ports");
        out.new_devices.push_back(report_entry(device));
        out.kinds_used.insert(out.new_devices.back().type);
        ++next;
    }
    for (auto const& [device_id, device] : eliminated_devices_) {
        out.removed_devices.insert(device_id);
    }
    for (auto const& [net, node] : eliminated_nodes_) {
        out.removed_nodes.insert(net);
    }
    for (auto next = existing_devices_.begin(); next != existing_devices_.end();) {
        ckt_device* const device = next->second;
        // An unchanged device needs no entry, as the circuit keeps it as it is.
        if (!device->changed) {
            ++next;
            continue;
        }
        // A device the reducer made was already reported by the first loop with its final value,
        // so it is dropped here and not listed twice.
        if (added_devices_.count(device->id) != 0) {
            next = existing_devices_.erase(next);
            continue;
        }
        // A circuit device the reducer changed: the circuit replaces it by a new one.
        if (device->ports.size() >= 2) {
            // The device goes out as a new entry while its old id joins the removed ones. If a 100
            // ohm circuit resistor absorbed one of 300, the report has one new 75 ohm resistor and
            // both old ids as removed.
            out.new_devices.push_back(report_entry(device));
            out.kinds_used.insert(out.new_devices.back().type);
            out.removed_devices.insert(device->id);
        }
        ++next;
    }
}

} // namespace granite::circuit::reducer
