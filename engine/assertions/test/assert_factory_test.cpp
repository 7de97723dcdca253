// The assertion factory: the kind a statement's parameters ask for, the limits and settings it
// reads, its messages; and the expression kinds' triggers.
#include "voltaic/assertions/assert_expr.h"
#include "voltaic/assertions/assert_factory.h"
#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/assertions/assert_minmax_expr.h"
#include "voltaic/assertions/assertions.h"
#include "voltaic/output/sweep_point.h"

#include "voltaic_test/capture.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>
#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vo = voltaic::output;

namespace {

// A statement's parameters: numbers, texts and expressions (written with a leading '=').
struct param {
    char const* name;
    // Must not be null, since its first character is read when no number is given; rows with a
    // number leave it empty.
    char const* value;
    // NaN marks a row without a number. Any other value wins over the text: {"trigger_max", "",
    // 1.0} sets the number 1.
    double number = std::nan("");
};

// Builds the factory for a statement named a1, the name the expected messages carry. The number is
// tested first, then the '=' sign, which is cut off before the rest becomes an expression; what is
// left is set as plain text.
vo::assert_factory factory_of(std::vector<param> const& params) {
    vo::assert_factory f("a1");
    for (param const& p : params) {
        if (!std::isnan(p.number))
            f.statement_scope.set_param(p.name, p.number, false);
        else if (p.value[0] == '=')
            f.statement_scope.set_param(p.name, granite::expression(p.value + 1), false);
        else
            f.statement_scope.set_param(p.name, std::string(p.value), false);
    }
    return f;
}

struct made {
    std::unique_ptr<vo::measure> assertion;
    std::vector<std::string> messages;
};

// Runs one statement through create_assert and keeps the assertion, null if refused, with the
// messages. The factory is a temporary and the default context a local, so both are gone when the
// caller looks at the assertion, which has to stand on its own by then.
made make(std::vector<param> const& params, vo::assertion const& record = {},
          vo::measure_scope const& where = {vo::measure_scope::evTop, ""},
          granite::scope const* context = nullptr) {
    granite::scope empty;
    voltaic_test::message_capture seen;
    made m;
    m.assertion.reset(
        factory_of(params).create_assert(record, where, context != nullptr ? *context : empty, {}));
    m.messages = seen.lines();
    return m;
}

vo::sweep_point point_at(double t) {
    vo::sweep_point p(vo::output_id(), 1);
    p.values[0].name = "time";
    p.values[0].value = t;
    p.is_time_point = true;
    return p;
}

} // namespace

// Without integrals a statement needs a message and exactly one of param and expr. param needs a
// limit as well, while expr with a limit becomes the combined kind. An integrate entry with an
// unknown report does not stop the assertion: the row with report r yields a min/max kind plus
// ASSERT-10.
TEST(assert_factory, the_parameters_choose_the_kind) {
    param const msg{"trigger_message", "m"};
    param const out{"param", "out"};
    param const expr{"expr", "=v(out)>1"};
    param const max{"trigger_max", "", 1.0};
    struct row {
        std::vector<param> params;
        char const* kind; // "minmax", "expr", "minmax_expr" or empty for none
        std::vector<std::string> messages;
    };
    for (row const& r : std::vector<row>{
             {{}, "", {"vlt/error ASSERT-1 expr, param|a1"}},
             {{out, expr, max, msg}, "", {"vlt/error ASSERT-2 expr, param|a1"}},
             {{out, msg}, "", {"vlt/error ASSERT-1 trigger_min, trigger_max|a1"}},
             {{out, max}, "", {"vlt/error ASSERT-1 trigger_message|a1"}},
             {{expr}, "", {"vlt/error ASSERT-1 trigger_message|a1"}},
             {{out, max, msg}, "minmax", {}},
             {{expr, msg}, "expr", {}},
             {{expr, max, msg}, "minmax_expr", {}},
             {{out, max, msg, {"integrate[x]", "=v(out)"}, {"report", "r"}},
              "minmax",
              {"vlt/error ASSERT-10 a1|r"}},
             {{out, max, {"units", "volts"}, {"integrate_normalize", "", 1.0}, msg}, "minmax", {}},
         }) {
        made const m = make(r.params);
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(m.messages, r.messages);
        std::string const kind(r.kind);
        // Refused statements end here, as the checks below go through the pointer.
        if (kind.empty()) {
            EXPECT_EQ(m.assertion, nullptr);
            continue;
        }
        ASSERT_NE(m.assertion, nullptr);
        // The combined kind derives from both of the others, so all three casts succeed for it.
        // That is why the next two checks rule out the opposite kind: minmax is set for "minmax"
        // and "minmax_expr" alike.
        auto* minmax_expr = dynamic_cast<vo::assert_minmax_expr*>(m.assertion.get());
        auto* minmax = dynamic_cast<vo::assert_minmax*>(m.assertion.get());
        auto* ex = dynamic_cast<vo::assert_expr*>(m.assertion.get());
        EXPECT_EQ(minmax_expr != nullptr, kind == "minmax_expr");
        EXPECT_EQ(minmax != nullptr, kind != "expr");
        EXPECT_EQ(ex != nullptr, kind != "minmax");
        EXPECT_EQ(m.assertion->get_name(), "a1");
        EXPECT_EQ(dynamic_cast<vo::assert_base&>(*m.assertion).assert_name, "a1");
        EXPECT_EQ(dynamic_cast<vo::assert_base&>(*m.assertion).trigger_message, "m");
        if (ex != nullptr) {
            EXPECT_EQ(ex->expression.get_text(), "v(out)>1");
        }
    }
}

// A setting read as a text (the signal, the message) reads alike as a text, an expression of
// that text, or a number printed as a text.
TEST(assert_factory, a_text_setting_reads_alike_as_text_expression_or_number) {
    struct row {
        param signal;
        param message;
        char const* signal_text;
        char const* message_text;
    };
    for (row const& r : std::vector<row>{
             {{"param", "out"}, {"trigger_message", "hot"}, "out", "hot"},
             {{"param", "=out"}, {"trigger_message", "=hot"}, "out", "hot"},
             {{"param", "", 7.0}, {"trigger_message", "", 2.5}, "7", "2.5"},
         }) {
        SCOPED_TRACE(r.signal_text);
        made const m = make({r.signal, r.message, {"trigger_max", "", 1.0}});
        EXPECT_TRUE(m.messages.empty());
        ASSERT_NE(m.assertion, nullptr);
        auto const& a = dynamic_cast<vo::assert_minmax const&>(*m.assertion);
        EXPECT_EQ(a.signal.name, r.signal_text);
        EXPECT_EQ(a.trigger_message, r.message_text);
    }
}

// Limits move away from the allowed range by a tiny relative amount, so a signal exactly on a
// limit does not trigger. Enlarging the magnitude pushes 2 up and -1 down, but would pull a
// negative upper limit the wrong way, so that one is shrunk instead.
TEST(assert_factory, limits_widen_outward_and_settings_resolve_in_the_context) {
    param const msg{"trigger_message", "m"};
    param const out{"param", "out"};
    {
        made m = make({out, msg, {"trigger_min", "", -1.0}, {"trigger_max", "", 2.0}});
        auto& a = dynamic_cast<vo::assert_minmax&>(*m.assertion);
        // The next double above 2, a step of 2^-51. The lower limit moves from -1 by one step of
        // 2^-52.
        EXPECT_EQ(a.trigger_max, 2.0000000000000004);
        EXPECT_EQ(a.trigger_min, -1.0000000000000002) << "a negative lower limit moves down";
        EXPECT_EQ(a.signal.name, "out");
        EXPECT_EQ(a.signal.kind, vo::evUnparsedSignal);
        // A signal at exactly -1 stays inside.
        granite::expression_value cell;
        cell.set_double(-1.0);
        // The signal is read through this pointer, so setting the cell changes the watched value
        // with no circuit behind it.
        a.value = &cell;
        EXPECT_FALSE(a.evaluate_trigger(point_at(0)));
        // Two steps below -1 and so one step past the widened limit: the nearest value that must
        // trigger.
        cell.set_double(-1.0000000000000004);
        EXPECT_TRUE(a.evaluate_trigger(point_at(0)));
    }
    {
        // The lower limit lies above the upper one here and the assertion is still made. A limit
        // of 0 stays 0, because scaling cannot move it.
        made m = make({out, msg, {"trigger_min", "", 0.0}, {"trigger_max", "", -0.5}});
        auto& a = dynamic_cast<vo::assert_minmax&>(*m.assertion);
        EXPECT_EQ(a.trigger_min, 0.0);
        EXPECT_GT(a.trigger_max, -0.5) << "a negative upper limit moves up";
        EXPECT_EQ(a.trigger_max, -0.5 * vo::assert_factory::csShrink);
    }
    {
        made m = make({out, msg, {"trigger_max", "", 1.0}});
        auto& a = dynamic_cast<vo::assert_minmax&>(*m.assertion);
        EXPECT_EQ(a.trigger_min, -std::numeric_limits<double>::max()) << "not given: unbounded";
    }
    // Names in the settings are looked up here. span is a text that refers to vmax in turn and
    // gives 0.75 * 4 = 3; loop refers to itself and must end in a message, not in endless
    // recursion.
    granite::scope context;
    context.set_param("vmax", 0.75, false);
    context.set_param("span", std::string("vmax*4"), false);
    context.set_param("loop", std::string("loop*2"), false);
    {
        // A text and an expression naming the enclosing parameters, "g:" allowed.
        made m = make({out,
                       msg,
                       {"trigger_max", "=vmax*2"},
                       {"trigger_min", "-g:vmax"},
                       {"trigger_duration", "=span/1000"}},
                      {}, {vo::measure_scope::evTop, ""}, &context);
        ASSERT_NE(m.assertion, nullptr) << (m.messages.empty() ? "" : m.messages[0]);
        auto& a = dynamic_cast<vo::assert_minmax&>(*m.assertion);
        // vmax*2 resolves to 1.5 first and is widened afterwards, the lower limit likewise from
        // -0.75. The duration goes through two levels: span/1000 = 3/1000 = 3e-3.
        EXPECT_EQ(a.trigger_max, vo::assert_factory::widen_upper(1.5));
        EXPECT_EQ(a.trigger_min, vo::assert_factory::widen_lower(-0.75));
        EXPECT_DOUBLE_EQ(a.trigger_duration, 3e-3);
    }
    struct row {
        char const* max;
        std::vector<std::string> messages;
    };
    // A limit that cannot be resolved is reported from the inside out: the name with the reason
    // (ASSERT-14), the parameter (ASSERT-13), then the statement (ASSERT-11). The doubly prefixed
    // a:b:vmax gets both reasons, Illegal and then Undefined.
    for (row const& r : std::vector<row>{
             {"vlimit",
              {"vlt/error ASSERT-14 Undefined|vlimit|trigger_max|a1",
               "vlt/error ASSERT-13 a1|trigger_max", "vlt/error ASSERT-11 a1"}},
             {"p:vmax",
              {"vlt/error ASSERT-14 Illegal|p:vmax|trigger_max|a1",
               "vlt/error ASSERT-13 a1|trigger_max", "vlt/error ASSERT-11 a1"}},
             {"loop",
              {"vlt/error ASSERT-14 Undefined|loop|trigger_max|a1",
               "vlt/error ASSERT-13 a1|trigger_max", "vlt/error ASSERT-11 a1"}},
             {"a:b:vmax",
              {"vlt/error ASSERT-14 Illegal|a:b:vmax|trigger_max|a1",
               "vlt/error ASSERT-14 Undefined|a:b:vmax|trigger_max|a1",
               "vlt/error ASSERT-13 a1|trigger_max", "vlt/error ASSERT-11 a1"}},
         }) {
        SCOPED_TRACE(r.max);
        made m =
            make({out, msg, {"trigger_max", r.max}}, {}, {vo::measure_scope::evTop, ""}, &context);
        EXPECT_EQ(m.assertion, nullptr);
        EXPECT_EQ(m.messages, r.messages);
    }
}

// The record's level overrides the statement's, but only where the statement has one: with
// trigger_level missing, an override of error still leaves info. An empty override and the word
// default keep the statement's level. Fatal, severe and the number 2 are not accepted as levels,
// and any of them refuses the statement.
TEST(assert_factory, levels_scopes_and_reports) {
    param const msg{"trigger_message", "m"};
    param const out{"param", "out"};
    param const max{"trigger_max", "", 1.0};
    struct row {
        std::vector<param> params;
        char const* override_level;
        // Compared for accepted rows; the loop moves on before reading it in refused ones.
        vo::et_assert_level level;
        std::vector<std::string> messages;
    };
    for (row const& r : std::vector<row>{
             {{out, max, msg, {"trigger_level", "exit"}}, "", vo::evAssertExit, {}},
             {{out, max, msg, {"trigger_level", "warn"}}, "error", vo::evAssertError, {}},
             {{out, max, msg, {"trigger_level", "warn"}}, "default", vo::evAssertWarn, {}},
             {{out, max, msg}, "error", vo::evAssertInfo, {}},
             {{out, max, msg, {"trigger_level", "Fatal"}},
              "",
              vo::evAssertInfo,
              {"vlt/error ASSERT-12 a1|trigger_level|Fatal", "vlt/error ASSERT-11 a1"}},
             {{out, max, msg, {"trigger_level", "warn"}},
              "severe",
              vo::evAssertInfo,
              {"vlt/error ASSERT-12 a1|trigger_level|severe", "vlt/error ASSERT-11 a1"}},
             {{out, max, msg, {"trigger_level", "", 2.0}},
              "",
              vo::evAssertInfo,
              {"vlt/error ASSERT-12 a1|trigger_level|2", "vlt/error ASSERT-11 a1"}},
         }) {
        vo::assertion record;
        record.trigger_level = r.override_level;
        SCOPED_TRACE(r.override_level);
        made m = make(r.params, record);
        EXPECT_EQ(m.messages, r.messages);
        if (!r.messages.empty()) {
            EXPECT_EQ(m.assertion, nullptr);
            continue;
        }
        ASSERT_NE(m.assertion, nullptr);
        EXPECT_EQ(dynamic_cast<vo::assert_base&>(*m.assertion).level, r.level);
    }

    // A device scope: the name carries the device, the signal is read inside it.
    made d = make({{"param", "p"}, max, msg}, {}, {vo::measure_scope::evDevice, "r1"});
    auto& a = dynamic_cast<vo::assert_minmax&>(*d.assertion);
    EXPECT_EQ(a.get_name(), "r1.a1");
    EXPECT_EQ(a.assert_name, "a1");
    EXPECT_EQ(a.subject_name, "r1");
    EXPECT_EQ(a.scope.type, vo::measure_scope::evDevice);
    EXPECT_EQ(a.signal.name, "r1");
    EXPECT_EQ(a.signal.member, "p");
    EXPECT_EQ(a.signal.kind, vo::evUnparsedDeviceSignal);

    // A report no statement defines: made, marked so that the collection drops it.
    made rep = make({out, max, msg, {"report", "nosuch"}});
    ASSERT_NE(rep.assertion, nullptr);
    EXPECT_TRUE(rep.assertion->invalid);
    EXPECT_EQ(rep.messages, (std::vector<std::string>{"vlt/error ASSERT-10 a1|nosuch"}));
}

// Runs the same value through both kinds. As a plain expression a number is true when it differs
// from 0, which takes in NaN and a purely imaginary value, and a text is true when not empty.
// Against the limit NaN does not trigger, nor do the complex and text rows.
TEST(expression_assertions, what_counts_as_true) {
    vo::assert_expr a;
    a.expression.set_expstr("x");
    a.expression.set_result_ptr(&a.expr_result, 0);
    struct row {
        granite::expression_value value;
        bool expr_true;
        bool limits_true; // against trigger_max 0.5
    };
    auto real = [](double x) {
        granite::expression_value v;
        v.set_double(x);
        return v;
    };
    auto complex = [](double re, double im) {
        granite::expression_value v;
        v.set_complex({re, im});
        return v;
    };
    auto text = [](char const* s) {
        granite::expression_value v;
        v.set_string(s);
        return v;
    };
    vo::assert_minmax_expr b;
    b.expression.set_expstr("x");
    b.expression.set_result_ptr(&b.expr_result, 0);
    // The limit check reads through value, so it has to point at the cell the expression writes.
    // The limit is set directly and is therefore exactly 0.5, not widened.
    b.value = &b.expr_result;
    b.trigger_max = 0.5;
    for (row const& r : std::vector<row>{
             {real(0.0), false, false},
             {real(1.0), true, true},
             {real(std::nan("")), true, false},
             {complex(0.0, 0.0), false, false},
             {complex(0.0, 1.0), true, false},
             {text(""), false, false},
             {text("x"), true, false},
         }) {
        a.expression.set_variable("x", r.value);
        b.expression.set_variable("x", r.value);
        EXPECT_EQ(a.evaluate_trigger(point_at(0)), r.expr_true);
        EXPECT_EQ(b.evaluate_trigger(point_at(0)), r.limits_true);
    }
}

// An expression marked 1 is evaluated at the first point and the answer is kept in
// evaluation_state: 3 for true, 4 for false. Later points rely on that, so the mark suits only
// expressions whose value cannot change.
TEST(expression_assertions, a_constant_expression_is_evaluated_once) {
    vo::assert_expr a;
    a.expression.set_expstr("x");
    a.expression.set_result_ptr(&a.expr_result, 0);
    a.expression.set_variable("x", 1.0);
    a.evaluation_state = 1; // as the store marks an expression of constants
    a.trigger_message = "always";
    EXPECT_EQ(a.evaluate(point_at(0)).state, 0);
    EXPECT_EQ(a.evaluation_state, 3);
    // Evaluating again would now give false and write 0 into the result cell. The checks below
    // would notice both: the violation has to stay confirmed and the cell has to keep 1.
    a.expression.set_variable("x", 0.0);
    static_cast<void>(a.evaluate(point_at(1e-3)));
    EXPECT_EQ(a.violation_state, vo::assert_base::evConfirmed)
        << "the settled answer stands: the expression is not evaluated again";
    EXPECT_EQ(a.expr_result.get_double(), 1.0);

    vo::assert_expr never;
    never.expression.set_expstr("x");
    never.expression.set_result_ptr(&never.expr_result, 0);
    never.expression.set_variable("x", 0.0);
    never.evaluation_state = 1;
    static_cast<void>(never.evaluate(point_at(0)));
    EXPECT_EQ(never.evaluation_state, 4);
}
