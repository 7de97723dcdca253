// The nonlinear current-controlled voltage source "nonlinear_ccvs": V(p) - V(n) = f(controls)
// of its control part, with one instance's branch current as the unknown of node b; the
// entries are those of the nonlinear vcvs (without the gmin conductance). A controlling
// element that names nothing or gives no current fails the preprocessing.
#pragma once

#include "voltaic/devpack_common/ccvs.h"
#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_form.h"
#include "voltaic/devpack_common/nonlinear_vcvs.h"

#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API nonlinear_ccvs : public voltage_output_form<ccvs> {
public:
    static constexpr char const* csType = "nonlinear_ccvs";

    nonlinear_ccvs();

    static void init_device();

    [[nodiscard]] std::uint64_t get_self_size() const override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    voltaic::devices::all_true_return preprocess(double temperature, granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;

    using output_funcs = voltage_output_readers;
};

} // namespace voltaic::plugin::device
