// The nonlinear voltage-controlled voltage source "nonlinear_vcvs": V(p) - V(n) = f(controls)
// of its control part, with one instance's branch current i(b) as the unknown of node b:
//
//   row (b, p, n, branch_coeff), column (p, n, b, m), right-hand side (b, output_voltage),
//   (b, Ci, -dF/dCi) per controlling value, and with the option "vcvs_gmin" a conductance
//   gmin_factor across the output for the Newton solver's gmin stepping.
//
// The branch row is one instance's equation and is never scaled; m reaches the output rows
// through the column. An equation control flags, in the discrete phase, a voltage that jumps
// with a branch change.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_form.h"
#include "voltaic/devpack_common/vcvs.h"

#include <cstdint>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API nonlinear_vcvs : public voltage_output_form<nonlinear_vcvs, vcvs> {
public:
    static constexpr char const* csType = "nonlinear_vcvs";
    static constexpr std::uint64_t csNodeSlots = 3; // p, n, b; the controls bound after them

    nonlinear_vcvs();

    static void init_device();

    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    void evaluate_discrete(double* x, voltaic::devices::device_input const& input,
                           id_flag_map& flags_by_id) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;

    double gmin_factor = 1.0; // slot of the gmin conductance across the output
};

} // namespace voltaic::plugin::device
