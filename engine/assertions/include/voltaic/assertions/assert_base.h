// The base of every assertion: a measure that watches a quantity and reports when it leaves
// its allowed range. The base holds the violation state machine all kinds share; a kind
// supplies the trigger (evaluate_trigger), the crossings and the reports.
//
// At a transient point a true trigger opens a pending violation (its entry time from the
// entry crossing); once it has lasted trigger_duration it is confirmed, and when the trigger
// turns false the exit crossing closes it and process_end_violation reports it. At a point of
// any other analysis a true trigger is a static violation, reported at once. A violation still
// confirmed at the end of the sweep is reported by finalize. A confirmed violation raises the
// status its level asks for: "error" state 2, "fatal" state 3 (both code 36), "exit" state 1.
//
// A device-centric assertion lives in its device's extractor, not in the measurement store:
// the extractor reads the device values (fetch_device_values), then evaluates it; it sees the
// assertion as an output::device_assertion.
#pragma once

#include "voltaic/assertions/assert_data.h"
#include "voltaic/base/export.h"
#include "voltaic/measures/measure.h"
#include "voltaic/output/device_assertion.h"

#include <granite/circuit/flattened/device_info/tables.h>

namespace granite {
class expression;
class scope;
} // namespace granite
namespace voltaic::devices {
class device;
}
namespace voltaic::solver {
class results;
}

namespace voltaic::output {

class measurements;

class VOLTAIC_SOLVER_API assert_base : public measure, public device_assertion {
public:
    enum et_violation_state : std::int32_t { evIdle = 0, evPending = 1, evConfirmed = 2 };
    // The status code of a failed assertion ("Failure due to .assert violation.").
    static constexpr std::int32_t csAssertExitCode = 36;

    assert_base() : assert_base(std::string()) {}
    explicit assert_base(std::string assert_measure_name)
        : measure(std::move(assert_measure_name)) {
        type_text = "assert";
        output_flag = false; // set when an output request selects the assertion
    }
    assert_base(assert_base const&) = default;
    assert_base& operator=(assert_base const&) = default;
    ~assert_base() override;

    // Numbers an unnumbered assertion, then binds the trigger and the action.
    void resolve_storage(measurements& store) override;
    // The violation state machine at one point.
    [[nodiscard]] granite::status evaluate(sweep_point const& point) override;
    // Reports a violation still open at the end of the sweep (unless a static one cancelled
    // that report); the status of the last evaluate, without repeating "exit".
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override { return measure::get_mem_usage(); }
    [[nodiscard]] device_assertion* copy_device_assertion() const override { return copy_assert(); }
    // The group that advances a level's assertions together (assert_point_group).
    [[nodiscard]] std::unique_ptr<measure_point_group> make_point_group() const override;

    virtual void resolve_trigger_storage(measurements& store);
    virtual void resolve_action_storage(measurements& store);
    // Binds the assertion's device variables to the kind's output table.
    virtual void
    resolve_device_storage(granite::circuit::device_info::output_parameter_table const& table);
    virtual void resolve_device_trigger_storage(
        granite::circuit::device_info::output_parameter_table const& table);
    virtual void resolve_device_action_storage(
        granite::circuit::device_info::output_parameter_table const& table);
    // Reads the device values the assertion checks at this point.
    void fetch_device_values(devices::device& d, solver::results const& results) override;
    [[nodiscard]] virtual bool evaluate_trigger(sweep_point const& point);
    virtual void save_result_values();
    virtual void process_static_violation(sweep_point const& point);
    virtual void process_begin_violation(sweep_point const& point);
    virtual void process_continue_violation(sweep_point const& point);
    virtual void process_end_violation(sweep_point const& point);
    // ASSERT-7 (the point's sweep value), then the static report.
    virtual void process_fatal_static_violation(sweep_point const& point);
    // ASSERT-8 at a transient point.
    virtual void process_fatal_violation(sweep_point const& point);
    // ASSERT-17 at a transient point.
    virtual void process_exit_violation(sweep_point const& point);
    virtual void print_static_trigger_message(sweep_point const& point);
    virtual void print_trigger_message(sweep_point const& point);
    // Where the violation began: the point itself unless a kind interpolates.
    [[nodiscard]] virtual double calculate_entry_crossing(sweep_point const& point);
    // Where it ended: the previous point unless a kind interpolates.
    [[nodiscard]] virtual double calculate_exit_crossing(sweep_point const& point);
    // The kind's end of sweep; it makes the record only to publish it.
    virtual void finalize_assert(sweep_point const& point);
    virtual void finalize_trigger(sweep_point const& point);
    // Copies the identity fields into the record, once.
    virtual void initialize_assert_output();
    // Resolves the input signals through the measurement store.
    virtual void clarify_input_signals(measurements& store);
    [[nodiscard]] virtual bool is_device_centric() const { return false; }
    [[nodiscard]] virtual bool can_get_units_from_trigger() const { return false; }

    // "info", "warn", "error", "exit" or "fatal" (exact case); any other text changes nothing
    // and gives false.
    bool set_level(std::string const& keyword);
    // Binds every unresolved name of a setting that must be constant to the value the scope
    // itself holds ("g:" may prefix a name); ASSERT-14 for each name that is illegal or
    // undefined there, and false. `context` names the setting in the message.
    bool resolve_static_expression(granite::scope const& where, granite::expression& e,
                                   std::string const& context);
    // copy() as an assertion; null when the copy is not one.
    [[nodiscard]] assert_base* copy_assert() const;

    std::string trigger_message;
    std::string subject_name;
    std::string assert_name; // the statement's name; the measure name is the unique one
    et_assert_level level = evAssertInfo;
    std::int32_t violation_state = evIdle;
    double trigger_duration = 0.0;
    double entry_time = 0.0;
    double exit_time = 0.0;
    double previous_time = 0.0;
    bool finalize_pending = true;
    bool output_initialized = false;
    bool ever_triggered = false;
    bool first_point = true;        // the window begins at the first point's sweep value
    bool processing_failed = false; // a report lost the figure: the finalisation fails (37)

    // The violation record, made empty at its first use (the first violation, mostly).
    assert_data& record() { return record_.get(); }
    // Null while no violation or report has needed the record.
    [[nodiscard]] assert_data const* find_record() const { return record_.find(); }

protected:
    // One name of a static expression bound to the scope's constant; a required (unbound)
    // name that is illegal or absent sends ASSERT-14 and clears ok.
    void bind_constant(granite::scope const& where, granite::expression& e,
                       std::string const& written, std::string const& context, bool required,
                       bool& ok);
    // The measure's three per-point flags as the assertion raises them.
    bool& error_raised() { return invalid; }
    bool& exit_raised() { return assert_flag_2; }
    bool& fatal_raised() { return assert_flag_3; }
    // Fires "output::assert_data" with the record.
    void publish_assert_data();

private:
    assert_record_slot record_;
};

// The number of a point's innermost sweep value (0 without one).
[[nodiscard]] inline double last_sweep_value(sweep_point const& point) {
    return point.values.empty() ? 0.0 : point.values.back().value;
}
// A point without a swept quantity (an operating point): its last sweep value is "none".
[[nodiscard]] VOLTAIC_SOLVER_API bool has_swept_quantity(sweep_point const& point);

} // namespace voltaic::output
