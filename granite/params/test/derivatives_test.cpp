// Derivative lists built by the rules, evaluated on a grid of points and compared with the
// analytic derivative and with central finite differences of the value list.
#include "granite/params/expression_impl/history_function.h"

#include "granite/params/expression.h"
#include "support/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using granite::expression_tables;
using granite::expression_value;
using lang = granite::expression_tables::et_language;

struct point_result {
    double value;
    double dx;
    double dy;
};

// A text compiled by the expression object in x and y, both independent, evaluated at any
// point through storage bound by pointer; fused: with the optimiser's fused operations.
class compiled_xy {
public:
    // The dialect is set before the text because the same text compiles differently by dialect:
    // log(x) is the natural logarithm in V4 and base 10 in IsSpice. The names must be marked
    // before derivatives are enabled, since the marks decide which derivative lists there are.
    compiled_xy(std::string const& text, lang language, bool fused = false) {
        e_.language = language;
        e_.set_expstr(text);
        // Registered first, so that a text without one of them still has both derivatives.
        e_.find_param("x");
        e_.find_param("y");
        // The returned index is what at() later passes to eval. Index 0 is the value itself, so
        // the first marked name gets 1 and the second 2.
        kx_ = e_.mark_param_independent("x");
        ky_ = e_.mark_param_independent("y");
        e_.enable_derivatives(fused);
        // The expression keeps the addresses of these two members, so the object must stay where
        // it was constructed. check() holds it as a local and neither copies nor moves it.
        e_.set_variable_ptr("x", &x_);
        e_.set_variable_ptr("y", &y_);
    }

    // Writing the members is enough to move the point, because the evaluator reads the bound
    // doubles again at each evaluation. No call on the expression is needed in between.
    point_result at(double x, double y) {
        x_ = x;
        y_ = y;
        // A result that is not real is reported here but does not stop the test; the reading goes
        // on with whatever get_double gives.
        auto read = [&](std::uint64_t k) {
            expression_value const* v = e_.eval(k);
            EXPECT_TRUE(v->is_real());
            return v->get_double();
        };
        // Brace initialisation runs left to right, so the value is evaluated first, then d/dx,
        // then d/dy. The three numbers are copied out before the reference comparison touches the
        // expression.
        point_result const p{read(0), read(kx_), read(ky_)};
        granite_test::expect_matches_reference(e_);
        return p;
    }

    // Goes through at(), so the shifted points of the finite differences are checked against the
    // reference as well, derivatives included.
    [[nodiscard]] double value(double x, double y) { return at(x, y).value; }

private:
    granite::expression e_;
    std::uint64_t kx_ = 0;
    std::uint64_t ky_ = 0;
    double x_ = 0.0;
    double y_ = 0.0;
};

using derivative = std::function<std::pair<double, double>(double x, double y)>;

// One text with the points to try it at. The grid is the full product of xs and ys, and analytic
// returns the pair d/dx, d/dy.
struct row {
    char const* text;
    lang language;
    std::vector<double> xs;
    std::vector<double> ys;
    derivative analytic;
    bool finite_differences; // false where the lists are by design not the derivative
};

// The tolerance is absolute below 1 and relative above it: an expected 0 allows 1e-9, an expected
// 200 allows 2e-7.
void expect_close(double actual, double expected, char const* what) {
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

// Runs the whole grid twice, with and without fused operations, so that an optimised list has to
// meet the same expectations as the plain one.
void check(row const& r) {
    for (bool fused : {false, true}) {
        compiled_xy f(r.text, r.language, fused);
        for (double x : r.xs) {
            for (double y : r.ys) {
                SCOPED_TRACE(std::string(r.text) + (fused ? " fused" : "") +
                             " at x=" + std::to_string(x) + ", y=" + std::to_string(y));
                point_result const p = f.at(x, y);
                auto const [ax, ay] = r.analytic(x, y);
                expect_close(p.dx, ax, "analytic d/dx");
                expect_close(p.dy, ay, "analytic d/dy");
                if (r.finite_differences) {
                    // The step grows with the coordinate, so that it does not vanish in rounding
                    // for large values: x = 2.6 gives 2.6e-6, while x = -0.4 keeps the minimum of
                    // 1e-6.
                    double const hx = 1e-6 * std::max(1.0, std::fabs(x));
                    double const hy = 1e-6 * std::max(1.0, std::fabs(y));
                    // Both sides are evaluated through the same storage, which moves the bound x
                    // and y. That does not disturb p, a copy taken before the shifts.
                    double const fdx = (f.value(x + hx, y) - f.value(x - hx, y)) / (2 * hx);
                    double const fdy = (f.value(x, y + hy) - f.value(x, y - hy)) / (2 * hy);
                    // The tolerance is far wider than the analytic one because subtracting two
                    // nearly equal values loses digits. A slope of 50 allows 5e-4.
                    EXPECT_NEAR(p.dx, fdx, 1e-5 * std::max(1.0, std::fabs(fdx)))
                        << "finite difference d/dx";
                    EXPECT_NEAR(p.dy, fdy, 1e-5 * std::max(1.0, std::fabs(fdy)))
                        << "finite difference d/dy";
                }
            }
        }
    }
}

constexpr lang V4 = expression_tables::evLangVoltaic4;
// Neither grid holds 0, because expected values divide by x or y or take the logarithm of |x|.
// Negative values are there on purpose for the sign rules of the power functions.
std::vector<double> const any_x = {-1.7, -0.4, 0.3, 1.1, 2.6};
std::vector<double> const any_y = {-2.2, 0.7, 1.9};
std::vector<double> const positive = {0.2, 0.9, 1.7, 3.4};
// Strictly inside -1 and 1, since the derivatives of asin, acos and atanh grow without bound at
// the ends.
std::vector<double> const unit = {-0.8, -0.3, 0.1, 0.6};
// A single y for texts in which y does not occur; their expected d/dy is 0 wherever it is taken.
std::vector<double> const one_y = {0.5};

TEST(derivatives, operators) {
    row const rows[] = {
        {"x+y", V4, any_x, any_y,
         [](double, double) {
             return std::pair{1.0, 1.0};
         },
         true},
        {"x-y", V4, any_x, any_y,
         [](double, double) {
             return std::pair{1.0, -1.0};
         },
         true},
        {"-x*y", V4, any_x, any_y,
         [](double x, double y) {
             return std::pair{-y, -x};
         },
         true},
        {"x*y*x", V4, any_x, any_y,
         [](double x, double y) {
             // x occurs twice, so the product rule has to add both contributions: y*x + x*y. At x
             // = 1.1, y = 0.7 that is 1.54, and d/dy is 1.21.
             return std::pair{2 * x * y, x * x};
         },
         true},
        {"x/y", V4, any_x, any_y,
         [](double x, double y) {
             return std::pair{1 / y, -x / (y * y)};
         },
         true},
        {"2(x)y", V4, any_x, any_y,
         [](double x, double y) {
             // Neighbouring factors without an operator multiply, so the text means 2*x*y.
             return std::pair{2 * y, 2 * x};
         },
         true},
        {"x**y", V4, positive, any_y,
         [](double x, double y) {
             return std::pair{y * std::pow(x, y - 1), std::pow(x, y) * std::log(x)};
         },
         true},
        {"x**3", V4, any_x, one_y,
         [](double x, double) {
             // The grid includes negative bases, where the general power rule's log(x) does not
             // exist. A constant exponent has to get by without it: x = -1.7 must give 3 * 2.89 =
             // 8.67.
             return std::pair{3 * x * x, 0.0};
         },
         true},
        {"(-x)**3", V4, any_x, one_y,
         [](double x, double) {
             return std::pair{-3 * x * x, 0.0};
         },
         true},
        {"2**x", V4, any_x, one_y,
         [](double x, double) {
             return std::pair{std::pow(2, x) * std::log(2.0), 0.0};
         },
         true},
        {"x**0", V4, any_x, one_y,
         [](double, double) {
             // A zero exponent makes the value constant, so both derivatives must be exactly flat
             // for negative bases too.
             return std::pair{0.0, 0.0};
         },
         true},
        {"pow(x,y)", expression_tables::evLangSpectre, positive, any_y,
         [](double x, double y) {
             return std::pair{y * std::pow(x, y - 1), std::pow(x, y) * std::log(x)};
         },
         true},
        {"x**y", expression_tables::evLangPspice, any_x, any_y,
         [](double x, double y) {
             // Pspice raises |x| to y. Dividing by the signed x puts the sign back into the slope:
             // x = -2, y = 2 would give 2 * 4 / -2 = -4.
             return std::pair{y * std::pow(std::fabs(x), y) / x,
                              std::pow(std::fabs(x), y) * std::log(std::fabs(x))};
         },
         true},
        {"x^y", expression_tables::evLangIsSpice, any_x, any_y,
         [](double x, double y) {
             return std::pair{y * std::pow(std::fabs(x), y) / x,
                              std::pow(std::fabs(x), y) * std::log(std::fabs(x))};
         },
         true},
    };
    for (auto const& r : rows) {
        check(r);
    }
}

TEST(derivatives, elementary_functions) {
    // Turns a derivative in x into the pair the rows need, with 0 for d/dy. The inner function is
    // captured by copy because the returned one outlives this call.
    auto only_x = [](std::function<double(double)> d) {
        return [d](double x, double) { return std::pair{d(x), 0.0}; };
    };
    // acosh needs x above 1, and its derivative divides by sqrt(x*x - 1), which is 0 at 1.
    std::vector<double> const above_one = {1.2, 2.0, 3.5};
    // abs and sgn have a kink or a jump at 0, and db has no finite value there. The points stay
    // far enough away that a finite difference does not straddle it.
    std::vector<double> const nonzero = {-3.0, -0.5, 0.5, 3.0};
    // Inside plus and minus pi/2 (about 1.57), where the cosine reaches 0 and tan has its poles.
    std::vector<double> const moderate = {-1.1, -0.2, 0.4, 1.2};
    double const ln10 = std::log(10.0);
    row const rows[] = {
        {"sin(x*y)", V4, any_x, any_y,
         [](double x, double y) {
             return std::pair{y * std::cos(x * y), x * std::cos(x * y)};
         },
         true},
        {"cos(x)", V4, any_x, one_y, only_x([](double x) { return -std::sin(x); }), true},
        {"tan(x)", V4, moderate, one_y,
         only_x([](double x) { return 1 / (std::cos(x) * std::cos(x)); }), true},
        {"asin(x)", V4, unit, one_y, only_x([](double x) { return 1 / std::sqrt(1 - x * x); }),
         true},
        {"acos(x)", V4, unit, one_y, only_x([](double x) { return -1 / std::sqrt(1 - x * x); }),
         true},
        {"atan(x)", V4, any_x, one_y, only_x([](double x) { return 1 / (1 + x * x); }), true},
        {"arctan(x)", expression_tables::evLangPspice, any_x, one_y,
         only_x([](double x) { return 1 / (1 + x * x); }), true},
        {"sinh(x)", V4, any_x, one_y, only_x([](double x) { return std::cosh(x); }), true},
        {"cosh(x)", V4, any_x, one_y, only_x([](double x) { return std::sinh(x); }), true},
        {"tanh(x)", V4, any_x, one_y,
         only_x([](double x) { return 1 / (std::cosh(x) * std::cosh(x)); }), true},
        {"asinh(x)", V4, any_x, one_y, only_x([](double x) { return 1 / std::sqrt(1 + x * x); }),
         true},
        {"acosh(x)", V4, above_one, one_y,
         only_x([](double x) { return 1 / std::sqrt(x * x - 1); }), true},
        {"atanh(x)", V4, unit, one_y, only_x([](double x) { return 1 / (1 - x * x); }), true},
        {"exp(x*y)", V4, any_x, any_y,
         [](double x, double y) {
             return std::pair{y * std::exp(x * y), x * std::exp(x * y)};
         },
         true},
        {"log(x)", V4, positive, one_y, only_x([](double x) { return 1 / x; }), true},
        {"ln(x)", V4, positive, one_y, only_x([](double x) { return 1 / x; }), true},
        {"log10(x)", V4, positive, one_y, only_x([ln10](double x) { return 1 / (x * ln10); }),
         true},
        {"log(x)", expression_tables::evLangIsSpice, positive, one_y,
         only_x([ln10](double x) { return 1 / (x * ln10); }), true},
        {"sqrt(x)", V4, positive, one_y, only_x([](double x) { return 0.5 / std::sqrt(x); }), true},
        {"abs(x)", V4, nonzero, one_y, only_x([](double x) { return x < 0 ? -1.0 : 1.0; }), true},
        {"sgn(x)", V4, nonzero, one_y, only_x([](double) { return 0.0; }), true},
        {"db(x)", V4, nonzero, one_y,
         only_x([ln10](double x) { return 20 / (std::fabs(x) * ln10); }), true},
        {"real(x)", V4, any_x, one_y, only_x([](double) { return 1.0; }), true},
        {"imag(x)", V4, any_x, one_y, only_x([](double) { return 0.0; }), true},
        {"phase(x)", V4, any_x, one_y, only_x([](double) { return 0.0; }), true},
        {"mag(x)", V4, positive, one_y, only_x([](double) { return 1.0; }), true},
        // The list of mag applies the conversion to the derivative (mag(dx)), not the chain
        // rule: for a negative x it gives +1.
        {"mag(x)", V4, {-2.0, -0.5}, one_y, only_x([](double) { return 1.0; }), false},
    };
    for (auto const& r : rows) {
        check(r);
    }
}

TEST(derivatives, two_argument_functions) {
    std::vector<double> const nonzero = {-2.5, -0.6, 0.7, 1.9};
    row const rows[] = {
        {"atan2(x,y)", V4, any_x, any_y,
         [](double x, double y) {
             // The quadrant adds a constant to atan(x/y), so the derivative of the plain
             // arctangent serves for negative y too. With x = 1, y = 2, q is 1.25 and the pair is
             // 0.4 and -0.2.
             double const q = 1 + (x / y) * (x / y);
             return std::pair{(1 / y) / q, (-x / (y * y)) / q};
         },
         true},
        {"pwr(x,y)", V4, nonzero, any_y,
         [](double x, double y) {
             // In this dialect pwr is |x| to the power y, and dividing by the signed x makes the
             // slope negative on the left side for a positive y.
             double const p = std::pow(std::fabs(x), y);
             return std::pair{p * y / x, p * std::log(std::fabs(x))};
         },
         true},
        {"pwrs(x,y)", V4, nonzero, any_y,
         [](double x, double y) {
             // pwrs gives the power the sign of x. The factor s cancels the sign of the division
             // by x, so x = -2, y = 2 would give -1 * 4 * 2 / -2 = 4.
             double const s = x < 0 ? -1.0 : 1.0;
             double const p = std::pow(std::fabs(x), y);
             return std::pair{s * p * y / x, s * p * std::log(std::fabs(x))};
         },
         true},
        {"pwr(x,y)", expression_tables::evLangVoltaic3, nonzero, any_y,
         [](double x, double y) {
             // The same text as the first pwr row, but this dialect computes the signed power, so
             // for a negative x the expected derivatives have the opposite sign.
             double const s = x < 0 ? -1.0 : 1.0;
             double const p = std::pow(std::fabs(x), y);
             return std::pair{s * p * y / x, s * p * std::log(std::fabs(x))};
         },
         true},
        {"sign(x,y)", V4, nonzero, any_y,
         [](double x, double y) {
             // The value is |x| with the sign of y: x = -2.5, y = 0.7 gives 2.5 and a slope of -1
             // in x. y matters through its sign alone, hence 0 away from y = 0.
             return std::pair{(y < 0 ? -1.0 : 1.0) * (x < 0 ? -1.0 : 1.0), 0.0};
         },
         true},
    };
    for (auto const& r : rows) {
        check(r);
    }
}

TEST(derivatives, selections_follow_the_chosen_argument) {
    // xs and ys share no value and avoid the constants 1.7 and 2, so there are no ties, and a
    // finite-difference step cannot cross from one choice to another.
    std::vector<double> const xs = {-1.0, 0.9, 1.3, 2.7};
    std::vector<double> const ys = {0.5, 1.1, 3.5};
    row const rows[] = {
        {"max(x,y)", V4, xs, ys,
         [](double x, double y) {
             return x >= y ? std::pair{1.0, 0.0} : std::pair{0.0, 1.0};
         },
         true},
        {"min(x,y,1.7)", V4, xs, ys,
         [](double x, double y) {
             // The exact comparison is sound because m is one of the three numbers unchanged. At x
             // = 2.7, y = 3.5 the constant 1.7 wins and both derivatives are 0.
             double const m = std::min({x, y, 1.7});
             return std::pair{m == x ? 1.0 : 0.0, m == y ? 1.0 : 0.0};
         },
         true},
        {"limit(x,y,2)", V4, xs, ys,
         [](double x, double y) {
             // The bounds may come in either order: y = 3.5 makes 2 the lower one and y the upper
             // one.
             double const lo = std::min(y, 2.0);
             double const hi = std::max(y, 2.0);
             // The result is the lower bound, which depends on y only if y is that bound. At x =
             // -1, y = 0.5 gives the pair 0, 1, and y = 3.5 gives 0, 0.
             if (x <= lo) {
                 return std::pair{0.0, y <= 2.0 ? 1.0 : 0.0};
             }
             if (x >= hi) {
                 return std::pair{0.0, y >= 2.0 ? 1.0 : 0.0};
             }
             return std::pair{1.0, 0.0};
         },
         true},
        {"if(x>y,x*x,y)", V4, xs, ys,
         [](double x, double y) {
             // The condition contributes nothing to the derivative; the chosen branch alone
             // counts.
             return x > y ? std::pair{2 * x, 0.0} : std::pair{0.0, 1.0};
         },
         true},
        {"x>y?sin(x):cos(y)", V4, xs, ys,
         [](double x, double y) {
             return x > y ? std::pair{std::cos(x), 0.0} : std::pair{0.0, -std::sin(y)};
         },
         true},
        {"x>y?sin(x):cos(y)", expression_tables::evLangSpectre, xs, ys,
         [](double x, double y) {
             return x > y ? std::pair{std::cos(x), 0.0} : std::pair{0.0, -std::sin(y)};
         },
         true},
        // The threshold conditional of IsSpice compares with 1.5.
        {"x?x*y:y", expression_tables::evLangIsSpice, xs, ys,
         [](double x, double y) {
             // x = 1.3 is not zero but lies below the threshold, so it selects y and gives 0, 1. x
             // = 2.7 selects x*y and gives y, x.
             return x >= 1.5 ? std::pair{y, x} : std::pair{0.0, 1.0};
         },
         true},
    };
    for (auto const& r : rows) {
        check(r);
    }
}

TEST(derivatives, functions_without_derivative_lists_read_zero) {
    // No point sits on a step of floor, int or round, and none of the products x*y is an integer,
    // so the finite differences of the stepwise rows are 0 as well. The rows marked false may have
    // a changing value: pow(x,2) has slope 3.2 at x = 1.6, yet its derivative reads 0.
    std::vector<double> const xs = {0.3, 1.6, 2.2};
    std::vector<double> const ys = {0.7, 1.4};
    auto zero = [](double, double) { return std::pair{0.0, 0.0}; };
    row const rows[] = {
        {"floor(x)", V4, xs, ys, zero, true},
        {"ceil(x*y)", V4, xs, ys, zero, true},
        {"int(x)", V4, xs, ys, zero, true},
        {"round(x)", V4, xs, ys, zero, true},
        {"select(x,y,2)", V4, xs, ys, zero, false},
        // No derivative lists by definition, whatever the value does:
        {"pow(x,2)", V4, xs, ys, zero, false},
        {"snap(x,y)", V4, xs, ys, zero, false},
        {"x%y", V4, xs, ys, zero, false},
        {"fmod(x,y)", V4, xs, ys, zero, false},
        {"x>y", V4, xs, ys, zero, false},
        {"x&&y", V4, xs, ys, zero, false},
        {"x&y", expression_tables::evLangIsSpice, xs, ys, zero, false},
    };
    for (auto const& r : rows) {
        check(r);
    }
}

TEST(derivatives, ddt_and_sdt_over_time) {
    granite::expression e("ddt(x*x)+sdt(3*x)");
    std::uint64_t const k = e.mark_param_independent("x");
    e.enable_derivatives(false);
    double x = 2.0;
    e.set_variable_ptr("x", &x);

    // Step 0: the value is 0, and so is its derivative (no 1/2e-16 factor).
    EXPECT_EQ(e.eval(0)->get_double(), 0.0);
    EXPECT_EQ(e.eval(k)->get_double(), 0.0);
    // Accepts step 0: x*x = 4 and 3*x = 6 become the previous inputs of the next step's formulas.
    e.advance_history();

    double const dt = 1e-3;
    e.set_time(dt);
    x = 2.5;
    double const v = e.eval(0)->get_double();
    // ddt is the difference quotient and sdt the trapezoid: 2.25 / 0.001 = 2250, plus 0.0005 *
    // (7.5 + 6) = 0.00675.
    double const expected_value = (2.5 * 2.5 - 4.0) / dt + 0.5 * dt * (3 * 2.5 + 3 * 2.0);
    EXPECT_NEAR(v, expected_value, 1e-9 * expected_value);
    double const d = e.eval(k)->get_double();
    // Only the current input depends on x; the accepted one is a constant. That leaves 2 * 2.5 /
    // 0.001 = 5000 from ddt and half the trapezoid, 0.0015, from sdt.
    EXPECT_NEAR(d, 2 * 2.5 / dt + 3 * dt / 2, 1e-9 * d);
    // Finite difference at the same time point: evaluation restarts from the accepted state.
    double const h = 1e-7;
    x = 2.5 + h;
    double const up = e.eval(0)->get_double();
    x = 2.5 - h;
    double const down = e.eval(0)->get_double();
    // The history is not advanced between the two evaluations, so both are measured from step 0
    // and their difference is due to x alone.
    EXPECT_NEAR(d, (up - down) / (2 * h), 1e-4 * d);
}

} // namespace
