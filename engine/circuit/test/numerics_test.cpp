// Quadrature, PCHIP interpolation and the crossing condition against closed forms, and the
// partial-update record's line.
#include "voltaic/circuit/cross.h"
#include "voltaic/circuit/integration.h"
#include "voltaic/circuit/interpolation.h"
#include "voltaic/circuit/node_dmu.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace voltaic::solver;

namespace {

// Adapts any callable to the integrand interface and counts evaluations, so a test can compare the
// integrator's own count with the calls really made.
struct fn : intfunc_base {
    explicit fn(std::function<double(double)> g) : f(std::move(g)) {}
    double eval(double x) override {
        ++calls;
        return f(x);
    }
    std::function<double(double)> f;
    int calls = 0;
};

// A table owning arrays made with new[], as the owner hands them over.
void fill(interpolation& t, std::vector<double> const& xs, std::vector<double> const& fs) {
    t.n = xs.size();
    t.x = new double[xs.size()];
    t.f = new double[xs.size()];
    // The derivatives are allocated but left unset. check_error computes them, so it has to
    // succeed before eval or any read of d.
    t.d = new double[xs.size()];
    std::copy(xs.begin(), xs.end(), t.x);
    std::copy(fs.begin(), fs.end(), t.f);
}

} // namespace

TEST(quadrature, closed_forms_by_every_method) {
    struct row {
        char const* what;
        std::function<double(double)> f;
        double a, b, exact;
    };
    row const rows[] = {
        {"x^2 on [0, 1]", [](double x) { return x * x; }, 0, 1, 1.0 / 3},
        {"exp on [0, 2]", [](double x) { return std::exp(x); }, 0, 2, std::exp(2.0) - 1},
        {"sin on [0, pi]", [](double x) { return std::sin(x); }, 0, std::numbers::pi, 2},
        {"Runge on [-3, 3]", [](double x) { return 1 / (1 + x * x); }, -3, 3, 2 * std::atan(3.0)},
        {"sqrt on [0, 1], steep at 0", [](double x) { return std::sqrt(x); }, 0, 1, 2.0 / 3},
        {"reversed limits", [](double x) { return x * x; }, 1, 0, -1.0 / 3},
    };
    // Each row runs under all three methods with a fresh integrator, because a call can change
    // members such as tolerance, status and end_weight.
    for (std::uint64_t method : {0u, 1u, 2u})
        for (auto const& r : rows) {
            SCOPED_TRACE(std::string(r.what) + ", method " + std::to_string(method));
            integration q;
            q.method = method;
            fn f(r.f);
            // One absolute bound serves every method and row, including the square root, whose
            // slope is unbounded at 0. Reversed limits must give the negated integral, here -1/3.
            EXPECT_NEAR(q.quad(f, r.a, r.b), r.exact, 2e-5);
            // The limit is kept as passed and not sorted: with reversed limits it is 0, the
            // smaller of the two.
            EXPECT_EQ(q.upper_limit, r.b);
        }
}

TEST(quadrature, smooth_integrands_end_with_status_ok) {
    for (std::uint64_t method : {0u, 1u, 2u}) {
        SCOPED_TRACE(method);
        integration q;
        q.method = method;
        fn f([](double x) { return x * x; });
        q.quad(f, 0, 1);
        EXPECT_EQ(q.status, integration::ok);
    }
}

// Equal limits must give exactly 0 under each method, and the status still tells the caller that
// no real interval was integrated.
TEST(quadrature, an_empty_interval_is_zero_and_too_short) {
    for (std::uint64_t method : {0u, 1u, 2u}) {
        SCOPED_TRACE(method);
        integration q;
        q.method = method;
        fn f([](double x) { return std::exp(x); });
        EXPECT_EQ(q.quad(f, 0.5, 0.5), 0.0);
        EXPECT_EQ(q.status, integration::interval_too_short);
    }
}

TEST(quadrature, recursive_simpson_counts_its_evaluations_against_the_budget) {
    integration q;
    fn line([](double x) { return 2 * x + 1; });
    q.quad(line, 0, 1);
    // The interval is cut into three panels, so 7 + 3 * 2 = 13. The next check ties the counter to
    // the calls the integrand saw.
    EXPECT_EQ(q.evaluations, 13u); // 7, then 2 per panel, each accepted at once
    EXPECT_EQ(line.calls, 13);

    // A budget the first step exceeds: the midpoint rule of the three panels.
    integration tight;
    // Seven is just what the opening evaluations use, so the first refinement goes over the budget
    // and the result falls back to one midpoint value per panel.
    tight.max_evaluations = 7;
    auto e = [](double x) { return std::exp(x); };
    fn f(e);
    double h = 0.13579;
    // The panels are [0, 2h], [2h, 1 - 2h] and [1 - 2h, 1], with midpoints h, 0.5 and 1 - h. Their
    // widths 0.27158, 0.45684 and 0.27158 add up to 1.
    double midpoint = 2 * h * e(h) + (1 - 4 * h) * e(0.5) + 2 * h * e(1 - h);
    EXPECT_DOUBLE_EQ(tight.quad(f, 0, 1), midpoint);
    EXPECT_EQ(tight.status, integration::budget_exhausted);
}

TEST(quadrature, recursive_simpson_end_weight_integrates_the_ramp) {
    for (auto const& g : std::vector<std::function<double(double)>>{
             [](double x) { return std::cos(5 * x); },
             [](double x) { return std::exp(-x * x) * 3; }}) {
        integration q;
        fn f(g);
        q.quad(f, 0, 1);
        // The integral of x over [0, 1] is 0.5. Both integrands must give it, because the weight
        // depends on where the panels lie and not on the values of the integrand.
        EXPECT_NEAR(q.end_weight, 0.5, 1e-12);
    }
    integration shifted;
    shifted.x0 = 0.5; // the ramp rises from 0.5 to 1: its integral over [0, 1] is 0.25
    fn f([](double x) { return x; });
    shifted.quad(f, 0, 1);
    // The panels of a linear integrand are accepted at once, so the kink at 0.5 falls inside
    // one coarse panel: close, not exact.
    EXPECT_NEAR(shifted.end_weight, 0.25, 2e-3);
    // The span is the length of the ramp, from x0 to the upper limit: 1 - 0.5.
    EXPECT_DOUBLE_EQ(shifted.span, 0.5);
}

TEST(quadrature, gander_gautschi_tolerances) {
    integration simpson;
    simpson.method = 1;
    simpson.tolerance = 1e-20;
    fn f([](double x) { return x * x; });
    simpson.quad(f, 0, 1);
    // A tolerance below about the double rounding unit cannot be met, so it is raised, and the
    // raised value is written back to the member.
    EXPECT_EQ(simpson.tolerance, 2.22e-16);

    // The Lobatto method loosens the tolerance whenever its two first estimates disagree
    // less than the coarse one does, and keeps it for the next call.
    integration lobatto;
    lobatto.method = 2;
    fn g([](double x) { return std::exp(3 * x); });
    lobatto.quad(g, 0, 1);
    double after_one = lobatto.tolerance;
    // This call starts from the tolerance the first one left behind and loosens it further. A
    // caller that reuses the object and wants the first accuracy has to set tolerance again.
    lobatto.quad(g, 0, 1);
    EXPECT_GT(after_one, 1e-6);
    EXPECT_GT(lobatto.tolerance, after_one);
}

TEST(quadrature, gander_gautschi_end_weight_of_a_step_at_zero) {
    integration simpson;
    simpson.method = 1;
    fn f([](double x) { return 1 + x * x; }); // Simpson is exact: the first step is the last
    EXPECT_NEAR(simpson.quad(f, 0, 1), 4.0 / 3, 1e-15);
    // With a single step over [0, 1] the points are 0.25 apart, and 14/45 of that spacing is the
    // end weight of the five-point Boole rule, about 0.0778.
    EXPECT_DOUBLE_EQ(simpson.end_weight, 0.25 * 1 * 14 / 45);

    integration away;
    away.method = 2;
    away.quad(f, 1, 2); // no step starts at 0
    EXPECT_EQ(away.end_weight, 0.0);
}

TEST(pchip, stated_derivatives_and_validation_messages) {
    interpolation t;
    fill(t, {0, 1, 2, 3}, {0, 1, 1, 0});
    ASSERT_TRUE(t.check_error());
    // The interval slopes are 1, 0 and -1. The three-point end formula gives (3 * 1 - 0) / 2 = 1.5
    // on the left and mirrors it on the right. An inner point next to a flat interval gets 0,
    // which prevents overshoot.
    EXPECT_DOUBLE_EQ(t.d[0], 1.5);
    EXPECT_DOUBLE_EQ(t.d[1], 0.0);
    EXPECT_DOUBLE_EQ(t.d[2], 0.0);
    EXPECT_DOUBLE_EQ(t.d[3], -1.5);

    struct row {
        std::vector<double> xs;
        char const* printed;
    };
    // The abscissas must rise strictly, so the equal pair 1, 1 is refused just like a falling one.
    // The check stops at the first bad pair, which is why the third row prints one line and not
    // two.
    row const bad[] = {
        {{0}, "size must be > 2\n"},
        {{0, 1, 1}, "x must in increasing order: 1 >= 1\n"},
        {{0, 2, 1, 0.5}, "x must in increasing order: 2 >= 1\n"}, // the first pair only
    };
    for (auto const& b : bad) {
        interpolation u;
        fill(u, b.xs, std::vector<double>(b.xs.size(), 0.0));
        voltaic_test::stdout_capture out;
        EXPECT_FALSE(u.pchip_check_error());
        EXPECT_EQ(out.text(), b.printed);
    }
}

TEST(pchip, two_points_give_the_straight_line_and_lines_stay_lines) {
    interpolation two;
    // Two points are enough: the slope is (6 - 2) / (3 - 1) = 2, and at 2.5 the value is 2 + 1.5 *
    // 2 = 5.
    fill(two, {1, 3}, {2, 6});
    ASSERT_TRUE(two.check_error());
    two.eval(2.5);
    EXPECT_DOUBLE_EQ(two.value, 5);
    EXPECT_DOUBLE_EQ(two.slope, 2);

    interpolation line;
    // Samples of 1 - 2x at uneven spacing, so a derivative formula that assumed equal intervals
    // would show up as a slope other than -2.
    fill(line, {0, 0.5, 2, 2.25, 4}, {1, 0, -3, -3.5, -7});
    ASSERT_TRUE(line.check_error());
    // 0.5 is itself a table point; the others lie inside the four intervals.
    for (double x : {0.1, 0.5, 1.3, 2.2, 3.9}) {
        line.eval(x);
        EXPECT_NEAR(line.value, 1 - 2 * x, 1e-14);
        EXPECT_NEAR(line.slope, -2, 1e-13);
    }
}

TEST(pchip, curve_passes_the_points_with_continuous_slopes_and_no_overshoot) {
    interpolation t;
    std::vector<double> const xs{0, 0.3, 1, 1.1, 2.5, 4};
    std::vector<double> const fs{0, 0.1, 0.9, 1.0, 1.0, 3}; // monotone, with a flat stretch
    fill(t, xs, fs);
    ASSERT_TRUE(t.check_error());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        t.eval(xs[i]);
        EXPECT_NEAR(t.value, fs[i], 1e-14) << "at point " << i;
        // At a table point the slope must equal the stored derivative whichever neighbouring
        // interval eval picks, and that is what makes the slope continuous.
        EXPECT_NEAR(t.slope, t.d[i], 1e-12) << "at point " << i;
    }
    // Starts below the smallest table value, so the first comparison passes. After that each value
    // may fall below the one before by no more than rounding.
    double prev = -1;
    for (double x = 0; x <= 4; x += 0.001) {
        t.eval(x);
        EXPECT_GE(t.value, prev - 1e-14) << "at " << x;
        prev = t.value;
        // Saved because the next eval overwrites both value and slope. The slope checked below is
        // therefore the one at x + 1e-7, compared with the forward difference over that same short
        // step.
        double v = t.value;
        t.eval(x + 1e-7);
        double numeric = (t.value - v) / 1e-7;
        EXPECT_NEAR(t.slope, numeric, 1e-4 + 1e-4 * std::fabs(numeric)) << "at " << x;
    }
    // The flat stretch stays flat.
    t.eval(1.8);
    // 1.8 lies between the points 1.1 and 2.5, which both hold 1.0. Exact flatness needs both end
    // derivatives to be 0.
    EXPECT_DOUBLE_EQ(t.value, 1.0);
}

TEST(pchip, outside_the_table_the_end_values_hold_with_zero_slope) {
    interpolation t;
    fill(t, {0, 1, 2}, {1, 3, 2});
    ASSERT_TRUE(t.check_error());
    t.eval(-1);
    EXPECT_EQ(t.value, 1);
    EXPECT_EQ(t.slope, 0);
    // The end points belong to the table: at 0 the slope is the stored derivative, while just
    // outside it drops to 0. The value is continuous there, the slope is not.
    t.eval(0);
    EXPECT_EQ(t.value, 1);
    EXPECT_EQ(t.slope, t.d[0]);
    t.eval(5);
    EXPECT_EQ(t.value, 2);
    EXPECT_EQ(t.slope, 0);
}

TEST(pchip, sign_table) {
    double const nan = std::nan("");
    struct row {
        double a, b, want;
    };
    row const rows[] = {{2, 3, 1}, {-2, -0.1, 1}, {2, -3, -1}, {-1, 4, -1},
                        {0, 3, 0}, {3, -0.0, 0},  {nan, 1, 0}, {1, nan, 0}};
    // The result is the sign of the product a * b: 1 for equal signs, -1 for opposite ones, and 0
    // as soon as either argument is zero, negative zero or NaN.
    for (auto const& r : rows)
        EXPECT_EQ(interpolation::pchip_sign(r.a, r.b), r.want) << r.a << " " << r.b;
}

TEST(crossing, built_in_condition_and_its_violation) {
    cross c;
    EXPECT_EQ(c.derivatives.size(), 1u);
    // A new condition already has its single entry, for unknown 2, with the placeholder slope 1.
    // The entry exists before the first evaluate, which then overwrites it.
    EXPECT_EQ(c.derivatives.at(2), 1.0);
    // Only x[2] matters to the built-in condition: at 2 it is zero, with slope 0.004.
    double const x[3] = {0, 0, 2};
    c.evaluate(x);
    EXPECT_NEAR(c.value, 0.0, 1e-18);
    EXPECT_DOUBLE_EQ(c.derivatives.at(2), 0.004);

    struct row {
        double value, last;
        bool violated;
    };
    // A violation is a change of side between last_value and value in either direction, provided
    // last_value was clearly off zero. The 5e-7 row changes side too, but it starts too close to
    // zero to count.
    row const rows[] = {
        {-0.001, 0.002, true}, {-0.001, 5e-7, false}, // the last value lies within the tolerance
        {0.003, -0.002, true}, {0.003, 0.002, false},
        {0.0, 0.002, true}, // zero counts as the negative side
    };
    for (auto const& r : rows) {
        // Both values are set by hand while x stays the same, so the outcome rests on the stored
        // values and not on a new evaluation.
        c.value = r.value;
        c.last_value = r.last;
        EXPECT_EQ(c.is_violated(x), r.violated) << r.value << " after " << r.last;
    }
}

TEST(crossing, best_step_lands_on_the_zero_of_the_quadratic) {
    cross c;
    c.previous_value = 1;
    c.last_value = 0.5;
    c.value = -0.5;
    // The first entry is the latest step and the second the one before it, so the three values lie
    // at times -1, 0 and 1.
    double const h[2] = {1, 1};
    double t = c.best_step(h);
    // The quadratic is 0.5 - 0.75t - 0.25t^2, and its zero solves t^2 + 3t - 2 = 0, giving t of
    // about 0.56. The estimate for the next step is twice that.
    EXPECT_NEAR(t, (std::sqrt(17.0) - 3) / 2, 1e-12);
    EXPECT_NEAR(c.step_estimate, 2 * t, 1e-12);

    // Unequal steps: the quadratic through the three points vanishes at the returned step.
    cross d;
    d.previous_value = -0.3;
    d.last_value = 0.2;
    d.value = -0.4;
    // The latest step is 0.5 and the earlier one 2, which puts the points at -2, 0 and 0.5.
    // Swapping the two entries would fit a different quadratic.
    double const k[2] = {0.5, 2};
    double s = d.best_step(k);
    auto q = [&](double tt) {
        // Lagrange through (-2, -0.3), (0, 0.2), (0.5, -0.4).
        double t0 = -2, t1 = 0, t2 = 0.5;
        return -0.3 * (tt - t1) * (tt - t2) / ((t0 - t1) * (t0 - t2)) +
               0.2 * (tt - t0) * (tt - t2) / ((t1 - t0) * (t1 - t2)) +
               -0.4 * (tt - t0) * (tt - t1) / ((t2 - t0) * (t2 - t1));
    };
    // The values 0.2 at 0 and -0.4 at 0.5 have opposite signs, so the root to return is the one
    // between them and not the quadratic's other root.
    EXPECT_GT(s, 0);
    EXPECT_LT(s, 0.5);
    EXPECT_NEAR(q(s), 0.0, 1e-12);
}

TEST(partial_update_record, printed_line) {
    // An arbitrary non-null address. It points to no object, so print may test it for null but
    // must not follow it.
    node_checker* some = reinterpret_cast<node_checker*>(0x10);
    struct row {
        node_dmu rec;
        char const* line;
    };
    // The third constructor argument decides what kcl_node prints; the second does not show in the
    // line. The lte checker is not set by the constructor here and has to be assigned, as it is
    // for b.
    node_dmu a(7, some, some);
    node_dmu b(3, some, nullptr);
    b.lte_checker = some;
    b.latent = true;
    b.slow = true;
    row const rows[] = {
        {a, "dmu node: index = 7 kcl_node=yes lte_node=no latent=no slow = no\n"},
        {b, "dmu node: index = 3 kcl_node=no lte_node=yes latent=yes slow = yes\n"},
    };
    for (auto const& r : rows) {
        voltaic_test::stdout_capture out;
        r.rec.print();
        EXPECT_EQ(out.text(), r.line);
    }
}
