// The flip-flops and latches "digital_ff": "dff", "jkff", "tff", "srff" (rising clock edge)
// and "dlatch", "srlatch" (clock level high), chosen by ff_type. Five inputs (clock, set,
// reset, in1, in2), each through an input delay queue, are sampled at accepted points; the
// next state is computed once per accepted point and scheduled on "out" (and its complement
// "nout") through the output queue with the rise or fall delay. Asynchronous set and reset act
// at their own rising edges. In an operating point the outputs hold (ic after preprocessing).
//
// Restart record (digital_record.h, count: the five inputs): next_event, state, out and nout
// values, the five present and previous input levels, the output queue, the five input queues.
#pragma once

#include "voltaic/devpack_digital/digital_delay.h"
#include "voltaic/devpack_digital/digital_device.h"
#include "voltaic/devpack_digital/export.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace voltaic::plugin::device {

class DEVPACK_DIGITAL_API digital_ff : public digital_device {
public:
    static constexpr char const* csType = "digital_ff";
    enum et_type : std::int32_t {
        evDff = 0,
        evJkff = 1,
        evTff = 2,
        evSrff = 3,
        evDlatch = 4,
        evSrlatch = 5,
        evNoKind = 6,
    };
    enum et_param : std::uint64_t {
        evRiseDelay = 0,
        evFallDelay = 1,
        evClockDelay = 2,
        evSetDelay = 3,
        evResetDelay = 4,
        evIn1Delay = 5,
        evIn2Delay = 6,
        evInputLoad = 7,
    };
    enum et_input : std::uint64_t { evClock, evSet, evReset, evIn1, evIn2 };
    static constexpr std::uint64_t csInputs = 5;
    static constexpr std::uint64_t csOut = 0;
    static constexpr std::uint64_t csNout = 1;
    static constexpr std::uint64_t csPins = 7;

    static std::map<std::string, et_type> csFFmap;
    static double csOne;
    static double csOutputGload;

    digital_ff();
    static void init_device();
    static void ff_map_init();

    [[nodiscard]] std::uint64_t get_self_size() const override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    // "DIGITAL-1" (ff_type) unless ff_type is one of the six kinds (case-sensitive).
    bool error_check() override;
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
    void clear_run_state() override;
    [[nodiscard]] std::string restart_record() const override;
    bool read_restart_record(std::string const& record) override;

    // The delayed input levels at t, then the levels of the solution into the input queues.
    void accept_d_input(double const* x, double t);
    // The next state from the delayed levels.
    void eval_digital_ff();

    std::array<voltaic::devices::digital::et_logic, csInputs> in_level{};
    std::array<voltaic::devices::digital::et_logic, csInputs> in_prev_level{};
    double out_value = 0.0;
    double nout_value = 0.0;
    et_type ff_kind = evNoKind;
    voltaic::devices::digital_delay out_delay;
    std::vector<voltaic::devices::digital_delay> in_delays;
    voltaic::devices::digital::et_logic state = voltaic::devices::digital::logic_x;
};

} // namespace voltaic::plugin::device
