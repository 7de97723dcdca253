// The nonlinear capacitor "nonlinear_capacitor" between pins p and n, in one of three modes
// set by its integer parameter "charge":
//
//   charge = 1      charge mode: the function gives the charge from the device's own terminal
//                   voltages (V(p), V(n) or both); C = dq/dV;
//   charge = 0      capacitance mode: the function gives C from any node voltages and branch
//                   currents; the charge is the integral of C from 0 to V = V(p) - V(n);
//   not given       coefficient mode: C(V) = scale·f(V) and q = scale·∫f, f typically the
//                   polynomial c·(1 + vc1·V + vc2·V²) of the model's voltage coefficients.
//
// An expression-valued "c" is the function (an equation); without "charge" it is a capacitance
// (an equation of circuit quantities is no function of V alone). Per evaluation the device
// writes C into a nonlinear dynamic quartet p-n and q into a charge right-hand side; the base
// scales both by m once.
#pragma once

#include "voltaic/devpack_common/capacitor.h"
#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_control_source.h"

#include <voltaic/circuit/integration.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace voltaic::plugin::device {

class nonlinear_capacitor;

// The integrand of the capacitance mode: C at a voltage of the device's terminals.
class DEVPACK_COMMON_API charge_func : public voltaic::solver::intfunc_base {
public:
    explicit charge_func(nonlinear_capacitor& owner, double time = 0.0)
        : owner_(&owner), time_(time) {}
    double eval(double x) override;

private:
    nonlinear_capacitor* owner_;
    double time_;
};

class DEVPACK_COMMON_API nonlinear_capacitor : public capacitor {
public:
    static constexpr char const* csType = "nonlinear_capacitor";
    static constexpr std::uint64_t csFirstControl = 2;

    enum et_mode : std::uint32_t { evChargeMode = 0, evCapacitanceMode = 1, evCoefficientMode = 2 };

    nonlinear_capacitor();

    static void init_device();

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
    // temp in kelvin as its own preprocessing last set it.
    [[nodiscard]] double device_temperature_kelvin() const override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_charge_rhs(double* x, voltaic::devices::device_input const& input) override;
    void update_dmu(double* dx) override;

    [[nodiscard]] std::shared_ptr<voltaic::devices::function> get_func_ptr() const {
        return controls_.control_function;
    }
    // The polynomial of the model's voltage coefficients becomes the function.
    void init_poly_functions(double c);
    void set_ctrl_value(double const* x);
    // C with the controls on pin p at v and those on pin n at 0 (capacitance mode; else 0).
    double eval_cap_function(double v, double time);
    void check_selfctrl(granite::status& status, granite::circuit::flattened& circuit);

    [[nodiscard]] et_mode mode() const;
    [[nodiscard]] bool reversed() const { return reversed_; }
    [[nodiscard]] double scale_factor() const { return scale_factor_; }
    [[nodiscard]] nonlinear_control_source const& controls() const { return controls_; }
    [[nodiscard]] voltaic::solver::integration const& integrator() const { return integrator_; }
    // One instance's charge and the two value slots (the m instances).
    [[nodiscard]] double instance_charge() const { return instance_charge_; }
    [[nodiscard]] double total_charge() const { return real_[evM] * instance_charge_; }
    [[nodiscard]] double capacitance_entry() const { return effective_; }
    [[nodiscard]] double charge_entry() const { return charge_; }
    [[nodiscard]] double voltage() const { return voltage_; }

    struct output_funcs : capacitor::output_funcs {
        static double get_charge(voltaic::devices::device const& d,
                                 voltaic::solver::results const& r);
        static double get_temperature(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static std::complex<double> get_complex_charge(voltaic::devices::device const& d,
                                                       voltaic::solver::results const& r);
    };

private:
    [[nodiscard]] bool inactive() const { return (flags & evOutOfEvaluation) != 0; }
    void fail(granite::status& status, char const* id) const;
    // V, the controls and C and q of one instance by the mode; with_capacitance false leaves
    // the coefficient mode's C alone.
    void evaluate_instance(double const* x, voltaic::devices::device_input const& input,
                           bool with_capacitance);

    nonlinear_control_source controls_{nonlinear_control_source::evCurrentOutput};
    bool reversed_ = false;
    double temperature_ = 0.0; // K
    double scale_factor_ = 1.0;
    voltaic::solver::integration integrator_;
    double charge_ = 0.0;          // C, slot of the charge right-hand side (m instances)
    double instance_charge_ = 0.0; // C, one instance
    double voltage_ = 0.0;         // V(p) - V(n) of the last evaluation
};

} // namespace voltaic::plugin::device
