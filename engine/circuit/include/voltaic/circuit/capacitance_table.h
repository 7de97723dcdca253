// How much capacitance hangs on each circuit node: per node, the value slots of the dynamic
// entries that load it (collected by the devices with capacitance_node.h). The values are
// read from the slots when asked, so the table follows the devices' latest evaluation. The
// table does not own the slots; they must outlive every use of it.
#pragma once

#include "voltaic/base/export.h"

#include <iosfwd>
#include <map>
#include <set>
#include <string>

namespace granite::circuit {
class node;
}

namespace voltaic::solver {

class VOLTAIC_SOLVER_API capacitance_table {
public:
    using slot_set = std::set<double*>;

    // Merges the slots into the node's entry, or adds the entry.
    void insert(granite::circuit::node const* node, slot_set slots);
    // The symmetric difference: a slot of the source already in the target leaves it, any
    // other joins it, so a capacitance reached twice for one node (both terminals on it)
    // cancels out.
    static void merge_caps(slot_set& target, slot_set const& source);
    // Inserts every entry of the other table (the per-thread tables of a parallel visit).
    capacitance_table& operator+=(capacitance_table const& other);
    // The sum of the node's slot values, F; 0.0 for a node not in the table.
    [[nodiscard]] double get_node_cap(granite::circuit::node const* node) const;
    // Node name to capacitance (the first node of a name wins), raising `largest` to the
    // largest capacitance met; it is never lowered.
    [[nodiscard]] std::map<std::string, double> get_cap_table(double& largest) const;

    // Ordered by node address.
    std::map<granite::circuit::node const*, slot_set> table;
};

// The banner "=  NODE CAPACITANCE TABLE  =" and, per node name in order, its name and value.
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, capacitance_table const& t);

} // namespace voltaic::solver
