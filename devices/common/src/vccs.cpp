/*
 * Stamps a linear current source between nodes 0 and 1 whose current is the gain times the voltage
 * between nodes 2 and 3. It has two forms: a direct one with no extra unknown, and one with a
 * branch row that makes the current part of the solution. has_branch() picks the form and must
 * answer alike in create_internal_nodes and get_stamp, since the second uses the node the first
 * makes.
 */
#include "voltaic/devpack_common/vccs.h"

#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/ac_evaluation.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;

void vccs::init_device() {
    gc::devices::register_device<vccs>(csType);
    voltaic::devices::ac_evaluation::note<vccs>(csType);
    declare_kind("VOLTAGE-CONTROLLED CURRENT SOURCE", "Current gain");
}

// Asking has a side effect: the request is recorded in branch_flags, so it belongs before the
// internal nodes are created.
bool vccs::is_current_available() {
    branch_flags |= evBranchRequested;
    return true;
}

voltaic::devices::all_true_return vccs::preprocess(double /*temperature*/,
                                                   gc::flattened* /*circuit*/) {
    effective_gain = values[evCoeff];
    unit_entry = 1.0;
    return voltaic::devices::all_true_return(true);
}

void vccs::create_internal_nodes(gc::flattened* circuit) {
    if (has_branch()) {
        make_branch_node(*this, csBranchSlot, circuit);
    }
}

voltaic::devices::all_true_return vccs::get_stamp(voltaic::solver::stamps& store,
                                                  gc::flattened* /*circuit*/) {
    using voltaic::stamp_id::linear_static;
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    std::uint64_t const cp = node(2);
    std::uint64_t const cn = node(3);
    if (has_branch()) {
        std::uint64_t const b = node(csBranchSlot);
        linear_stamps.push_back(store.get_col_doublet(p, n, b, &unit_entry, linear_static));
        // With cn before cp the row reads I - gain·(V(cp) - V(cn)) = 0; a gain of 0.002 and 3 V
        // give 6 mA.
        linear_stamps.push_back(store.get_row_doublet(b, cn, cp, &effective_gain, linear_static));
        linear_stamps.push_back(store.get_singleton(b, b, &unit_entry, linear_static));
    } else {
        linear_stamps.push_back(store.get_quartet(p, n, cp, cn, &effective_gain, linear_static));
    }
    fix_stamps();
    apply_multiplicity_linear();
    return voltaic::devices::all_true_return(true);
}

// The control nodes are only sensed and get no row entry from this device, so they are exempt from
// the warning.
void vccs::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) {
    std::set<std::uint64_t> exempt{node(2), node(3)};
    if (has_branch()) {
        exempt.insert(node(csBranchSlot));
    }
    warn_unstamped_nodes(*this, unused, exempt);
}

} // namespace voltaic::plugin::device
