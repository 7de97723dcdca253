// The nonlinear current-controlled current source "nonlinear_cccs": the current f(controls)
// of its control part leaves node p through the source and enters node n; its controls may
// be voltages and branch currents. Entries, scaled by m after each evaluation:
//
//   right-hand side (p, n, output_current), column (p, n, Ci, dF/dCi) per controlling value.
#pragma once

#include "voltaic/devpack_common/cccs.h"
#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_form.h"

#include <cstdint>
#include <map>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API nonlinear_cccs : public current_output_form<nonlinear_cccs, cccs> {
public:
    static constexpr char const* csType = "nonlinear_cccs";
    static constexpr std::uint64_t csNodeSlots = 2; // p, n; the controls bound after them

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;

    // The output's place (current_output_form): output_current, which the device base scales
    // by m.
    [[nodiscard]] static constexpr std::uint64_t first_control() { return 2; }
    bool deliver(double output, double const* x);
    void follow(double delta);

    // The real current of the m instances: the last evaluation's.
    [[nodiscard]] double evaluated_current(voltaic::solver::results const& /*r*/) const {
        return output_current;
    }
};

} // namespace voltaic::plugin::device
