/*
 * Watches a sweep point by point and decides when a trigger condition is met: a given sweep value,
 * a signal that becomes true, or a signal crossing thresholds or a second signal. The setters
 * parse the setting texts, resolve_trigger_storage then picks the trigger type and ties each given
 * expression to a result cell, and evaluate_trigger runs at each point after that. It moves
 * trigger_state towards evActive, where it stays put. The cells, the previous point's values and
 * time_cell, which holds the sweep value of the hit, carry the state from one point to the next.
 */
#include "voltaic/measures/measure_trigger.h"

#include "voltaic/measures/measurements.h"
#include "voltaic/output/sweep_point.h"

#include <cmath>
#include <ostream>

namespace voltaic::output {

namespace {

// A cell that holds no real number reads as 0, so a glitch period that is not a real number acts
// like none.
double real_of(granite::expression_value const& cell) {
    return cell.is_real() ? cell.get_double() : 0.0;
}

// A cell's owned derivative index list (its 16-bit entries after a 16-bit count); the cell
// itself is counted with its owner.
std::uint64_t cell_child_size(granite::expression_value const& cell) {
    // Three indices take (3 + 1) * 2 = 8 bytes; an empty list takes none.
    std::uint64_t const n = cell.get_branch().size();
    return n == 0 ? 0 : (n + 1) * sizeof(std::uint16_t);
}

// An expression with no name to bind compiles to one constant term.
bool is_constant(granite::expression const& e) {
    return e.get_params().empty();
}

} // namespace

measure_trigger::measure_trigger(std::string trigger_name) : name(std::move(trigger_name)) {
    // Both thresholds default to 2.5; a time of -1.0 stands for no crossing recorded.
    sig_h_cell.set_double(2.5);
    sig_l_cell.set_double(2.5);
    time_cell.set_double(-1.0);
}

measure_trigger::~measure_trigger() = default;

void measure_trigger::set_parameter_text(granite::expression& e, std::uint32_t bit,
                                         std::string const& text) {
    e.clear();
    e.set_expstr(text);
    e.pre_parse();
    e.reset_flags();
    // given_parameters steers the choice of type and thresholds, expression_parameters selects
    // what is bound and evaluated later. A setting needs both bits to take effect.
    given_parameters |= bit;
    expression_parameters |= bit;
}

void measure_trigger::set_gp(std::string const& text) {
    set_parameter_text(gp_expression, csGp, text);
}
void measure_trigger::set_sig_h(std::string const& text) {
    set_parameter_text(sig_h_expression, csSigH, text);
}
void measure_trigger::set_sig_l(std::string const& text) {
    set_parameter_text(sig_l_expression, csSigL, text);
}
void measure_trigger::set_td(std::string const& text) {
    set_parameter_text(td_expression, csTd, text);
}
void measure_trigger::set_at(std::string const& text) {
    set_parameter_text(at_expression, csAt, text);
}

void measure_trigger::determine_trigger_type() {
    // A fixed sweep value wins over a signal given beside it. With neither, the type is left as it
    // was.
    if (is_given(csAt)) {
        trigger_type = evFixedSweepVal;
        // A fixed sweep value is never delayed.
        trigger_state = evNotActive;
    } else if (is_given(csSig)) {
        // A second signal makes this a comparison of two signals, where crossings in either
        // direction count unless an event was given. A signal alone waits for its event, or
        // without one for the signal to become true.
        if (is_given(csVal)) {
            trigger_type = evSigToValEvent;
            if (!is_given(csEvent)) {
                event_type = evCross;
            }
        } else {
            trigger_type = is_given(csEvent) ? evSigEvent : evSigEvalToTrue;
        }
    }
    // Only a given delay holds the trigger back: without one, a sweep over negative values
    // would miss every event below 0.
    if (trigger_state == evWaitingForTimeDelay && !is_given(csTd)) {
        trigger_state = evNotActive;
    }
}

void measure_trigger::resolve_trigger_storage(measurements& store, std::string const& owner) {
    determine_trigger_type();
    auto bind_signal = [&](granite::expression& e, granite::expression_value& cell,
                           std::int32_t& state, granite::expression_value const*& source) {
        // The names are resolved and the cell bound before the first evaluation, which leaves a
        // value in the cell. The expression keeps the cell's address, so the cell must stay in
        // place while the expression is in use.
        static_cast<void>(store.resolve_expression(e, owner));
        e.set_result_ptr(&cell, 0);
        e.optimize();
        static_cast<void>(e.eval());
        if (is_constant(e)) {
            state = evSigConstant;
        }
        // evaluate_signal copies from this variable when it is real, and runs the expression
        // otherwise.
        source = e.get_const_variable_ptr(0);
    };
    if (is_given(csSig)) {
        bind_signal(sig_expression, sig_cell, sig_state, sig_source);
    }
    if (is_given(csVal)) {
        bind_signal(val_expression, val_cell, val_state, val_source);
    }
    auto bind_setting = [&](std::uint32_t bit, granite::expression& e,
                            granite::expression_value& cell) {
        // A setting that was not given is not bound and keeps its default cell.
        if ((expression_parameters & bit) == 0) {
            return;
        }
        static_cast<void>(store.resolve_expression(e, owner));
        e.set_result_ptr(&cell, 0);
    };
    bind_setting(csGp, gp_expression, gp_cell);
    bind_setting(csSigH, sig_h_expression, sig_h_cell);
    bind_setting(csSigL, sig_l_expression, sig_l_cell);
    bind_setting(csTd, td_expression, td_cell);
    // The fixed sweep value goes straight into time_cell, so get_time returns the given value and
    // not the point that reached it.
    bind_setting(csAt, at_expression, time_cell);
}

void measure_trigger::evaluate_expression_settings() {
    auto evaluate = [&](std::uint32_t bit, granite::expression const& e) {
        if ((expression_parameters & bit) != 0) {
            static_cast<void>(e.eval());
        }
    };
    evaluate(csGp, gp_expression);
    evaluate(csSigH, sig_h_expression);
    evaluate(csSigL, sig_l_expression);
    evaluate(csTd, td_expression);
    evaluate(csAt, at_expression);
    // One given threshold stands for both: the default 2.5 on the other side would make every
    // point below 2.5 a fall (or above it a rise).
    if (is_given(csSigH) && !is_given(csSigL)) {
        // This has to follow the evaluations above, which put the given threshold into its cell.
        sig_l_cell.set_double(real_of(sig_h_cell));
    } else if (is_given(csSigL) && !is_given(csSigH)) {
        sig_h_cell.set_double(real_of(sig_l_cell));
    }
}

void measure_trigger::evaluate_trigger(sweep_point const& point) {
    // An active trigger is left untouched, so its time and counts stay as they were when it fired.
    if (at_final || trigger_state == evActive) {
        return;
    }
    if (!settings_evaluated) {
        // The first point decides for the whole run whether this is a time sweep, and the settings
        // are evaluated just this once.
        time_sweep = point.is_time_point;
        evaluate_expression_settings();
        settings_evaluated = true;
    }
    double const x = point.values.empty() ? 0.0 : point.values.back().value;
    bool evaluate = true;
    if (trigger_state == evWaitingForTimeDelay) {
        // The point that reaches the delay is itself evaluated: with a delay of 2 and points at 1,
        // 2 and 3, only 1 is skipped.
        if (x >= real_of(td_cell)) {
            trigger_state = evNotActive;
        } else {
            evaluate = false;
        }
    }
    if (evaluate) {
        switch (trigger_type) {
        case evFixedSweepVal:
            trigger_state = evaluate_fixed_sweep_val(x);
            break;
        case evSigEvalToTrue:
            trigger_state = evaluate_sig_eval_to_true(x);
            break;
        case evSigEvent:
        case evSigToValEvent:
            trigger_state = evaluate_sig_event(x);
            break;
        case evUnsetTriggerType:
            trigger_state = evNotActive;
            break;
        }
        if (trigger_state == evActive) {
            fired = true;
        }
    }
    if (trigger_type != evFixedSweepVal) {
        // Stored after the evaluation, which still needs the values of the point before to
        // interpolate a crossing.
        previous_sig = real_of(sig_cell);
        if (trigger_type == evSigToValEvent) {
            previous_val = real_of(val_cell);
        }
    }
    previous_x = x;
}

measure_trigger::et_trigger_state measure_trigger::evaluate_fixed_sweep_val(double x) {
    if (trigger_state != evNotActive) {
        return trigger_state;
    }
    // With a value of 1.0 and points at 0.9 and 1.1, a time sweep fires at 1.1, while another kind
    // of sweep does not fire.
    double const at = real_of(time_cell);
    // Sweeps other than time hit their values exactly or not at all.
    bool const reached = time_sweep ? x >= at : x == at;
    if (reached) {
        fired = true;
        return evActive;
    }
    return trigger_state;
}

void measure_trigger::evaluate_signal(granite::expression& e, std::int32_t& state,
                                      granite::expression_value& cell,
                                      granite::expression_value const* source) {
    // A varying signal is refreshed at every call. A constant one is refreshed once: the state it
    // gets below makes later calls return here, and its cell keeps the value.
    if (state != evSigEveryPoint && state != evSigConstant) {
        return;
    }
    if (source != nullptr && source->is_real()) {
        cell.set_double(source->get_double());
    } else {
        static_cast<void>(e.eval());
    }
    if (state == evSigConstant) {
        if (trigger_type == evSigEvalToTrue) {
            evaluate_expr(e, state, cell);
        } else {
            state = evSigEvaluated;
        }
    }
}

void measure_trigger::evaluate_expr(granite::expression const& /*e*/, std::int32_t& state,
                                    granite::expression_value const& cell) {
    state = is_true(cell) ? evSigTrue : evSigNone;
}

bool measure_trigger::is_true(granite::expression_value const& cell) {
    // NaN counts as true, because it compares unequal to 0.
    if (cell.is_real()) {
        return cell.get_double() != 0.0;
    }
    if (cell.is_complex()) {
        return std::abs(cell.get_complex()) != 0.0;
    }
    if (cell.is_text()) {
        return !cell.get_string().empty();
    }
    return false;
}

measure_trigger::et_trigger_state measure_trigger::evaluate_sig_eval_to_true(double x) {
    evaluate_signal(sig_expression, sig_state, sig_cell, sig_source);
    bool const now = is_true(sig_cell);
    double const gp = gp_cell.is_real() ? gp_cell.get_double() : 0.0;
    if (trigger_state == evNotActive) {
        if (!now) {
            return evNotActive;
        }
        // The first true point is the trigger's time, even if a glitch period delays the firing.
        // With a period of 2 and a signal true at 5, 6 and 7, it fires at 7 and reports 5.
        time_cell.set_double(x);
        if (time_sweep && gp_cell.is_real() && gp > 0.0) {
            return evWaitingForGlitchPeriod;
        }
        return evActive;
    }
    if (trigger_state == evWaitingForGlitchPeriod) {
        // Turning false within the period discards the start, and the next true point begins a new
        // one.
        if (!now) {
            time_cell.set_double(-1.0);
            return evNotActive;
        }
        return x - real_of(time_cell) >= gp ? evActive : evWaitingForGlitchPeriod;
    }
    return trigger_state;
}

measure_trigger::et_event_type measure_trigger::increment_event_count(et_event_type type) {
    // evCross accepts both directions. Without a positive target nothing is counted.
    if ((event_type == evCross || event_type == type) && count_target > 0) {
        ++event_count;
    }
    return event_type;
}

measure_trigger::et_trigger_state measure_trigger::confirm_transition(et_event_state now,
                                                                      et_event_type type) {
    // The side changes even for a direction that is not wanted, or the next wanted event could not
    // be seen. For the second rise, the first one counts 1, the fall between just moves the state,
    // and the next rise counts 2 and fires.
    event_state = now;
    if (event_type != evCross && event_type != type) {
        return evNotActive;
    }
    static_cast<void>(increment_event_count(type));
    if (count_target <= 0 || event_count >= count_target) {
        return evActive;
    }
    return evNotActive;
}

measure_trigger::et_trigger_state measure_trigger::evaluate_sig_event(double x) {
    evaluate_signal(sig_expression, sig_state, sig_cell, sig_source);
    double v = 0.0;
    if (trigger_type == evSigToValEvent) {
        evaluate_signal(val_expression, val_state, val_cell, val_source);
        v = real_of(val_cell);
        // The second signal is the threshold both ways.
        sig_h_cell.set_double(v);
        // Set before the thresholds are read below, since the second signal may move at each
        // point.
        sig_l_cell.set_double(v);
    }
    double const s = real_of(sig_cell);
    double const high = real_of(sig_h_cell);
    double const low = real_of(sig_l_cell);
    double const gp = real_of(gp_cell);
    bool const pending = trigger_state == evWaitingForGlitchPeriod;

    // The first usable point just records which side the signal is on and fires nothing. Between
    // the thresholds the side stays unset, and a later point decides.
    if (event_state == evUnsetEventState) {
        if (low >= s) {
            event_state = evLow;
        } else if (s >= high) {
            event_state = evHigh;
        }
        return trigger_state;
    }

    bool const rising = event_state == evLow;
    // From the low side the signal must reach the high threshold, from the high side the low one.
    // With 1 and 4, a signal climbing to 3 does nothing and 4 is a rise; after that, only 1 or
    // less is a fall.
    double const level = rising ? high : low;
    bool const beyond = rising ? s >= level : level >= s;
    et_event_state const next = rising ? evHigh : evLow;
    et_event_type const type = rising ? evRise : evFall;
    if (beyond) {
        if (!pending) {
            // Taken once, when the crossing is first seen; while the glitch period runs, it must
            // keep the original time. event_state is unchanged until then too, so the same level
            // is tested again.
            time_cell.set_double(get_crossing_time(level, x, s, v));
        }
        // Without a glitch period a crossing interpolated a rounding error past x is no glitch.
        if (time_sweep && gp > 0.0 && x - real_of(time_cell) < gp) {
            return evWaitingForGlitchPeriod;
        }
        return confirm_transition(next, type);
    }
    if (pending) {
        // The signal is back, but it may have stayed beyond the level long enough between two
        // points. With a period of 2 and a crossing at 4.5, a return at 6 is a glitch, while one
        // at 6.8 confirms the event.
        double const back = get_crossing_time(level, x, s, v);
        if (back - real_of(time_cell) < gp) {
            time_cell.set_double(-1.0);
            return evNotActive;
        }
        return confirm_transition(next, type);
    }
    // Also clears the time left by an earlier event that did not fire.
    time_cell.set_double(-1.0);
    return evNotActive;
}

double measure_trigger::get_crossing_time(double level, double x, double sig, double val) const {
    if (trigger_type == evSigToValEvent) {
        return calculate_intersect_time(previous_x, x, previous_sig, sig, previous_val, val);
    }
    // The axes are swapped, to look up the sweep value for a signal level: from 1 at x = 2 to 5 at
    // x = 4, level 2 lies at 2 + (2 - 1) * (4 - 2) / (5 - 1) = 2.5.
    return interpolate_double_value(level, previous_x, previous_sig, x, sig);
}

double measure_trigger::interpolate_double_value(double x, double y0, double x0, double y1,
                                                 double x1) {
    // The ends are returned exactly, without rounding, and equal x0 and x1 give the later value
    // instead of a division by zero.
    if (x == x0) {
        return y0;
    }
    if (x == x1 || x0 == x1) {
        return y1;
    }
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

double measure_trigger::calculate_intersect_time(double x0, double x1, double a0, double a1,
                                                 double b0, double b1) {
    // The difference of the two rises, zero when the lines run parallel; the later point is then
    // the answer. For a from 0 to 4 and b constant at 1 over x from 0 to 2, it is 4 and the lines
    // meet at 2 / 4 = 0.5.
    double const slope = (a1 - a0) - (b1 - b0);
    if (slope == 0.0) {
        return x1;
    }
    return (b0 * x1 - b1 * x0 - (x1 * a0 - x0 * a1)) / slope;
}

// While a glitch period is running this already gives the crossing under test, which may still be
// reset to -1.0.
double measure_trigger::get_time() const {
    return real_of(time_cell);
}

std::uint64_t measure_trigger::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + name.capacity();
    for (auto const* e : {&sig_expression, &val_expression, &gp_expression, &sig_h_expression,
                          &sig_l_expression, &td_expression, &at_expression}) {
        bytes += e->get_mem_usage();
    }
    for (auto const* c :
         {&sig_cell, &val_cell, &gp_cell, &sig_h_cell, &sig_l_cell, &td_cell, &time_cell}) {
        // The cells themselves are members and lie within sizeof(*this), so just their index lists
        // are added.
        bytes += cell_child_size(*c);
    }
    return bytes;
}

namespace {

// The name functions here end in a default, so a value outside the enumerators still prints as
// unset.
char const* event_type_name(measure_trigger::et_event_type t) {
    switch (t) {
    case measure_trigger::evCross:
        return "evCross";
    case measure_trigger::evRise:
        return "evRise";
    case measure_trigger::evFall:
        return "evFall";
    default:
        return "evUnsetEventType";
    }
}

char const* event_state_name(measure_trigger::et_event_state s) {
    switch (s) {
    case measure_trigger::evLow:
        return "evLow";
    case measure_trigger::evHigh:
        return "evHigh";
    default:
        return "evUnsetEventState";
    }
}

char const* trigger_state_name(measure_trigger::et_trigger_state s) {
    switch (s) {
    case measure_trigger::evWaitingForTimeDelay:
        return "evWaitingForTimeDelay";
    case measure_trigger::evNotActive:
        return "evNotActive";
    case measure_trigger::evWaitingForGlitchPeriod:
        return "evWaitingForGlitchPeriod";
    case measure_trigger::evActive:
        return "evActive";
    default:
        return "evUnsetTriggerState";
    }
}

char const* trigger_type_name(measure_trigger::et_trigger_type t) {
    switch (t) {
    case measure_trigger::evFixedSweepVal:
        return "evFixedSweepVal";
    case measure_trigger::evSigEvalToTrue:
        return "evSigEvalToTrue";
    case measure_trigger::evSigEvent:
        return "evSigEvent";
    case measure_trigger::evSigToValEvent:
        return "evSigToValEvent";
    default:
        return "evUnsetTriggerType";
    }
}

} // namespace

std::ostream& operator<<(std::ostream& os, measure_trigger const& t) {
    // Prints the states by name and leaves out cells, counts and times.
    return os << "measure_trigger(" << t.name << "," << event_type_name(t.event_type) << ","
              << event_state_name(t.event_state) << "," << trigger_state_name(t.trigger_state)
              << "," << trigger_type_name(t.trigger_type) << ")";
}

} // namespace voltaic::output
