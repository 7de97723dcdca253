// The linear voltage-controlled current source "vccs": a current coeff·(V(cp) - V(cn)) leaves
// node p through the source and enters node n. Its entries are constant: one quartet
//
//   (p, n, cp, cn, effective_gain)
//
// or, when another device reads its current (is_current_available), a branch-current node b
// carrying one instance's current i(b):
//
//   column (p, n, b, unit)   row (b, cn, cp, effective_gain)   singleton (b, b, unit)
//
// so that i(b) = coeff·(V(cp) - V(cn)) and the output rows receive m·i(b). preprocess writes
// one instance's slots; the device base scales them by m once after stamping (the branch row
// as a whole, so i(b) stays one instance's current).
//
// The nonlinear voltage-controlled current source derives from it and reuses its storage.
#pragma once

#include "voltaic/devpack_common/controlled_support.h"
#include "voltaic/devpack_common/export.h"

#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API vccs : public voltaic::devices::device {
public:
    static constexpr char const* csType = "vccs";
    // Bit of branch_flags: another device asked for the source's current.
    static constexpr std::uint32_t evBranchRequested = 4;

    vccs();
    vccs(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic, std::uint64_t n_rhs,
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
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    void get_additional_device_parameters(parameter_map& parameters) override;

    [[nodiscard]] bool has_branch() const { return (branch_flags & evBranchRequested) != 0; }
    // The total current of the m instances for a controlling voltage.
    [[nodiscard]] double total_gain() const { return values[evM] * values[evCoeff]; }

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

    // One instance's gain after preprocess; m times it once stamped (the slot of the gain
    // entries).
    double effective_gain = 0.0;
    controlled_values values;
    std::uint32_t branch_flags = 0;
    string_values<1> strings; // "abs" of the nonlinear form

protected:
    // 1 after preprocess: the branch row's diagonal and the output column with a branch node.
    double unit_entry = 1.0;
};

DEVPACK_COMMON_API void declare_vccs_outputs(granite::circuit::device_info::manifest& m);

} // namespace voltaic::plugin::device
