// The device-side collector of one node's capacitance: from a device's dynamic matrix entries
// it picks the value slots that load the node (or a node shorted to it), for the device's
// capacitance table.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/circuit/stamp.h"

#include <cstdint>
#include <set>
#include <vector>

namespace voltaic::solver {

class VOLTAIC_SOLVER_API capacitance_node {
public:
    explicit capacitance_node(std::uint64_t index) : node(index), nodes{index} {}

    // Adds the slots of the entries that load a node of `nodes` to `slots`, and returns the
    // slots found exactly once there: a slot reached twice (a capacitor between two nodes
    // that both count as this one) does not load it. For the ground index every one-sided
    // entry counts. Null entries and entries of type code above 4 are passed over. The
    // collection stays, so a second call with the same entries returns nothing.
    std::set<double*> get_node_stamps(std::vector<stamp*> const& entries);

    std::uint64_t node;            // the node's own index (0 = ground)
    std::set<std::uint64_t> nodes; // the indices that count as this node
    std::multiset<double*> slots;  // the slots collected so far
};

} // namespace voltaic::solver
