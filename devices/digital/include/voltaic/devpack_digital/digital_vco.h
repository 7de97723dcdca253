// The digital voltage-controlled oscillator "digital_vco": the analog control "in" (loaded by
// 1e-12 S) sets the frequency f = freq_scale * V(in); each period is low for 1 - duty_cycle
// and high for duty_cycle of it, with switching windows rise_time and fall_time after each
// edge, and the recorded changes reach the digital output "out" after rise_delay or
// fall_delay. The control is sampled at the end of each falling window, so a period runs at
// the frequency found at its start; init_phase advances the schedule at time 0.
//
// Zones of a period: 0 none scheduled, 1 low part (until t_rise_edge), 2 rising window,
// 3 high part (until t_fall_edge), 4 falling window. The step is bounded by the next zone
// boundary, so the time points land on every edge.
//
// Restart record (digital_record.h, count 1): the output value, t_rise_edge, t_fall_edge,
// tshift, zone, whether DIGITAL-3 was sent, the output queue.
#pragma once

#include "voltaic/devpack_digital/digital_delay.h"
#include "voltaic/devpack_digital/digital_device.h"
#include "voltaic/devpack_digital/export.h"

#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

class DEVPACK_DIGITAL_API digital_vco : public digital_device {
public:
    static constexpr char const* csType = "digital_vco";
    enum et_param : std::uint64_t {
        evDutyCycle,
        evInitPhase,
        evFreqScale,
        evRiseDelay,
        evFallDelay,
        evRiseTime,
        evFallTime,
    };
    static constexpr std::uint64_t csIn = 0;
    static constexpr std::uint64_t csOut = 1;
    static constexpr std::uint64_t csBranch = 2;

    static double csOne;
    static double csOutputGload;
    static double csInputGload;

    digital_vco();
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
    // The time to the next zone boundary; never a bound at or below 0 (zone 0: unbounded).
    voltaic::devices::boundstep_return
    get_boundstep(voltaic::devices::device_input const& input) override;
    void clear_run_state() override;
    [[nodiscard]] std::string restart_record() const override;
    bool read_restart_record(std::string const& record) override;

    // The phase shift of the schedule from the control at time 0.
    void set_tshift(double const* x);
    // Schedules the next period from the present control (t exactly 0: the first period).
    void update_time_info(double const* x, double t);
    void goto_next_zone();

    // The time of the boundary that closes the present zone (0 for zone 0).
    [[nodiscard]] double zone_boundary() const;

    double out_value = 0.0;
    double t_rise_edge = 0.0; // s
    double t_fall_edge = 0.0; // s
    double tshift = 0.0;      // s
    std::int32_t zone = 1;
    voltaic::devices::digital_delay delay;
    bool warned = false; // "DIGITAL-3" already sent for the present stop
};

} // namespace voltaic::plugin::device
