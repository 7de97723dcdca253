// The linear voltage-controlled current source "vccs": a current coeff·(V(cp) - V(cn)) leaves
// node p through the source and enters node n. Its entries are constant: one quartet
//
//   (p, n, cp, cn, effective_gain)
//
// or, when another device reads its current (is_current_available), a branch-current node b
// carrying one instance's current i(b):
//
//   column (p, n, b, unit)   row (b, cn, cp, effective_gain)   singleton (b, b, unit)
//
// so that i(b) = coeff·(V(cp) - V(cn)) and the output rows receive m·i(b). preprocess writes
// one instance's slots; the device base scales them by m once after stamping (the branch row
// as a whole, so i(b) stays one instance's current).
//
// The nonlinear voltage-controlled current source derives from it and reuses its storage.
#pragma once

#include "voltaic/devpack_common/controlled_source.h"
#include "voltaic/devpack_common/export.h"

#include <cstdint>
#include <map>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API vccs
    : public controlled_source<vccs, et_control::voltage, et_output::current> {
public:
    static constexpr char const* csType = "vccs";
    static constexpr std::uint64_t csNodeSlots = 5; // p, n, cp, cn, and b once asked for
    static constexpr std::uint64_t csBranchSlot = 4;
    // Bit of branch_flags: another device asked for the source's current.
    static constexpr std::uint32_t evBranchRequested = 4;
    static constexpr std::uint64_t csLinearStamps = 1; // the quartet (three with a branch node)

    using controlled_source::controlled_source;

    static void init_device();

    // True, remembering the request: the source then makes its branch node, which is also
    // exempt from the unstamped-node warning.
    bool is_current_available() override;
    [[nodiscard]] bool has_branch() const { return (branch_flags & evBranchRequested) != 0; }
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;

    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;

    // The total current of the m instances for a controlling voltage.
    [[nodiscard]] double total_gain() const { return values[evM] * values[evCoeff]; }
    // The total current of the m instances, also with a branch node.
    template <class Value> [[nodiscard]] Value current_in(voltaic::solver::results const& r) const {
        return total_gain() * (solution_at<Value>(r, node(2)) - solution_at<Value>(r, node(3)));
    }

    // One instance's gain after preprocess; m times it once stamped (the slot of the gain
    // entries).
    double effective_gain = 0.0;
    std::uint32_t branch_flags = 0;

protected:
    // 1 after preprocess: the branch row's diagonal and the output column with a branch node.
    double unit_entry = 1.0;
};

} // namespace voltaic::plugin::device
