/*
 * Carries the work common to measures of a signal over a window: reading the statement, evaluating
 * the signal, following the window and sending results. populate_measure_func builds the signal
 * expression and a control with up to two triggers; resolve_func_storage then binds them to the
 * store and must run before the first point. At each point evaluate refreshes signal_cell and lets
 * evaluate_measure_control call the standby, begin, running or end step, which the kinds override.
 * A kind sets finished once it has its result, and that ends the work per point.
 */
#include "voltaic/measures/measure_func.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"

#include <granite/params/scope.h>
#include <osprey/options.h>
#include <osprey/parameter_container.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace voltaic::output {

namespace {

// A number as an expression text: 17 significant digits, the shorter of fixed and exponent
// form, so that the text reads back as the same double.
std::string number_text(double x) {
    // Handled apart from printing, because the C library's spelling of these values can differ
    // between platforms.
    if (std::isnan(x)) {
        return std::signbit(x) ? "-nan" : "nan";
    }
    if (std::isinf(x)) {
        return x < 0 ? "-inf" : "inf";
    }
    // The longest text in this format has 24 characters, as in -1.2345678901234567e-308, so 32
    // bytes leave room for the terminator.
    char buffer[32];
    // 0.5 stays "0.5", while 0.1 becomes "0.10000000000000001".
    std::snprintf(buffer, sizeof(buffer), "%.*g", 17, x);
    return buffer;
}

// A statement number as a count: truncated toward zero, clamped to the 32-bit range (not a
// number counts as 0).
std::int32_t truncated(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    // The limits are tested before the cast, because casting a double outside the 32-bit range is
    // undefined. 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
    double const t = std::trunc(x);
    if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(t);
}

// The printing of results is a run setting; a library use without it prints nothing.
bool print_measures_on() {
    auto const* option = osprey::options::instance().find("cml::print_measures");
    if (option == nullptr) {
        return false;
    }
    // A setting that cannot be read as a bool counts as off instead of stopping the run.
    try {
        return osprey::options::instance().get_option_as<bool>("cml::print_measures");
    } catch (std::exception const&) {
        return false;
    }
}

// The nine parameters of a trigger, after its prefix.
constexpr char const* csTriggerSuffixes[] = {"_sig",   "_val",   "_event", "_gp", "_sig_h",
                                             "_sig_l", "_count", "_td",    "_at"};

} // namespace

measure_func::measure_func(std::string measure_name) : measure(std::move(measure_name)) {}

measure_func::measure_func(std::string measure_name, std::int32_t kind_result_type,
                           std::string function)
    : measure(std::move(measure_name)), result_type(kind_result_type),
      function_name(std::move(function)) {}

// control is a shared pointer, so a copy follows the same window as its source; window_phase and
// finished are copied as values and go their own way afterwards.
measure_func::measure_func(measure_func const& other)
    : measure(other), signal_expression(other.signal_expression), result_type(other.result_type),
      function_name(other.function_name), control(other.control), signal_cell(other.signal_cell),
      signal_state(other.signal_state), window_phase(other.window_phase), finished(other.finished),
      has_signal(other.has_signal), square_source(other.square_source),
      open_to_last_point(other.open_to_last_point), signal_source(other.signal_source) {}

measure_func::~measure_func() = default;

measure* measure_func::copy() const {
    return new measure_func(*this);
}

void measure_func::resolve_storage(measurements& store) {
    resolve_func_storage(store);
}

void measure_func::resolve_func_storage(measurements& store) {
    resolve_control_storage(store);
    // Without triggers nothing can close an open window, so it lasts until the last point.
    open_to_last_point = control && !control->start_trigger && !control->end_trigger &&
                         control->state == measure_control::evOpen;
    // Zero in both parts means that no id has been given. Resolving again therefore keeps the id,
    // and a store without an owner gives none.
    if (result.serial == 0 && result.sub == 0 && store.owner != nullptr) {
        store.set_next_result_id(result);
    }
    if (has_signal) {
        static_cast<void>(store.resolve_expression(signal_expression, get_name()));
        // The result pointer is set before the first evaluation, so that the value lands in
        // signal_cell, where get_signal_value reads it.
        signal_expression.set_result_ptr(&signal_cell, 0);
        // Evaluated at every point: the compiled form may square by a multiplication.
        signal_expression.optimize();
        static_cast<void>(signal_expression.eval());
        // When this is not null, evaluate_sig_expr can read the variable's cell directly and skip
        // running the expression.
        signal_source = signal_expression.get_const_variable_ptr(0);
    }
}

void measure_func::resolve_control_storage(measurements& store) {
    if (control) {
        control->resolve_storage(store);
    }
}

// The general dispatch calls only the library's own small functions (signal, control, trigger):
// one body, so that a point costs no chain of calls.
[[gnu::flatten]] granite::status measure_func::evaluate(sweep_point const& point) {
    // Nothing reads the signal of a finished measure: its kind has taken its result, and the
    // phase machine runs no more (finalize evaluates the signal again where it needs it).
    if (finished)
        return {};
    evaluate_sig_expr();
    return evaluate_measure_control(point);
}

// Refreshes signal_cell for the current point. The order of the state enumerators matters: every
// state from evSignalEvaluated upwards means that no evaluation is needed.
void measure_func::evaluate_sig_expr() {
    if (!has_signal || signal_state >= evSignalEvaluated) {
        return;
    }
    // The kind is tested at each point, because the shortcut is right only while the variable
    // holds a real number; otherwise the full expression runs.
    if (signal_source != nullptr && signal_source->is_real()) {
        double const v = signal_source->get_double();
        // The compiled square multiplies the value by itself, as here.
        signal_cell.set_double(square_source ? v * v : v);
    } else {
        static_cast<void>(signal_expression.eval());
    }
    // A constant is evaluated this once and then classed by its truth: a number other than zero or
    // a text that is not empty is true. So 0.5 and the text "0" are true, while 0.0 and a value of
    // any other kind end as evSignalNone.
    if (signal_state == evSignalConstant) {
        bool truth = false;
        bool known = true;
        if (signal_cell.is_real()) {
            truth = signal_cell.get_double() != 0.0;
        } else if (signal_cell.is_complex()) {
            truth = std::abs(signal_cell.get_complex()) != 0.0;
        } else if (signal_cell.is_text()) {
            truth = !signal_cell.get_string().empty();
        } else {
            known = false;
        }
        signal_state = known && truth ? evSignalTrue : evSignalNone;
    }
}

// Calls at most one step per point. A window that waits for two points, is open for two and then
// closes gives standby, standby, begin, running, end.
granite::status measure_func::evaluate_measure_control(sweep_point const& point) {
    if (finished || !control) {
        return {};
    }
    // Only a waiting window or one open to its end trigger can change at a point.
    if (control->state == measure_control::evWaiting ||
        control->state == measure_control::evOpenToEnd)
        control->evaluate_state(point);
    // Read after evaluate_state, so that a window opening or closing at this very point is noticed
    // now.
    bool const open = control->is_window_open();
    if (open) {
        // The first open point gets the begin step only, so a kind must deal with that sample
        // there; evaluate_func starts with the second one.
        if (window_phase == 0) {
            window_phase = 1;
            return evaluate_begin_func(point);
        }
        return evaluate_func(point);
    }
    // The end step runs at the first point found outside the window, which can lie past the end
    // time. Clearing the phase first lets a later window begin again if the kind has not finished.
    if (window_phase == 1) {
        window_phase = 0;
        return evaluate_end_func(point);
    }
    // Comes last, so a control that goes back to waiting at the closing point still gets its end
    // step first.
    if (control->state == measure_control::evWaiting) {
        return evaluate_standby_func(point);
    }
    return {};
}

// The four steps do nothing by default, so a kind overrides just the ones it needs.
granite::status measure_func::evaluate_standby_func(sweep_point const& /*point*/) {
    return {};
}
granite::status measure_func::evaluate_begin_func(sweep_point const& /*point*/) {
    return {};
}
granite::status measure_func::evaluate_func(sweep_point const& /*point*/) {
    return {};
}
granite::status measure_func::evaluate_end_func(sweep_point const& /*point*/) {
    return {};
}

// Reads the statement into this measure; nothing is evaluated until the storage is resolved.
// Without "args_sig" the measure has no signal, and get_signal_value reads whatever signal_cell
// holds from its construction.
void measure_func::populate_measure_func(measure_scope const& where,
                                         granite::scope const& parameters) {
    granite::expression e;
    if (populate_signal_expr("args_sig", e, parameters)) {
        signal_expression = e;
        signal_state = evSignalEveryPoint;
        has_signal = true;
    }
    scope = where;
    // A control is made even when the statement names no trigger; its two triggers are then null.
    control = create_measure_control(where, parameters);
    if (parameters.get_params().count("args_units") != 0 && parameters.is_string("args_units")) {
        set_units(parameters.get_string("args_units"));
    }
}

// Brings the three ways to write a parameter into one expression: text is parsed, an expression is
// copied, and a number is turned into text. Returns false and leaves e untouched if the statement
// does not have the parameter.
bool measure_func::populate_signal_expr(std::string const& parameter, granite::expression& e,
                                        granite::scope const& parameters) const {
    if (parameters.get_params().count(parameter) == 0) {
        return false;
    }
    if (parameters.is_string(parameter)) {
        e.clear();
        e.set_expstr(parameters.get_string(parameter));
        e.pre_parse();
    } else if (parameters.is_expression(parameter)) {
        e = parameters.get_expression(parameter);
    } else {
        e.clear();
        // number_text keeps all the digits, so the constant does not change on its way through
        // text.
        e.set_expstr(number_text(parameters.get_double(parameter)));
    }
    e.reset_flags();
    return true;
}

std::shared_ptr<measure_control>
measure_func::create_measure_control(measure_scope const& where,
                                     granite::scope const& parameters) const {
    auto control_made = std::make_shared<measure_control>(
        get_name(), create_trigger("trigger_on", where, parameters),
        create_trigger("trigger_off", where, parameters));
    std::string const recurrence = "trigger_recurrence_count";
    // Only a plain number is accepted; a recurrence given as text or as an expression is passed
    // over.
    if (parameters.get_params().count(recurrence) != 0 && parameters.is_double(recurrence)) {
        control_made->recurrence_count = truncated(parameters.get_double(recurrence));
        // Counting starts only for a target above the windows already counted. A value of 2.7 is
        // cut to 2 before this test.
        if (control_made->recurrence_count > control_made->window_count) {
            control_made->recurring = true;
            control_made->counting_state = measure_control::csCounting;
        }
    }
    return control_made;
}

// Returns null if none of the prefix's parameters is given, and the control reads a null trigger
// as having no such condition. One parameter is enough, so "trigger_on_td" alone makes a start
// trigger.
std::unique_ptr<measure_trigger>
measure_func::create_trigger(std::string const& prefix, measure_scope const& /*where*/,
                             granite::scope const& parameters) const {
    auto const& own = parameters.get_params();
    bool any = false;
    for (char const* suffix : csTriggerSuffixes) {
        any = any || own.count(prefix + suffix) != 0;
    }
    if (!any) {
        return nullptr;
    }
    // The prefix keeps the two triggers of a measure apart: for a measure named gain they are
    // "gain:trigger_on" and "gain:trigger_off".
    auto trigger = std::make_unique<measure_trigger>(get_name() + ":" + prefix);
    granite::expression e;
    if (populate_signal_expr(prefix + "_sig", e, parameters)) {
        trigger->sig_expression = e;
        trigger->sig_expression.reset_flags();
        trigger->sig_state = measure_trigger::evSigEveryPoint;
        // given_parameters records what the statement itself set, so that a given value can be
        // told from a default one.
        trigger->given_parameters |= measure_trigger::csSig;
    }
    granite::expression v;
    if (populate_signal_expr(prefix + "_val", v, parameters)) {
        trigger->val_expression = v;
        trigger->val_expression.reset_flags();
        trigger->val_state = measure_trigger::evSigEveryPoint;
        trigger->given_parameters |= measure_trigger::csVal;
    }
    std::string const event = prefix + "_event";
    if (own.count(event) != 0 && parameters.is_string(event)) {
        std::string const text = parameters.get_string(event);
        // Another text is ignored: the trigger then crosses (with "_val") or is a condition.
        if (text == "cross" || text == "rise" || text == "fall") {
            trigger->event_type = text == "cross"  ? measure_trigger::evCross
                                  : text == "rise" ? measure_trigger::evRise
                                                   : measure_trigger::evFall;
            trigger->given_parameters |= measure_trigger::csEvent;
        }
    }
    std::string const count = prefix + "_count";
    // As with the recurrence, the count must be a plain number and is cut toward zero.
    if (own.count(count) != 0 && parameters.is_double(count)) {
        trigger->count_target = truncated(parameters.get_double(count));
        trigger->given_parameters |= measure_trigger::csCount;
    }
    set_trigger_parameter(*trigger, parameters, prefix + "_gp", measure_trigger::evGp);
    set_trigger_parameter(*trigger, parameters, prefix + "_sig_h", measure_trigger::evSigH);
    set_trigger_parameter(*trigger, parameters, prefix + "_sig_l", measure_trigger::evSigL);
    set_trigger_parameter(*trigger, parameters, prefix + "_td", measure_trigger::evTd);
    set_trigger_parameter(*trigger, parameters, prefix + "_at", measure_trigger::evAt);
    return trigger;
}

// Stores one of five parameters either as a fixed value in its cell or as an expression to be
// evaluated, and notes in the bit masks which of the two it was.
void measure_func::set_trigger_parameter(measure_trigger& trigger, granite::scope const& parameters,
                                         std::string const& parameter,
                                         measure_trigger::et_param which) {
    if (parameters.get_params().count(parameter) == 0) {
        return;
    }
    granite::expression* e = nullptr;
    granite::expression_value* cell = nullptr;
    // Picks the expression and the cell that belong together. The cell for evAt is time_cell, not
    // one named after the parameter.
    switch (which) {
    case measure_trigger::evGp:
        e = &trigger.gp_expression;
        cell = &trigger.gp_cell;
        break;
    case measure_trigger::evSigH:
        e = &trigger.sig_h_expression;
        cell = &trigger.sig_h_cell;
        break;
    case measure_trigger::evSigL:
        e = &trigger.sig_l_expression;
        cell = &trigger.sig_l_cell;
        break;
    case measure_trigger::evTd:
        e = &trigger.td_expression;
        cell = &trigger.td_cell;
        break;
    case measure_trigger::evAt:
        e = &trigger.at_expression;
        cell = &trigger.time_cell;
        break;
    default:
        // Any other parameter is refused here, so e and cell are never null below.
        return;
    }
    // The enumerator's number is the bit's position, so a value of 3 sets mask 8; the values must
    // stay below 32.
    std::uint32_t const bit = 1U << static_cast<std::uint32_t>(which);
    if (parameters.is_double(parameter)) {
        cell->set_double(parameters.get_double(parameter));
        trigger.given_parameters |= bit;
    } else if (parameters.is_expression(parameter)) {
        granite::expression const& given = parameters.get_expression(parameter);
        // "final" is a keyword here and not a variable. Returning before the expression is stored
        // keeps it from being looked up as a name.
        if (which == measure_trigger::evAt && given.get_text() == "final") {
            trigger.at_final = true;
            trigger.given_parameters |= bit;
            return;
        }
        *e = given;
        e->reset_flags();
        trigger.given_parameters |= bit;
        // The second mask tells an expression from a fixed number, which sets only the first.
        trigger.expression_parameters |= bit;
    } else if (parameters.is_string(parameter)) {
        // Text goes through the trigger's own setters, and no bit is set for it here except for
        // "final", which can arrive as text as well as an expression.
        std::string const text = parameters.get_string(parameter);
        switch (which) {
        case measure_trigger::evGp:
            trigger.set_gp(text);
            break;
        case measure_trigger::evSigH:
            trigger.set_sig_h(text);
            break;
        case measure_trigger::evSigL:
            trigger.set_sig_l(text);
            break;
        case measure_trigger::evTd:
            trigger.set_td(text);
            break;
        default:
            if (text == "final") {
                trigger.at_final = true;
                trigger.given_parameters |= bit;
            } else {
                trigger.set_at(text);
            }
            break;
        }
    }
}

// True only if there is a start trigger, it has not fired and the window is not open. A measure
// without a start trigger can never be untriggered, and a start at "final" does not count because
// it has no event to wait for.
bool measure_func::is_untriggered() const {
    if (!control || !control->start_trigger) {
        return false;
    }
    measure_trigger const& start = *control->start_trigger;
    return !control->in_window && !start.fired && !start.at_final;
}

// Adds parameters to the caller's result, fires it to the listeners and prints it if it is a
// single value. An untriggered measure gets the error line instead and reaches no listener.
void measure_func::send_measure_result(measure_result& r, bool monte_carlo) {
    if (is_untriggered()) {
        send_measure_without_result(r.name, evUntriggered);
        return;
    }
    if (r.result_form == measure_result::evWaveform && !r.waveform.empty() &&
        !r.waveform.front().first.values.empty()) {
        // The name and unit of the sweep come from the last sweep value of the first point, which
        // is why both lists are checked for empty above.
        sweep_value const& sweep = r.waveform.front().first.values.back();
        r.set_param("sweep_name", sweep.name);
        r.set_param("sweep_units", sweep.unit);
    }
    // A "yunits" already set by the caller wins over the units of the measure.
    if ((!r.parameters || !r.parameters->has_param("yunits")) && !get_units().empty()) {
        r.set_param("yunits", get_units());
    }
    events::nsMeasureResult.fire(run_id, output_id(output), &r);
    if (monte_carlo) {
        events::nsMonteCarloRunOutput.fire(run_id, output_id(output), &r);
    }
    // The setting affects printing only; the events above have been fired whatever its value.
    if (r.result_form != measure_result::evSingle || !print_measures_on()) {
        return;
    }
    voltaic::glStdoutStr.output("*MEASURE RESULT*: (" + function_name + ") " + r.name + " = ");
    // Generic, so that the same code prints doubles and complex numbers; a complex value appears
    // as (1,2).
    auto print_values = [this](auto const& values) {
        // A lone value stays on the line of the name. Several values start on a new line and get
        // one indented line each, and an empty list prints just the line break.
        if (values.size() == 1) {
            std::ostringstream os;
            os << values.front() << ' ' << get_units() << '\n';
            voltaic::glStdoutStr.output(os.str());
            return;
        }
        voltaic::glStdoutStr.output("\n");
        for (auto const& value : values) {
            std::ostringstream os;
            os << "                  " << value << ' ' << get_units() << '\n';
            voltaic::glStdoutStr.output(os.str());
        }
    };
    if (r.value_form == measure_result::evReal) {
        print_values(r.values);
    } else if (r.value_form == measure_result::evComplex) {
        print_values(r.complex_values);
    }
}

// Returns null when output is off, so callers must test the result. The pointer refers to the
// entry inside h.results and should be used before another column is added.
result_header* measure_func::add_waveform_column(header& h, std::string const& fallback_units) {
    if (!output_flag)
        return nullptr;
    result_header column;
    ++header_counter;
    // The changed id is the key under which add_waveform_value stores its numbers, so the header
    // has to be made before the values. With the counter at 2, the next header gets sub 3, and
    // values from then on go to that column.
    result.sub = header_counter;
    column.serial = result.serial;
    column.sub = result.sub;
    column.kind = evMeasureWaveform;
    column.value_type = evReal;
    column.name = get_name();
    column.units = units.empty() ? fallback_units : units;
    column.attributes["measure_type"] = type_text;
    h.results.push_back(column);
    return &h.results.back();
}

// A missing cell or one that is not real gives 0.0, so the column has a value at every point while
// output is on.
void measure_func::add_waveform_value(measure_values& values,
                                      granite::expression_value const* cell) const {
    if (output_flag)
        values.real_values[result] = cell != nullptr && cell->is_real() ? cell->get_double() : 0.0;
}

// Printed whether or not the printing of results is switched on, as print_measures_on is not asked
// here.
void measure_func::send_measure_without_result(std::string const& result_name,
                                               et_error_type reason) const {
    voltaic::glStdoutStr.output("*MEASURE ERROR*: (" + function_name + ") " + result_name + " : " +
                                get_error_text(reason) + "\n");
}

void measure_func::report_missing_result() const {
    send_measure_without_result(get_name(), evEvaluationError);
}

// The texts are string literals, so the caller must not free them; a code without a case gives
// "Unknown Error".
char const* measure_func::get_error_text(std::int32_t reason) {
    switch (reason) {
    case evUntriggered:
        return "Untriggered (Trigger event never occurred.)";
    case evEvaluationError:
        return "Evaluation Error (Errors occurred during calculations.)";
    default:
        return "Unknown Error";
    }
}

// Call this before resolve_func_storage, which binds the new expression to signal_cell and looks
// up signal_source for it.
void measure_func::set_signal_expression(std::string const& text) {
    signal_expression.clear();
    signal_expression.set_expstr(text);
    signal_expression.pre_parse();
    signal_expression.reset_flags();
    signal_state = evSignalEveryPoint;
    has_signal = true;
}

// Complex and text signals read as 0.0 here, so a kind that handles complex values has to use
// signal_cell itself.
double measure_func::get_signal_value() const {
    return signal_cell.is_real() ? signal_cell.get_double() : 0.0;
}

std::uint64_t measure_func::get_child_mem_size() const {
    std::uint64_t bytes = signal_expression.get_mem_usage() + function_name.capacity() +
                          sizeof(std::string) + sizeof(control);
    if (control) {
        // A control shared between copies is counted in full by each of them.
        bytes += control->get_mem_usage();
    }
    return bytes;
}

} // namespace voltaic::output
