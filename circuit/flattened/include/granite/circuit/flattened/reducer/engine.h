// The entry point of the RC network reducer. The caller owns the configuration and an empty
// report, both outliving the engine:
//
//   reducer::value_config settings = reducer::value_config::standard();
//   reducer::report changes;
//   {
//       reducer::engine reduce(circuit_graph, settings, changes);
//       reduce.run_reducer();          // populate, lock, reduce, report
//   }
//   circuit.process_reducer_report(changes);
//
// The engine works on its own topology (granite/circuit/flattened/reducer/topology.h) and never
// touches the flattened circuit; the report holds only the circuit's own net and device ids, kinds
// and values, so it stays valid after the engine is gone.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/reducer/topology.h"

namespace granite::circuit::topology {
class graph;
}

namespace granite::circuit::reducer {

class config;
struct report;

class GRANITE_CIRCUIT_FLATTENED_API engine {
public:
    engine(circuit::topology::graph const& graph, config const& settings, report& out);
    engine(engine const&) = delete;
    engine& operator=(engine const&) = delete;
    ~engine();

    // pre_processing, reduction_flow, then the report (appended to; start with an empty one).
    void run_reducer();
    // Builds the topology and applies the locks the configuration switches on.
    void pre_processing();
    // The steps the configuration switches on, in this order: parallel merging; opening large
    // resistors (rmax = 1/gmin); shorting small ones (rmin = 1/gmax) and merging again;
    // dangling nodes; pure-resistor and pure-capacitor elimination (each also needs the pure
    // RC switch), unbounded; pure RC elimination up to degree 10; time-constant elimination up
    // to degree 10; and always dangling nodes again and the cleanup of the degree index.
    void reduction_flow();

    void print_input_info() const;
    void print_output_info() const;
    // The report's dumps.
    void print_report() const;

    [[nodiscard]] topology* get_reducer_topology_ptr() { return &topology_; }

private:
    topology topology_;
    config const& config_;
    report& report_;
};

} // namespace granite::circuit::reducer
