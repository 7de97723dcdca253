// The independent current source "isource" between pins p and n: it adds no unknown and
// injects present_value into the right-hand side, leaving node p and entering node n.
//
// present_value is the DC value (or the waveform's, or the sweep's) times source_scale, the
// multiplicity times the temperature factor: m sources in parallel inject m times the
// current of one, and the outputs report one instance's current.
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

class DEVPACK_COMMON_API isource : public voltaic::devices::device {
public:
    static constexpr char const* csType = "isource";

    // Bits of source_flags.
    enum et_flag : std::uint32_t {
        evHasFunction = 0x1, // a waveform was handed over (it may be null)
        evPreview = 0x4,     // rewired for the source-only preview
    };

    isource();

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
    std::uint64_t source_preview(granite::circuit::flattened* circuit) override;
    // Keeps the waveform (shared by copies); a null one leaves the DC value in force.
    void set_function_ptr(voltaic::devices::function* f) override;
    bool error_check() override;
    bool has_remove_warning(std::string& text) override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    voltaic::devices::check_src_tran_init_return
    check_src_tran_init(voltaic::devices::device_input const& input) override;
    double get_value(std::uint64_t id) override;
    [[nodiscard]] bool is_sweepable() const override;
    bool is_given(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    using voltaic::devices::device::set_value;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    // A current source gives no node a matrix row: nothing to warn about.
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override;
    voltaic::devices::max_double_return
    evaluate_dvdt(double* x, voltaic::devices::device_input const& input) override;
    void update_source_value(voltaic::devices::device_input const& input) override;
    void update_ac(double* rhs) override;
    void count_ac(std::set<granite::circuit::id>& sources) override;
    void load_dvdt(voltaic::devices::device_input const& input, double* v) override;
    void get_breakpoints(voltaic::analysis::breakpoints& breakpoints,
                         voltaic::devices::device_input const& input) override;
    voltaic::devices::boundstep_return
    get_boundstep(voltaic::devices::device_input const& input) override;
    void xf_output(std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& outputs,
                   std::map<std::string, std::string>& names) override;

    // The injected current at time t.
    double update_time(double t);

    [[nodiscard]] double present() const { return present_value_; }
    // One instance's share of the injected current.
    [[nodiscard]] double instance_current() const;
    // One instance's AC phasor.
    [[nodiscard]] std::complex<double> instance_phasor() const;
    [[nodiscard]] double source_scale() const { return source_scale_; }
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

private:
    // The first polarity finding of a terminal whose net holds only this source and one
    // junction; sign +1 for terminal p, -1 for n.
    bool drives_junction_backwards(granite::circuit::topology::graph const& graph,
                                   std::uint64_t slot, double sign) const;

    double present_value_ = 0.0;
    double constant_value_ = 0.0;
    double source_scale_ = 0.0;
    double kelvin_temperature_ = 0.0;
    double preview_conductance_ = 0.0;
    checked_values<evSrcParamCount> params_;
    std::shared_ptr<voltaic::devices::function> function_;
    std::uint32_t source_flags_ = 0;
};

} // namespace voltaic::plugin::device
