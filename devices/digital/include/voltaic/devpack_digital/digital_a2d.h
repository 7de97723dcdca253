// The analog-to-digital bridge "digital_a2d": up to eight channels, each reading an analog
// input (pin "in<k>", loaded by 1e-12 S) against two thresholds and driving a digital output
// ("out<k>") through its event queue:
//
//   V <= in_low: low    V >= in_high: high    between: X with "digital_allowx", else the
//   last recorded value (hysteresis)
//
// A new level is recorded at an accepted point and takes effect rise_delay or fall_delay (plus
// 1e-15 s) later. At trial points the bridge finds threshold crossings between accepted
// points (rising through in_high, falling through in_low) and reports one that a trial point
// overshot, so that the engine places a point on it; it bounds the step so that the points
// land on the next pending output change.
//
// Restart record (digital_record.h, count: channels): next_event, then per
// channel cross_time, crossed_high, crossed_low, the queue and the two crossing detectors, all
// as the last accepted point left them (the trial points' checks after it are not kept).
#pragma once

#include "voltaic/devpack_digital/digital_delay.h"
#include "voltaic/devpack_digital/digital_device.h"
#include "voltaic/devpack_digital/export.h"

#include <voltaic/devices/device_event_handler.h>

#include <cstdint>
#include <string>
#include <vector>

namespace voltaic::plugin::device {

// One channel's state.
struct DEVPACK_DIGITAL_API a2d {
    double in_low = 0.1;
    double in_high = 0.9;
    double cross_time = 0.0; // s, the crossing this channel put forward last
    bool crossed_high = false;
    bool crossed_low = false;
    bool allow_x = false;
    voltaic::devices::digital_delay delay;
    voltaic::devices::device_event_handler high_handler; // V - in_high, rising
    voltaic::devices::device_event_handler low_handler;  // V - in_low, falling
};

class DEVPACK_DIGITAL_API digital_a2d : public digital_device {
public:
    static constexpr char const* csType = "digital_a2d";
    enum et_param : std::uint64_t { evInLow, evInHigh, evRiseDelay, evFallDelay, evTres };
    static constexpr std::uint64_t csPins = 16;
    static constexpr std::uint64_t csMaxChannels = 8;

    static double csOne;
    static double csOutputGload;
    static double csInputGload;

    digital_a2d();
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
    void check_event(double* x, voltaic::devices::device_input const& input) override;
    void update_status(voltaic::devices::device_output& status) override;
    void accept_timepoint(double* x, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& breakpoints) override;
    void clear_run_state() override;
    [[nodiscard]] std::string restart_record() const override;
    bool read_restart_record(std::string const& record) override;

    [[nodiscard]] std::uint64_t channel_count() const { return channels.size(); }

    // The logic value a channel drives, per channel.
    std::vector<double> out_values;
    std::vector<a2d> channels;
    double next_cross = -1.0; // s, the earliest crossing the last check wants reported

private:
    // The crossing state of a channel as the last accepted point left it.
    struct accepted_crossing {
        double cross_time = 0.0;
        bool crossed_high = false;
        bool crossed_low = false;
        voltaic::devices::device_event_handler high_handler;
        voltaic::devices::device_event_handler low_handler;
    };

    void build_channels();
    // Keeps the crossing state and next_event of the accepted point for the restart record.
    void keep_accepted();
    // next_event from the queues: the nearest pending change away from each output's present
    // level, after t.
    void find_next_event(double const* x, double t);

    std::vector<accepted_crossing> accepted_;
    double accepted_next_event_ = -1.0;
};

} // namespace voltaic::plugin::device
