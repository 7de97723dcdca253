// The behavioural functions through a controlled source's calling protocol: control binding
// from expressions, the derivative test, equation values, derivatives and branch crossings,
// the constant conditional, and the SPICE polynomial in its term order.
#include "voltaic/sources/function_equation.h"
#include "voltaic/sources/function_if.h"
#include "voltaic/sources/function_poly.h"

#include "controlled_fixture.h"
#include "source_fixture.h"
#include "voltaic_test/capture.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using voltaic::devices::function;
using voltaic::devices::function_equation;
using voltaic::devices::function_if;
using voltaic::devices::function_poly;

namespace {

granite::circuit::expansion::function equation_record(std::string const& text,
                                                      char const* key = "equation") {
    granite::circuit::expansion::function r;
    r.name = "equation";
    r.parameters.set_param(key, granite::expression(text), false);
    return r;
}

std::unique_ptr<function_equation> equation(std::string const& text) {
    return std::make_unique<function_equation>(equation_record(text));
}

TEST(control_inputs, expression_controls_are_listed_by_kind_once) {
    granite::expression e("v(a)*i(vx)+v(b,c)");
    std::vector<std::string> v;
    std::vector<std::string> i;
    function::get_ctrl_info_from_expression(e, v, i);
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, (std::vector<std::string>{"nv:a", "nv:b", "nv:c"}));
    EXPECT_EQ(i, (std::vector<std::string>{"bi:vx"}));
    // Lists that already hold names are left alone.
    function::get_ctrl_info_from_expression(e, v, i);
    EXPECT_EQ(v.size(), 3U);
}

TEST(equation, product_keeps_derivatives_that_vanish_at_zero) {
    // Set up at zero controls, where d(ab)/da = b = 0: a test at zero alone would declare the
    // product independent of its controls.
    auto f = equation("v(a)*v(b)");
    sources_test::controlled_source src(*f);
    src.setup();
    EXPECT_EQ(f->status & function::evControlFree, 0U);
    EXPECT_EQ(src.voltage_names.size(), 2U);
    EXPECT_DOUBLE_EQ(src.evaluate({2.0, 2.0}), 4.0);
    EXPECT_DOUBLE_EQ(src.deriv(0), 2.0);
    EXPECT_DOUBLE_EQ(src.deriv(1), 2.0);
    EXPECT_DOUBLE_EQ(src.evaluate({3.0, -0.5}), -1.5);
    // The derivative by one control is the other's value, whichever name each slot holds.
    EXPECT_DOUBLE_EQ(src.deriv(0), -0.5);
    EXPECT_DOUBLE_EQ(src.deriv(1), 3.0);
    EXPECT_NE(f->status & function::evNeedCross, 0U);
    EXPECT_NE(f->status & function::evSourceScalable, 0U);
}

TEST(equation, derivatives_match_central_differences) {
    auto f = equation("exp(v(a)/2)*i(vx)-v(a)*v(a)*3");
    sources_test::controlled_source src(*f);
    src.setup();
    ASSERT_EQ(src.voltage_names, std::vector<std::string>{"a"});
    ASSERT_EQ(src.current_names, std::vector<std::string>{"vx"});
    struct row {
        double a, i;
    } const rows[] = {{0.3, 1e-3}, {-1.2, 2.0}, {2.5, -0.7}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.a);
        double const value = src.evaluate({r.a, r.i});
        EXPECT_NEAR(value, std::exp(r.a / 2) * r.i - 3 * r.a * r.a, 1e-12);
        double const h = 1e-6;
        double const da =
            (src.evaluate_rhs({r.a + h, r.i}) - src.evaluate_rhs({r.a - h, r.i})) / (2 * h);
        double const di =
            (src.evaluate_rhs({r.a, r.i + h}) - src.evaluate_rhs({r.a, r.i - h})) / (2 * h);
        src.evaluate({r.a, r.i});
        EXPECT_NEAR(src.deriv(0), da, 1e-6 * (1 + std::fabs(da)));
        EXPECT_NEAR(src.deriv(1), di, 1e-6 * (1 + std::fabs(di)));
    }
}

TEST(equation, control_free_expression_skips_derivatives) {
    auto f = equation("if(v(a)>1,5,7)");
    sources_test::controlled_source src(*f);
    src.setup();
    EXPECT_NE(f->status & function::evControlFree, 0U);
    EXPECT_DOUBLE_EQ(src.evaluate({2.0}), 5.0);
    EXPECT_DOUBLE_EQ(src.deriv(0), 0.0);
    EXPECT_DOUBLE_EQ(src.evaluate({0.0}), 7.0);
    EXPECT_TRUE(f->is_const_if());

    // No controls at all.
    auto g = equation("2*3+1");
    sources_test::controlled_source src2(*g);
    src2.setup();
    EXPECT_NE(g->status & function::evControlFree, 0U);
    EXPECT_EQ(src2.count(), 0U);
    EXPECT_DOUBLE_EQ(src2.evaluate({}), 7.0);

    testing::internal::CaptureStdout();
    f->print_parameters();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function_equation: \n  expression = if(v(a)>1,5,7)\n  has derivatives? false\n");
}

TEST(equation, coeff_key_wins_and_a_text_coeff_leaves_it_empty) {
    granite::circuit::expansion::function r = equation_record("v(a)*2");
    r.parameters.set_param("coeff", std::string("not an expression"), false);
    function_equation f(r);
    EXPECT_EQ(f.expression.get_text(), "");
    function_equation g(equation_record("v(a)*3", "coeff"));
    EXPECT_EQ(g.expression.get_text(), "v(a)*3");
}

TEST(equation, runtime_value_follows_the_device_input_time) {
    auto f = equation("v(a)+2*time");
    sources_test::controlled_source src(*f);
    src.setup();
    EXPECT_NE(f->status & function::evRuntimeValue, 0U);
    EXPECT_DOUBLE_EQ(src.evaluate({1.0}, 3.0), 7.0);
    EXPECT_DOUBLE_EQ(src.deriv(0), 1.0);
    EXPECT_DOUBLE_EQ(f->eval(0.5), 2.0);
}

TEST(equation, branch_change_is_located_by_the_crossing_search) {
    // v(a) ramps as 1e6*t: the conditional switches where v(a) = 1, at t = 1 us.
    auto f = equation("if(v(a)>1,v(a),2*v(a))");
    sources_test::controlled_source src(*f);
    src.setup();
    EXPECT_EQ(f->status & function::evControlFree, 0U);
    src.evaluate({0.0});
    src.accept(0.0);
    // Two values without a branch record are the same branch; after evaluating on the
    // tracked path both records exist.
    EXPECT_FALSE(src.step({0.5}, 0.5e-6));
    EXPECT_DOUBLE_EQ(f->get_result(), 1.0);
    src.accept(0.5e-6);
    EXPECT_DOUBLE_EQ(f->get_last_accepted_result(), 1.0);
    EXPECT_TRUE(src.step({2.0}, 2e-6));
    EXPECT_NEAR(src.cross.lower_time, 1e-6, 2e-12);
    EXPECT_NEAR(src.cross.upper_time, 1e-6, 2e-12);
    EXPECT_LE(src.cross.lower_time, src.cross.upper_time);
    // The source's values are back in place after the search.
    EXPECT_DOUBLE_EQ(src.values[0], 2.0);
}

TEST(equation, accept_with_no_controls_still_records_time_and_reference) {
    auto f = equation("5");
    sources_test::controlled_source src(*f);
    src.setup();
    src.evaluate({});
    src.accept(1e-9);
    ASSERT_EQ(src.cross.accepted_times.size(), 1U);
    EXPECT_DOUBLE_EQ(src.cross.accepted_times[0], 1e-9);
    ASSERT_TRUE(src.cross.last_value.is_real());
    EXPECT_DOUBLE_EQ(src.cross.last_value.get_double(), 5.0);
}

TEST(crossing_tracker, keeps_the_last_accepted_times_only) {
    // A conditional of a ramp v(a) = 1e3 t accepted at 1000 points of 1 us: the tracker holds
    // the last three times however long the run (it held every one, 8 bytes a point and source,
    // and its memory report grew with them), and the crossing after them is still located from
    // the last accepted point.
    struct row {
        char const* why;
        std::unique_ptr<function> f;
    };
    row rows[2];
    rows[0] = {"equation", equation("if(v(a)>1.5,v(a),2*v(a))")};
    rows[1] = {"conditional",
               std::make_unique<function_if>(granite::expression("if(v(a)>1.5,1,0)"))};
    for (auto& r : rows) {
        SCOPED_TRACE(r.why);
        sources_test::controlled_source src(*r.f);
        src.setup();
        std::uint64_t at_ten = 0;
        for (int k = 0; k <= 1000; ++k) {
            double const t = k * 1e-6;
            src.evaluate({1e3 * t}, t);
            src.accept(t);
            if (k == 10)
                at_ten = src.cross.get_mem_usage();
        }
        EXPECT_EQ(src.cross.accepted_times,
                  (std::vector<double>{998 * 1e-6, 999 * 1e-6, 1000 * 1e-6}));
        EXPECT_EQ(src.cross.get_mem_usage(), at_ten);
        EXPECT_TRUE(src.step({2.0}, 2e-3)); // 1 V at 1 ms to 2 V at 2 ms: 1.5 V at 1.5 ms
        EXPECT_NEAR(src.cross.lower_time, 1.5e-3, 2e-12);
        EXPECT_NEAR(src.cross.upper_time, 1.5e-3, 2e-12);
    }
}

TEST(equation, constant_conditional_shapes) {
    struct row {
        char const* text;
        bool expected;
        char const* why;
    } const rows[] = {
        {"if(v(x)>2,1,0)", true, "two constant branches"},
        {"(if(v(x)>2,1,0))", true, "wrapped in one pair of parentheses"},
        {"if(v(x)>2,v(x),0)", false, "a branch depends on the control"},
        {"if(max(v(x),v(y))>1,1,0)", false, "a comma in the condition gives four parts"},
        {"(v(x)>2)*3", false, "opens with a parenthesis closed before the end"},
        {"v(x)*0", false, "no conditional"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto f = equation(r.text);
        sources_test::controlled_source src(*f);
        src.setup();
        EXPECT_EQ(f->is_const_if(), r.expected);
    }
}

TEST(if_function, evaluates_only_the_condition_and_exact_one_is_true) {
    granite::expression e("(if(v(a)>th,hi,lo))");
    e.set_variable("th", 1.5);
    e.set_variable("hi", 4.0);
    e.set_variable("lo", -2.0);
    function_if f(e);
    EXPECT_DOUBLE_EQ(f.true_value, 4.0);
    EXPECT_DOUBLE_EQ(f.false_value, -2.0);
    sources_test::controlled_source src(f);
    src.setup();
    EXPECT_EQ(src.voltage_names, std::vector<std::string>{"a"});
    EXPECT_DOUBLE_EQ(src.evaluate({2.0}), 4.0);
    EXPECT_DOUBLE_EQ(src.deriv(0), 0.0);
    EXPECT_DOUBLE_EQ(src.evaluate({1.0}), -2.0);
    EXPECT_DOUBLE_EQ(src.evaluate({1.5}), -2.0); // the threshold itself is not above it

    // Only exactly 1 selects the true value.
    granite::expression raw("if(v(a)*2,7,8)");
    function_if g(raw);
    sources_test::controlled_source src2(g);
    src2.setup();
    EXPECT_DOUBLE_EQ(src2.evaluate({0.5}), 7.0);
    EXPECT_DOUBLE_EQ(src2.evaluate({1.0}), 8.0);
    EXPECT_DOUBLE_EQ(src2.evaluate({std::numeric_limits<double>::quiet_NaN()}), 8.0);
}

TEST(if_function, value_change_is_located_and_nan_always_changes) {
    granite::expression e("if(v(a)>1,1,0)");
    function_if f(e);
    sources_test::controlled_source src(f);
    src.setup();
    src.evaluate({0.0});
    src.accept(0.0);
    EXPECT_FALSE(f.is_branch_changed());
    EXPECT_TRUE(src.step({3.0}, 3e-6)); // v(a) = 1e6 t passes 1 at 1 us
    EXPECT_NEAR(src.cross.upper_time, 1e-6, 2e-12);
    EXPECT_NEAR(src.cross.lower_time, 1e-6, 2e-12);
    f.result = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(f.is_branch_changed());
}

TEST(if_function, short_texts_throw_out_of_range) {
    // Two comma-separated parts: no false branch to take.
    EXPECT_THROW(function_if(granite::expression("max(a,1)")), std::out_of_range);
}

// p0 + p1 x1 + ... for the given dimension: the record of a netlist polynomial with node
// controls (ctrl<i>p, ctrl<i>n) or source controls (ctrl<i>).
granite::circuit::expansion::function poly_record(int dim, std::vector<double> const& p,
                                                  std::vector<std::string> const& kinds) {
    granite::circuit::expansion::function r;
    r.name = "poly";
    r.parameters.set_param("dimension", static_cast<double>(dim), false);
    r.parameters.set_param("num_coeff", static_cast<double>(p.size()), false);
    for (std::size_t k = 0; k < p.size(); ++k)
        r.parameters.set_param("p" + std::to_string(k), p[k], false);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        std::string const key = "ctrl" + std::to_string(i + 1);
        if (kinds[i] == "v") {
            r.parameters.set_param(key + "p", "p" + std::to_string(i + 1), false);
            r.parameters.set_param(key + "n", "n" + std::to_string(i + 1), false);
        } else {
            r.parameters.set_param(key, "v" + std::to_string(i + 1), false);
        }
    }
    return r;
}

TEST(polynomial, two_and_three_dimensions_follow_the_spice_term_order) {
    std::vector<double> const p2 = {1.5, 2, -3, 0.5, 7, -1.25};
    function_poly f2(poly_record(2, p2, {"i", "i"}));
    sources_test::controlled_source s2(f2);
    s2.setup();
    EXPECT_EQ(s2.status.state, 0);
    double const x1 = 0.7;
    double const x2 = -1.9;
    EXPECT_NEAR(s2.evaluate({x1, x2}),
                1.5 + 2 * x1 - 3 * x2 + 0.5 * x1 * x1 + 7 * x1 * x2 - 1.25 * x2 * x2, 1e-13);
    EXPECT_NEAR(s2.deriv(0), 2 + x1 + 7 * x2, 1e-13);
    EXPECT_NEAR(s2.deriv(1), -3 + 7 * x1 - 2.5 * x2, 1e-13);

    std::vector<double> const p3 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    function_poly f3(poly_record(3, p3, {"i", "i", "i"}));
    double const x[] = {0.3, -1.1, 2.0};
    double const expected = 1 + 2 * x[0] + 3 * x[1] + 4 * x[2] + 5 * x[0] * x[0] + 6 * x[0] * x[1] +
                            7 * x[0] * x[2] + 8 * x[1] * x[1] + 9 * x[1] * x[2] + 10 * x[2] * x[2];
    EXPECT_NEAR(f3.eval(std::vector<double>(x, x + 3)), expected, 1e-12);
    EXPECT_NEAR(f3.deriv(x, 2), 4 + 7 * x[0] + 9 * x[1] + 20 * x[2], 1e-12);
}

TEST(polynomial, term_walk_of_two_and_three_controls) {
    struct row {
        int n;
        std::vector<std::vector<int>> terms;
    } const rows[] = {
        {2, {{1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {3, 0}, {2, 1}, {1, 2}, {0, 3}, {4, 0}}},
        {3,
         {{1, 0, 0},
          {0, 1, 0},
          {0, 0, 1},
          {2, 0, 0},
          {1, 1, 0},
          {1, 0, 1},
          {0, 2, 0},
          {0, 1, 1},
          {0, 0, 2},
          {3, 0, 0},
          {2, 1, 0},
          {2, 0, 1},
          {1, 2, 0},
          {1, 1, 1}}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.n);
        std::vector<int> e(static_cast<std::size_t>(r.n), 0);
        for (auto const& t : r.terms) {
            function_poly::eval_next_power(e.data(), r.n);
            EXPECT_EQ(e, t);
        }
    }
}

TEST(polynomial, node_controls_give_opposite_derivative_pairs_and_mixed_controls_line_up) {
    // 3 + 2 x + 0.5 x^2 with x = v(p1) - v(n1).
    function_poly f(poly_record(1, {3, 2, 0.5}, {"v"}));
    sources_test::controlled_source src(f);
    src.setup();
    EXPECT_EQ(src.voltage_names, (std::vector<std::string>{"p1", "n1"}));
    EXPECT_DOUBLE_EQ(src.evaluate({1.5, -0.5}), 3 + 4 + 2);
    EXPECT_DOUBLE_EQ(src.deriv(0), 4.0);
    EXPECT_DOUBLE_EQ(src.deriv(1), -4.0);

    // Control 1 a current, control 2 a voltage: the source lays the voltages first.
    function_poly m(poly_record(2, {0, 1, 10, 0, 100}, {"i", "v"}));
    sources_test::controlled_source sm(m);
    sm.setup();
    ASSERT_EQ(sm.voltage_names, (std::vector<std::string>{"p2", "n2"}));
    ASSERT_EQ(sm.current_names, (std::vector<std::string>{"v1"}));
    double const i1 = 0.25;
    double const v2 = 3.0 - 1.0;
    EXPECT_DOUBLE_EQ(sm.evaluate({3.0, 1.0, i1}), i1 + 10 * v2 + 100 * i1 * v2);
    EXPECT_DOUBLE_EQ(sm.deriv(2), 1 + 100 * v2);  // the current's cell
    EXPECT_DOUBLE_EQ(sm.deriv(0), 10 + 100 * i1); // the voltage pair
    EXPECT_DOUBLE_EQ(sm.deriv(1), -(10 + 100 * i1));
}

TEST(polynomial, counts_terms_and_one_dimensional_forms) {
    EXPECT_LT(function_poly::eval_term(-2.0, 5), 0.0);
    EXPECT_DOUBLE_EQ(function_poly::eval_term(-2.0, 5), -32.0);
    EXPECT_DOUBLE_EQ(function_poly::eval_term(-2.0, 6), 64.0);
    EXPECT_DOUBLE_EQ(function_poly::eval_term(0.0, 0), 1.0);
    EXPECT_DOUBLE_EQ(function_poly::eval_term(0.0, 7), 0.0);

    // One coefficient: the constant, derivatives 0.
    function_poly c(poly_record(1, {2.5}, {"i"}));
    sources_test::controlled_source src(c);
    src.setup();
    EXPECT_DOUBLE_EQ(src.evaluate({9.0}), 2.5);
    EXPECT_DOUBLE_EQ(src.deriv(0), 0.0);

    // The capacitor's form: C(x) = 1 + 2x + 3x^2, charge x + x^2 + x^3.
    function_poly cap;
    EXPECT_EQ(cap.type, function::evNone);
    cap.coefficients = {1, 2, 3};
    EXPECT_DOUBLE_EQ(cap.eval(2.0), 17.0);
    EXPECT_DOUBLE_EQ(cap.deriv(2.0), 14.0);
    EXPECT_DOUBLE_EQ(cap.integral(2.0), 14.0);
}

TEST(polynomial, bad_forms_are_refused) {
    // No dimension: one dimension without a control; the source's set-up fails.
    granite::circuit::expansion::function bare;
    bare.name = "poly";
    function_poly f(bare);
    sources_test::controlled_source src(f);
    src.status.state = granite::status::evWarning;
    src.setup();
    EXPECT_EQ(src.status.state, granite::status::evError);
    // A fatal state stays fatal.
    function_poly g(poly_record(2, {1, 2, 3}, {"i"}));
    sources_test::controlled_source src2(g);
    src2.status.state = granite::status::evFatal;
    src2.setup();
    EXPECT_EQ(src2.status.state, granite::status::evFatal);

    // A missing coefficient is a message at creation, not an out-of-range error later.
    voltaic_test::message_capture seen;
    auto r = poly_record(1, {1, 2, 3}, {"i"});
    r.parameters.set_param("num_coeff", 4.0, false);
    function_poly h(r);
    EXPECT_NE(h.status & function::evCreateFailed, 0U);
    ASSERT_EQ(seen.lines(), std::vector<std::string>{"vlt/error FUNCTION-14 P3|POLY"});

    // A dimension below 1 is refused by the dialect check.
    function_poly z(poly_record(0, {1}, {}));
    EXPECT_TRUE(z.check_error("e1", granite::language::evIdVoltaic3));
    EXPECT_EQ(seen.lines().back(), "vlt/error FUNCTION-31 e1|DIMENSION|0");
}

} // namespace
