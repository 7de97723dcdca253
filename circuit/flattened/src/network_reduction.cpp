/*
 * Shrinks a circuit graph of resistors and capacitors by eliminating nodes and putting equivalent
 * devices between their neighbours. reduction_flow runs the steps its settings switch on in a
 * fixed order, and needs setup before it. Both elimination loops pick a node by degree through
 * first_candidate, which also leaves the node's conductance or capacitance sum with the caller.
 * eliminate turns that sum into fill-in devices, place enters them in the graph, and the search
 * starts over on the changed graph.
 */
#include "granite/circuit/flattened/network_reduction.h"

#include "granite/circuit/flattened/reducer/config.h"

#include <iostream>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace granite::circuit {

void network_reduction::merge_parallel_rc() {
    graph_.merge_all_devices();
    graph_.reorder_topology_map();
}

// The limit is a conductance while the graph takes a resistance, hence the reciprocal: a g of
// 0.001 becomes 1000.
void network_reduction::open_gmin(double g) {
    graph_.remove_r_max(1.0 / g);
    graph_.reorder_topology_map();
}

void network_reduction::short_gmax(double g) {
    graph_.remove_r_min(1.0 / g);
    graph_.reorder_topology_map();
}

void network_reduction::remove_dangling_node() {
    graph_.remove_dangling_node();
}

double network_reduction::calculate_g_val(ckt_node const& n) {
    double sum_g = 0.0;
    for (neighbor_nd_pair const& p : n.neighbors) {
        // A zero resistor is left out, since its infinite reciprocal would swamp the sum.
        if (p.device->type == reducer::evResistor && p.device->value != 0.0) {
            sum_g += 1.0 / p.device->value;
        }
    }
    return sum_g;
}

void network_reduction::calculate_g_c_val(ckt_node const& n, double* sum_g, double* sum_c) {
    *sum_g = calculate_g_val(n);
    *sum_c = 0.0;
    for (neighbor_nd_pair const& p : n.neighbors) {
        if (p.device->type == reducer::evCapacitor) {
            *sum_c += p.device->value;
        }
    }
}

namespace {

// The first eliminable node of degree 2 to bound in degree order, or null.
template <typename pick>
ckt_node* first_candidate(circuit_graph_interface& graph, std::uint64_t bound, pick const& take) {
    // Needs the map to give degrees in rising order, as the first one past bound ends the search.
    // Low degrees go first because a node with d devices can leave d(d-1)/2 fill-ins: 1 for two, 6
    // for four.
    for (auto& [degree, bucket] : graph.topology_map) {
        if (degree < 2) {
            continue;
        }
        if (degree > bound) {
            break;
        }
        // The search stops at the first yes from take, so what take last wrote to the caller's
        // captured sums belongs to the node returned.
        for (ckt_node* n : bucket) {
            if (!n->fixed && take(n)) {
                return n;
            }
        }
    }
    return nullptr;
}

} // namespace

void network_reduction::pure_r_reduction(std::uint64_t max_deg) {
    if (max_deg <= 1) {
        return;
    }
    // An elimination changes the devices at neighbouring nodes, so a node passed over before may
    // qualify now. The loop ends only after a full climb from 2 to max_deg finds nothing.
    for (std::uint64_t bound = 2; bound <= max_deg; ++bound) {
        double sum_g = 0.0;
        ckt_node* n = first_candidate(graph_, bound, [&sum_g](ckt_node* c) {
            double sum_c = 0.0;
            calculate_g_c_val(*c, &sum_g, &sum_c);
            return sum_c == 0.0;
        });
        if (n != nullptr) {
            eliminate_pure_r_node(n, sum_g);
            bound = 1; // the next round starts again at degree 2
        }
    }
}

void network_reduction::ticer_rc_reduction(std::uint64_t max_deg, double fmin, double fmax,
                                           double slow_tol, double quick_tol) {
    if (max_deg <= 1) {
        return;
    }
    double const two_pi = 2.0 * std::numbers::pi;
    for (std::uint64_t bound = 2; bound <= max_deg; ++bound) {
        double sum_g = 0.0;
        double sum_c = 0.0;
        bool quick = false;
        // The time-constant tests multiplied out: no division by a zero conductance sum or a
        // zero frequency (a node of capacitors only has an infinite time constant: slow).
        ckt_node* n = first_candidate(graph_, bound, [&](ckt_node* c) {
            if (c->neighbors.empty()) {
                return false;
            }
            calculate_g_c_val(*c, &sum_g, &sum_c);
            // Quick means sum_c / sum_g below quick_tol / (2 pi fmax). With quick_tol 0.1, fmax
            // 1e9 and sum_g 0.001, a sum_c of 1e-15 passes (1e-4 against 6.28e-6) and 1e-13 fails.
            quick = fmax > 0.0 && quick_tol * sum_g > two_pi * fmax * sum_c;
            bool const slow = fmin > 0.0 && slow_tol * sum_g < two_pi * fmin * sum_c;
            return quick || slow;
        });
        if (n != nullptr) {
            // A node that passes both tests is treated as quick.
            if (quick) {
                eliminate_quick_node(n, sum_g);
            } else {
                eliminate_slow_node(n, sum_c);
            }
            bound = 1;
        }
    }
}

void network_reduction::eliminate_pure_r_node(ckt_node* n, double sum_g) {
    eliminate(n, et_elimination::evPureR, sum_g);
}

void network_reduction::eliminate_quick_node(ckt_node* n, double sum_g) {
    eliminate(n, et_elimination::evQuick, sum_g);
}

void network_reduction::eliminate_slow_node(ckt_node* n, double sum_c) {
    eliminate(n, et_elimination::evSlow, sum_c);
}

// Unless merge_device reports the value taken, a new device is entered at both ends, each with the
// other as its far node.
void network_reduction::place(double value, et_dev_type t, ckt_node* a, ckt_node* b) {
    if (graph_.merge_device(value, t, a, b)) {
        return;
    }
    ckt_device* d = graph_.add_device(value, t, a, b);
    graph_.update_node(a, t, d, b);
    graph_.update_node(b, t, d, a);
}

// Each pair of the node's devices can yield one device between their far ends. sum must match how:
// conductance for evPureR and evQuick, capacitance for evSlow. Two capacitors under evQuick, or
// two resistors under evSlow, yield nothing.
void network_reduction::eliminate(ckt_node* n, et_elimination how, double sum) {
    // A copy: placing fill-ins edits the neighbour lists of the far nodes.
    std::vector<neighbor_nd_pair> const pairs(n->neighbors.begin(), n->neighbors.end());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        for (std::size_t j = i + 1; j < pairs.size(); ++j) {
            neighbor_nd_pair p = pairs[i];
            neighbor_nd_pair q = pairs[j];
            // Both far ends on one net (or on the node itself): the fill-in would join a net to
            // itself and carry no current.
            if (p.node == q.node || p.node == n || q.node == n) {
                continue;
            }
            bool const p_r = p.device->type == reducer::evResistor;
            bool const q_r = q.device->type == reducer::evResistor;
            bool const p_c = p.device->type == reducer::evCapacitor;
            bool const q_c = q.device->type == reducer::evCapacitor;
            // The flags keep the order from before the swap; r_and_c reads the same either way.
            if (p_c && q_r) {
                std::swap(p, q); // the resistor first
            }
            bool const r_and_c = (p_r && q_c) || (p_c && q_r);
            if (how != et_elimination::evSlow && p_r && q_r) {
                // Resistors of 10 and 40 alone have a sum of 0.125 and give 50, their series
                // value.
                place(p.device->value * q.device->value * sum, reducer::evResistor, p.node, q.node);
            } else if (how == et_elimination::evQuick && r_and_c) {
                // The capacitor is shared out by conductance: with resistors 10 and 40, a
                // capacitor of 5 becomes 4 and 1.
                place(q.device->value / (p.device->value * sum), reducer::evCapacitor, p.node,
                      q.node);
            } else if (how == et_elimination::evSlow && p_c && q_c) {
                // Capacitors of 2 and 6 alone give 12 / 8 = 1.5, their series value.
                place(p.device->value * q.device->value / sum, reducer::evCapacitor, p.node,
                      q.node);
            } else if (how == et_elimination::evSlow && r_and_c) {
                // A resistor of 10 beside capacitors of 2 and 6 becomes 40 and 13.3, which in
                // parallel make 10 again.
                place(p.device->value * sum / q.device->value, reducer::evResistor, p.node, q.node);
            }
        }
    }
    // The loops read values through the device pointers in pairs, so the devices go only after the
    // last fill-in.
    graph_.remove_all_neighbor_devices(n);
    graph_.remove_current_node(n);
}

// A pointer already set is kept; a later call fills only those still null. The steps must work on
// this same graph, or the post-processing in reduction_flow would miss their edits.
void reducer_old::setup(circuit_graph_interface* graph, reducer::config const* settings,
                        network_reduction* steps) {
    if (graph_ == nullptr) {
        graph_ = graph;
    }
    if (settings_ == nullptr) {
        settings_ = settings;
    }
    if (steps_ == nullptr) {
        steps_ = steps;
    }
}

void reducer_old::reduction_flow() {
    if (graph_ == nullptr || settings_ == nullptr || steps_ == nullptr) {
        throw std::logic_error("granite::circuit::reducer_old: reduction_flow before setup");
    }
    reducer::config const& c = *settings_;
    if (c.get_parallel_merging_flag()) {
        std::cout << "-----merge_parallel_rc-----\n";
        steps_->merge_parallel_rc();
    }
    if (c.get_gmin_operation_flag()) {
        std::cout << "-----open_gmin-----\n";
        steps_->open_gmin(c.get_gmin_val());
    }
    if (c.get_gmax_operation_flag()) {
        std::cout << "-----short_gmax-----\n";
        steps_->short_gmax(c.get_gmax_val());
    }
    // Not governed by the merging flag, so the steps below start from a merged graph in every
    // configuration.
    std::cout << "-----merge_parallel_rc---again--\n";
    steps_->merge_parallel_rc();
    if (c.get_dangling_node_remove_flag()) {
        std::cout << "-----remove_dangling_node-----\n";
        steps_->remove_dangling_node();
    }
    if (c.get_r_only_reduction_flag()) {
        std::cout << "-----pure_r_reduction-----\n";
        steps_->pure_r_reduction(c.get_max_deg());
        graph_->post_reduction_processing();
    }
    if (c.get_rc_reduction_flag()) {
        std::cout << "-----ticer_rc_reduction-----\n";
        // One configured tolerance serves as both the slow and the quick limit.
        steps_->ticer_rc_reduction(c.get_max_deg(), c.get_fmin(), c.get_fmax(), c.get_tol(),
                                   c.get_tol());
        graph_->post_reduction_processing();
    }
    graph_->remove_empty_topolgy_map();
}

} // namespace granite::circuit
