// The control part of the nonlinear controlled sources: it owns the controlling function (an
// equation, conditional, polynomial, piecewise-linear table, Laplace or convolution function),
// the names of its controlling nets and elements, the present controlling values, the
// derivatives of the output by each of them, and the crossing search that finds when a
// conditional function changes its branch.
//
// The device kinds read the controlling values from the solution into control_values, call
// evaluate_dc / evaluate_rhs / ..., and stamp the derivative slots this part fills. The
// derivative slots are plain doubles beside the function's derivative cells (which may hold
// other kinds of values while the function evaluates); each evaluation copies the signed
// derivatives into them, so a matrix entry always reads a real.
//
// Copies (the device containers move devices by assignment) share the function and the
// arrays; the name lists and the crossing state are copied.
#pragma once

#include "voltaic/devpack_common/export.h"

#include <voltaic/sources/device_cross.h>
#include <voltaic/sources/function.h>

#include <granite/circuit/flattened/id.h>
#include <granite/params/expression_value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace granite {
class status;
}

namespace voltaic::devices {
class device;
class device_input;
class device_output;
class device_stats;
} // namespace voltaic::devices

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API nonlinear_control_source {
public:
    enum et_type : std::uint32_t { evVoltageOutput = 0, evCurrentOutput = 1 };

    // Bits of `flags`.
    enum et_flag : std::uint32_t {
        poly_control = 0x0001,
        pwl_control = 0x0002,
        equation_control = 0x0014, // both bits
        laplace_control = 0x0008,
        table_control = 0x0020,
        branch_changed = 0x0100,
        branch_pending = 0x0200,
        cross_found = 0x0400,
        output_held = 0x0800,
        pspice_dialect = 0x2000,
        isspice_dialect = 0x4000,
    };

    using function = voltaic::devices::function;

    explicit nonlinear_control_source(et_type kind);
    nonlinear_control_source(nonlinear_control_source const&) = default;
    nonlinear_control_source& operator=(nonlinear_control_source const& other);
    virtual ~nonlinear_control_source();

    // Takes ownership of f and records its kind; null changes nothing.
    void set_function_ptr(function* f);
    // Names, arrays and dialect bits from the function; the owner's extra set-up calls it.
    // Without a function the status fails with "DEVICE-42" (device) on "vlt/error".
    void setup(voltaic::devices::device const* owner, granite::status& status);

    double evaluate_dc(double previous, bool hold, voltaic::devices::device_input const& input);
    double evaluate_rhs(double previous, voltaic::devices::device_input const& input);
    double evaluate_discrete(voltaic::devices::device_input const& input);
    void evaluate_ac(voltaic::devices::device_input const& input);
    // True when the controlling values w did not move (then control_values stay); otherwise
    // w is copied into control_values. Fewer values than control_count: std::out_of_range.
    bool check_bypass(std::vector<double> const& w, voltaic::devices::device_input const& input);
    // The same with w[i] = x[d.node(first + i)] for i < control_count, read where they are (the
    // devices test at every evaluation, and a copy of them cost a heap block each time); a slot
    // beyond d's node list raises std::out_of_range before anything changes.
    bool check_bypass_at(voltaic::devices::device const& d, double const* x, std::uint64_t first,
                         voltaic::devices::device_input const& input);
    void check_cross(voltaic::devices::device_input const& input, bool force);
    void eval_cross(voltaic::devices::device_input const& input);
    double output_holder(double held, double fresh, voltaic::devices::device_input const& input,
                         bool force);
    void check_event(voltaic::devices::device_input const& input);
    void accept_timepoint(double time);
    void update_status(voltaic::devices::device_output& status) const;
    void save_ctrl_value();
    void restore_ctrl_value();
    void get_stats(voltaic::devices::device_stats& stats) const;
    // The sign the stamps expect: zeros while the output is held, negated derivatives for a
    // voltage output; with_ac treats the small-signal cells alike. Then the slots follow.
    void set_derivaties(bool with_ac);
    [[nodiscard]] std::int64_t get_dev_mem_usage() const;

    // The slot a matrix entry reads for controlling value i (and its small-signal twin).
    [[nodiscard]] double* derivative_slot(std::uint64_t i) const { return &derivative_slots[i]; }
    [[nodiscard]] double* ac_derivative_slot(std::uint64_t i) const {
        return &ac_derivative_slots[i];
    }
    [[nodiscard]] bool has_ac_derivatives() const { return ac_derivatives != nullptr; }
    // The real value of derivative cell i (0 when it holds none).
    [[nodiscard]] double derivative(std::uint64_t i) const;
    [[nodiscard]] bool has(std::uint32_t bits) const { return (flags & bits) == bits; }
    [[nodiscard]] bool has_any(std::uint32_t bits) const { return (flags & bits) != 0; }

    granite::circuit::id device_id;
    et_type output_kind;
    std::uint64_t control_count = 0;
    std::vector<std::string> control_nodes;
    std::vector<std::string> control_sources;
    function::value_array control_values;
    function::value_array saved_control_values;
    function::deriv_array derivatives;
    function::deriv_array ac_derivatives;
    function::value_array derivative_slots;
    function::value_array ac_derivative_slots;
    std::uint32_t flags = 0;
    std::shared_ptr<function> control_function;
    bool hold_mode = false;
    double hold_time = 0.0;
    voltaic::devices::device_cross cross;

private:
    // The derivative post-processing of every evaluation with derivatives.
    void sign_derivatives(bool with_ac);
    void copy_slots();
};

} // namespace voltaic::plugin::device
