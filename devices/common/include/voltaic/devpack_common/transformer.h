// The ideal transformer "transformer": winding 1 between pins t1 and b1, winding 2 between
// t2 and b2 (pin order t2, b2, t1, b1), turns n1 and n2. With r = n2/n1 and I the branch
// unknown of the internal node "<name>.p" (the current into t2 of one instance):
//
//   V(t2) - V(b2) - r·(V(t1) - V(b1)) = 0      (branch row)
//   I enters t2 and leaves b2; r·I leaves t1 and enters b1
//
// so V2 = r·V1 and n1·I(t1) + n2·I(t2) = 0 at every frequency and at DC. All entries are
// linear static and hold one instance; the device base scales them by m once (m transformers
// in parallel), and the outputs report one instance's currents.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/passive_support.h"

#include <voltaic/devices/device.h>

#include <complex>
#include <cstdint>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API transformer : public voltaic::devices::device {
public:
    static constexpr char const* csType = "transformer";

    enum et_real : std::uint64_t { evN1 = 0, evN2, evM, evRealCount };
    // Node slots: the pins, then the branch node.
    enum et_slot : std::uint64_t { evT2 = 0, evB2, evT1, evB1, evBranch, evSlotCount };

    transformer();
    transformer(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
                std::uint64_t n_rhs, std::uint64_t n_charge_rhs);

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    double get_value(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    using voltaic::devices::device::set_value;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void get_additional_device_parameters(parameter_map& parameters) override;

    // n2/n1 of one instance (the slots hold m times it once stamped).
    [[nodiscard]] double turns_ratio() const { return real_[evN2] / real_[evN1]; }

    struct output_funcs {
        static double get_voltage_out(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static double get_voltage_in(voltaic::devices::device const& d,
                                     voltaic::solver::results const& r);
        static double get_current_in(voltaic::devices::device const& d,
                                     voltaic::solver::results const& r);
        static double get_reverse_current_in(voltaic::devices::device const& d,
                                             voltaic::solver::results const& r);
        static double get_current_out(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static double get_reverse_current_out(voltaic::devices::device const& d,
                                              voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage_out(voltaic::devices::device const& d,
                                                            voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage_in(voltaic::devices::device const& d,
                                                           voltaic::solver::results const& r);
        static std::complex<double> get_complex_current_in(voltaic::devices::device const& d,
                                                           voltaic::solver::results const& r);
        static std::complex<double>
        get_complex_reverse_current_in(voltaic::devices::device const& d,
                                       voltaic::solver::results const& r);
        static std::complex<double> get_complex_current_out(voltaic::devices::device const& d,
                                                            voltaic::solver::results const& r);
        static std::complex<double>
        get_complex_reverse_current_out(voltaic::devices::device const& d,
                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
    };

private:
    bool error_checking();

    double first_row_ = 0.0;     // 1: winding 2's voltage in the branch row
    double turns_ratio_ = 0.0;   // n2/n1: winding 1's voltage in the branch row
    double second_column_ = 0.0; // n2/n1: the branch current in winding 1's rows
    double first_column_ = 0.0;  // 1: the branch current in winding 2's rows
    param_values<evRealCount> real_;
};

} // namespace voltaic::plugin::device
