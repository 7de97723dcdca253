// The nonlinear resistor "nonlinear_resistor": a resistor whose resistance is a function of
// node voltages and branch currents (an equation, a polynomial or a piecewise-linear table),
// or a plain resistance "r" heating itself through a thermal node. A resistor with an
// expression-valued "r" or with self-heating is handed to this kind at expansion.
//
// Per Newton iteration, with V = V(p) - V(n) and R the function's value:
//
//   I = V / Reff            the right-hand side p-n (Reff = factor·R, or R·G(T) when heating)
//   dI/dV = 1 / Reff        a quartet p-n
//   dI/dx_i = -V/Reff²·dR/dx_i   a column doublet p-n per control x_i
//
// and with self-heating a thermal row on the internal node t (the rise ΔT over the device
// temperature): ΔT/rth_eff - V·I = 0 with the thermal capacitance cth beside it.
//
// The control part (function, names, value and derivative arrays) is the one the nonlinear
// controlled sources use; the matrix entries of the controls read its plain derivative slots.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_control_source.h"
#include "voltaic/devpack_common/resistor.h"

#include <cstdint>
#include <map>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API nonlinear_resistor : public resistor {
public:
    static constexpr char const* csType = "nonlinear_resistor";

    // Bits of resistor_flags beside the resistor's own.
    enum et_nl_flag : std::uint32_t {
        evPolyFunction = 0x200,
        evPwlFunction = 0x400,
        evSaturation = 0x2000, // the quadratic temperature factor has passed its extremum
    };
    // First slot of the control nodes without and with the thermal node.
    static constexpr std::uint64_t csThermalPin = 3;

    nonlinear_resistor();

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    void set_function_ptr(voltaic::devices::function* f) override;
    void set_scope(granite::scope const& scope) override;
    void extra_setup(granite::circuit::expansion::device const& expanded, granite::status& status,
                     granite::circuit::flattened& circuit) override;
    bool error_check() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;
    // temp plus the rise of the thermal node at the last evaluation that heated the device.
    [[nodiscard]] double device_temperature_kelvin() const override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void update_dmu(double* dx) override;
    void debug_check_eval_state(voltaic::devices::device_input const& input) override;

    // ---- what tests and outputs read ---------------------------------------------------------
    [[nodiscard]] nonlinear_control_source const& controls() const { return controls_; }
    [[nodiscard]] std::uint64_t control_count() const { return controls_.control_count; }
    // The matrix entry of control i (dI/dx_i of the m instances).
    [[nodiscard]] double control_entry(std::uint64_t i) const {
        return *controls_.derivative_slot(i);
    }
    // The right-hand-side value p-n (the current of the m instances).
    [[nodiscard]] double current_entry() const { return current_slot_; }
    // The current of one instance at the last evaluation.
    [[nodiscard]] double instance_current() const override { return current_; }
    [[nodiscard]] double thermal_diagonal() const { return thermal_diag_; }
    [[nodiscard]] double thermal_rhs() const { return thermal_rhs_; }
    [[nodiscard]] double thermal_capacitance() const { return thermal_cap_; }
    [[nodiscard]] double power_derivative() const { return power_deriv_; }
    [[nodiscard]] double current_temperature_derivative() const { return dcurrent_dt_; }
    [[nodiscard]] double thermal_scale() const { return thermal_scale_; }
    [[nodiscard]] double saturation_difference() const { return saturation_dt_; }
    [[nodiscard]] double nominal_difference() const { return nominal_dt_; }

protected:
    void keep_scales(double factor, double thermal_scale) override;

private:
    [[nodiscard]] bool heating() const { return (flags_ & evSelfHeating) != 0; }
    [[nodiscard]] bool literal_names() const;
    [[nodiscard]] std::uint64_t first_control_pin() const;
    // The temperature factor G and its slope at the difference d from the nominal temperature,
    // held at the saturation point once the slope turns against tc1.
    void temperature_factor_at(double d, double& g, double& slope) const;

    nonlinear_control_source controls_{nonlinear_control_source::evCurrentOutput};
    double temperature_ = 0.0;       // K, with the self-heating rise
    double factor_ = 1.0;            // temperature factor × pparam (× scale), from preprocessing
    double thermal_scale_ = 1.0;     // effective area of a sheet resistor
    double current_ = 0.0;           // A, one instance
    double dcurrent_dt_ = 0.0;       // A/K, slot of the thermal column
    double current_slot_ = 0.0;      // A, value slot of the right-hand side (scaled by m)
    double thermal_rhs_ = 0.0;       // slot of the thermal row's right-hand side
    double thermal_cap_ = 0.0;       // F, slot of the thermal capacitance
    double thermal_diag_ = 0.0;      // slot of the thermal diagonal
    double power_deriv_ = 0.0;       // slot of the thermal row in the pin columns
    double nominal_dt_ = 0.0;        // K, device minus nominal temperature without the rise
    double saturation_dt_ = -273.15; // K; -273.15: no extremum
    double structural_ = 0.0;        // slot of the structural quartet
    bool clamp_reported_ = false;
};

} // namespace voltaic::plugin::device
