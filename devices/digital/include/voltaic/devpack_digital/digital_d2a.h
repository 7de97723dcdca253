// The digital-to-analog bridge "digital_d2a": up to eight channels, each reading the logic
// value on a digital input ("in<k>") and driving its analog output ("out<k>") as an ideal
// voltage source at out_low, out_high or out_undef (X). In a transient a change of the input
// seen at an accepted point starts a ramp at the slew (out_high - out_low) / t_rise (rising)
// or / t_fall (falling); the step is bounded while a ramp runs. At time 0 (an operating point)
// each output follows its input at once.
//
// Restart record (digital_record.h, count: channels): next_event, then per channel the ramp
// (internal value, start value, target, start time, remaining time, state) and its pending
// changes (count, then announced time and level of each).
#pragma once

#include "voltaic/devpack_digital/digital_device.h"
#include "voltaic/devpack_digital/export.h"

#include <voltaic/sources/function_transition.h>

#include <cstdint>
#include <string>
#include <vector>

namespace voltaic::plugin::device {

// One channel: its levels and times as of the last preprocess, and its ramp.
struct DEVPACK_DIGITAL_API d2a {
    double out_low = 0.0;
    double out_high = 1.0;
    double out_undef = 0.5;
    double t_rise = 1e-9;
    double t_fall = 1e-9;
    voltaic::devices::function_transition transition;

    // The level an input value selects: 0 low, 2 high, anything else X.
    [[nodiscard]] double level(std::int32_t value) const;
};

class DEVPACK_DIGITAL_API digital_d2a : public digital_device {
public:
    static constexpr char const* csType = "digital_d2a";
    enum et_param : std::uint64_t {
        evOutLow,
        evOutHigh,
        evOutUndef,
        evInputLoad,
        evTRise,
        evTFall
    };
    static constexpr std::uint64_t csPins = 16;
    static constexpr std::uint64_t csMaxChannels = 8;

    static double csOne;
    static double csOutputGload;

    digital_d2a();
    static void init_device();

    [[nodiscard]] std::uint64_t get_self_size() const override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void accept_timepoint(double* x, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& breakpoints) override;
    // The larger of the smallest remaining ramp time and the event time resolution while a
    // ramp runs; unbounded when every channel is settled.
    voltaic::devices::boundstep_return
    get_boundstep(voltaic::devices::device_input const& input) override;
    void clear_run_state() override;
    [[nodiscard]] std::string restart_record() const override;
    bool read_restart_record(std::string const& record) override;

    std::vector<double> out_values;
    std::vector<d2a> channels;

private:
    [[nodiscard]] std::int32_t input_value(double const* x, std::uint64_t k) const;
};

} // namespace voltaic::plugin::device
