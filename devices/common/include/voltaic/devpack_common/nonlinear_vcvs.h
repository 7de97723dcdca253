// The nonlinear voltage-controlled voltage source "nonlinear_vcvs": V(p) - V(n) = f(controls)
// of its control part, with one instance's branch current i(b) as the unknown of node b:
//
//   row (b, p, n, branch_coeff), column (p, n, b, m), right-hand side (b, output_voltage),
//   (b, Ci, -dF/dCi) per controlling value, and with the option "vcvs_gmin" a conductance
//   gmin_factor across the output for the Newton solver's gmin stepping.
//
// The branch row is one instance's equation and is never scaled; m reaches the output rows
// through the column.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_form.h"
#include "voltaic/devpack_common/vcvs.h"

#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

// The readers both voltage-output kinds share: V(p) - V(n) and the branch current of slot 2.
struct DEVPACK_COMMON_API voltage_output_readers {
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

class DEVPACK_COMMON_API nonlinear_vcvs : public voltage_output_form<vcvs> {
public:
    static constexpr char const* csType = "nonlinear_vcvs";

    nonlinear_vcvs();

    static void init_device();

    [[nodiscard]] std::uint64_t get_self_size() const override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    voltaic::devices::all_true_return preprocess(double temperature, granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    void evaluate_discrete(double* x, voltaic::devices::device_input const& input, id_flag_map& flags_by_id) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    voltaic::devices::check_step_return check_step(double a, double b,
                                                   voltaic::devices::device_input const& input) override;
    void get_additional_device_parameters(parameter_map& parameters) override;

    using output_funcs = voltage_output_readers;

    double gmin_factor = 1.0; // slot of the gmin conductance across the output
};

// The voltage-output kinds' stamps: the branch row and the output column (linear), the
// output value on the branch row's right-hand side and the negated derivatives, none scaled.
DEVPACK_COMMON_API void stamp_voltage_output(voltaic::devices::device& d,
                                             nonlinear_control_source const& c,
                                             voltaic::solver::stamps& store, double* branch_coeff,
                                             double* m, double* output,
                                             std::uint64_t first_control);

} // namespace voltaic::plugin::device
