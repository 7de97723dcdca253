/*
 * Turns an assertion or age statement into the measure that watches one place. The statement's
 * scope is resolved against the context of that place, then create_from picks one of six builders
 * from the keys the statement itself gives: expr or param, trigger limits, integrate[...] entries.
 * A builder names a new object and fills it through shared populate methods, which report bad
 * values as numbered error packets. A refused statement yields a null pointer, while one whose
 * only trouble is an unknown report is still made but marked invalid. Age measures take a similar
 * path, with one catch that names the key being read.
 */
#include "voltaic/assertions/assert_factory.h"

#include "voltaic/assertions/age_measure.h"
#include "voltaic/assertions/assert_expr.h"
#include "voltaic/assertions/assert_integral_kinds.h"
#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/assertions/assert_minmax_expr.h"
#include "voltaic/assertions/assertions.h"
#include "voltaic/measures/measure.h"

#include <voltaic/base/global_objects.h>

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

namespace voltaic::output {

namespace {

using granite::scope_impl::param;

// The text of an entry of the working copy read as a keyword or message; false for a number.
bool text_of(granite::scope const& params, param const& own, std::string& text) {
    // A string expression is read with get_string like a plain string, while a true expression
    // gives its text unevaluated. When the answer is false, text keeps what the caller put there,
    // which is how text_or_number knows it must format a number itself.
    if (own.type == param::evString || own.type == param::evStringExpression) {
        text = params.get_string(own);
        return true;
    }
    if (own.type == param::evExpression) {
        text = params.get_expression(own).get_text();
        return true;
    }
    return false;
}

// The text of a parameter read as a keyword or message; false for a number.
bool text_of(granite::scope const& params, std::string const& key, std::string& text) {
    if (auto const* own = params.find_entry(key); own != nullptr) {
        // The statement's own entry comes first in the chain: read it without looking again.
        return text_of(params, *own, text);
    }
    // Reached when find_entry knows no entry under the key, so the value has to come from further
    // along the chain, by a lookup on the name. The order of the tests matches the overload above:
    // string first, then expression, and anything else counts as a number.
    if (params.is_string(key)) {
        text = params.get_string(key);
        return true;
    }
    if (params.is_expression(key)) {
        text = params.get_expression(key).get_text();
        return true;
    }
    return false;
}

// A number as a parameter text: 17 significant digits.
std::string number_text(double x) {
    // Seventeen significant digits are enough to read a finite double back unchanged, so 0.1
    // becomes 0.10000000000000001. The longest such text, with sign, point and a three-digit
    // exponent, takes 24 characters and the terminator, which fits the 40 bytes.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*g", 17, x);
    return buffer;
}

// The text of an entry of the working copy, or its number as a text.
std::string text_or_number(granite::scope const& params, param const& own) {
    std::string text;
    // Only an entry that text_of does not take as text is read as a double, so a message given as
    // the number 5 comes out as the text 5 instead of being rejected.
    if (!text_of(params, own, text)) {
        text = number_text(params.get_double(own));
    }
    return text;
}

} // namespace

// Multiplying by one factor moves a negative number the opposite way to a positive one, so the
// factor is chosen by sign: a limit of -2 is multiplied by csGrow and a limit of 2 by csShrink. A
// limit of 0.0 takes the second branch and stays 0.0, so a zero limit gets no margin.
double assert_factory::widen_lower(double limit) {
    return limit < 0.0 ? limit * csGrow : limit * csShrink;
}

// Mirror of widen_lower with the factors swapped: 5 is multiplied by csGrow and -5 by csShrink.
// Change the two together, or the lower and upper limits of one statement will no longer be
// widened by the same rule.
double assert_factory::widen_upper(double limit) {
    return limit < 0.0 ? limit * csShrink : limit * csGrow;
}

// Walks the scope's own parameters once and keeps the address of each entry the builders ask for,
// so later reads need no further lookup by name. The addresses point into params, so an
// own_entries must not outlive that scope or be used after entries are added or removed. A key
// that the statement does not give reads as null.
assert_factory::own_entries::own_entries(granite::scope const& params) {
    // Built on the first call and shared by later ones. The keys are views of string literals,
    // which last for the whole program. A new statement key needs a line here as well as its
    // enumerator, or it will look as if it were not given.
    static std::unordered_map<std::string_view, et_key> const keys{
        {"expr", evExpr},
        {"param", evParam},
        {"trigger_min", evTriggerMin},
        {"trigger_max", evTriggerMax},
        {"trigger_duration", evTriggerDuration},
        {"trigger_message", evTriggerMessage},
        {"trigger_level", evTriggerLevel},
        {"units", evUnits},
        {"integrate_final", evIntegrateFinal},
        {"integrate_check", evIntegrateCheck},
        {"integrate_message", evIntegrateMessage},
        {"integrate_level", evIntegrateLevel},
        {"report", evReport}};
    for (auto const& [key, entry] : params.get_params()) {
        if (auto const found = keys.find(key); found != keys.end()) {
            found_[found->second] = &entry;
        }
        // The bracket is the tenth character, so integrate_final and integrate_check do not match
        // while integrate[e] does. A key shorter than ten characters simply compares unequal. Once
        // one integrand has been seen the flag stays true.
        integrands_ = integrands_ || key.compare(0, 10, "integrate[") == 0;
    }
}

// Builds the assertion for one place, resolving the statement on the way. The context's address
// goes into context_ first, because read_constant resolves limits and durations against it. Errors
// thrown below end here as packets and a null result, so one refused statement does not stop the
// caller. A measure that is returned has been released by its builder and belongs to the caller.
measure* assert_factory::create_assert(assertion const& record, measure_scope const& where,
                                       granite::scope const& context,
                                       report_table const& reports) const {
    context_ = &context;
    try {
        if (statement_scope.resolves_to_itself_under(context)) {
            // Nothing of the context reaches the statement: a resolved copy would read as the
            // statement itself (create_from reads only the keys the statement gives).
            return create_from(statement_scope, record, where, reports);
        }
        // The work is done on a copy, so the statement keeps its unresolved form for the next
        // place, whose context may give other values. The copy dies on return, which is why the
        // builders clone expressions out of it and keep no pointer to its entries.
        granite::scope params(statement_scope);
        params.set_parent(&context);
        params.resolve_expressions(0);
        return create_from(params, record, where, reports);
    } catch (duplicate_integral const& x) {
        refuse_duplicate(x.what());
    } catch (std::exception const& x) {
        refuse(x.what());
    }
    return nullptr;
}

// Does the resolving step of create_assert by itself, so that one resolved copy can serve several
// places that share a context. The copy has the context as its parent, so the context must stay
// alive for as long as the copy is read.
std::unique_ptr<granite::scope>
assert_factory::resolve_statement(granite::scope const& context) const {
    try {
        auto params = std::make_unique<granite::scope>(statement_scope);
        params->set_parent(&context);
        params->resolve_expressions(0);
        return params;
    } catch (std::exception const&) {
        return nullptr; // each place says why on its own path
    }
}

// Same as the overload above but for a scope that resolve_statement has already prepared. The
// context must be the one that scope was resolved under, since read_constant still resolves limits
// against it through context_.
measure* assert_factory::create_assert(assertion const& record, measure_scope const& where,
                                       granite::scope const& context,
                                       granite::scope const& resolved,
                                       report_table const& reports) const {
    context_ = &context;
    try {
        return create_from(resolved, record, where, reports);
    } catch (duplicate_integral const& x) {
        refuse_duplicate(x.what());
    } catch (std::exception const& x) {
        refuse(x.what());
    }
    return nullptr;
}

// Makes the assertion for another device by copying a finished one, which saves reading the
// statement again. It answers null whenever the shortcut does not apply, and reports nothing, so a
// null here means that the place needs the full path and not that the statement is refused.
measure* assert_factory::place_like(measure const& made, measure_scope const& where) const {
    auto const* m = dynamic_cast<assert_minmax const*>(&made);
    // The exact type is compared because derived classes such as assert_minmax_integral also pass
    // the cast, yet carry expressions and cells that this shortcut does not handle. The assertion
    // must also be valid, come from this very statement and watch a device signal, and the new
    // place must be a device with a name.
    if (m == nullptr || typeid(*m) != typeid(assert_minmax) || m->invalid ||
        m->signal.kind != evUnparsedDeviceSignal || m->assert_name != name ||
        where.type != measure_scope::evDevice || where.name.empty()) {
        return nullptr;
    }
    // Only the placement differs between the devices of one statement: the name, the
    // subject and the signal's device (see name_assert, populate_param, populate_assert_base).
    std::unique_ptr<measure> copied(m->copy());
    auto* a = dynamic_cast<assert_minmax*>(copied.get());
    if (a == nullptr) {
        return nullptr;
    }
    name_assert(a, where);
    // Only the device part of the signal changes: {m1, vgs} placed on m2 becomes {m2, vgs}. The
    // limits, message and level come over with the copy.
    a->signal = {where.name, m->signal.member, evUnparsedDeviceSignal};
    a->subject_name = where.name;
    a->scope = where;
    // a and copied point to the same object, so ownership is given up here and passes to the
    // caller through the returned pointer.
    static_cast<void>(copied.release());
    return a;
}

// Decides which kind of assertion the statement describes and refuses impossible mixes before
// anything is built. Exactly one of expr and param must be given, and param also needs at least
// one trigger limit. Expr with a limit is a limited expression, expr without one a plain
// condition, and integrate[...] entries select the integral variant of the same three. Keys count
// only when the statement itself gives them, not when the context does.
measure* assert_factory::create_from(granite::scope const& params, assertion const& record,
                                     measure_scope const& where,
                                     report_table const& reports) const {
    own_entries const own(params);
    bool const e = own[own_entries::evExpr] != nullptr;
    bool const p = own[own_entries::evParam] != nullptr;
    bool const t =
        own[own_entries::evTriggerMin] != nullptr || own[own_entries::evTriggerMax] != nullptr;
    bool const i = own.has_integrands();
    if (e && p) {
        voltaic::glError.do_named_packet("ASSERT-2", std::string("expr, param"), name);
        return nullptr;
    }
    if (!e && !p) {
        voltaic::glError.do_named_packet("ASSERT-1", std::string("expr, param"), name);
        return nullptr;
    }
    if (p && !t) {
        voltaic::glError.do_named_packet("ASSERT-1", std::string("trigger_min, trigger_max"), name);
        return nullptr;
    }
    // A scope holds one entry per key, so a repetition is not visible in params and is taken from
    // repeated_integrands. The slice drops the ten characters of the prefix and the closing
    // bracket: integrate[e] has 12 characters, so substr(10, 1) gives e. The first repeated key is
    // the one reported.
    if (i && !repeated_integrands.empty()) {
        std::string const& key = *repeated_integrands.begin();
        throw duplicate_integral(key.substr(10, key.size() - 11));
    }
    // The integral builders return from here because they look up the report themselves in
    // populate_integrate. The report test further down is for the three kinds without integrals.
    if (i) {
        return p   ? create_assert_minmax_integral(params, own, record, where, reports)
               : t ? create_assert_minmax_expr_integral(params, own, record, where, reports)
                   : create_assert_expr_integral(params, own, record, where, reports);
    }
    measure* made = p   ? create_assert_minmax(params, own, record, where)
                    : t ? create_assert_minmax_expr(params, own, record, where)
                        : create_assert_expr(params, own, record, where);
    std::string report_name;
    // The report is looked up only after the assertion has been made, so a statement refused for
    // another reason does not also complain about its report. A report given as a number is not
    // text and is passed over.
    auto const* report_entry = made != nullptr ? own[own_entries::evReport] : nullptr;
    if (report_entry != nullptr && text_of(params, *report_entry, report_name) &&
        reports.count(report_name) == 0) {
        // The assertion is made, but the run cannot hand its figures to a report that is
        // not there: the collection drops it and fails the output.
        voltaic::glError.do_named_packet("ASSERT-10", name, report_name);
        made->invalid = true;
    }
    return made;
}

// Sends two packets: the first names the repeated integrand, the second says that the assertion as
// a whole is refused. The builders end a failed build with the same second packet, so a refusal
// reads alike whichever way it came about.
void assert_factory::refuse_duplicate(std::string const& integrand) const {
    voltaic::glError.do_named_packet("ASSERT-29", name, integrand);
    voltaic::glError.do_named_packet("ASSERT-11", name);
}

void assert_factory::refuse(std::string const& why) const {
    // A value of a form the statement cannot use (a number where a text is read, an
    // expression that does not compile): the statement is refused, the run goes on to
    // its end with the output failure.
    voltaic::glError.do_named_packet("ASSERT-19", name, why);
    voltaic::glError.do_named_packet("ASSERT-11", name);
}

// Integrals that are neither checked nor reported would have no effect, so one of the two keys
// must be present. Only presence is tested here; whether the check is an expression and the report
// exists is found out in populate_integrate.
bool assert_factory::has_integral_target(own_entries const& own) const {
    if (own[own_entries::evIntegrateCheck] != nullptr || own[own_entries::evReport] != nullptr) {
        return true;
    }
    voltaic::glError.do_named_packet("ASSERT-1", std::string("integrate_check, report"), name);
    return false;
}

// Builder for param with limits and integrals. Unlike the kinds without integrals it does not ask
// for a trigger_message, since the outcome can go to the integral check or the report. The object
// stays in a unique_ptr until release, so an exception from a populate method frees it on the way
// to create_assert.
measure* assert_factory::create_assert_minmax_integral(granite::scope const& params,
                                                       own_entries const& own,
                                                       assertion const& record,
                                                       measure_scope const& where,
                                                       report_table const& reports) const {
    if (!has_integral_target(own)) {
        return nullptr;
    }
    auto a = std::make_unique<assert_minmax_integral>();
    name_assert(a.get(), where);
    populate_param(params, own, where, a.get());
    bool ok = populate_trigger_min_max(params, own, a.get());
    // The call stands left of the && on purpose: it runs even when ok is already false, so one
    // pass reports the faults of all the steps. Written the other way round, a bad limit would
    // hide a bad level.
    ok = populate_assert_base(params, own, record, where, a.get()) && ok;
    ok = populate_integrate(params, own, record, a.get(), reports) && ok;
    if (!ok) {
        voltaic::glError.do_named_packet("ASSERT-11", name);
        return nullptr;
    }
    return a.release();
}

// As the builder above, with the watched value coming from expr instead of a signal, so
// populate_expr takes the place of populate_param.
measure* assert_factory::create_assert_minmax_expr_integral(granite::scope const& params,
                                                            own_entries const& own,
                                                            assertion const& record,
                                                            measure_scope const& where,
                                                            report_table const& reports) const {
    if (!has_integral_target(own)) {
        return nullptr;
    }
    auto a = std::make_unique<assert_minmax_expr_integral>();
    name_assert(a.get(), where);
    populate_expr(params, own, a.get());
    bool ok = populate_trigger_min_max(params, own, a.get());
    ok = populate_assert_base(params, own, record, where, a.get()) && ok;
    ok = populate_integrate(params, own, record, a.get(), reports) && ok;
    if (!ok) {
        voltaic::glError.do_named_packet("ASSERT-11", name);
        return nullptr;
    }
    return a.release();
}

// Here the expression is itself the condition, so no limits are read; create_from has already made
// sure that none were given.
measure* assert_factory::create_assert_expr_integral(granite::scope const& params,
                                                     own_entries const& own,
                                                     assertion const& record,
                                                     measure_scope const& where,
                                                     report_table const& reports) const {
    if (!has_integral_target(own)) {
        return nullptr;
    }
    auto a = std::make_unique<assert_expr_integral>();
    name_assert(a.get(), where);
    populate_expr(params, own, a.get());
    bool ok = populate_assert_base(params, own, record, where, a.get());
    ok = populate_integrate(params, own, record, a.get(), reports) && ok;
    if (!ok) {
        voltaic::glError.do_named_packet("ASSERT-11", name);
        return nullptr;
    }
    return a.release();
}

// Reads the integral part of a statement: final, check, report, message with level, and then the
// integrands. False means that the assertion must be refused. An unknown report does not make it
// false, because such an assertion is still made and only marked invalid.
bool assert_factory::populate_integrate(granite::scope const& params, own_entries const& own,
                                        assertion const& record, assert_integral* a,
                                        report_table const& reports) const {
    bool ok = true;
    // An integral parameter must be an expression; any other form throws the scope's
    // wrong-kind error, which create_assert reports. Each entry is looked up once.
    if (auto const* given = own[own_entries::evIntegrateFinal]; given != nullptr) {
        // The expression is put in place before bind_final, which sets variable pointers on it.
        // Integrands do not exist yet at this point; add_integral_expr binds each one to the final
        // and the check as it arrives.
        a->final_expr.clone(params.get_expression(*given));
        a->final_expr.reset_flags();
        a->bind_final();
    }
    if (auto const* given = own[own_entries::evIntegrateCheck]; given != nullptr) {
        // The parameters are const here, so the flags are reset on a local copy. set_check_expr
        // clones that copy again, and e can go out of scope afterwards.
        granite::expression e;
        e.clone(params.get_expression(*given));
        e.reset_flags();
        a->set_check_expr(e);
    }
    std::string text;
    if (auto const* given = own[own_entries::evReport];
        given != nullptr && text_of(params, *given, text)) {
        auto const found = reports.find(text);
        if (found != reports.end()) {
            a->target_report = found->second;
        } else {
            voltaic::glError.do_named_packet("ASSERT-10", name, text);
            a->target_report = nullptr;
            a->invalid = true; // made, but the collection drops it and fails the output
        }
    }
    if (auto const* message = own[own_entries::evIntegrateMessage]; message != nullptr) {
        a->integral_message = text_or_number(params, *message);
        if (auto const* given = own[own_entries::evIntegrateLevel]; given != nullptr) {
            std::string level = text_or_number(params, *given);
            // The level on the assertion record replaces the statement's unless it is empty or the
            // word default: warn in the statement and error in the record gives error. Both are
            // consulted only when the statement has an integrate_message and an integrate_level;
            // otherwise the object keeps the level it was created with.
            if (!record.integrate_level.empty() && record.integrate_level != "default") {
                level = record.integrate_level;
            }
            static std::map<std::string, et_assert_level> const levels{{"info", evAssertInfo},
                                                                       {"warn", evAssertWarn},
                                                                       {"error", evAssertError},
                                                                       {"fatal", evAssertFatal}};
            // The words must match exactly, lower case included. An unknown word is reported
            // together with its text and refuses the assertion, and the remaining integrands are
            // still read so that their faults come out too.
            auto const it = levels.find(level);
            if (it != levels.end()) {
                a->integral_level = it->second;
            } else {
                voltaic::glError.do_named_packet("ASSERT-12", name, std::string("integrate_level"),
                                                 level);
                ok = false;
            }
        }
    }
    for (auto const& entry : params.get_params()) {
        std::string const& key = entry.first;
        // Eleven characters are the shortest full key, the prefix plus a closing bracket. The test
        // also keeps key.size() - 11 below from wrapping around, as the subtraction is unsigned.
        if (key.size() < 11 || key.compare(0, 10, "integrate[") != 0) {
            continue;
        }
        // Cloned straight into its entry, which resets its flags.
        a->add_integral_expr(key.substr(10, key.size() - 11), params.get_expression(entry.second));
    }
    return ok;
}

// Two names are kept: the measure name is made unique for the place, while assert_name stays that
// of the statement. place_like compares the latter to tell whether an assertion came from this
// factory.
void assert_factory::name_assert(assert_base* a, measure_scope const& where) const {
    a->set_name(where.build_unique_measure_name(name));
    a->assert_name = name;
}

// Builder for param with limits and no integrals. The message is required, and its absence is
// reported before anything is allocated. Later faults are gathered over all the steps and end in
// one refusal.
measure* assert_factory::create_assert_minmax(granite::scope const& params, own_entries const& own,
                                              assertion const& record,
                                              measure_scope const& where) const {
    if (own[own_entries::evTriggerMessage] == nullptr) {
        voltaic::glError.do_named_packet("ASSERT-1", std::string("trigger_message"), name);
        return nullptr;
    }
    auto a = std::make_unique<assert_minmax>();
    name_assert(a.get(), where);
    populate_param(params, own, where, a.get());
    bool ok = populate_trigger_min_max(params, own, a.get());
    ok = populate_assert_base(params, own, record, where, a.get()) && ok;
    if (!ok) {
        voltaic::glError.do_named_packet("ASSERT-11", name);
        return nullptr;
    }
    return a.release();
}

// Combines the expression of assert_expr with the limits of assert_minmax: the same object is
// handed to populate_expr as the one and to populate_trigger_min_max as the other.
measure* assert_factory::create_assert_minmax_expr(granite::scope const& params,
                                                   own_entries const& own, assertion const& record,
                                                   measure_scope const& where) const {
    if (own[own_entries::evTriggerMessage] == nullptr) {
        voltaic::glError.do_named_packet("ASSERT-1", std::string("trigger_message"), name);
        return nullptr;
    }
    auto a = std::make_unique<assert_minmax_expr>();
    name_assert(a.get(), where);
    populate_expr(params, own, a.get());
    bool ok = populate_trigger_min_max(params, own, a.get());
    ok = populate_assert_base(params, own, record, where, a.get()) && ok;
    if (!ok) {
        voltaic::glError.do_named_packet("ASSERT-11", name);
        return nullptr;
    }
    return a.release();
}

// With neither limits nor integrals the base settings are the one step that can answer false, so
// no ok flag is carried. A bad expression leaves by exception instead.
measure* assert_factory::create_assert_expr(granite::scope const& params, own_entries const& own,
                                            assertion const& record,
                                            measure_scope const& where) const {
    if (own[own_entries::evTriggerMessage] == nullptr) {
        voltaic::glError.do_named_packet("ASSERT-1", std::string("trigger_message"), name);
        return nullptr;
    }
    auto a = std::make_unique<assert_expr>();
    name_assert(a.get(), where);
    populate_expr(params, own, a.get());
    if (!populate_assert_base(params, own, record, where, a.get())) {
        voltaic::glError.do_named_packet("ASSERT-11", name);
        return nullptr;
    }
    return a.release();
}

// Turns the param text into a signal according to the kind of place. At the top the text is the
// whole signal. In a subcircuit or device it is the member next to the place's name, so vgs on m1
// gives {m1, vgs}. On a net the text is not used, because the signal is the voltage of the net
// itself.
void assert_factory::populate_param(granite::scope const& params, own_entries const& own,
                                    measure_scope const& where, assert_minmax* a) const {
    std::string text;
    if (auto const* given = own[own_entries::evParam]; given != nullptr) {
        text = text_or_number(params, *given);
    } else if (!text_of(params, "param", text)) {
        text = number_text(params.get_double("param"));
    }
    signal& s = a->signal;
    switch (where.type) {
    case measure_scope::evTop:
        s = {text, "", evUnparsedSignal};
        break;
    case measure_scope::evSubcircuit:
        s = {where.name, text, evUnparsedSubcircuitSignal};
        break;
    case measure_scope::evDevice:
        s = {where.name, text, evUnparsedDeviceSignal};
        break;
    case measure_scope::evNet:
        s = {where.name, "", evNodeVoltage};
        break;
    default:
        s = {"", "", evUnknownSignal};
        break;
    }
}

// Reads a limit or duration that may be a number, a text or an expression. value goes in holding
// the default and is left alone when there is no entry, or one of a type not handled here; both
// count as success. False comes back only after ASSERT-13 has been sent.
bool assert_factory::read_constant(granite::scope const& params, param const* own,
                                   std::string const& key, assert_base* a, double& value) const {
    // The statement's own entry decides, as it comes first in the chain.
    if (own == nullptr) {
        return true;
    }
    if (own->type == param::evDouble) {
        value = params.get_double(*own);
        return true;
    }
    bool const text = own->type == param::evString || own->type == param::evStringExpression;
    if (!text && own->type != param::evExpression) {
        return true;
    }
    bool ok = true;
    // The exception is caught here and not in create_assert, so a bad trigger_min does not prevent
    // trigger_max or the level from being read and reported in the same pass.
    try {
        granite::expression e;
        if (text) {
            e.set_expstr(params.get_string(*own));
        } else {
            e = params.get_expression(*own);
        }
        if (!a->resolve_static_expression(*context_, e, key)) {
            ok = false;
        }
        granite::expression_value const* v = e.eval(0);
        // A missing result, or one that is not real, is taken as 0.0 and does not by itself make
        // the read fail.
        value = v != nullptr && v->is_real() ? v->get_double() : 0.0;
    } catch (std::exception const&) {
        ok = false; // a text that is no expression
    }
    if (!ok) {
        voltaic::glError.do_named_packet("ASSERT-13", name, key);
    }
    return ok;
}

// Both limits are read before either result is tested, so two bad limits give two reports. Only a
// limit that was given is widened: the default of the other stays exactly as the object was
// constructed with it.
bool assert_factory::populate_trigger_min_max(granite::scope const& params, own_entries const& own,
                                              assert_minmax* a) const {
    double low = a->trigger_min;
    double high = a->trigger_max;
    auto const* given_min = own[own_entries::evTriggerMin];
    auto const* given_max = own[own_entries::evTriggerMax];
    bool const low_ok = read_constant(params, given_min, "trigger_min", a, low);
    bool const high_ok = read_constant(params, given_max, "trigger_max", a, high);
    if (given_min != nullptr) {
        a->trigger_min = widen_lower(low);
    }
    if (given_max != nullptr) {
        a->trigger_max = widen_upper(high);
    }
    return low_ok && high_ok;
}

// An expression is cloned as it stands; other forms become the text of a new expression, so the
// number 2.5 turns into the constant expression 2.5.
void assert_factory::populate_expr(granite::scope const& params, own_entries const& own,
                                   assert_expr* a) const {
    std::string text;
    if (auto const* given = own[own_entries::evExpr]; given != nullptr) {
        if (given->is_expression()) {
            a->expression.clone(params.get_expression(*given));
        } else {
            a->expression.set_expstr(text_or_number(params, *given));
        }
    } else if (params.is_expression("expr")) {
        a->expression.clone(params.get_expression("expr"));
    } else if (text_of(params, "expr", text)) {
        a->expression.set_expstr(text);
    } else {
        a->expression.set_expstr(number_text(params.get_double("expr")));
    }
    a->expression.reset_flags(); // compiled and optimised again before its next evaluation
}

bool assert_factory::populate_assert_base(granite::scope const& params, own_entries const& own,
                                          assertion const& record, measure_scope const& where,
                                          assert_base* a) const {
    bool ok = true;
    // A place without a name keeps the subject_name that the object already has.
    if (!where.name.empty()) {
        a->subject_name = where.name;
    }
    a->scope = where;
    // The duration is read straight into the member, which therefore keeps its default when the
    // statement gives none. No margin is applied to it, unlike the limits.
    ok = read_constant(params, own[own_entries::evTriggerDuration], "trigger_duration", a,
                       a->trigger_duration) &&
         ok;
    if (auto const* message = own[own_entries::evTriggerMessage]; message != nullptr) {
        a->trigger_message = text_or_number(params, *message);
        if (auto const* given = own[own_entries::evTriggerLevel]; given != nullptr) {
            std::string level = text_or_number(params, *given);
            // Same precedence as for integrate_level: the record wins unless it is empty or
            // default, and the level is looked at only beside a trigger_message. set_level answers
            // false for a word it does not accept.
            if (!record.trigger_level.empty() && record.trigger_level != "default") {
                level = record.trigger_level;
            }
            if (!a->set_level(level)) {
                voltaic::glError.do_named_packet("ASSERT-12", name, std::string("trigger_level"),
                                                 level);
                ok = false;
            }
        }
    }
    std::string text;
    if (auto const* given = own[own_entries::evUnits];
        given != nullptr && text_of(params, *given, text)) {
        a->set_units(text);
    }
    return ok;
}

std::uint64_t assert_factory::get_mem_usage() const {
    return sizeof(assert_factory) + name.capacity() + statement_scope.get_mem_usage();
}

// Resolves the statement for one place and builds its age measure. reading is declared outside the
// try so that the handler can still say which key was being read when the exception came; it is
// empty if the failure came while resolving the scope.
measure* age_measure_factory::create_age_measure(measure_scope const& where,
                                                 granite::scope const& context,
                                                 report* age_report) const {
    std::string reading;
    try {
        granite::scope params(statement_scope);
        params.set_parent(&context);
        params.resolve_expressions(0);
        if (!repeated_integrands.empty()) {
            reading = *repeated_integrands.begin();
            throw duplicate_integral(reading.substr(10, reading.size() - 11));
        }
        return create_age_measure(params, where, age_report, reading);
    } catch (std::exception const& x) {
        // A parameter of a form the measure cannot use: the place goes unmeasured and the
        // collection fails the output.
        voltaic::glError.do_named_packet("ASSERT-31", name, reading, std::string(x.what()));
        return nullptr;
    }
}

age_measure* age_measure_factory::create_age_measure(granite::scope const& params,
                                                     measure_scope const& where, report* age_report,
                                                     std::string& reading) const {
    auto m = std::make_unique<age_measure>();
    // The constant 1 stands in until populate_expr replaces it, so a statement without expr still
    // has an expression to evaluate.
    m->expression.set_expstr("1");
    m->expression.reset_flags();
    bool const placed = where.type == measure_scope::evSubcircuit ||
                        where.type == measure_scope::evDevice || where.type == measure_scope::evNet;
    // A subcircuit, device or net puts its own name in front: statement wear on device m1 is
    // called m1.wear. At any other kind of place the statement's name is used alone.
    m->set_name(placed ? where.name + "." + name : name);
    m->assert_name = name;
    m->scope = where;
    if (!where.name.empty()) {
        m->subject_name = where.name;
    }
    populate_expr(params, m.get(), reading);
    populate_integrate(params, m.get(), reading);
    m->target_report = age_report;
    m->targets.insert(targets.begin(), targets.end());
    return m.release();
}

void age_measure_factory::populate_expr(granite::scope const& params, age_measure* m,
                                        std::string& reading) const {
    if (params.find_entry("expr") == nullptr) {
        return;
    }
    // Set before get_expression, because that call throws for a parameter that is not an
    // expression and the handler reports whatever reading holds.
    reading = "expr";
    m->expression.clone(params.get_expression("expr"));
    m->expression.reset_flags();
}

// Binds the final first and adds the integrands after it, so add_integral_expr can link each new
// cell to the final at once. The same slice as in create_from turns integrate[e] into e.
void age_measure_factory::populate_integrate(granite::scope const& params, age_measure* m,
                                             std::string& reading) const {
    if (params.find_entry("integrate_final") != nullptr) {
        reading = "integrate_final";
        m->final_expr.clone(params.get_expression("integrate_final"));
        m->final_expr.reset_flags();
        m->bind_final();
    }
    for (auto const& entry : params.get_params()) {
        std::string const& key = entry.first;
        if (key.size() < 11 || key.compare(0, 10, "integrate[") != 0) {
            continue;
        }
        reading = key;
        granite::expression e;
        e.clone(params.get_expression(key));
        m->add_integral_expr(key.substr(10, key.size() - 11), e);
    }
    // All keys have been read, so a later exception must not be blamed on the last integrand.
    reading.clear();
}

// An estimate: each target counts the capacity of its text plus a flat 32 bytes.
std::uint64_t age_measure_factory::get_mem_usage() const {
    std::uint64_t bytes =
        sizeof(age_measure_factory) + name.capacity() + statement_scope.get_mem_usage();
    for (std::string const& t : targets) {
        bytes += t.capacity() + 32;
    }
    return bytes;
}

} // namespace voltaic::output
