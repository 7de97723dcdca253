// One edge of a measure window: a small state machine over the sweep that fires at a fixed
// sweep value, when a condition becomes true, when a signal crosses a level (rising, falling or
// either, with hysteresis, a count of events, a time delay and a glitch filter) or when it
// crosses a second signal. When it fires, its time cell holds the exact trigger time,
// interpolated between the two points around the event.
//
//   measure_trigger t("m1:trigger_on");       // a function measure builds it from its statement
//   t.sig_expression = ...; t.given_parameters |= csSig;
//   t.resolve_trigger_storage(store, "m1");   // decides the type and binds the expressions
//   t.evaluate_trigger(point);                // at every point until it is active
//   if (t.trigger_state == measure_trigger::evActive) start = t.time_cell.get_double();
#pragma once

#include "voltaic/base/export.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace voltaic::output {

class measurements;
class sweep_point;

class VOLTAIC_SOLVER_API measure_trigger {
public:
    // The statement parameters of a trigger, by the suffix after its prefix.
    enum et_param : std::int32_t {
        evSig = 0,   // "_sig"
        evVal = 1,   // "_val"
        evEvent = 2, // "_event"
        evGp = 3,    // "_gp"
        evSigH = 4,  // "_sig_h"
        evSigL = 5,  // "_sig_l"
        evTd = 6,    // "_td"
        evAt = 7,    // "_at"
        evCount = 8, // "_count"
    };
    // Bits of given_parameters and expression_parameters: 1 << et_param.
    static constexpr std::uint32_t csSig = 1U << evSig;
    static constexpr std::uint32_t csVal = 1U << evVal;
    static constexpr std::uint32_t csEvent = 1U << evEvent;
    static constexpr std::uint32_t csGp = 1U << evGp;
    static constexpr std::uint32_t csSigH = 1U << evSigH;
    static constexpr std::uint32_t csSigL = 1U << evSigL;
    static constexpr std::uint32_t csTd = 1U << evTd;
    static constexpr std::uint32_t csAt = 1U << evAt;
    static constexpr std::uint32_t csCount = 1U << evCount;

    enum et_event_type : std::int32_t { evCross = 0, evRise = 1, evFall = 2, evUnsetEventType = 3 };
    enum et_event_state : std::int32_t { evLow = 0, evHigh = 1, evUnsetEventState = 2 };
    enum et_trigger_type : std::int32_t {
        evFixedSweepVal = 0,
        evSigEvalToTrue = 1,
        evSigEvent = 2,
        evSigToValEvent = 3,
        evUnsetTriggerType = 4,
    };
    enum et_trigger_state : std::int32_t {
        evWaitingForTimeDelay = 0,
        evNotActive = 1,
        evWaitingForGlitchPeriod = 2,
        evActive = 3,
        evUnsetTriggerState = 4,
    };
    // The states of a trigger's signal expressions (the same numbers as a measure's signal).
    enum et_sig_state : std::int32_t {
        evSigEveryPoint = 0,
        evSigConstant = 1, // evaluate once more, then keep
        evSigEvaluated = 2,
        evSigTrue = 3,
        evSigNone = 4, // not given, or latched false
    };

    explicit measure_trigger(std::string trigger_name);
    measure_trigger(measure_trigger const&) = delete;
    measure_trigger& operator=(measure_trigger const&) = delete;
    ~measure_trigger();

    // Each parses the text as the parameter's expression, evaluated at the first point; the
    // parameter is then given and an expression.
    void set_gp(std::string const& text);
    void set_sig_h(std::string const& text);
    void set_sig_l(std::string const& text);
    void set_td(std::string const& text);
    // "_at" from a text other than "final".
    void set_at(std::string const& text);

    // Decides the trigger type from the given parameters and binds every expression to the
    // store's cells on behalf of the measure `owner` (its dependencies); the signals are
    // evaluated once here. Binding failures throw the store's exceptions.
    void resolve_trigger_storage(measurements& store, std::string const& owner);
    void determine_trigger_type();
    // Evaluates the parameter expressions ("_gp", "_sig_h", "_sig_l", "_td", "_at") into their
    // cells; a given high or low threshold also stands for the other one when that is not given.
    void evaluate_expression_settings();
    // Advances the trigger at one point; nothing once it is active or when it waits for the
    // end of the analysis.
    void evaluate_trigger(sweep_point const& point);
    [[nodiscard]] et_trigger_state evaluate_fixed_sweep_val(double x);
    [[nodiscard]] et_trigger_state evaluate_sig_eval_to_true(double x);
    [[nodiscard]] et_trigger_state evaluate_sig_event(double x);
    // When the trigger signal crossed `level` (a level crossing) or the second signal (the
    // intersection of the two lines) between the previous point and x. Two parallel lines
    // give x.
    [[nodiscard]] double get_crossing_time(double level, double x, double sig, double val) const;
    // Latches a constant expression's truth: evSigTrue or evSigNone.
    static void evaluate_expr(granite::expression const& e, std::int32_t& state,
                              granite::expression_value const& cell);
    // Counts an event of that type when the trigger counts such events (every event for
    // evCross); returns the trigger's event type.
    et_event_type increment_event_count(et_event_type type);

    // y at x on the line through (x0, y0) and (x1, y1); y0 at x0, y1 at x1 or when x0 = x1.
    [[nodiscard]] static double interpolate_double_value(double x, double y0, double x0, double y1,
                                                         double x1);
    // Where the line through (x0, a0), (x1, a1) meets the line through (x0, b0), (x1, b1); x1
    // when they are parallel.
    [[nodiscard]] static double calculate_intersect_time(double x0, double x1, double a0, double a1,
                                                         double b0, double b1);
    // A cell's truth: a real or complex value not 0, a text not empty.
    [[nodiscard]] static bool is_true(granite::expression_value const& cell);

    [[nodiscard]] bool is_active() const { return trigger_state == evActive; }
    [[nodiscard]] bool is_given(std::uint32_t bit) const { return (given_parameters & bit) != 0; }
    // The trigger time of the last detected transition (or the "_at" value).
    [[nodiscard]] double get_time() const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string name; // "<measure>:trigger_on" or "<measure>:trigger_off"
    // The expressions first; what a point reads and writes stands together after them.
    granite::expression sig_expression;
    granite::expression val_expression;
    granite::expression gp_expression;
    granite::expression sig_h_expression;
    granite::expression sig_l_expression;
    granite::expression td_expression;
    granite::expression at_expression;
    bool at_final = false; // fires at the end of the analysis only
    bool settings_evaluated = false;
    bool fired = false;
    bool time_sweep = false; // the sweep advances in time: glitch periods apply
    et_trigger_state trigger_state = evWaitingForTimeDelay;
    et_trigger_type trigger_type = evUnsetTriggerType;
    et_event_type event_type = evUnsetEventType;
    et_event_state event_state = evUnsetEventState;
    std::int32_t sig_state = evSigNone;
    std::int32_t val_state = evSigNone;
    std::int32_t count_target = 0;
    std::int32_t event_count = 0;
    std::uint32_t given_parameters = 0;
    std::uint32_t expression_parameters = 0;
    // The store's cells when sig or val is one plain variable, else null.
    granite::expression_value const* sig_source = nullptr;
    granite::expression_value const* val_source = nullptr;
    double previous_sig = 0.0;
    double previous_val = 0.0;
    double previous_x = 0.0;
    granite::expression_value sig_cell;
    granite::expression_value sig_h_cell;
    granite::expression_value sig_l_cell;
    granite::expression_value gp_cell;
    granite::expression_value time_cell; // the "_at" value, then every detected trigger time
    granite::expression_value val_cell;
    granite::expression_value td_cell;

private:
    // Evaluates a signal expression as its state asks (condition: latch its truth).
    // A plain variable's cell (source) is copied instead of running the expression.
    void evaluate_signal(granite::expression& e, std::int32_t& state,
                         granite::expression_value& cell, granite::expression_value const* source);
    // A confirmed transition of that type: counted, and fired when the count is reached.
    [[nodiscard]] et_trigger_state confirm_transition(et_event_state now, et_event_type type);
    void set_parameter_text(granite::expression& e, std::uint32_t bit, std::string const& text);
};

VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, measure_trigger const& t);

} // namespace voltaic::output
