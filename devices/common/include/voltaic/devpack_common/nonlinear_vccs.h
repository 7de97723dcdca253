// The nonlinear voltage-controlled current source "nonlinear_vccs": the current f(controls)
// of its control part leaves node p through the source and enters node n. Entries:
//
//   right-hand side (p, n, current), column (p, n, Ci, dF/dCi) per controlling value i,
//   all scaled by m after each evaluation;
//
// or, when another device reads its current, a branch node b carrying one instance's
// current, its row i(b) = f(controls) unscaled (b, b: -1; b, Ci: dF/dCi; right-hand side
// f - i(b)) and the output rows m·i(b) through a linear column. A table control written in
// the PSpice or IsSpice dialect gets the capacitance "vccs_cmin" across its output unless a
// capacitor joins its pins already.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_form.h"
#include "voltaic/devpack_common/vccs.h"

#include <cstdint>
#include <map>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API nonlinear_vccs : public current_output_form<nonlinear_vccs, vccs> {
public:
    static constexpr char const* csType = "nonlinear_vccs";
    static constexpr std::uint64_t csNodeSlots = 2; // p, n; b and the controls bound after them

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    void get_nodes(voltaic::devices::nodes& marks) override;
    // True, remembering the request: the source then makes its branch node in slot 2 and its
    // controls move up by one.
    bool is_current_available() override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;

    // The output's place (current_output_form): with a branch node the branch row's
    // right-hand side f - i(b), one instance's and unscaled; otherwise the current slot, which
    // the device base scales by m.
    [[nodiscard]] std::uint64_t first_control() const { return control_node_offset; }
    bool deliver(double output, double const* x);
    void follow(double delta);

    // The real current of the m instances (through the branch variable when another device
    // reads it).
    [[nodiscard]] double evaluated_current(voltaic::solver::results const& r) const;

    double branch_rhs = 0.0;          // f - i(b), the branch row's right-hand side
    double branch_coefficient = -1.0; // the branch row's diagonal, never scaled
    double current = 0.0;             // the output current of the m instances
    double cmin = 0.0;                // F, across the output of a dialect table control
    std::uint64_t control_node_offset = 2;

private:
    double cmin_entry_ = 0.0; // cmin for one instance, the slot of the capacitance quartet
};

} // namespace voltaic::plugin::device
