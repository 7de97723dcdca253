// The linear voltage-controlled voltage source "vcvs": V(p) - V(n) = coeff·(V(cp) - V(cn)),
// with the branch current i(b) of one instance as the unknown of an internal node b:
//
//   row (b, p, n, branch_coeff)   row (b, cp, cn, control_coeff)   column (p, n, b, m)
//
// The branch row is never scaled, so m instances keep the source's voltage; the output rows
// receive m·i(b) through the multiplicity parameter itself, which is why the linear slots are
// not scaled again by the base.
//
// The nonlinear voltage-controlled voltage source derives from it and reuses its storage.
#pragma once

#include "voltaic/devpack_common/controlled_support.h"
#include "voltaic/devpack_common/export.h"

#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API vcvs : public voltaic::devices::device {
public:
    static constexpr char const* csType = "vcvs";

    vcvs();
    vcvs(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic, std::uint64_t n_rhs,
         std::uint64_t n_charge_rhs);

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::string get_sweep_units() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    voltaic::devices::all_true_return preprocess(double temperature, granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    double get_value(std::uint64_t id) override;
    std::string get_value_str(std::uint64_t id) override;
    bool is_current_available() override;
    bool is_given(std::uint64_t id) override;
    bool is_given_str(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    void set_value(std::uint64_t id, std::string const& value, bool given) override;
    using voltaic::devices::device::set_value;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    // m is the output column's slot itself: nothing to scale.
    double apply_multiplicity_linear() override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    void get_additional_device_parameters(parameter_map& parameters) override;

    // False with "VCS-4" (instance) on "vlt/error" when the output pins are the controlling
    // pins (p on cp and n on cn).
    bool error_checking();

    struct output_funcs {
        static double get_current(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_reverse_current(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_voltage(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_control_voltage(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double controlling_node(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static std::complex<double> get_complex_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_reverse_current(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
        static std::complex<double> get_complex_control_voltage(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> complex_controlling_node(voltaic::devices::device const& d,
                                                             voltaic::solver::results const& r);
    };

    // Storage of the nonlinear form (its output voltage is the second).
    double nonlinear_value = 0.0;
    double output_voltage = 0.0;
    double branch_coeff = 1.0;  // of V(p) - V(n) in the branch row
    double control_coeff = 1.0; // of V(cp) - V(cn) in the branch row: -coeff after preprocess
    controlled_values values;
    string_values<1> strings; // "abs" of the nonlinear form
};

DEVPACK_COMMON_API void declare_vcvs_outputs(granite::circuit::device_info::manifest& m);

} // namespace voltaic::plugin::device
