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

#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API nonlinear_vccs : public nonlinear_form<vccs> {
public:
    static constexpr char const* csType = "nonlinear_vccs";

    nonlinear_vccs();

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    voltaic::devices::all_true_return preprocess(double temperature, granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    void get_nodes(voltaic::devices::nodes& marks) override;
    bool is_current_available() override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void check_event(double* x, voltaic::devices::device_input const& input) override;
    voltaic::devices::check_step_return check_step(double a, double b,
                                                   voltaic::devices::device_input const& input) override;
    void update_dmu(double* dx) override;
    void get_additional_device_parameters(parameter_map& parameters) override;

    // The small-signal output current of the m instances.
    [[nodiscard]] std::complex<double> get_ac_current(voltaic::solver::results const& r) const;
    // One instance's output of the last evaluation (the value a held output keeps).
    [[nodiscard]] double instance_output() const { return instance_output_; }

    struct output_funcs {
        static double get_current(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_reverse_current(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_voltage(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static std::complex<double> get_complex_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_reverse_current(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
    };

    double branch_rhs = 0.0;          // f - i(b), the branch row's right-hand side
    double branch_coefficient = -1.0; // the branch row's diagonal, never scaled
    double current = 0.0;             // the output current of the m instances
    double cmin = 0.0;                // F, across the output of a dialect table control
    std::uint64_t control_node_offset = 2;

private:
    void evaluate(double const* x, voltaic::devices::device_input const& input);

    double instance_output_ = 0.0;
    double cmin_entry_ = 0.0; // cmin for one instance, the slot of the capacitance quartet
};

} // namespace voltaic::plugin::device
