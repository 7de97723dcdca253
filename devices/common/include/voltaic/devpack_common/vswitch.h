// The voltage-controlled switch "vswitch": R between p and n follows V(cp) − V(cn) through
// the switch law (switch_element.h); a conductance gmin (the option "gmin") between cp and cn
// keeps the control pins from floating.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/switch_element.h"

#include <granite/circuit/flattened/model_preprocessor.h>

#include <complex>
#include <cstdint>

namespace voltaic::plugin::device {

// Supplies what a voltage-controlled kind adds to the shared switch element: control() gives the
// base the controlling quantity, default_values() the starting parameters, and the remaining
// overrides cover pins, tables and stamping. The control pins carry only the gmin conductance.
class DEVPACK_COMMON_API vswitch : public switch_element {
public:
    static constexpr char const* csType = "vswitch";

    vswitch();
    // The arguments are stamp counts by kind: linear, nonlinear static, nonlinear dynamic,
    // right-hand side and charge right-hand side.
    vswitch(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
            std::uint64_t n_rhs, std::uint64_t n_charge_rhs);

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_model_table() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;
    void get_additional_device_parameters(parameter_map& parameters) override;
    // Reads the solution through a const pointer and changes neither it nor the device.
    [[nodiscard]] double control(double const* x) const override;

    [[nodiscard]] double control_conductance() const { return gmin_; }

    // Inherits the base's readers, so the output tables can name both sets through this one
    // struct. They are static and take the device by its base reference to fit real_output and
    // complex_output.
    struct output_funcs : switch_element::output_funcs {
        static double get_control_voltage(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static double controlling_node(voltaic::devices::device const& d,
                                       voltaic::solver::results const& r);
        static std::complex<double> get_complex_control_voltage(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> complex_controlling_node(voltaic::devices::device const& d,
                                                             voltaic::solver::results const& r);
    };

private:
    // Private because it is reached through the base's virtual call.
    [[nodiscard]] switch_values default_values() const override;

    // A conductance, not a resistance: at this initial value, 1 V across cp and cn draws 1 pA.
    double gmin_ = 1e-12;
};

// Holds no state of its own; its work shows in the card, which is passed by non-const reference,
// and in the returned flag.
class DEVPACK_COMMON_API vswitch_model_preprocessor : public granite::circuit::model_preprocessor {
public:
    bool operator()(granite::circuit::model& card) const override;
};

} // namespace voltaic::plugin::device
