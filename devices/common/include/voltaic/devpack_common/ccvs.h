// The linear current-controlled voltage source "ccvs": V(p) - V(n) = coeff·i(c), where i(c) is
// the branch current of the controlling element named by "vctrl", with its own branch current
// i(b) of one instance as the unknown of an internal node b:
//
//   row (b, p, n, branch_coeff)   column (p, n, b, m)   singleton (b, c, control_coeff)
//
// The branch row is never scaled: m instances keep the source's voltage (control_coeff is
// -coeff, whatever m), and the output rows receive m·i(b) through the multiplicity itself. A
// controlling element whose current is no unknown is refused with "DEVICE-33" in preprocess; a
// name that names nothing with "CCS-4" at stamping.
//
// The nonlinear current-controlled voltage source derives from it and reuses its storage.
#pragma once

#include "voltaic/devpack_common/controlled_source.h"
#include "voltaic/devpack_common/export.h"

#include <cstdint>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API ccvs
    : public controlled_source<ccvs, et_control::current, et_output::voltage> {
public:
    static constexpr char const* csType = "ccvs";
    static constexpr std::uint64_t csNodeSlots = 4; // p, n, b, c
    static constexpr std::uint64_t csBranchSlot = 2;
    static constexpr std::uint64_t csControlSlot = 3;
    static constexpr std::uint64_t csLinearStamps = 3; // branch row, output column, control

    using controlled_source::controlled_source;

    static void init_device();

    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;

    // The current is the branch variable: one instance's current.
    template <class Value> [[nodiscard]] Value current_in(voltaic::solver::results const& r) const {
        return solution_at<Value>(r, node(csBranchSlot));
    }

    double branch_coeff = 1.0;   // of V(p) - V(n) in the branch row
    double control_coeff = 0.0;  // of i(c) in the branch row: -coeff after preprocess
    double output_voltage = 0.0; // storage of the nonlinear form
};

} // namespace voltaic::plugin::device
