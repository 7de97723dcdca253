/*
 * Turns a trigger, asked at every sweep point, into violations with a beginning, an end and a
 * severity. evaluate() moves the state from idle through pending to confirmed, calls the process_
 * hooks on the way and returns a status for the level; finalize() closes what is still open after
 * the last point. The hooks and the trigger do little or nothing here, and a kind overrides those
 * it needs. Storage is resolved before the first point. Separately, resolve_static_expression()
 * and bind_constant() call each other to give an expression's names their constant values from a
 * scope.
 */
#include "voltaic/assertions/assert_base.h"

#include "voltaic/assertions/assert_point_group.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output/output_failure.h"

#include <voltaic/base/global_objects.h>

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>
#include <granite/params/scope.h>

#include <map>
#include <memory>
#include <vector>

namespace voltaic::output {

// A last entry named "none" stands for no sweep. Callers test this before they print or record a
// sweep value, which would otherwise mean nothing.
bool has_swept_quantity(sweep_point const& point) {
    return !point.values.empty() && point.values.back().name != "none";
}

assert_base::~assert_base() = default;

std::unique_ptr<measure_point_group> assert_base::make_point_group() const {
    return std::make_unique<assert_point_group>();
}

std::uint64_t assert_base::get_child_mem_size() const {
    return trigger_message.capacity() + subject_name.capacity() + assert_name.capacity() +
           (find_record() != nullptr ? sizeof(assert_data) : 0);
}

void assert_base::resolve_storage(measurements& store) {
    // An id is drawn only while both parts are 0, so resolving again keeps the id already given.
    // Without an owner the id stays 0.
    if (result.serial == 0 && result.sub == 0 && store.owner != nullptr) {
        store.owner->set_next_result_id(result);
    }
    resolve_trigger_storage(store);
    resolve_action_storage(store);
}

// Handles one point. On a time sweep a violation must last trigger_duration before it counts; at
// other points it counts at once. With the default crossings, a duration of 2 and a trigger true
// at 1, 2 and 3 but not at 4, entry is 1, the state is confirmed at 3 (3 - 1 >= 2), and point 4
// ends it with exit 3.
granite::status assert_base::evaluate(sweep_point const& point) {
    // The flags describe this point only, so they are cleared before the trigger is asked.
    // finalize() later reads what the last evaluated point left.
    error_raised() = false;
    exit_raised() = false;
    fatal_raised() = false;
    double const t = last_sweep_value(point);
    bool const transient = point.is_time_point;
    if (first_point) {
        // Nothing came before the first point: a crossing there is at the point itself.
        previous_time = t;
        first_point = false;
    }
    // States 3 and 4 hold a settled answer, true and false, and skip the trigger. A kind whose
    // condition cannot change sets one of them to save the work at each point.
    bool const triggered = evaluation_state == 3   ? true
                           : evaluation_state == 4 ? false
                                                   : evaluate_trigger(point);
    if (triggered) {
        ever_triggered = true;
        if (transient) {
            if (violation_state == evIdle) {
                entry_time = calculate_entry_crossing(point);
                violation_state = evPending;
                // This runs at entry, before the duration is reached. A violation that ends too
                // early therefore gets a begin, and perhaps continues, but no
                // process_end_violation().
                process_begin_violation(point);
            } else {
                process_continue_violation(point);
            }
            // The difference as computed: a duration already reached at entry (0 included)
            // confirms at the entry point.
            if (violation_state == evPending && t - entry_time >= trigger_duration) {
                violation_state = evConfirmed;
            }
            // Kept up to date while the violation lasts, so that one still open at the end of the
            // run already has its exit time when finalize_trigger() reports it.
            exit_time = t;
        } else {
            // A static violation is reported right here. Clearing the flag keeps finalize() from
            // reporting the confirmed state again as an interval.
            finalize_pending = false;
            violation_state = evConfirmed;
            process_static_violation(point);
        }
    } else if (transient) {
        if (violation_state == evConfirmed) {
            // The exit must be worked out before process_end_violation(), which reports it, and
            // before previous_time moves on to this point.
            exit_time = calculate_exit_crossing(point);
            process_end_violation(point);
        }
        violation_state = evIdle; // a pending violation shorter than the duration goes unreported
    }
    previous_time = t;
    save_result_values();
    // Only a confirmed violation raises a flag; a pending one returns the plain status. Info and
    // warn raise nothing, so they never stop the run through this status.
    if (violation_state == evConfirmed) {
        switch (level) {
        case evAssertFatal:
            fatal_raised() = true;
            if (transient) {
                process_fatal_violation(point);
            } else {
                process_fatal_static_violation(point);
            }
            break;
        case evAssertExit:
            exit_raised() = true;
            if (transient) {
                process_exit_violation(point);
            }
            break;
        case evAssertError:
            error_raised() = true;
            break;
        default:
            break;
        }
    }
    if (fatal_raised()) {
        return {granite::status::evFatal, csAssertExitCode};
    }
    if (error_raised()) {
        return {granite::status::evError, csAssertExitCode};
    }
    // An exit carries code 0, unlike error and fatal, which carry csAssertExitCode.
    if (exit_raised()) {
        return {granite::status::evExit, 0};
    }
    return {};
}

// Closes the open violation first, then reports the gravest outcome: fatal, then a failure in
// processing, then error. An exit level gives no status here.
granite::status assert_base::finalize(sweep_point const& point) {
    if (finalize_pending) {
        finalize_trigger(point);
        finalize_assert(point);
    }
    if (fatal_raised()) {
        return {granite::status::evFatal, csAssertExitCode};
    }
    if (processing_failed) {
        return {granite::status::evError, detail::csOutputFailure};
    }
    if (error_raised()) {
        return {granite::status::evError, csAssertExitCode};
    }
    return {};
}

void assert_base::resolve_trigger_storage(measurements& /*store*/) {}
void assert_base::resolve_action_storage(measurements& /*store*/) {}

void assert_base::resolve_device_storage(
    granite::circuit::device_info::output_parameter_table const& table) {
    resolve_device_trigger_storage(table);
    resolve_device_action_storage(table);
}

void assert_base::resolve_device_trigger_storage(
    granite::circuit::device_info::output_parameter_table const& /*table*/) {}

void assert_base::resolve_device_action_storage(
    granite::circuit::device_info::output_parameter_table const& /*table*/) {}

void assert_base::fetch_device_values(devices::device& /*d*/, solver::results const& /*results*/) {}

bool assert_base::evaluate_trigger(sweep_point const& /*point*/) {
    return false;
}
void assert_base::save_result_values() {}

void assert_base::process_static_violation(sweep_point const& point) {
    print_static_trigger_message(point);
}

void assert_base::process_begin_violation(sweep_point const& /*point*/) {}
void assert_base::process_continue_violation(sweep_point const& /*point*/) {}

// Reached from evaluate() when the trigger falls and from finalize_trigger() when the run ends
// first. Both leave entry_time and exit_time set beforehand.
void assert_base::process_end_violation(sweep_point const& point) {
    print_trigger_message(point);
}

void assert_base::process_fatal_static_violation(sweep_point const& point) {
    if (has_swept_quantity(point)) {
        voltaic::glError.do_named_packet("ASSERT-7", last_sweep_value(point));
    }
    print_static_trigger_message(point);
}

void assert_base::process_fatal_violation(sweep_point const& point) {
    if (has_swept_quantity(point)) {
        voltaic::glError.do_named_packet("ASSERT-8", last_sweep_value(point));
    }
}

void assert_base::process_exit_violation(sweep_point const& point) {
    if (has_swept_quantity(point)) {
        voltaic::glWarning.do_named_packet("ASSERT-17", last_sweep_value(point));
    }
}

void assert_base::print_static_trigger_message(sweep_point const& /*point*/) {}
void assert_base::print_trigger_message(sweep_point const& /*point*/) {}

double assert_base::calculate_entry_crossing(sweep_point const& point) {
    return last_sweep_value(point);
}

// previous_time is still the point before this one, because evaluate() moves it on only
// afterwards. The default exit is thus the last point at which the trigger held.
double assert_base::calculate_exit_crossing(sweep_point const& /*point*/) {
    return previous_time;
}

void assert_base::finalize_assert(sweep_point const& /*point*/) {}

// Only a confirmed violation is reported; one still pending at the end was too short and is
// dropped.
void assert_base::finalize_trigger(sweep_point const& point) {
    if (violation_state == evConfirmed) {
        process_end_violation(point);
    }
}

// Copies the fixed fields into the record once. Later changes to the level or the message do not
// reach it. A kind that adds fields of its own must test output_initialized before calling this,
// since the flag is set on return.
void assert_base::initialize_assert_output() {
    if (output_initialized) {
        return;
    }
    assert_data& r = record();
    r.assert_name = assert_name;
    r.subject_name = scope.name;
    r.subject_extra = scope.second;
    r.subject_kind = scope.type;
    r.level = level;
    r.trigger_message = trigger_message;
    output_initialized = true;
}

void assert_base::clarify_input_signals(measurements& /*store*/) {}

// The keyword must match exactly, in lower case. An unknown one returns false and leaves the level
// as it was.
bool assert_base::set_level(std::string const& keyword) {
    static std::map<std::string, et_assert_level> const levels{{"info", evAssertInfo},
                                                               {"warn", evAssertWarn},
                                                               {"error", evAssertError},
                                                               {"exit", evAssertExit},
                                                               {"fatal", evAssertFatal}};
    auto const it = levels.find(keyword);
    if (it == levels.end()) {
        return false;
    }
    level = it->second;
    return true;
}

// Subscribers get the record itself, not a copy, and the next violation writes into the same one.
// run_id must have been set by then.
void assert_base::publish_assert_data() {
    assert_data* payload = &record();
    events::nsAssertData.fire(run_id, output, payload);
}

// Binds one name of the expression to its value in the scope. With `required` set, a malformed or
// missing name is reported and clears `ok`; otherwise it is passed over and keeps the binding it
// has. `ok` is never set back to true, so one flag can gather the result of many names.
void assert_base::bind_constant(granite::scope const& where, granite::expression& e,
                                std::string const& written, std::string const& context,
                                bool required, bool& ok) {
    auto bad = [&](char const* why) {
        voltaic::glError.do_named_packet("ASSERT-14", std::string(why), written, context,
                                         assert_name);
        ok = false;
    };
    // Splits at the colons: "g:vdd" gives "g" and "vdd". The lookup then uses "vdd", but the
    // variable is bound under "g:vdd", the name the expression knows.
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    for (auto colon = written.find(':'); colon != std::string::npos;
         colon = written.find(':', from)) {
        parts.push_back(written.substr(from, colon - from));
        from = colon + 1;
    }
    parts.push_back(written.substr(from));
    std::string looked_up = written;
    if (parts.size() == 2) {
        // A report here does not end the call: the lookup goes on, so the same name may also be
        // reported as undefined.
        if (parts[0] != "g" && parts[0] != "G" && required) {
            bad("Illegal");
        }
        looked_up = parts[1];
    } else if (parts.size() > 2 && required) {
        bad("Illegal");
    }
    granite::scope_impl::param const* entry = where.find_entry(looked_up);
    if (entry == nullptr) {
        if (required) {
            bad("Undefined");
        }
        return;
    }
    if (entry->type == granite::scope_impl::param::evDouble) {
        e.set_variable(written, where.get_double(*entry));
        return;
    }
    granite::expression inner;
    if (entry->type == granite::scope_impl::param::evString) {
        inner.set_expstr(where.get_string(*entry));
    } else if (entry->is_expression()) {
        inner = where.get_expression(*entry);
    } else {
        return;
    }
    // Parameters that name each other in a circle have no value: the chain is cut, the name
    // reported.
    thread_local int depth = 0;
    constexpr int csMaxDepth = 64;
    // The depth counts nested calls through resolve_static_expression() on this thread. With a = b
    // and b = a, the calls alternate until 64 are open, and the next one stops here.
    if (depth >= csMaxDepth) {
        bad("Undefined");
        return;
    }
    ++depth;
    bool const inner_ok = resolve_static_expression(where, inner, context);
    // Must run before the early return below, or a failed name would use up a level for every
    // later call on this thread.
    --depth;
    if (!inner_ok) {
        ok = false;
        return;
    }
    granite::expression_value const* v = inner.eval(0);
    // A missing or non-real result binds 0.0 and does not clear `ok`.
    e.set_variable(written, v != nullptr && v->is_real() ? v->get_double() : 0.0);
}

// Returns false when a name failed, but tries the rest first, so one call reports all the bad
// names.
bool assert_base::resolve_static_expression(granite::scope const& where, granite::expression& e,
                                            std::string const& context) {
    bool ok = true;
    // The names still unbound must be constants of the scope; names the scope chain bound
    // already are bound again to the scope's own value where it has one (a text parameter
    // there is an expression to evaluate, not a text).
    for (bool const resolved : {false, true}) {
        for (auto const& [kind, names] : e.get_full_param_map(resolved)) {
            static_cast<void>(kind);
            for (std::string const& written : names) {
                bind_constant(where, e, written, context, !resolved, ok);
            }
        }
    }
    return ok;
}

// The caller owns the result. The unique_ptr deletes the copy when the cast fails and lets go of
// it only when it succeeds.
assert_base* assert_base::copy_assert() const {
    std::unique_ptr<measure> m(copy());
    auto* a = dynamic_cast<assert_base*>(m.get());
    if (a != nullptr) {
        static_cast<void>(m.release());
    }
    return a;
}

} // namespace voltaic::output
