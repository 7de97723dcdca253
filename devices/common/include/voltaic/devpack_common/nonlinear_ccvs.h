// The nonlinear current-controlled voltage source "nonlinear_ccvs": V(p) - V(n) = f(controls)
// of its control part, with one instance's branch current as the unknown of node b; the
// entries are those of the nonlinear vcvs (without the gmin conductance). A controlling
// element that names no device of the circuit fails the binding of its controls ("CCS-4").
#pragma once

#include "voltaic/devpack_common/ccvs.h"
#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_form.h"

#include <cstdint>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API nonlinear_ccvs : public voltage_output_form<nonlinear_ccvs, ccvs> {
public:
    static constexpr char const* csType = "nonlinear_ccvs";
    static constexpr std::uint64_t csNodeSlots = 4; // p, n, b and the first control's slot

    nonlinear_ccvs();

    static void init_device();

    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
};

} // namespace voltaic::plugin::device
