// The independent voltage source "vsource" between pins p and n. Its branch current I is the
// unknown of an internal node "<name>.p", which the current-controlled kinds find by name:
//
//   V(p) - V(n) = present_value      (branch row, slot branch_coefficient = 1)
//   m·I leaves p and enters n        (branch column, slot m)
//
// present_value is the temperature-corrected DC value, the waveform's value in a transient,
// or the DC sweep's value, times the source-stepping ratio while the sources are stepped.
// Multiplicity: m sources in parallel hold one voltage and share the current; the branch row
// is never scaled, m enters only through the column slot, and "i" is one instance's current.
// The port element derives from this class and owns parameter ids 9 to 12 and port_value.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/passive_support.h"
#include "voltaic/devpack_common/source_support.h"

#include <voltaic/devices/device.h>

#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API vsource : public voltaic::devices::device {
public:
    static constexpr char const* csType = "vsource";
    static constexpr std::uint64_t csParamCount = 13;

    // Bits of source_flags.
    enum et_flag : std::uint32_t {
        evHasFunction = 0x1, // a waveform was handed over (it may be null)
        evConstantDc = 0x2,  // no waveform and no AC excitation
        evPreview = 0x4,     // rewired for the source-only preview
    };

    vsource();
    vsource(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
            std::uint64_t n_rhs, std::uint64_t n_charge_rhs);

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::string get_sweep_units() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    double* get_sweep_param_ptr() override;
    void set_dc_sweep_param(double value) override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    [[nodiscard]] bool is_constant_source_on_net(granite::circuit::id const& net) const override;
    [[nodiscard]] double get_constant_source_value() const override;
    std::uint64_t source_preview(granite::circuit::flattened* circuit) override;
    // Keeps the waveform (shared by copies); a null one leaves the DC value in force.
    void set_function_ptr(voltaic::devices::function* f) override;
    bool error_check() override;
    bool has_remove_warning(std::string& text) override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    voltaic::devices::check_src_tran_init_return
    check_src_tran_init(voltaic::devices::device_input const& input) override;
    double get_value(std::uint64_t id) override;
    [[nodiscard]] bool is_sweepable() const override;
    bool is_current_available() override;
    bool is_given(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    using voltaic::devices::device::set_value;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    // m is the column slot itself and the branch row is never scaled.
    double apply_multiplicity_linear() override;
    voltaic::devices::max_double_return
    evaluate_dvdt(double* x, voltaic::devices::device_input const& input) override;
    void update_source_value(voltaic::devices::device_input const& input) override;
    void update_ac(double* rhs) override;
    void count_ac(std::set<granite::circuit::id>& sources) override;
    voltaic::devices::check_step_return
    check_step(double t, double h, voltaic::devices::device_input const& input) override;
    void load_dvdt(voltaic::devices::device_input const& input, double* v) override;
    void get_breakpoints(voltaic::analysis::breakpoints& breakpoints,
                         voltaic::devices::device_input const& input) override;
    voltaic::devices::boundstep_return
    get_boundstep(voltaic::devices::device_input const& input) override;
    void get_max(double& value) override;
    void get_fixed_bias(std::map<granite::circuit::id, double>& bias, std::int32_t& force) override;
    void xf_output(std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& outputs,
                   std::map<std::string, std::string>& names) override;

    // The source's value at time t (the port element's transient value).
    double update_time(double t);

    [[nodiscard]] double present() const { return present_value_; }
    [[nodiscard]] double constant() const { return constant_value_; }
    [[nodiscard]] double temperature_factor() const { return temperature_factor_; }
    [[nodiscard]] double kelvin() const { return kelvin_temperature_; }
    [[nodiscard]] std::uint32_t source_flags() const { return source_flags_; }
    [[nodiscard]] voltaic::devices::function* waveform() const { return function_.get(); }
    [[nodiscard]] double parameter(std::uint64_t id) const { return params_.get(id); }

    struct output_funcs {
        static double get_voltage(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_current(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_reverse_current(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
        static double get_temperature(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static double get_tk(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_vt(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_reverse_current(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
    };

protected:
    double constant_value_ = 0.0;
    double present_value_ = 1.0;
    double branch_coefficient_ = 1.0;
    double port_value_ = 0.0; // the port element's own slot
    double temperature_factor_ = 1.0;
    double kelvin_temperature_ = 0.0;
    checked_values<csParamCount> params_;
    std::uint32_t source_flags_ = 0;
    // Shared by copies of the device; the last one lets it go.
    std::shared_ptr<voltaic::devices::function> function_;
};

} // namespace voltaic::plugin::device
