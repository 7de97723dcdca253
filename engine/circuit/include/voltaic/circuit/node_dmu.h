// The partial-update record of one node: the partial Newton iteration re-evaluates only the
// devices around nodes that still move, and reads and marks these records. The solver
// circuit creates and owns them; the checkers they refer to belong to the Newton solvers.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <vector>

namespace granite::circuit {
class device;
}

namespace voltaic::solver {

class node_checker;

class VOLTAIC_SOLVER_API node_dmu {
public:
    node_dmu() = default;
    node_dmu(std::uint64_t index, node_checker* owner, node_checker* kcl)
        : node(index), checker(owner), kcl_checker(kcl) {}

    // One line on standard output: "dmu node: index = 7 kcl_node=yes lte_node=no latent=no
    // slow = no".
    void print() const;

    // The latency marking at every Newton iteration reads and writes the first fields of
    // every record: they share the record's first cache line.
    std::uint64_t node = 0;
    node_checker* checker = nullptr;     // the update checker the node belongs to
    node_checker* kcl_checker = nullptr; // when the node is one of its nodes
    // Kept by the latency and partial Newton iterations: the change accumulated since the
    // node's devices were last evaluated, and whether the node is held fixed (always latent,
    // its right-hand-side row zeroed).
    double change = 0.0;
    bool latent = false;
    bool fixed = false;
    bool slow = false;
    node_checker* lte_checker = nullptr; // the truncation-error checker, when set
    std::vector<std::uint64_t> links;    // kept by the partial-update set-up of the circuit
    std::vector<std::uint64_t> coupled;  // nonlinear nodes coupled through ordinary devices
    std::vector<granite::circuit::device*> devices; // the devices attached to the node
};

} // namespace voltaic::solver
