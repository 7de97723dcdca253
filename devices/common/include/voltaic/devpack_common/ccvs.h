// The linear current-controlled voltage source "ccvs": V(p) - V(n) = coeff·i(c), where i(c) is
// the branch current of the controlling element named by "vctrl", with its own branch current
// i(b) of one instance as the unknown of an internal node b:
//
//   row (b, p, n, branch_coeff)   column (p, n, b, m)   singleton (b, c, control_coeff)
//
// The branch row is never scaled: m instances keep the source's voltage (control_coeff is
// -coeff, whatever m), and the output rows receive m·i(b) through the multiplicity itself.
//
// The nonlinear current-controlled voltage source derives from it and reuses its storage.
#pragma once

#include "voltaic/devpack_common/controlled_support.h"
#include "voltaic/devpack_common/export.h"

#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API ccvs : public voltaic::devices::device {
public:
    static constexpr char const* csType = "ccvs";

    ccvs();
    ccvs(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic, std::uint64_t n_rhs,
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
    void extra_setup(granite::circuit::expansion::device const& expanded, granite::status& status,
                     granite::circuit::flattened& circuit) override;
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
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;

    [[nodiscard]] std::string const& vctrl() const { return strings[0]; }

    struct output_funcs {
        static double get_current(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_reverse_current(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_voltage(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_control_current(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static std::complex<double> get_complex_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_reverse_current(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
        static std::complex<double> get_complex_control_current(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
    };

    double branch_coeff = 1.0;   // of V(p) - V(n) in the branch row
    double control_coeff = 0.0;  // of i(c) in the branch row: -coeff after preprocess
    double output_voltage = 0.0; // storage of the nonlinear form
    controlled_values values;
    string_values<2> strings;    // "vctrl", then "abs" of the nonlinear form
};

DEVPACK_COMMON_API void declare_ccvs_outputs(granite::circuit::device_info::manifest& m);

} // namespace voltaic::plugin::device
