// The nonlinear current-controlled current source "nonlinear_cccs": the current f(controls)
// of its control part leaves node p through the source and enters node n; its controls may
// be voltages and branch currents. Entries, scaled by m after each evaluation:
//
//   right-hand side (p, n, output_current), column (p, n, Ci, dF/dCi) per controlling value.
#pragma once

#include "voltaic/devpack_common/cccs.h"
#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_form.h"

#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API nonlinear_cccs : public nonlinear_form<cccs> {
public:
    static constexpr char const* csType = "nonlinear_cccs";

    nonlinear_cccs();

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    voltaic::devices::all_true_return preprocess(double temperature, granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void check_event(double* x, voltaic::devices::device_input const& input) override;
    void update_dmu(double* dx) override;

    // The small-signal output current of the m instances.
    [[nodiscard]] std::complex<double> get_ac_current(voltaic::solver::results const& r) const;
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

private:
    double instance_output_ = 0.0; // one instance's output of the last evaluation
};

} // namespace voltaic::plugin::device
