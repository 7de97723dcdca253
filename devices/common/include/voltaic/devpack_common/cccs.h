// The linear current-controlled current source "cccs": a current coeff·i(c) leaves node p
// through the source and enters node n, where i(c) is the branch current of the controlling
// element named by "vctrl" (the unknown of its node "<vctrl>.p"). One constant entry:
//
//   column (p, n, c, effective_gain)
//
// preprocess writes one instance's gain; the device base scales the slot by m once after
// stamping. A controlling element whose current is no unknown (another current source) is
// refused with "DEVICE-33" in preprocess; a name that names nothing with "CCS-4" at stamping.
//
// The nonlinear current-controlled current source derives from it and reuses its storage.
#pragma once

#include "voltaic/devpack_common/controlled_support.h"
#include "voltaic/devpack_common/export.h"

#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API cccs : public voltaic::devices::device {
public:
    static constexpr char const* csType = "cccs";

    cccs();
    cccs(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic, std::uint64_t n_rhs,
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
    bool is_given(std::uint64_t id) override;
    bool is_given_str(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    void set_value(std::uint64_t id, std::string const& value, bool given) override;
    using voltaic::devices::device::set_value;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;

    [[nodiscard]] std::string const& vctrl() const { return strings[0]; }
    // The total current of the m instances per ampere of controlling current.
    [[nodiscard]] double total_gain() const { return values[evM] * values[evCoeff]; }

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

    double output_current = 0.0; // storage of the nonlinear form
    double effective_gain = 0.0; // one instance's gain after preprocess; m times it once stamped
    controlled_values values;
    string_values<2> strings;    // "vctrl", then "abs" of the nonlinear form
};

DEVPACK_COMMON_API void declare_cccs_outputs(granite::circuit::device_info::manifest& m);

} // namespace voltaic::plugin::device
