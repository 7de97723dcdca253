// The linear voltage-controlled voltage source "vcvs": V(p) - V(n) = coeff·(V(cp) - V(cn)),
// with the branch current i(b) of one instance as the unknown of an internal node b:
//
//   row (b, p, n, branch_coeff)   row (b, cp, cn, control_coeff)   column (p, n, b, m)
//
// The branch row is never scaled, so m instances keep the source's voltage; the output rows
// receive m·i(b) through the multiplicity parameter itself, which is why the linear slots are
// not scaled again by the base. Output pins on the controlling pins (p on cp, n on cn) are
// refused.
//
// The nonlinear voltage-controlled voltage source derives from it and reuses its storage.
#pragma once

#include "voltaic/devpack_common/controlled_source.h"
#include "voltaic/devpack_common/export.h"

#include <cstdint>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API vcvs
    : public controlled_source<vcvs, et_control::voltage, et_output::voltage> {
public:
    static constexpr char const* csType = "vcvs";
    static constexpr std::uint64_t csNodeSlots = 5; // p, n, cp, cn, b
    static constexpr std::uint64_t csBranchSlot = 4;
    static constexpr std::uint64_t csLinearStamps = 3; // the two branch rows, the output column

    // Both set m to 1.
    vcvs();
    vcvs(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
         std::uint64_t n_rhs, std::uint64_t n_charge_rhs);

    static void init_device();

    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    // False with "VCS-4" (instance) on "vlt/error" when the output pins are the controlling
    // pins (p on cp and n on cn).
    bool error_checking();
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;

    // The current is the branch variable: one instance's current.
    template <class Value> [[nodiscard]] Value current_in(voltaic::solver::results const& r) const {
        return solution_at<Value>(r, node(csBranchSlot));
    }

    // Storage of the nonlinear form (its output voltage is the second).
    double nonlinear_value = 0.0;
    double output_voltage = 0.0;
    double branch_coeff = 1.0;  // of V(p) - V(n) in the branch row
    double control_coeff = 1.0; // of V(cp) - V(cn) in the branch row: -coeff after preprocess
};

} // namespace voltaic::plugin::device
