// The digital gate "digital_gate": buffer, inverter, and, nand, or, nor, xor, xnor, pull-up and
// pull-down over up to eight inputs ("in1" ... "in8"), in three-valued logic, driving "out"
// and its complement "nout". In an operating point and at every point of a DC sweep the
// outputs follow the inputs at once; in a transient each new result is recorded at an
// accepted point in the output queue with the rise or fall delay, and the outputs follow the
// queue. Inputs put nothing into the matrix.
//
// Restart record (digital_record.h, count: inputs): next_event, state, out and nout values,
// the output queue.
#pragma once

#include "voltaic/devpack_digital/digital_delay.h"
#include "voltaic/devpack_digital/digital_device.h"
#include "voltaic/devpack_digital/export.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace voltaic::plugin::device {

class DEVPACK_DIGITAL_API digital_gate : public digital_device {
public:
    static constexpr char const* csType = "digital_gate";
    enum et_type : std::int32_t {
        evBuffer = 0,
        evInv = 1,
        evAnd = 2,
        evNand = 3,
        evOr = 4,
        evNor = 5,
        evXor = 6,
        evXnor = 7,
        evPullup = 8,
        evPulldown = 9,
        evNoGate = 10,
    };
    enum et_op : std::int32_t { op_and = 0, op_or = 1, op_not = 2, op_xor = 3 };
    enum et_param : std::uint64_t { evRiseDelay, evFallDelay, evInputLoad };
    static constexpr std::uint64_t csOut = 0;
    static constexpr std::uint64_t csNout = 1;
    static constexpr std::uint64_t csFirstInput = 2;
    static constexpr std::uint64_t csPins = 10;

    static std::map<std::string, et_type> csGateMap;
    static double csOne;
    static double csOutputGload;

    digital_gate();
    static void init_device();
    static void gate_map_init();

    [[nodiscard]] std::uint64_t get_self_size() const override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    // The gate type and the input count: "DIGITAL-1" (type) for an unknown type, "DIGITAL-2"
    // (name, count) for a buffer or inverter without exactly one input and for a gate other
    // than pull-up or pull-down without inputs.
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

    // Three-valued operations on two values (op_not ignores b; any other op gives X).
    [[nodiscard]] static voltaic::devices::digital::et_logic
    logic_op(std::int32_t op, voltaic::devices::digital::et_logic a,
             voltaic::devices::digital::et_logic b);
    // din from the solution (truncated, clamped, inverted where pin<k>_inv is 1).
    void get_d_input(double const* x);
    // state, out_value and nout_value from din.
    void eval_digital_logic();

    [[nodiscard]] std::int32_t num_input() const { return ints_[0]; }

    std::vector<voltaic::devices::digital::et_logic> din;
    double out_value = 0.0;
    double nout_value = 0.0;
    et_type gate = evNoGate;
    voltaic::devices::digital::et_logic state = voltaic::devices::digital::logic_x;
    voltaic::devices::digital_delay delay;
};

} // namespace voltaic::plugin::device
