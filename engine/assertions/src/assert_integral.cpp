/*
 * Integrates expressions over the time an assertion is in violation, using the trapezoid rule. The
 * begin, continue and end steps add the area of one sweep interval each, cut at the entry or exit
 * time, and finalize_integrals scales the sums, evaluates the final and publishes. The final and
 * check expressions read the integrals through pointers into integral_table, so those pointers
 * must be set again whenever an expression or the table is replaced. The check runs after each
 * added interval, or just once at the end when there is a final. The integrals can also be written
 * to and read from a restart record.
 */
#include "voltaic/assertions/assert_integral.h"

#include "voltaic/assertions/report.h"
#include "voltaic/circuit/save_restore.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output/output_failure.h"

#include <cmath>
#include <cstring>
#include <iostream>

namespace voltaic::output {

namespace {

// The restart record's words: explicit little-endian, whatever the machine.
void put_word(std::string& out, std::uint64_t v) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) {
        // The lowest byte goes first: 0x0102 is written as 02 01 followed by six zero bytes.
        bytes[i] = static_cast<char>((v >> (8 * i)) & 0xffU);
    }
    out.append(bytes, sizeof bytes);
}

void put_double(std::string& out, double x) {
    // The bits are copied unchanged, so a NaN, an infinity or a negative zero comes back from the
    // record exactly as it was.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    put_word(out, bits);
}

// Reads a word at pos when eight bytes are left; pos moves past it.
bool take_word(std::string const& in, std::size_t& pos, std::uint64_t& v) {
    // The subtraction is unsigned, so pos must not be beyond the end of the input. Callers keep to
    // this by moving pos only past bytes that they have found to be there.
    if (in.size() - pos < 8) {
        return false;
    }
    v = 0;
    for (int i = 0; i < 8; ++i) {
        // The cast to unsigned char comes first, because where char is signed a byte such as 0xff
        // would widen to a word of all ones and spoil the higher bytes.
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    }
    pos += 8;
    return true;
}

bool take_double(std::string const& in, std::size_t& pos, double& x) {
    std::uint64_t bits = 0;
    if (!take_word(in, pos, bits)) {
        return false;
    }
    std::memcpy(&x, &bits, sizeof x);
    return true;
}

// A real, complex or text result that is not empty or zero (a NaN counts as non-zero).
bool non_zero(granite::expression_value const& v) {
    if (v.is_real()) {
        return v.get_double() != 0.0;
    }
    if (v.is_complex()) {
        return std::abs(v.get_complex()) != 0.0;
    }
    if (v.is_text()) {
        return !v.get_string().empty();
    }
    return false;
}

// Wraps the text of an expression in hash signs, so v*i is put in the record as #v*i#.
std::string hashed(granite::expression const& e) {
    return "#" + e.get_text() + "#";
}

} // namespace

// ---- integral_expr --------------------------------------------------------------------------

integral_expr::integral_expr(integral_expr const& other)
    : expr(other.expr), result(other.result), previous_value(other.previous_value),
      integral_value(other.integral_value), evaluated(other.evaluated) {
    // The copy must write into its own result cell and not the one of the object it was copied
    // from. state and the direct form are left out of the copy, so it finds its own way of
    // evaluating.
    expr.set_result_ptr(&result, 0);
}

integral_expr::~integral_expr() = default;

// Brings result up to date by the cheapest way that works. The direct form is used if it can give
// a value; otherwise the expression is evaluated and writes through the pointer set with
// set_result_ptr. direct_tried limits the attempt to build a direct form after an evaluation to
// one.
void integral_expr::evaluate_now() {
    if (!direct_tried && direct.compile_if_readable(expr)) {
        // Read now, with the names bound as they stay for the run: a plain form never needs
        // the compiled expression.
        direct_tried = true;
    }
    if (direct.evaluate(result)) {
        return;
    }
    static_cast<void>(expr.eval(0));
    if (!direct_tried) {
        direct_tried = true;
        static_cast<void>(direct.compile(expr));
    }
}

// A state of 2 or more means that the result already stands and is not computed again. An
// expression marked as pending by resolve_action_storage is evaluated once and then classed by its
// value: 3.5 gives csConstantTrue and 0.0 gives csConstantFalse.
void integral_expr::evaluate() {
    if (state >= 2) {
        return;
    }
    evaluate_now();
    if (state == csConstantPending) {
        state = non_zero(result) ? csConstantTrue : csConstantFalse;
    }
}

duplicate_integral::~duplicate_integral() = default;

// ---- assert_integral ------------------------------------------------------------------------

assert_integral::assert_integral(assert_integral const& other) : assert_base(other) {
    clone(other);
}

assert_integral::~assert_integral() = default;

measure* assert_integral::copy() const {
    return new assert_integral(*this);
}

// Ids share the serial of the measure and differ in a running sub number, raised before use. The
// counter never goes back, so an id handed out earlier is not given to another column of this
// object.
result_id assert_integral::next_result_id() {
    ++header_counter;
    return {result.serial, header_counter};
}

// Points the names in the final and check expressions at this object's cells. clone needs it
// because freshly cloned expressions must not go on reading the integrals of the source object.
void assert_integral::bind_expressions() {
    for (auto& [integrand, entry] : integral_table) {
        if (has_final) {
            final_expr.set_variable_ptr(integrand, &entry.expr.integral_value);
        }
        if (has_check) {
            check_expr->set_variable_ptr(integrand, &entry.expr.integral_value);
        }
    }
    if (has_check && has_final) {
        check_expr->set_variable_ptr("final", &final_value);
    }
}

// Adds one integrand and links its integral to the final and check if these are already there;
// set_check_expr and bind_final do the linking for integrands added earlier, so the order of the
// calls is free. A name already in the table throws and leaves the existing entry untouched. The
// cell's address is handed out, so the entry must stay where it is.
void assert_integral::add_integral_expr(std::string const& integrand,
                                        granite::expression const& e) {
    result_id const int_expr_id = next_result_id();
    result_id const integral_id = next_result_id();
    auto const [place, added] = integral_table.try_emplace(integrand);
    if (!added) {
        throw duplicate_integral(integrand);
    }
    // Built in its place: a copy of a fresh entry would clone its empty expression.
    auto& entry = place->second;
    entry.int_expr_id = int_expr_id;
    entry.integral_id = integral_id;
    entry.expr.expr.clone(e);
    entry.expr.expr.reset_flags(); // compiled and optimised before its next evaluation
    entry.expr.expr.set_result_ptr(&entry.expr.result, 0);
    if (has_check) {
        check_expr->set_variable_ptr(integrand, &entry.expr.integral_value);
    }
    if (has_final) {
        final_expr.set_variable_ptr(integrand, &entry.expr.integral_value);
    }
}

void assert_integral::set_check_expr(granite::expression const& e) {
    if (!check_expr) {
        check_expr = std::make_unique<granite::expression>();
    }
    // Passing the object's own check expression is allowed: it is not cloned onto itself, only
    // bound again.
    if (&e != check_expr.get()) {
        check_expr->clone(e);
    }
    check_expr->set_variable_ptr("final", &final_value);
    for (auto& [integrand, entry] : integral_table) {
        check_expr->set_variable_ptr(integrand, &entry.expr.integral_value);
    }
    has_check = true;
}

// final_expr must already hold its text when this is called. From then on the check is left to the
// end of the run and can use the name final.
void assert_integral::bind_final() {
    has_final = true;
    for (auto& [integrand, entry] : integral_table) {
        final_expr.set_variable_ptr(integrand, &entry.expr.integral_value);
    }
    if (has_check) {
        check_expr->set_variable_ptr("final", &final_value);
    }
}

// Connects the expressions to the storage of the run. The integrands go first, and their cells are
// bound before the final and check are resolved, so those names already have a value by then.
void assert_integral::resolve_action_storage(measurements& store) {
    for (auto& [integrand, entry] : integral_table) {
        if (store.resolve_expression(scope, entry.expr.expr, get_name())) {
            entry.expr.state = integral_expr::csConstantPending;
        }
        // A direct form built earlier may refer to the previous bindings, so it is dropped and
        // will be tried afresh.
        entry.expr.direct = direct_value();
        entry.expr.direct_tried = false;
        if (has_final) {
            final_expr.set_variable_ptr(integrand, &entry.expr.integral_value);
        }
        if (has_check) {
            check_expr->set_variable_ptr(integrand, &entry.expr.integral_value);
        }
    }
    if (has_final) {
        static_cast<void>(store.resolve_expression(scope, final_expr, get_name()));
        if (has_check) {
            check_expr->set_variable_ptr("final", &final_value);
        }
    }
    if (has_check) {
        static_cast<void>(store.resolve_expression(scope, *check_expr, get_name()));
    }
}

// Evaluates the integrands ahead of the violation steps and marks them, so that prepare does not
// do it again. Calling it twice for one point would push the current value into previous_value and
// lose the start of the interval.
void assert_integral::evaluate_integral_expressions(sweep_point const& /*point*/) {
    for (auto& [integrand, entry] : integral_table) {
        integral_expr& e = entry.expr;
        e.previous_value = e.current();
        e.evaluate();
        e.evaluated = true;
    }
}

// Makes sure that previous_value and the current value are the two ends of the interval, shifting
// them once per point whether or not evaluate_integral_expressions ran. The steps clear the flag
// after using the values.
void assert_integral::prepare(integral_expr& e) {
    if (e.evaluated) {
        return;
    }
    e.previous_value = e.current();
    e.evaluate();
    e.evaluated = true;
}

void assert_integral::process_begin_integral_violation(sweep_point const& point,
                                                       assert_data& record) {
    double const t = last_sweep_value(point);
    double const tp = previous_time;
    double const tin = entry_time;
    for (auto& [integrand, entry] : integral_table) {
        integral_expr& e = entry.expr;
        if (t > tin) {
            prepare(e);
            double const p = e.previous_value;
            double const c = e.current();
            double const ve = tin == tp             ? p
                              : tp == t || tin == t ? c
                                                    : p + (c - p) * (tin - tp) / (t - tp);
            e.integral_value += (t - tin) * 0.5 * (ve + c);
            e.evaluated = false;
        } else {
            // The entry is not before this point, so there is no area yet. The value is taken as
            // the start of the next interval.
            e.evaluate_now();
            e.previous_value = e.current();
        }
    }
    if (t > tin && !has_final) {
        evaluate_check(record);
    }
}

// Adds a whole interval: values 1 and 3 at times 2 and 5 give 3 * 0.5 * (1 + 3) = 6. If time has
// not moved on, nothing is added and the evaluated flags stay as they are.
void assert_integral::process_continue_integral_violation(sweep_point const& point,
                                                          assert_data& record) {
    double const t = last_sweep_value(point);
    double const tp = previous_time;
    if (!(t > tp)) {
        return;
    }
    for (auto& [integrand, entry] : integral_table) {
        integral_expr& e = entry.expr;
        prepare(e);
        e.integral_value += (t - tp) * 0.5 * (e.previous_value + e.current());
        e.evaluated = false;
    }
    if (!has_final) {
        evaluate_check(record);
    }
}

// Adds the part of the interval before the violation ended. Falling from 10 at time 0 to 0 at time
// 10 with exit at 4, ve is 6 and the area is 4 * 0.5 * (10 + 6) = 32. An exit no later than the
// previous point adds nothing.
void assert_integral::process_end_integral_violation(sweep_point const& point,
                                                     assert_data& record) {
    double const t = last_sweep_value(point);
    double const tp = previous_time;
    double const tout = exit_time;
    if (!(tout > tp)) {
        return;
    }
    for (auto& [integrand, entry] : integral_table) {
        integral_expr& e = entry.expr;
        prepare(e);
        double const p = e.previous_value;
        double const c = e.current();
        double const ve = tout == tp             ? p
                          : tp == t || tout == t ? c
                                                 : p + (c - p) * (tout - tp) / (t - tp);
        e.integral_value += (tout - tp) * 0.5 * (p + ve);
        e.evaluated = false;
    }
    if (!has_final) {
        evaluate_check(record);
    }
}

void assert_integral::evaluate_check(assert_data& record) {
    if (check_fails()) {
        report_check_failure(record);
    }
}

// A non-zero value means failure, and a NaN compares as non-zero too. A missing or non-real result
// passes and sets check_value to 0.0. The value is kept because the output columns read it
// afterwards.
bool assert_integral::check_fails() {
    if (!has_check) {
        return false;
    }
    granite::expression_value const* v = check_expr->eval(0);
    if (v == nullptr || !v->is_real()) {
        check_value = 0.0;
        return false;
    }
    check_value = v->get_double();
    return check_value != 0.0;
}

// Completes the record, publishes it and then raises the flag for a fatal or error level. Other
// levels only publish the message.
void assert_integral::report_check_failure(assert_data& record) {
    record.integrate_check = hashed(*check_expr);
    record.integral_message = integral_message;
    record.integral = true;
    record.integral_level = integral_level;
    print_integral_message(record);
    if (integral_level == evAssertFatal) {
        fatal_raised() = true;
    } else if (integral_level == evAssertError) {
        error_raised() = true;
    }
}

// The record is passed on by address, so its integral texts, units and dynamic mark must be filled
// in before the event fires. run_id comes from get_headers.
void assert_integral::print_integral_message(assert_data& record) {
    for (auto const& [integrand, entry] : integral_table) {
        record.integrals[integrand] = hashed(entry.expr.expr);
    }
    initialize_assert_output();
    record.dynamic = true;
    record.units = get_units();
    assert_data* payload = &record;
    events::nsAssertData.fire(run_id, output, payload);
}

void assert_integral::finalize_assert(sweep_point const& point) {
    finalize_integrals(point);
}

// Finishes the integrals at the end of the run. The order matters: scaling, then the final from
// the scaled integrals, then the check, which may use final. The scaling is done in place, so this
// is meant to run once; with a scale of 2 an integral of 3 becomes 6.
void assert_integral::finalize_integrals(sweep_point const& /*point*/) {
    bool const reported = ever_triggered && target_report != nullptr;
    if (has_final) {
        for (auto& [integrand, entry] : integral_table) {
            entry.expr.integral_value *= scale;
        }
        final_value = final_of_integrals();
        bool const fails = check_fails();
        // The final's fields matter only in a record that is published; an assertion that
        // never needed one does not make it for them.
        if (fails || reported || find_record() != nullptr) {
            assert_data& r = record();
            r.integrate_final = hashed(final_expr);
            r.set_assert_result("integrate_final", final_value);
            if (fails) {
                report_check_failure(r);
            }
        }
        // The final has a value only now, and so has the check when there is a final, so both are
        // published here and not with the values of each point. The ids are those given out by
        // get_integral_headers.
        if (output_flag) {
            measure_values values;
            values.set_value(final_id, final_value);
            if (has_check) {
                values.set_value(check_id, check_value);
            }
            measure_results published;
            published.name = get_name();
            published.type_text = "assert";
            published.values = values;
            measure_results* payload = &published;
            events::nsMeasureFinalResults.fire(output, payload);
        }
    }
    // An assertion that never triggered adds no row to its report.
    if (reported) {
        assert_data& r = record();
        r.subject_name = scope.name;
        r.subject_extra = scope.second;
        r.subject_kind = scope.type;
        r.assert_name = assert_name;
        r.report_ready = true;
        r.report_value = scale * final_value;
        if (!target_report->add_data(r)) {
            processing_failed = true; // the report said which file lost the row
        }
    }
}

double assert_integral::final_of_integrals() const {
    // A final that is one bound name alone ("e" for integrate[e]) reads its cell, as the
    // compiled text would: compiling it cost more than the rest of the assertion's finish.
    auto const& names = final_expr.get_params();
    // The lookup uses the whole text, so e qualifies while e*2 does not, although both have the
    // single name e. Everything else goes through a normal evaluation, where a missing or non-real
    // result counts as 0.0.
    auto const named = names.find(final_expr.get_text());
    if (names.size() == 1 && named != names.end() && named->second.is_resolved() &&
        named->second.value.is_real()) {
        return named->second.value.get_double();
    }
    granite::expression_value const* v = final_expr.eval(0);
    return v != nullptr && v->is_real() ? v->get_double() : 0.0;
}

void assert_integral::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    get_integral_headers(h);
}

void assert_integral::get_values(measure_values& values) {
    get_integral_values(values);
}

// Describes the output columns, two for each integrand: e gives int_expr_e and integral_e. The ids
// are drawn anew here and replace those from add_integral_expr, so get_integral_values must come
// after this to match the columns.
void assert_integral::get_integral_headers(header& h) {
    if (!output_flag) {
        return;
    }
    result_header column;
    column.name = get_name();
    column.kind = static_cast<et_signal_type>(19);
    column.flags = 1;
    column.value_type = evReal;
    // One column object is reused for all the rows, so whatever a call does not set carries over
    // from the one before.
    auto append = [&](std::string const& label, char const* type, result_id& stored) {
        stored = next_result_id();
        column.serial = stored.serial;
        column.sub = stored.sub;
        column.label = label;
        column.attributes["assert_type"] = std::string(type);
        h.results.push_back(column);
    };
    for (auto& [integrand, entry] : integral_table) {
        column.units = "units";
        append("int_expr_" + integrand, "assert_integral_expr", entry.int_expr_id);
        column.units = "unit_area";
        append("integral_" + integrand, "assert_integral", entry.integral_id);
    }
    // The check and final columns keep the units of the column before them.
    if (has_check) {
        append("check_expr", "assert_expr", check_id);
    }
    if (has_final) {
        append("final_expr", "assert_expr", final_id);
    }
}

void assert_integral::get_integral_values(measure_values& values) {
    if (!output_flag) {
        return;
    }
    for (auto const& [integrand, entry] : integral_table) {
        values.set_value(entry.int_expr_id, entry.expr.current());
        values.set_value(entry.integral_id, entry.expr.integral_value);
    }
    // With a final the check is not evaluated until the end, so there is no value to give here;
    // finalize_integrals publishes it.
    if (has_check && !has_final) {
        values.set_value(check_id, check_value);
    }
}

// Replaces the integral part of this object with a copy of the other's. other must be a different
// object, as the own table is emptied first. The flags and cloned expressions have to be in place
// before bind_expressions, which looks at both.
void assert_integral::clone(assert_integral const& other) {
    integral_table.clear();
    for (auto const& [integrand, entry] : other.integral_table) {
        integral_table.emplace(integrand, entry); // the copy's state starts at 0
    }
    has_final = false;
    has_check = false;
    if (other.has_final) {
        final_expr.clone(other.final_expr);
        has_final = true;
    }
    if (other.has_check) {
        if (!check_expr) {
            check_expr = std::make_unique<granite::expression>();
        }
        check_expr->clone(*other.check_expr);
        has_check = true;
    }
    bind_expressions();
    scale = other.scale;
    target_report = other.target_report;
    final_value = other.final_value;
    check_value = other.check_value;
    final_id = other.final_id;
    check_id = other.check_id;
    integral_message = other.integral_message;
    integral_level = other.integral_level;
}

std::uint64_t assert_integral::get_child_mem_size() const {
    std::uint64_t bytes = 0;
    for (auto const& [integrand, entry] : integral_table) {
        bytes += sizeof(entry) + integrand.capacity() + entry.expr.expr.get_mem_usage();
        bytes += 8; // the result cell's derivative array: none
    }
    return bytes;
}

// Writes the entries one after another with no count in front: name length, name, previous value,
// integral and flag. An integrand called e takes 33 bytes. restore_measure_data must read the same
// order.
bool assert_integral::save_measure_data(save_restore& store) const {
    std::string bytes;
    std::size_t size = 0;
    for (auto const& [integrand, entry] : integral_table) {
        size += 32 + integrand.size(); // its length, name, two numbers and flag
    }
    bytes.reserve(size);
    for (auto const& [integrand, entry] : integral_table) {
        put_word(bytes, integrand.size());
        bytes += integrand;
        put_double(bytes, entry.expr.previous_value);
        put_double(bytes, entry.expr.integral_value);
        put_word(bytes, entry.expr.evaluated ? 1U : 0U);
    }
    return store.set_data(restart_name(), std::move(bytes));
}

// Reads back as many entries as there are integrands and matches them by name, so their order may
// differ from the saved one. Having no record at all is only a warning. A bad entry gives false,
// and entries before it have already been taken over by then.
bool assert_integral::restore_measure_data(save_restore& store) {
    auto const found = store.data.find(restart_name());
    if (found == store.data.end()) {
        std::cout << "WARN: no previous data from restart file for measurement: " << get_name()
                  << std::endl;
        return true;
    }
    std::string const& bytes = found->second;
    auto refuse = [&](std::string const& integrand) {
        std::cout << "ERROR: invalid integral variable \"" << integrand
                  << "\" when restoring from restart file: " << get_name() << std::endl;
        return false;
    };
    std::size_t pos = 0;
    for (std::size_t i = 0; i < integral_table.size(); ++i) {
        std::uint64_t length = 0;
        if (!take_word(bytes, pos, length)) {
            return refuse(std::string()); // fewer entries than integrands
        }
        // Comparing with the bytes left, instead of adding length to pos, keeps a huge length from
        // overflowing the sum and passing the test.
        if (length > bytes.size() - pos) {
            return refuse(std::string()); // a name that runs past the end
        }
        std::string const integrand = bytes.substr(pos, static_cast<std::size_t>(length));
        pos += static_cast<std::size_t>(length);
        double previous = 0.0;
        double integral = 0.0;
        std::uint64_t evaluated = 0;
        if (!take_double(bytes, pos, previous) || !take_double(bytes, pos, integral) ||
            !take_word(bytes, pos, evaluated)) {
            return refuse(integrand); // the entry is cut short
        }
        auto const entry = integral_table.find(integrand);
        if (entry == integral_table.end()) {
            return refuse(integrand);
        }
        entry->second.expr.previous_value = previous;
        entry->second.expr.integral_value = integral;
        entry->second.expr.evaluated = evaluated == 1;
    }
    return true;
}

} // namespace voltaic::output
