// What the voltage- and current-controlled switches share: a resistance R between pins p and
// n that follows a control c through the switch law (switch_law.h), evaluated at every
// Newton iteration into three value slots,
//
//   switch_conductance   1/R                      quartet p-n
//   control_gain         dI/dc = −v·(dR/dc)/R²    the control columns (the kind stamps them)
//   switch_current       v/R                      right-hand-side pair p → n
//
// with v = V(p) − V(n). One instance is evaluated; the base scales the three slots by m.
// The kinds provide the control from the solution and its stamps.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/passive_support.h"
#include "voltaic/devpack_common/switch_law.h"

#include <voltaic/devices/device.h>

#include <bitset>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API switch_element : public voltaic::devices::device {
public:
    switch_element();
    switch_element(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
                   std::uint64_t n_rhs, std::uint64_t n_charge_rhs);

    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    // The one double parameter, m (id 0); any other id raises std::out_of_range.
    double get_value(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    using voltaic::devices::device::set_value;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void check_event(double* x, voltaic::devices::device_input const& input) override;
    void update_status(voltaic::devices::device_output& status) override;
    void accept_timepoint(double* x, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& breakpoints) override;
    voltaic::devices::boundstep_return
    get_boundstep(voltaic::devices::device_input const& input) override;
    void reset_state() override;
    voltaic::devices::save_restore_return save_restart_data() override;
    bool restore_restart_data(voltaic::save_restore& store) override;

    // The smooth ramp of the present card.
    double get_transition_resist(double c, double& derivative) const;
    // The control from the solution: a voltage (vswitch) or a branch current (iswitch).
    [[nodiscard]] virtual double control(double const* x) const = 0;

    [[nodiscard]] double conductance() const { return switch_conductance_; }
    [[nodiscard]] double current() const { return switch_current_; }
    [[nodiscard]] double gain() const { return control_gain_; }
    [[nodiscard]] switch_law const& law() const { return law_; }
    [[nodiscard]] switch_law& law() { return law_; }
    [[nodiscard]] switch_values const& values() const { return values_; }

    // The getters both kinds register.
    struct output_funcs {
        static double get_current(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_reverse_current(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static double get_voltage(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
        static double get_resistance(voltaic::devices::device const& d,
                                     voltaic::solver::results const& r);
        static std::complex<double> get_complex_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_reverse_current(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
    };

protected:
    // The values of a card-less switch of the kind.
    [[nodiscard]] virtual switch_values default_values() const = 0;
    // Quartet p-n on the conductance, then the kind's control entries, then the current pair.
    void stamp_switch(voltaic::solver::stamps& store, voltaic::solver::stamp* control_entry);

    double switch_current_ = 0.0;
    double switch_conductance_ = 0.0;
    double control_gain_ = 0.0;
    double m_ = 0.0;
    std::bitset<1> given_;
    switch_values values_;
    switch_law law_;
};

// The control output a kind adds ("cv" or "ci"), and for vswitch the control pins' currents.
struct DEVPACK_COMMON_API switch_control_outputs {
    char const* name;
    char const* description;
    char const* unit;
    real_output real;
    complex_output complex;
    real_output pin_real = nullptr; // null: no "cp", "cn" pin currents
    complex_output pin_complex = nullptr;
};
// The manifest of a switch kind: pins p ("n+"), n ("n-") and the extra pins, the default
// current pin p, and both output tables.
DEVPACK_COMMON_API void declare_switch_manifest(std::string const& type, char const* title,
                                                std::vector<char const*> const& extra_pins,
                                                switch_control_outputs const& control);

// The model tables of both kinds: (name, default, lower bound or none) in id order.
DEVPACK_COMMON_API void declare_switch_model(std::string const& type, char const* const (&names)[7],
                                             double on_default, bool hysteresis_bounded);

} // namespace voltaic::plugin::device
