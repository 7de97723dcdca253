// Integral assertions without a circuit: the integrands and the watched values are plain
// variables the test sets point by point, so every area is a hand-computed trapezoid.
// Also the restart record (round trip, missing, unknown, damaged), the factory's integral
// rows and the ageing factory's refusals.
#include "voltaic/assertions/age_measure.h"
#include "voltaic/assertions/assert_factory.h"
#include "voltaic/assertions/assert_integral_kinds.h"
#include "voltaic/assertions/assertions.h"
#include "voltaic/assertions/report.h"
#include "voltaic/circuit/save_restore.h"
#include "voltaic/output/events.h"
#include "voltaic/output/sweep_point.h"

#include "voltaic_test/capture.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>
#include <granite/params/scope.h>
#include <osprey/event/tracker.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vo = voltaic::output;

namespace {

// Settings of an assert statement in the order given; a value starting with '=' is an
// expression.
using settings = std::vector<std::pair<char const*, char const*>>;

// Gives the factory's statement the settings.
void give(vo::assert_factory& f, settings const& given) {
    // A leading '=' is cut off and the rest set as an expression. Nothing is set as a number here,
    // so limits come in as expressions such as "=0.9".
    for (auto const& [key, value] : given) {
        if (value[0] == '=')
            f.statement_scope.set_param(key, granite::expression(value + 1), false);
        else
            f.statement_scope.set_param(key, std::string(value), false);
    }
}

vo::sweep_point point_at(double t) {
    vo::sweep_point p(vo::output_id(), 1);
    p.values[0].name = "time";
    p.values[0].value = t;
    p.is_time_point = true;
    return p;
}

// The integral messages fired while it lives.
struct integral_messages {
    // Listens from construction on. The handler keeps this object's address, so an instance has to
    // stay where it was built.
    integral_messages() {
        t.track(vo::events::nsAssertData.connect(
            [this](osprey::id const&, vo::output_id const&, vo::assert_data* d) {
                // Data that does not stem from an integral is skipped. The rest is copied, so
                // earlier messages can still be compared after later ones.
                if (d->integral)
                    fired.push_back(*d);
            }));
    }
    osprey::event::tracker t;
    std::vector<vo::assert_data> fired;
};

// A min/max integral assertion on the watched cell `x` (limit max), integrating `y`.
struct minmax_rig {
    // Wires the assertion to the rig's own members by address, so a rig must not be copied or
    // moved. The integrand has to be added before its variable is bound, because the binding is
    // made on the expression held in the table.
    explicit minmax_rig(double max) {
        a.value = &x;
        a.trigger_max = max;
        a.set_name("m");
        a.add_integral_expr("y", granite::expression("y"));
        a.integral_table.at("y").expr.expr.set_variable_ptr("y", &y);
    }
    // Both cells are set before evaluate, which reads them through the pointers. The status is
    // dropped; a test that needs it calls evaluate itself.
    void at(double t, double x_now, double y_now) {
        x.set_double(x_now);
        y = y_now;
        static_cast<void>(a.evaluate(point_at(t)));
    }
    [[nodiscard]] double area() const { return a.integral_table.at("y").expr.integral_value; }

    vo::assert_minmax_integral a;
    granite::expression_value x{0.0};
    double y = 0.0;
};

// An expression-triggered integral assertion: violated while c is not 0, integrating `y`.
struct expr_rig {
    // The result cell and the variable c have to be bound before the first point. These too are
    // addresses of members, which ties the object to its place.
    expr_rig() {
        a.expression.set_expstr("c");
        a.expression.set_result_ptr(&a.expr_result, 0);
        a.expression.set_variable_ptr("c", &c);
        a.set_name("e");
        a.add_integral_expr("y", granite::expression("y"));
        a.integral_table.at("y").expr.expr.set_variable_ptr("y", &y);
    }
    void at(double t, double c_now, double y_now) {
        c = c_now;
        y = y_now;
        static_cast<void>(a.evaluate(point_at(t)));
    }
    [[nodiscard]] double area() const { return a.integral_table.at("y").expr.integral_value; }

    vo::assert_expr_integral a;
    double c = 0.0;
    double y = 0.0;
};

// Installs a final as the factory does: checked at the walk, not compiled.
void install_checked_final(minmax_rig& r, const char* text) {
    // The text is checked in a separate expression and then cloned into the assertion. Binding
    // comes last, since it has to act on the text just put in.
    granite::expression checked;
    checked.check_expstr(text);
    r.a.final_expr.clone(checked);
    r.a.final_expr.reset_flags();
    r.a.bind_final();
}

} // namespace

// The min/max kind interpolates the integrand at both crossings: x rises 0 -> 2 -> 0 over
// t = 0, 1, 2 against max 1 (crossings at 0.5 and 1.5), while y = 10 t.
TEST(integral_assertions, minmax_areas_are_interpolated_at_both_crossings) {
    minmax_rig r(1.0);
    r.at(0.0, 0.0, 0.0);
    r.at(1.0, 2.0, 10.0);
    // begin: from 0.5 (y 5) to 1 (y 10): 0.5 * 7.5
    EXPECT_DOUBLE_EQ(r.area(), 3.75);
    r.at(2.0, 0.0, 20.0);
    // end: from 1 (y 10) to 1.5 (y 15): 0.5 * 12.5
    EXPECT_DOUBLE_EQ(r.area(), 3.75 + 6.25);
    // x falls from 2 to 0 and passes 1 halfway, so the exit is the crossing at 1.5 and not the
    // first point back inside at t = 2.
    EXPECT_DOUBLE_EQ(r.a.exit_time, 1.5);
    r.at(3.0, 0.0, 30.0);
    EXPECT_DOUBLE_EQ(r.area(), 10.0) << "nothing outside the violation";
}

// The expression kind integrates from the first to the last violating point: a violation of
// one point adds nothing and, without a final expression, fires no integral message.
TEST(integral_assertions, expression_areas_run_between_violating_points) {
    {
        // Violated at t = 1 alone. A true-or-false trigger gives no crossing to interpolate, so
        // the stretch has no width and its area is 0.
        expr_rig r;
        r.a.set_check_expr(granite::expression("y>0"));
        integral_messages seen;
        r.at(0.0, 0.0, 1.0);
        r.at(1.0, 1.0, 2.0);
        r.at(2.0, 0.0, 3.0);
        EXPECT_EQ(r.area(), 0.0);
        EXPECT_TRUE(seen.fired.empty());
    }
    {
        // Trapezoids: t = 1 to 2 gives (2 + 4) / 2 = 3, and t = 2 to 3 gives (4 + 6) / 2 = 5. The
        // repeated point at t = 2 has no width, and the 100 at t = 4 lies outside the violation,
        // so it must not reach the sum.
        expr_rig r;
        r.at(0.0, 0.0, 1.0);
        r.at(1.0, 1.0, 2.0);
        r.at(2.0, 1.0, 4.0);
        r.at(2.0, 1.0, 4.0); // a point that does not advance adds nothing
        r.at(3.0, 1.0, 6.0);
        r.at(4.0, 0.0, 100.0);
        EXPECT_DOUBLE_EQ(r.area(), 3.0 + 5.0) << "from t = 1 to t = 3";
    }
}

// Without a final expression a failing check fires after every integrated point; with one it
// fires once, at the end. A NaN check is a failed check; an error level fails the point.
TEST(integral_assertions, checks_fire_per_point_or_once_and_nan_fails) {
    {
        // A check describes the condition to report: it counts as failed when it comes out
        // nonzero, and y in it names the integral. The crossing is at 0.5, so the area is 0.5 at t
        // = 1 and 1.5 at t = 2; y>0 holds both times and fires twice.
        minmax_rig r(1.0);
        r.a.set_check_expr(granite::expression("y>0"));
        r.a.integral_message = "too much";
        r.a.integral_level = vo::evAssertError;
        integral_messages seen;
        r.at(0.0, 0.0, 1.0);
        // Spelled out instead of calling at(), because the returned status is examined here.
        r.x.set_double(2.0);
        r.y = 1.0;
        granite::status const s = r.a.evaluate(point_at(1.0));
        EXPECT_EQ(s.state, granite::status::evError);
        EXPECT_EQ(s.code, 36);
        r.at(2.0, 2.0, 1.0);
        ASSERT_EQ(seen.fired.size(), 2U);
        EXPECT_EQ(seen.fired[0].integral_message, "too much");
        EXPECT_EQ(seen.fired[0].integrate_check, "#y>0#");
        EXPECT_EQ(seen.fired[0].integrals.at("y"), "#y#");
        EXPECT_EQ(seen.fired[0].integral_level, vo::evAssertError);
    }
    {
        // x is over the limit from the first point, so y = 1 from t = 0 to 2 gives an area of 2.
        // The area is above 0 at t = 1 already, yet nothing may fire before finalize has worked
        // out the final value.
        minmax_rig r(1.0);
        r.a.final_expr.set_expstr("y");
        // Has to follow the setting of the text, as it ties the names in the final expression to
        // their integrals.
        r.a.bind_final();
        r.a.set_check_expr(granite::expression("final>0"));
        integral_messages seen;
        r.at(0.0, 2.0, 1.0);
        r.at(1.0, 2.0, 1.0);
        r.at(2.0, 2.0, 1.0);
        EXPECT_TRUE(seen.fired.empty());
        static_cast<void>(r.a.finalize(point_at(2.0)));
        ASSERT_EQ(seen.fired.size(), 1U);
        EXPECT_DOUBLE_EQ(r.a.final_value, 2.0);
        EXPECT_DOUBLE_EQ(seen.fired[0].results.at("integrate_final"), 2.0);
    }
    {
        double nan = std::numeric_limits<double>::quiet_NaN();
        minmax_rig r(1.0);
        granite::expression check("n");
        r.a.set_check_expr(check);
        // Bound on the expression the assertion holds, since that is the one evaluated. The
        // variable is declared before the rig and so outlives it.
        r.a.check_expr->set_variable_ptr("n", &nan);
        integral_messages seen;
        r.at(0.0, 0.0, 1.0);
        r.at(1.0, 2.0, 1.0);
        EXPECT_EQ(seen.fired.size(), 1U) << "a NaN check fails";
    }
}

// The final value, scaled, goes to the report once the trigger held; a trigger that never
// held hands nothing over.
TEST(integral_assertions, final_values_reach_the_report_only_after_a_violation) {
    granite::scope s;
    s.set_param("accumulate", std::string("yes"), false);
    for (bool const violated : {true, false}) {
        // A new report for each pass, so that totals do not carry over. It is declared before the
        // rig, which holds a bare pointer to it.
        vo::report r("r1", s);
        minmax_rig rig(1.0);
        rig.a.final_expr.set_expstr("2*y");
        rig.a.bind_final();
        rig.a.target_report = &r;
        rig.a.assert_name = "m";
        // Without a violation x stays at 0, below the limit of 1. With one, y = 1 over one unit of
        // time gives an area of 1, and 2*y gives a final value of 2.
        rig.at(0.0, violated ? 2.0 : 0.0, 1.0);
        rig.at(1.0, violated ? 2.0 : 0.0, 1.0);
        EXPECT_EQ(rig.a.finalize(point_at(1.0)).state, granite::status::evOk);
        EXPECT_EQ(r.totals.total, violated ? 2.0 : 0.0);
        // Without a violation there is no entry at all, not an entry of 0. The rig names no
        // device, and its entry is filed under global.
        EXPECT_EQ(r.totals.instance_totals.count("global"), violated ? 1U : 0U);
    }
}

// A final that is one bound name alone is read from its cell without compiling the text, with
// the same bits the compiled text gives; any other final compiles as before.
TEST(integral_assertions, a_final_naming_one_bound_value_is_read_without_compiling) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // The values cover rounding (0.35 over a width of 0.7), a negative sum, NaN and a very large
    // number.
    for (double const y : {1.0, 0.35, -2.0, nan, 1e300}) {
        minmax_rig r(1.0);
        install_checked_final(r, "y");
        // The scale must not show in final_value: with 0.1 set, it still has to match the bits of
        // the integral itself.
        r.a.scale = 0.1;
        r.at(0.0, 2.0, y);
        r.at(0.7, 2.0, y);
        static_cast<void>(r.a.finalize(point_at(0.7)));
        // Has to be asked before the eval below, which compiles the text and would raise the
        // count.
        EXPECT_EQ(r.a.final_expr.get_evaluator_count(), 0U) << "not compiled";
        double const compiled = r.a.final_expr.eval(0)->get_double();
        // Compared as bytes, because NaN is not equal to itself and == takes 0 and -0 for the
        // same.
        EXPECT_EQ(std::memcmp(&compiled, &r.a.final_value, sizeof compiled), 0) << y;
        EXPECT_EQ(std::memcmp(&compiled, &r.a.integral_table.at("y").expr.integral_value,
                              sizeof compiled),
                  0)
            << y;
    }
    {
        minmax_rig r(1.0);
        install_checked_final(r, "w"); // bound to nothing: the library reads 0
        r.at(0.0, 2.0, 1.0);
        static_cast<void>(r.a.finalize(point_at(0.0)));
        EXPECT_EQ(r.a.final_value, 0.0);
    }
    {
        // A product is more than a bare name and has to be compiled, but not before finalize: the
        // count is still 0 after two points. The area of 1 then gives 2*1 = 2.
        minmax_rig r(1.0);
        install_checked_final(r, "2*y");
        r.at(0.0, 2.0, 1.0);
        r.at(1.0, 2.0, 1.0);
        EXPECT_EQ(r.a.final_expr.get_evaluator_count(), 0U);
        static_cast<void>(r.a.finalize(point_at(1.0)));
        EXPECT_GT(r.a.final_expr.get_evaluator_count(), 0U) << "compiled";
        EXPECT_EQ(r.a.final_value, 2.0);
    }
}

// A copy must not stay tied to the original's cells. The area is (1 + 3) / 2 = 2, so the
// original's final reads 3. The copy's integral is then set to 41 and its final must read 42, with
// the original unchanged.
TEST(integral_assertions, copies_keep_their_own_bindings) {
    minmax_rig r(1.0);
    r.a.final_expr.set_expstr("y+1");
    r.a.bind_final();
    r.a.set_check_expr(granite::expression("final>100"));
    r.at(0.0, 2.0, 1.0);
    r.at(1.0, 2.0, 3.0);
    std::unique_ptr<vo::measure> copy(r.a.copy());
    auto& c = dynamic_cast<vo::assert_minmax_integral&>(*copy);
    EXPECT_EQ(c.integral_table.at("y").expr.state, 0);
    c.integral_table.at("y").expr.integral_value = 41.0;
    EXPECT_EQ(c.final_expr.eval(0)->get_double(), 42.0) << "bound to the copy's integral";
    EXPECT_DOUBLE_EQ(r.a.final_expr.eval(0)->get_double(), 3.0);
    // The check is the copy's own too, reading the copy's final value.
    ASSERT_TRUE(c.has_check);
    ASSERT_NE(c.check_expr, nullptr);
    ASSERT_NE(c.check_expr.get(), r.a.check_expr.get());
    EXPECT_EQ(c.check_expr->get_text(), "final>100");
    // Set by hand to pass the bound: 101 > 100 gives 1 in the copy, while the original's check
    // still gives 0.
    c.final_value = 101.0;
    EXPECT_EQ(c.check_expr->eval(0)->get_double(), 1.0) << "bound to the copy's final value";
    EXPECT_EQ(r.a.check_expr->eval(0)->get_double(), 0.0);
    // Integral names are unique within an assertion. The copy already has a y, so a second one
    // throws even with a different expression.
    EXPECT_THROW(c.add_integral_expr("y", granite::expression("1")), vo::duplicate_integral);
}

// The record is made at the first violation: before it the assertion holds none, and a final
// that neither a report nor a failed check publishes makes none. From the first violation on,
// every failed check is published once, the identity fields in it; a copy takes the record
// as it is, or none.
TEST(integral_assertions, the_record_is_made_at_the_first_violation) {
    // x is over the limit at t = 2 and 3, with crossings at 1.5 and 3.5. Area is added at t = 2, 3
    // and 4, the last for the stretch from 3 to 3.5, and the check holds at each of them; t = 5
    // adds nothing and fires nothing.
    minmax_rig r(1.0);
    r.a.assert_name = "m";
    r.a.set_check_expr(granite::expression("y>0"));
    r.a.integral_message = "too much";
    integral_messages seen;
    r.at(0.0, 0.0, 1.0);
    r.at(1.0, 0.0, 1.0);
    EXPECT_EQ(r.a.find_record(), nullptr) << "no violation yet";
    // Taken while there is no record, and looked at again below when the original has one: the
    // copy must not have gained it.
    std::unique_ptr<vo::measure> before(r.a.copy());
    r.at(2.0, 2.0, 1.0);
    r.at(3.0, 2.0, 1.0);
    r.at(4.0, 0.0, 1.0);
    r.at(5.0, 0.0, 1.0);
    ASSERT_EQ(seen.fired.size(), 3U) << "entry, continuation and exit, once each";
    for (vo::assert_data const& d : seen.fired) {
        EXPECT_EQ(d.assert_name, "m");
        EXPECT_TRUE(d.dynamic);
        EXPECT_EQ(d.integral_message, "too much");
        EXPECT_EQ(d.integrals.at("y"), "#y#");
    }
    ASSERT_NE(r.a.find_record(), nullptr);
    std::unique_ptr<vo::measure> after(r.a.copy());
    EXPECT_EQ(dynamic_cast<vo::assert_base&>(*before).find_record(), nullptr);
    // The copy has a record of its own, with the same content but at another address.
    auto const* kept = dynamic_cast<vo::assert_base&>(*after).find_record();
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept, r.a.find_record());
    EXPECT_EQ(kept->assert_name, "m");
    EXPECT_EQ(kept->integrate_check, "#y>0#");
    // Neither pass violates the limit, so the final value is 0. 0>0 is false and publishes
    // nothing, which leaves no record; 0>=0 is true, counts as failed and makes the record at the
    // end although the trigger did not hold.
    for (char const* check : {"final>0", "final>=0"}) {
        bool const fails = std::string(check) == "final>=0";
        minmax_rig q(1.0);
        q.a.final_expr.set_expstr("y");
        q.a.bind_final();
        q.a.set_check_expr(granite::expression(check));
        integral_messages late;
        q.at(0.0, 0.0, 1.0);
        q.at(1.0, 0.0, 1.0);
        static_cast<void>(q.a.finalize(point_at(1.0)));
        EXPECT_EQ(q.a.find_record() != nullptr, fails) << check;
        ASSERT_EQ(late.fired.size(), fails ? 1U : 0U) << check;
        if (fails) {
            EXPECT_EQ(late.fired[0].integrate_final, "#y#");
            EXPECT_EQ(late.fired[0].results.at("integrate_final"), 0.0);
        }
    }
}

// The restart record: a round trip is bit-exact; a missing record warns and succeeds; an
// unknown name, a record cut short and a length beyond its end are refused, the complete
// entries applied and nothing read past the end.
TEST(integral_assertions, restart_records_round_trip_and_refuse_damage) {
    // Fills the integrals that get saved. 1/3 and the neighbour of 1 use the full precision of a
    // double, so a record of rounded numbers would show. The evaluated flag is set by hand for one
    // entry alone, and each entry has to come back with its own.
    auto filled = [] {
        auto a = std::make_unique<vo::assert_expr_integral>();
        a->set_name("over");
        a->add_integral_expr("a", granite::expression("1"));
        a->add_integral_expr("bb", granite::expression("2"));
        a->integral_table.at("a").expr.previous_value = 0.1;
        a->integral_table.at("a").expr.integral_value = 1.0 / 3.0;
        a->integral_table.at("a").expr.evaluated = true;
        a->integral_table.at("bb").expr.previous_value = -2.5e-300;
        a->integral_table.at("bb").expr.integral_value = std::nextafter(1.0, 2.0);
        return a;
    };
    voltaic::save_restore store;
    auto const source = filled();
    ASSERT_TRUE(source->save_measure_data(store));
    // A record under the same name is not overwritten: the second save returns false.
    EXPECT_FALSE(source->save_measure_data(store)) << "the record is there already";
    std::string const record = store.data.at("measure:::over");
    // An entry takes 32 bytes plus its name: 8 for the length of the name, then the name, then 24
    // more. With a and bb that is 33 + 34 = 67, so the second entry begins at byte 33, the offset
    // the damaged records below are built around.
    EXPECT_EQ(record.size(), 2 * 32U + 3U);

    auto fresh = [] {
        auto a = std::make_unique<vo::assert_expr_integral>();
        a->set_name("over");
        a->add_integral_expr("a", granite::expression("1"));
        a->add_integral_expr("bb", granite::expression("2"));
        return a;
    };
    {
        auto back = fresh();
        voltaic_test::stdout_capture out;
        EXPECT_TRUE(back->restore_measure_data(store));
        EXPECT_TRUE(out.text().empty());
        for (char const* name : {"a", "bb"}) {
            auto const& want = source->integral_table.at(name).expr;
            auto const& got = back->integral_table.at(name).expr;
            EXPECT_EQ(std::memcmp(&want.previous_value, &got.previous_value, 8), 0) << name;
            EXPECT_EQ(std::memcmp(&want.integral_value, &got.integral_value, 8), 0) << name;
            EXPECT_EQ(want.evaluated, got.evaluated) << name;
        }
    }
    {
        // A store without this assertion is no failure: the restore returns true after the
        // warning.
        voltaic::save_restore empty;
        auto back = fresh();
        voltaic_test::stdout_capture out;
        EXPECT_TRUE(back->restore_measure_data(empty));
        EXPECT_EQ(out.text(), "WARN: no previous data from restart file for measurement: over\n");
    }
    // Damaged records; the first entry ("a") is complete in all but the first.
    std::string huge_length = record.substr(0, 33);
    // Room for the name length of a second entry. The byte set below is its highest when the
    // number is stored low byte first, which makes 0x10 * 2^56 = 2^60, far more than the two
    // characters that follow.
    std::string const big(8, '\0');
    huge_length += big;
    huge_length[33 + 7] = 0x10; // 2^60
    huge_length += "bb";
    struct row {
        std::string bytes;
        std::string line;
        bool first_applied;
    };
    std::string const refused = "ERROR: invalid integral variable \"";
    std::string const tail = "\" when restoring from restart file: over\n";
    // The printed name tells how far the reading got. With 20 bytes the name a is known but its
    // values are cut. With 33 the second entry is missing although the table expects one. With 42
    // the name bb is itself cut, so none is printed. Three bytes short leaves bb named but its
    // values incomplete.
    for (row const& r : std::vector<row>{
             {record.substr(0, 20), refused + "a" + tail, false},
             {record.substr(0, 33), refused + tail, true},
             {record.substr(0, 33 + 8 + 1), refused + tail, true},
             {record.substr(0, record.size() - 3), refused + "bb" + tail, true},
             {huge_length, refused + tail, true},
         }) {
        voltaic::save_restore damaged;
        damaged.data["measure:::over"] = r.bytes;
        auto back = fresh();
        voltaic_test::stdout_capture out;
        EXPECT_FALSE(back->restore_measure_data(damaged)) << r.bytes.size();
        EXPECT_EQ(out.text(), r.line) << r.bytes.size();
        // Exact equality is meant, as a restored value has the same bits. Entry a stays applied
        // when the damage comes after it, but is not applied when it is itself cut.
        EXPECT_EQ(back->integral_table.at("a").expr.integral_value == 1.0 / 3.0, r.first_applied);
    }
    {
        // Entries are matched by name, not by place: a is added after zz here but comes first in
        // the record, and it gets its value before bb is refused.
        auto other = std::make_unique<vo::assert_expr_integral>();
        other->set_name("over");
        other->add_integral_expr("zz", granite::expression("1"));
        other->add_integral_expr("a", granite::expression("1"));
        voltaic_test::stdout_capture out;
        EXPECT_FALSE(other->restore_measure_data(store));
        EXPECT_EQ(out.text(), refused + "bb" + tail) << "the record's second name is unknown here";
        EXPECT_EQ(other->integral_table.at("a").expr.integral_value, 1.0 / 3.0);
    }
}

// The factory's integral rows: the kind, the target a statement needs, the level table
// without "exit", a report that is not there, and a duplicate integrand.
TEST(integral_assertions, the_factory_builds_the_integral_kinds) {
    granite::scope accumulate;
    accumulate.set_param("accumulate", std::string("yes"), false);
    vo::report r1("r1", accumulate);
    // Keyed by the name a statement gives. The table holds bare pointers, so r1 has to outlive the
    // assertions made with it.
    vo::assert_factory::report_table const reports{{"r1", &r1}};
    struct row {
        settings params;
        char const* kind;
        std::vector<std::string> messages;
        bool invalid = false;
    };
    std::pair<char const*, char const*> const ex{"integrate[ex]", "=v(out)-0.9"};
    std::pair<char const*, char const*> const rep{"report", "r1"};
    // An integral needs a check or a report; with neither, the statement is refused. A trigger
    // message is not required, unlike for the plain kinds. exit is a valid trigger_level but not a
    // valid integrate_level. integrate_final must be an expression, so the bare text ex is refused
    // with the scope's own error in the message.
    for (row const& r : std::vector<row>{
             {{{"param", "out"}, {"trigger_max", "=0.9"}, ex, rep}, "minmax", {}},
             {{{"expr", "=v(out)"}, {"trigger_max", "=0.9"}, ex, rep}, "minmax_expr", {}},
             {{{"expr", "=v(out)>0.9"}, ex, {"integrate_check", "=ex>1"}}, "expr", {}},
             {{{"expr", "=v(out)>0.9"}, ex}, "", {"vlt/error ASSERT-1 integrate_check, report|a1"}},
             {{{"expr", "=v(out)>0.9"},
               ex,
               rep,
               {"integrate_message", "m"},
               {"integrate_level", "exit"}},
              "",
              {"vlt/error ASSERT-12 a1|integrate_level|exit", "vlt/error ASSERT-11 a1"}},
             {{{"expr", "=v(out)>0.9"}, ex, {"report", "nosuch"}},
              "expr",
              {"vlt/error ASSERT-10 a1|nosuch"},
              true},
             {{{"expr", "=v(out)>0.9"}, ex, rep, {"integrate_final", "ex"}},
              "",
              {"vlt/error ASSERT-19 a1|granite::scope_impl::invalid_parameter_type: Invalid "
               "parameter type \"expression\"",
               "vlt/error ASSERT-11 a1"}},
         }) {
        vo::assert_factory f("a1");
        give(f, r.params);
        voltaic_test::message_capture seen;
        std::unique_ptr<vo::measure> m(
            f.create_assert({}, {vo::measure_scope::evTop, ""}, granite::scope(), reports));
        std::string const kind(r.kind);
        SCOPED_TRACE(kind + " " + std::to_string(r.params.size()));
        EXPECT_EQ(seen.lines(), r.messages);
        if (kind.empty()) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->invalid, r.invalid);
        // These three exclude one another: the combined integral kind is neither of the other two,
        // unlike the plain combined kind, which is both.
        EXPECT_EQ(dynamic_cast<vo::assert_minmax_integral*>(m.get()) != nullptr, kind == "minmax");
        EXPECT_EQ(dynamic_cast<vo::assert_minmax_expr_integral*>(m.get()) != nullptr,
                  kind == "minmax_expr");
        EXPECT_EQ(dynamic_cast<vo::assert_expr_integral*>(m.get()) != nullptr, kind == "expr");
        auto const& integral = dynamic_cast<vo::assert_integral&>(*m);
        EXPECT_EQ(integral.integral_table.count("ex"), 1U);
        // Null for the marked assertion, whose report was not found, and for the expr row that has
        // a check and names no report.
        EXPECT_EQ(integral.target_report, r.invalid || kind == "expr" ? nullptr : &r1);
    }
}

namespace {

// What the factory fills in, written out.
std::string described(vo::measure const& m) {
    // Turns an assertion into one line, so that two can be compared as strings. Doubles after the
    // hexfloat are written without rounding, and the report appears as an address, so equal lines
    // mean the very same report. The kinds are tested without else, because one object can belong
    // to several.
    std::ostringstream os;
    auto const& b = dynamic_cast<vo::assert_base const&>(m);
    os << m.get_name() << '|' << b.assert_name << '|' << b.trigger_message << '|' << b.level << '|'
       << std::hexfloat << b.trigger_duration << '|' << m.get_units() << '|' << m.invalid;
    if (auto const* x = dynamic_cast<vo::assert_minmax const*>(&m)) {
        os << "|minmax " << x->trigger_min << ' ' << x->trigger_max << ' ' << x->signal.kind;
    }
    if (auto const* x = dynamic_cast<vo::assert_expr const*>(&m)) {
        os << "|expr " << x->expression.get_text();
    }
    if (auto const* x = dynamic_cast<vo::assert_integral const*>(&m)) {
        for (auto const& [key, row] : x->integral_table) {
            os << "|" << key << '=' << row.expr.expr.get_text();
        }
        os << "|final " << x->has_final << ' ' << x->final_expr.get_text() << "|check "
           << x->has_check << ' ' << (x->check_expr ? x->check_expr->get_text() : std::string())
           << '|' << x->target_report << '|' << x->integral_message << '|' << x->integral_level;
    }
    return os.str();
}

} // namespace

// Each optional setting the factory reads from the statement reaches its own place: the
// place reads as the default without the setting and as the setting with it.
TEST(integral_assertions, every_optional_setting_reaches_its_place) {
    // Each row takes a statement that is complete without the setting, and adds it. The three
    // statements differ so that the setting is not there already: minmax has a report and no
    // check, expr has a check and no report, and messages brings both texts for the two level
    // rows.
    granite::scope accumulate;
    accumulate.set_param("accumulate", std::string("yes"), false);
    vo::report r1("r1", accumulate);
    vo::assert_factory::report_table const reports{{"r1", &r1}};
    settings const minmax{
        {"param", "out"}, {"trigger_max", "=0.5"}, {"integrate[e]", "=v(out)"}, {"report", "r1"}};
    settings const expr{
        {"expr", "=v(out)>0.5"}, {"integrate[e]", "=v(out)"}, {"integrate_check", "=e>1"}};
    settings const messages{{"expr", "=v(out)>0.5"},
                            {"integrate[e]", "=v(out)"},
                            {"report", "r1"},
                            {"trigger_message", "m"},
                            {"integrate_message", "big"}};
    using reading = std::function<std::string(vo::measure const&)>;
    auto const base = [](vo::measure const& m) -> vo::assert_base const& {
        return dynamic_cast<vo::assert_base const&>(m);
    };
    auto const integral = [](vo::measure const& m) -> vo::assert_integral const& {
        return dynamic_cast<vo::assert_integral const&>(m);
    };
    struct row {
        // Refers to one of the settings above, which live until the test ends.
        settings const& statement;
        std::pair<char const*, char const*> setting;
        reading place;
        std::string absent;
        std::string given;
    };
    for (row const& r : std::vector<row>{
             {minmax,
              {"trigger_min", "=-0.5"},
              [](vo::measure const& m) {
                  auto const& a = dynamic_cast<vo::assert_minmax const&>(m);
                  // Compared with the widened limit, since that is what gets stored, not -0.5
                  // itself.
                  return std::to_string(a.trigger_min == vo::assert_factory::widen_lower(-0.5));
              },
              "0",
              "1"},
             {minmax,
              {"trigger_duration", "=2e-3"},
              [&](vo::measure const& m) { return std::to_string(base(m).trigger_duration); },
              "0.000000",
              "0.002000"},
             {expr,
              {"trigger_message", "hot"},
              [&](vo::measure const& m) { return base(m).trigger_message; },
              "",
              "hot"},
             {messages,
              {"trigger_level", "warn"},
              [&](vo::measure const& m) { return std::to_string(base(m).level); },
              "0",
              "1"},
             {minmax,
              {"units", "volts"},
              [](vo::measure const& m) { return m.get_units(); },
              "",
              "volts"},
             {minmax,
              {"integrate_final", "=e*2"},
              [&](vo::measure const& m) { return integral(m).final_expr.get_text(); },
              "",
              "e*2"},
             {minmax,
              {"integrate_check", "=e>3"},
              [&](vo::measure const& m) {
                  auto const& check = integral(m).check_expr;
                  return check ? check->get_text() : std::string("none");
              },
              "none",
              "e>3"},
             {expr,
              {"integrate_message", "big"},
              [&](vo::measure const& m) { return integral(m).integral_message; },
              "",
              "big"},
             {messages,
              {"integrate_level", "error"},
              [&](vo::measure const& m) { return std::to_string(integral(m).integral_level); },
              "0",
              "2"},
             {expr,
              {"report", "r1"},
              [&](vo::measure const& m) {
                  return std::to_string(integral(m).target_report == &r1);
              },
              "0",
              "1"},
         }) {
        SCOPED_TRACE(r.setting.first);
        // Both passes use a new factory and a copy of the statement, so a setting added in the
        // second one does not reach the rows that share the statement.
        for (bool const given : {false, true}) {
            vo::assert_factory f("a1");
            settings statement = r.statement;
            if (given) {
                statement.push_back(r.setting);
            }
            give(f, statement);
            voltaic_test::message_capture seen;
            std::unique_ptr<vo::measure> m(
                f.create_assert({}, {vo::measure_scope::evTop, ""}, granite::scope(), reports));
            EXPECT_EQ(seen.lines(), std::vector<std::string>{});
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(r.place(*m), given ? r.given : r.absent);
        }
    }
}

// A statement that nothing of the context reaches is read as it stands: the same assertion,
// the same messages as from its copy resolved under the context.
TEST(integral_assertions, a_statement_the_context_does_not_reach_reads_as_its_resolved_copy) {
    granite::scope accumulate;
    accumulate.set_param("accumulate", std::string("yes"), false);
    vo::report r1("r1", accumulate);
    vo::assert_factory::report_table const reports{{"r1", &r1}};
    granite::scope context;
    // No statement below names this parameter, so resolving under this context changes nothing in
    // them.
    context.set_param("unrelated", 2.0, false);
    using rows = std::vector<std::pair<char const*, char const*>>; // '=' marks an expression
    // The last row has neither a check nor a report and is refused, so both ways must give no
    // assertion and the same messages. The row before it names an unknown report and compares two
    // assertions marked invalid.
    for (rows const& r : std::vector<rows>{
             {{"param", "out"},
              {"trigger_max", "0.5"},
              {"integrate[e]", "=v(out)-0.5"},
              {"integrate_final", "=e"},
              {"report", "r1"}},
             {{"expr", "=v(out)>0.5"},
              {"integrate[e]", "=v(out)-0.5"},
              {"integrate_final", "=e*2"},
              {"integrate_check", "=final>w"},
              {"integrate_message", "big"},
              {"integrate_level", "warn"},
              {"report", "r1"}},
             {{"expr", "=v(out)"},
              {"trigger_min", "0.1"},
              {"integrate[a]", "=v(out)*y"},
              {"integrate[b]", "=i(v1)"},
              {"report", "nosuch"}},
             {{"expr", "=v(out)>1"}, {"integrate[e]", "=v(out)"}, {"integrate_final", "e"}},
         }) {
        vo::assert_factory f("a1");
        // trigger_max and trigger_min are set as numbers, recognised by their common beginning
        // trigger_m. A row with trigger_message would match as well, and stod throws for a text
        // that does not start with a number.
        for (auto const& [key, value] : r) {
            if (value[0] == '=')
                f.statement_scope.set_param(key, granite::expression(value + 1), false);
            else if (std::string(key).rfind("trigger_m", 0) == 0)
                f.statement_scope.set_param(key, std::stod(value), false);
            else
                f.statement_scope.set_param(key, std::string(value), false);
        }
        SCOPED_TRACE(r.front().second);
        // The precondition of the comparison: where the context does reach a statement, the text
        // as it stands and the resolved copy can differ.
        ASSERT_TRUE(f.statement_scope.resolves_to_itself_under(context));
        std::unique_ptr<granite::scope> const resolved = f.resolve_statement(context);
        ASSERT_NE(resolved, nullptr);
        std::unique_ptr<vo::measure> as_is;
        std::unique_ptr<vo::measure> from_copy;
        std::vector<std::string> said_as_is;
        std::vector<std::string> said_from_copy;
        {
            // Each call has a block and a capture of its own, so the two message lists do not mix.
            voltaic_test::message_capture seen;
            as_is.reset(f.create_assert({}, {vo::measure_scope::evTop, ""}, context, reports));
            said_as_is = seen.lines();
        }
        {
            voltaic_test::message_capture seen;
            from_copy.reset(
                f.create_assert({}, {vo::measure_scope::evTop, ""}, context, *resolved, reports));
            said_from_copy = seen.lines();
        }
        EXPECT_EQ(said_as_is, said_from_copy);
        // Both refused or both made; after this, testing one pointer for null is enough.
        ASSERT_EQ(as_is == nullptr, from_copy == nullptr);
        if (as_is == nullptr) {
            continue;
        }
        EXPECT_EQ(described(*as_is), described(*from_copy));
    }
}

// The ageing factory: the default condition "1", names by place, targets; a parameter of the
// wrong form and a duplicate integrand are refused with the statement and parameter named.
TEST(age_measures, the_factory_builds_or_names_what_it_cannot_use) {
    // No expr is set, so the condition becomes 1, which is true at each point. The refusals
    // further down start from copies of this factory.
    vo::age_measure_factory f("hci");
    f.statement_scope.set_param("integrate[p]", granite::expression("v(out)"), false);
    f.statement_scope.set_param("integrate_final", granite::expression("p*2"), false);
    f.targets = {"m1", "m2"};
    {
        std::unique_ptr<vo::measure> m(f.create_age_measure({vo::measure_scope::evSubcircuit, "x1"},
                                                            granite::scope(), nullptr));
        auto& a = dynamic_cast<vo::age_measure&>(*m);
        EXPECT_EQ(a.get_name(), "x1.hci");
        EXPECT_EQ(a.assert_name, "hci");
        EXPECT_EQ(a.expression.get_text(), "1");
        EXPECT_TRUE(a.has_final);
        EXPECT_EQ(a.targets, (std::set<std::string>{"m1", "m2"}));
        // The integral is filled by hand instead of run over points: 3 through p*2 gives 6. No
        // point was evaluated, yet the record is there after finalize_integrals, and its
        // integral_names hold the targets.
        a.integral_table.at("p").expr.integral_value = 3.0;
        a.finalize_integrals(point_at(0));
        EXPECT_EQ(a.final_value, 6.0);
        ASSERT_NE(a.find_record(), nullptr);
        EXPECT_EQ(a.find_record()->integral_names, (std::set<std::string>{"m1", "m2"}));
    }
    struct row {
        char const* key;
        bool as_number;
        char const* message;
    };
    // One wrong setting per row: a number for expr, a text for integrate_final, and a key that
    // opens with '[' but closes with '}'.
    for (row const& r : std::vector<row>{
             {"expr", true, "vlt/error ASSERT-31 hci|expr|"},
             {"integrate_final", false, "vlt/error ASSERT-31 hci|integrate_final|"},
             {"integrate[p}", false, "vlt/error ASSERT-31 hci|integrate[p}|"},
         }) {
        // A copy of the good factory, so a row differs from it in one setting. For integrate_final
        // the text takes the place of the valid expression.
        vo::age_measure_factory g(f);
        if (r.as_number)
            g.statement_scope.set_param(r.key, 1.0, false);
        else if (std::string(r.key) == "integrate_final")
            g.statement_scope.set_param(r.key, std::string("p"), false);
        else
            g.statement_scope.set_param(r.key, granite::expression("1"), false);
        voltaic_test::message_capture seen;
        std::unique_ptr<vo::measure> m(
            g.create_age_measure({vo::measure_scope::evTop, ""}, granite::scope(), nullptr));
        EXPECT_EQ(m, nullptr) << r.key;
        ASSERT_EQ(seen.lines().size(), 1U) << r.key;
        // Compares the beginning alone: rfind limited to position 0 finds the text there or not at
        // all. What follows the last bar is left open.
        EXPECT_EQ(seen.lines()[0].rfind(r.message, 0), 0U) << seen.lines()[0];
    }
}

// A sweep that does not start at 0 (a restarted transient) opens a violation found at its
// first point there, not at a crossing interpolated back towards 0.
TEST(integral_assertions, a_window_without_a_start_begins_at_the_first_point) {
    // The limit is 1 and x is 3 at the first point, t = 2. A line drawn from 0 at t = 0 would
    // cross the limit at 2/3 and add area before the sweep began. Entry is at 2 with area 0
    // instead, and the step to t = 3 at y = 4 adds 4.
    minmax_rig r(1.0);
    r.at(2.0, 3.0, 4.0);
    EXPECT_DOUBLE_EQ(r.a.entry_time, 2.0);
    EXPECT_EQ(r.area(), 0.0);
    r.at(3.0, 3.0, 4.0);
    EXPECT_DOUBLE_EQ(r.area(), 4.0);
}
