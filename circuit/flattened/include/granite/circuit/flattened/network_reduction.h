// The older RC network reducer: its reduction routines and the flow that runs them over the
// working graph (circuit_graph_interface.h). Nothing in the simulator calls this flow (the engine
// runs reducer::engine); it stays exported for the tools that still drive it.
//
//   circuit_graph_interface g;  ... g.create_ordered_degree_node_list();
//   network_reduction steps(g);
//   reducer::value_config settings;
//   reducer_old flow;
//   flow.setup(&g, &settings, &steps);
//   flow.reduction_flow();      // one banner line on standard output before each step
//   // the result is in g.devices, g.new_devices, g.removed_nodes, g.removed_devices
#pragma once

#include "granite/circuit/flattened/circuit_graph_interface.h"
#include "granite/circuit/flattened/export.h"

#include <cstdint>

namespace granite::circuit {

namespace reducer {
class config;
}

class GRANITE_CIRCUIT_FLATTENED_API network_reduction {
public:
    explicit network_reduction(circuit_graph_interface& graph) : graph_(graph) {}

    // Parallel resistors and capacitors merged; then the buckets reordered.
    void merge_parallel_rc();
    // Resistors with a conductance below g opened (above g shorted); then the buckets reordered.
    void open_gmin(double g);
    void short_gmax(double g);
    void remove_dangling_node();

    // Sum of 1/R over the node's resistors; the second also sums C over its capacitors.
    [[nodiscard]] static double calculate_g_val(ckt_node const& n);
    static void calculate_g_c_val(ckt_node const& n, double* sum_g, double* sum_c);

    // Eliminate unfixed nodes of degree 2 up to max_deg, lowest degree first, starting again
    // from degree 2 after every elimination; nothing for max_deg <= 1. The pure-resistor form
    // takes nodes without capacitance; the time-constant (TICER) form takes a node as quick
    // when quick_tol/(2 pi fmax) > sum C/sum G, as slow when slow_tol/(2 pi fmin) < sum C/sum G.
    void pure_r_reduction(std::uint64_t max_deg);
    void ticer_rc_reduction(std::uint64_t max_deg, double fmin, double fmax, double slow_tol,
                            double quick_tol);

    // One elimination each: the fill-in of every pair of the node's devices, then the node and
    // its devices removed. Quick and pure nodes: R-R gives R_i R_j sum G, a quick R-C gives
    // C_j/(R_i sum G); slow nodes: C-C gives C_i C_j/sum C, R-C gives R_i sum C/C_j.
    void eliminate_pure_r_node(ckt_node* n, double sum_g);
    void eliminate_quick_node(ckt_node* n, double sum_g);
    void eliminate_slow_node(ckt_node* n, double sum_c);

private:
    enum class et_elimination { evPureR, evQuick, evSlow };
    void eliminate(ckt_node* n, et_elimination how, double sum);
    // Places a fill-in device between a and b: merged into a parallel one, else added.
    void place(double value, et_dev_type t, ckt_node* a, ckt_node* b);

    circuit_graph_interface& graph_;
};

class GRANITE_CIRCUIT_FLATTENED_API reducer_old {
public:
    // Records each collaborator that is not yet set; none is owned.
    void setup(circuit_graph_interface* graph, reducer::config const* settings,
               network_reduction* steps);
    // Runs the steps the settings switch on; std::logic_error before a complete setup.
    void reduction_flow();

private:
    circuit_graph_interface* graph_ = nullptr;
    reducer::config const* settings_ = nullptr;
    network_reduction* steps_ = nullptr;
};

} // namespace granite::circuit
