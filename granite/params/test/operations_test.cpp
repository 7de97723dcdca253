#include "granite/params/expression_impl/auto_deriv_double.h"
#include "granite/params/expression_impl/exceptions.h"
#include "granite/params/expression_impl/term.h"
#include "granite/params/expression_impl/value_math.h"
#include "granite/params/expression_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <variant>
#include <vector>

namespace {

using granite::expression_branch;
using granite::expression_value;
using granite::expression_impl::term;
using granite::expression_impl::value_ptrs;
using F = term;
using cplx = std::complex<double>;

double const nan = std::numeric_limits<double>::quiet_NaN();
double const inf = std::numeric_limits<double>::infinity();

// An operand of a test row.
using operand =
    std::variant<double, cplx, std::string, granite::expression_impl::auto_deriv_double>;

expression_value cell_of(operand const& o) {
    if (auto const* d = std::get_if<double>(&o)) {
        return expression_value(*d);
    }
    if (auto const* z = std::get_if<cplx>(&o)) {
        return expression_value(*z);
    }
    if (auto const* s = std::get_if<std::string>(&o)) {
        return expression_value(*s);
    }
    return expression_value(std::get<granite::expression_impl::auto_deriv_double>(o));
}

// The result of applying one operation to operand cells; the result cell starts as the real 99
// so that "unchanged" shows.
struct outcome {
    expression_value result;
    std::string error; // "type:<label>:<kind>" or "mismatch:<label>" when the routine raised
};

outcome apply(term::et_function f, std::vector<operand> const& operands, bool track = false,
              std::vector<expression_branch> const& paths = {}) {
    std::size_t const n = operands.size();
    std::vector<expression_value> cells;
    cells.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        cells.push_back(cell_of(operands[i]));
        if (i < paths.size()) {
            cells.back().get_branch() = paths[i];
        }
    }
    value_ptrs vars;
    for (auto& c : cells) {
        vars.push_back(&c);
    }
    // [f][arg 1] .. [arg n][var 0] .. [var n-1]
    std::vector<term> slots(1 + 2 * n);
    slots[0] = term(f);
    for (std::size_t i = 1; i <= n; ++i) {
        slots[n + i] = term(std::uint64_t{i - 1});
        slots[i] = term(&slots[n + i]);
    }
    std::vector<expression_value> stack(n + 2);
    stack[0].set_double(99.0);
    std::vector<expression_value*> ptrs;
    for (auto& c : stack) {
        ptrs.push_back(&c);
    }
    outcome out;
    try {
        slots[0].eval(ptrs.data(), vars, track);
    } catch (granite::expression_impl::invalid_arg_type const& e) {
        out.error = e.what();
    } catch (granite::expression_impl::invalid_arg_mismatch const& e) {
        out.error = e.what();
    }
    out.result = stack[0];
    return out;
}

std::string type_error(char const* label, char const* kind) {
    return std::string("granite::expression_impl::invalid_arg_type: Invalid argument type \"") +
           kind + "\" to function \"" + label + "\"";
}

std::string mismatch_error(char const* label) {
    return std::string("granite::expression_impl::invalid_arg_mismatch: Invalid argument mismatch "
                       "to function \"") +
           label + "\"";
}

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b || std::fabs(a - b) <= 1e-14 * std::fabs(b) ||
           (b == 0.0 && std::fabs(a) <= 1e-15);
}

// What a row expects.
struct expect {
    enum { real, complex, unchanged, error } kind;
    cplx value;
    std::string error_text;
};

expect real(double x) {
    return {expect::real, {x, 0.0}, ""};
}
expect complex(cplx z) {
    return {expect::complex, z, ""};
}
expect unchanged() {
    return {expect::unchanged, {}, ""};
}
expect fails(std::string text) {
    return {expect::error, {}, std::move(text)};
}

struct row {
    term::et_function f;
    std::vector<operand> operands;
    expect expected;
    char const* why;
};

void check(row const& r) {
    SCOPED_TRACE(r.why);
    outcome const out = apply(r.f, r.operands);
    switch (r.expected.kind) {
    case expect::real:
        EXPECT_EQ(out.error, "");
        ASSERT_TRUE(out.result.is_real());
        EXPECT_TRUE(same(out.result.get_double(), r.expected.value.real()))
            << out.result.get_double() << " vs " << r.expected.value.real();
        break;
    case expect::complex:
        EXPECT_EQ(out.error, "");
        ASSERT_TRUE(out.result.is_complex());
        EXPECT_TRUE(same(out.result.get_complex().real(), r.expected.value.real()))
            << out.result.get_complex();
        EXPECT_TRUE(same(out.result.get_complex().imag(), r.expected.value.imag()))
            << out.result.get_complex();
        break;
    case expect::unchanged:
        EXPECT_EQ(out.error, "");
        ASSERT_TRUE(out.result.is_real());
        EXPECT_EQ(out.result.get_double(), 99.0);
        break;
    case expect::error:
        EXPECT_EQ(out.error, r.expected.error_text);
        break;
    }
}

granite::expression_impl::auto_deriv_double const ad;
std::string const text = "abc";

TEST(operations, arithmetic) {
    row const rows[] = {
        {F::evOpAdd, {1.0, 2.0}, real(3.0), "real sum"},
        {F::evOpAdd, {text, 1.0}, fails(type_error("+", "string")), "no text concatenation"},
        {F::evOpAdd,
         {cplx(1, 1), text},
         fails(type_error("+", "string")),
         "add tests text before complex"},
        {F::evOpAdd, {cplx(1, 1), 2.0}, complex({3, 1}), "complex sum"},
        {F::evOpAdd, {1.0, ad}, unchanged(), "a derivative operand"},
        {F::evOpSubtract,
         {cplx(1, 1), text},
         complex({1, 1}),
         "subtract tests complex first: text reads 0"},
        {F::evOpSubtract, {text, 1.0}, fails(type_error("-", "string")), "text difference"},
        {F::evOpMultiply, {cplx(1, 1), text}, complex({0, 0}), "complex times text is 0"},
        {F::evOpMultiply, {cplx(1, 2), cplx(3, 4)}, complex({-5, 10}), "complex product"},
        {F::evOpMultiply, {2.0, text}, fails(type_error("*", "string")), "text product"},
        {F::evOpDivide, {1.0, 0.0}, real(5e15), "zero divisor replaced by 2e-16"},
        {F::evOpDivide, {-1.0, 0.0}, real(-5e15), "negative over zero"},
        {F::evOpDivide, {6.0, 3.0}, real(2.0), "plain quotient"},
        {F::evOpDivide, {cplx(1, 0), cplx(0, 0)}, complex({5e15, 0}), "complex zero divisor"},
        {F::evOpDivide, {cplx(1, 2), cplx(3, 4)}, complex({0.44, 0.08}), "complex quotient"},
        {F::evOpDivide, {text, 1.0}, fails(type_error("/", "string")), "text quotient"},
        {F::evOpNegate, {2.0}, real(-2.0), "negation"},
        {F::evOpNegate, {cplx(1, -2)}, complex({-1, 2}), "complex negation"},
        {F::evOpNegate, {text}, fails(type_error("negate", "string")), "text negation"},
        {F::evOpSquare, {cplx(1, 2)}, complex({-3, 4}), "complex square"},
        {F::evOpSquare, {-3.0}, real(9.0), "square"},
        {F::evFunctionMod, {7.0, 3.0}, real(1.0), "remainder"},
        {F::evFunctionMod, {-7.0, 3.0}, real(-1.0), "remainder keeps the sign of a"},
        {F::evFunctionMod, {7.0, 0.0}, real(nan), "remainder by zero"},
        {F::evFunctionMod,
         {text, cplx(1, 0)},
         fails(type_error("fmod", "complex")),
         "complex checked first"},
        {F::evFunctionMod, {text, 1.0}, fails(type_error("fmod", "string")), "text remainder"},
    };
    for (auto const& r : rows) {
        check(r);
    }
}

TEST(operations, real_power) {
    row const rows[] = {
        {F::evFunctionPow, {-2.0, 3.0}, real(-8.0), "odd exponent of a negative base"},
        {F::evFunctionPow, {-2.0, 2.0}, real(4.0), "even exponent of a negative base"},
        {F::evFunctionPow, {-2.0, 0.5}, real(nan), "fractional exponent of a negative base"},
        {F::evFunctionPow, {-2.0, -1.0}, real(-0.5), "negative odd exponent"},
        {F::evFunctionPow, {0.0, -1.0}, real(0.0), "zero base, no reciprocal"},
        {F::evFunctionPow, {0.0, 0.0}, real(1.0), "zero exponent first"},
        {F::evFunctionPow, {nan, 0.0}, real(1.0), "zero exponent for any base"},
        {F::evFunctionPow, {2.0, -1.0}, real(0.5), "reciprocal"},
        {F::evFunctionPow, {cplx(0, 1), 2.0}, complex({-1, 0}), "complex power"},
        {F::evFunctionPow, {text, 2.0}, fails(type_error("pow", "string")), "text power"},
    };
    for (auto const& r : rows) {
        check(r);
    }
    // Correctly rounded, not merely close: 3**2 is 9 and 10**2 is 100 exactly.
    struct exact {
        double a, b, expected;
    };
    exact const exacts[] = {{3.0, 2.0, 9.0},     {10.0, 2.0, 100.0},        {10.0, 3.0, 1000.0},
                            {2.0, 10.0, 1024.0}, {10.0, -2.0, 0.01},        {7.0, 3.0, 343.0},
                            {1e3, 5.0, 1e15},    {5.0, 0.5, std::sqrt(5.0)}};
    for (auto const& e : exacts) {
        SCOPED_TRACE(std::to_string(e.a) + "**" + std::to_string(e.b));
        EXPECT_EQ(granite::expression_impl::value_math::real_power(e.a, e.b), e.expected);
        outcome const out = apply(F::evFunctionPow, {e.a, e.b});
        EXPECT_EQ(out.result.get_double(), e.expected);
    }
}

TEST(operations, elementary_functions) {
    double const pi = 3.141592653589793;
    row const rows[] = {
        {F::evFunctionSqrt, {-4.0}, real(nan), "no complex square root of a negative real"},
        {F::evFunctionSqrt, {cplx(-4, 0)}, complex({0, 2}), "principal complex root"},
        {F::evFunctionSin, {pi / 2}, real(1.0), "sine"},
        {F::evFunctionCos, {cplx(0, 1)}, complex({std::cosh(1.0), 0}), "complex cosine"},
        {F::evFunctionTanh, {text}, fails(type_error("tanh", "string")), "text"},
        {F::evFunctionTanh, {ad}, unchanged(), "derivative operand"},
        {F::evFunctionExp, {1.0}, real(std::exp(1.0)), "exponential"},
        {F::evFunctionExp, {cplx(0, pi)}, complex({-1, std::sin(pi)}), "complex exponential"},
        {F::evFunctionExp, {text}, fails(type_error("exp", "string")), "exp of a text"},
        {F::evFunctionAsin, {2.0}, real(nan), "asin outside [-1, 1]"},
        {F::evFunctionAcosh, {0.5}, real(nan), "acosh below 1"},
        {F::evFunctionAtanh, {2.0}, real(nan), "atanh outside [-1, 1]"},
        {F::evFunctionAtan, {cplx(0, 1)}, complex({0, inf}), "atan(i)"},
        {F::evFunctionAtan, {cplx(0, -1)}, complex({0, -inf}), "atan(-i)"},
        {F::evFunctionAsinh,
         {cplx(0, 0.5)},
         complex({0, std::asin(0.5)}),
         "asinh(i y) = i asin(y)"},
        {F::evFunctionLog, {0.0}, real(0.0), "log of zero is 0"},
        {F::evFunctionLog, {-1.0}, real(0.0), "log of a negative real is 0"},
        {F::evFunctionLog, {std::exp(2.0)}, real(2.0), "natural log"},
        {F::evFunctionLog,
         {cplx(-1, 1)},
         complex({0.5 * std::log(2.0), 3 * pi / 4}),
         "complex log"},
        {F::evFunctionLog, {cplx(-1, -1)}, real(0.0), "both parts non-positive"},
        {F::evFunctionLog10, {cplx(-1, 0)}, real(0.0), "complex log10 of -1 + 0i"},
        {F::evFunctionLog10,
         {cplx(0, 10)},
         complex({1.0, 0.43429448190325176 * pi / 2}),
         "complex log10"},
        {F::evFunctionLog10, {1000.0}, real(3.0), "log10"},
        {F::evFunctionLog10, {-5.0}, real(0.0), "log10 of a negative real"},
        {F::evFunctionLog10, {text}, fails(type_error("log10", "string")), "text"},
    };
    for (auto const& r : rows) {
        check(r);
    }
}

TEST(operations, rounding_sign_and_conversions) {
    row const rows[] = {
        {F::evFunctionRound, {0.5}, real(1.0), "half away from zero"},
        {F::evFunctionRound, {-0.5}, real(-1.0), "negative half away from zero"},
        {F::evFunctionRound, {2.5}, real(3.0), "2.5"},
        {F::evFunctionRound, {cplx(1, 1)}, fails(type_error("round", "complex")), "complex"},
        {F::evFunctionRound, {text}, fails(type_error("round", "string")), "text"},
        {F::evOpInteger, {-2.7}, real(-2.0), "toward zero"},
        {F::evOpInteger, {text}, fails(type_error("integer", "string")), "label integer"},
        {F::evFunctionFloor, {-2.5}, real(-3.0), "floor"},
        {F::evFunctionCeil, {-2.5}, real(-2.0), "ceil"},
        {F::evOpSign, {-0.5}, real(-1.0), "negative"},
        {F::evOpSign, {0.0}, real(0.0), "zero"},
        {F::evOpSign, {cplx(-3, 4)}, real(-1.0), "sign of the real part"},
        {F::evOpSign, {ad}, real(0.0), "a derivative operand gives 0"},
        {F::evOpSign, {text}, fails(type_error("sign", "string")), "text"},
        {F::evFunctionAbs, {-2.0}, real(2.0), "abs"},
        {F::evFunctionAbs, {cplx(3, 4)}, real(5.0), "modulus"},
        {F::evFunctionAbs,
         {cplx(inf, 1)},
         fails(type_error("abs", "complex with an infinite part")),
         "an infinite part is an evaluation error, not an escaping overflow"},
        {F::evFunctionAbs, {text}, fails(type_error("abs", "string")), "text"},
        {F::evFunctionConvMag, {2.5}, real(2.5), "mag of a real"},
        {F::evFunctionConvMag, {cplx(3, 4)}, real(5.0), "mag"},
        {F::evFunctionConvMagDb, {10.0}, real(20.0), "magdb"},
        {F::evFunctionConvMagDb, {0.0}, real(-inf), "magdb of zero"},
        {F::evFunctionConvMagDb, {text}, fails(type_error("magdb", "string")), "label magdb"},
        {F::evFunctionConvPhase, {-1.0}, real(0.0), "phase of a real"},
        {F::evFunctionConvPhase, {cplx(0, 1)}, real(90.0), "phase in degrees"},
        {F::evFunctionConvReal, {cplx(3, 4)}, real(3.0), "real part"},
        {F::evFunctionConvImag, {cplx(3, 4)}, real(4.0), "imaginary part"},
        {F::evFunctionConvImag, {3.0}, real(0.0), "imaginary part of a real"},
        {F::evFunctionConvReal, {text}, fails(type_error("real", "string")), "label real"},
        {F::evFunctionConvImag, {ad}, unchanged(), "derivative operand"},
    };
    for (auto const& r : rows) {
        check(r);
    }
}

TEST(operations, comparisons_and_logic) {
    row const rows[] = {
        {F::evOpBooleanGt, {2.0, 1.0}, real(1.0), "greater"},
        {F::evOpBooleanGt, {nan, 1.0}, real(0.0), "not a number compares false"},
        {F::evOpBooleanGt,
         {std::string("abc"), std::string("abd")},
         real(0.0),
         "texts byte by byte"},
        {F::evOpBooleanGt,
         {std::string("abc"), 5.0},
         real(1.0),
         "a number counts as the empty text"},
        {F::evOpBooleanLt,
         {std::string("ab"), std::string("abc")},
         real(1.0),
         "shorter text is smaller"},
        {F::evOpBooleanGt, {2.0, cplx(1, 1)}, fails(type_error(">", "complex")), "complex"},
        {F::evOpBooleanLt, {2.0, cplx(1, 1)}, fails(type_error("<", "complex")), "complex"},
        {F::evOpBooleanGte, {ad, 1.0}, unchanged(), "derivative operand"},
        {F::evOpBooleanLte, {1.0, 1.0}, real(1.0), "equal is <="},
        {F::evOpBooleanEq, {std::string(""), 0.0}, real(1.0), "empty text equals a number"},
        {F::evOpBooleanEq, {cplx(3, 0), 3.0}, real(1.0), "complex view"},
        {F::evOpBooleanNeq, {cplx(3, 1), 3.0}, real(1.0), "complex differs"},
        {F::evOpBooleanEq, {1.0, ad}, fails(mismatch_error("==")), "cannot be compared"},
        {F::evOpBooleanNeq, {ad, 1.0}, fails(mismatch_error("!=")), "cannot be compared"},
        {F::evOpBooleanNot, {std::string("")}, real(1.0), "not of an empty text"},
        {F::evOpBooleanNot, {ad}, real(1.0), "an other operand is false"},
        {F::evOpBooleanAnd, {2.0, std::string("x")}, real(1.0), "and of a number and a text"},
        {F::evOpBooleanOr, {0.0, cplx(0, 0)}, real(0.0), "or of two zeros"},
        {F::evOpBooleanOr, {0.0, cplx(0, 1e-100)}, real(1.0), "a small complex is true"},
    };
    for (auto const& r : rows) {
        check(r);
    }
}

TEST(operations, min_max_limit_and_random) {
    row const rows[] = {
        {F::evFunctionMax, {1.0, 2.0}, real(2.0), "max"},
        {F::evFunctionMin, {1.0, 2.0}, real(1.0), "min"},
        {F::evFunctionMin, {cplx(1, 0), 2.0}, fails(type_error("min", "complex")), "complex"},
        {F::evFunctionMax, {text, 2.0}, fails(type_error("max", "string")), "text"},
        {F::evFunctionLimit, {5.0, 3.0, 1.0}, real(3.0), "above the upper bound"},
        {F::evFunctionLimit, {0.0, 3.0, 1.0}, real(1.0), "below the lower bound"},
        {F::evFunctionLimit, {2.0, 1.0, 3.0}, real(2.0), "inside"},
        {F::evFunctionLimit, {1.0, 1.0, 3.0}, real(1.0), "at the lower bound"},
        {F::evFunctionLimit,
         {1.0, text, cplx(1, 1)},
         fails(type_error("limit", "complex")),
         "complex first"},
        {F::evFunctionRunif, {5.0, 1.0}, real(5.0), "bounds out of order give the lower bound"},
        {F::evFunctionRunif, {2.0, 2.0}, real(2.0), "equal bounds"},
        {F::evFunctionRunif, {nan, 1.0}, real(nan), "not-a-number bound"},
        {F::evFunctionRnorm, {2.0, -1.0}, real(2.0), "a negative deviation gives the mean"},
        {F::evFunctionRnorm, {2.0, 0.0}, real(2.0), "zero deviation"},
        {F::evFunctionRnorm, {2.0, nan}, real(2.0), "not-a-number deviation"},
        {F::evFunctionRunif, {cplx(0, 1), 1.0}, fails(type_error("runif", "complex")), "complex"},
        {F::evFunctionRnorm, {text, 1.0}, fails(type_error("rnorm", "string")), "text"},
    };
    for (auto const& r : rows) {
        check(r);
    }
    for (int i = 0; i < 100; ++i) {
        double const u = apply(F::evFunctionRunif, {-1.0, 3.0}).result.get_double();
        EXPECT_GE(u, -1.0);
        EXPECT_LT(u, 3.0);
    }
}

TEST(operations, branch_paths_of_results) {
    expression_branch const p4{4};
    expression_branch const p5{5};
    EXPECT_EQ(apply(F::evOpAdd, {1.0, 2.0}, true, {p4, p5}).result.get_branch(),
              (expression_branch{4, 5}));
    EXPECT_EQ(apply(F::evFunctionSin, {1.0}, true, {p4}).result.get_branch(), p4);
    // min and max take the path of the operand they return.
    EXPECT_EQ(apply(F::evFunctionMax, {1.0, 2.0}, true, {p4, p5}).result.get_branch(), p5);
    EXPECT_EQ(apply(F::evFunctionMin, {1.0, 2.0}, true, {p4, p5}).result.get_branch(), p4);
    // limit: p's path for the low result, q's for the high one, x's inside.
    expression_branch const px{1};
    EXPECT_EQ(apply(F::evFunctionLimit, {0.0, 1.0, 3.0}, true, {px, p4, p5}).result.get_branch(),
              p4);
    EXPECT_EQ(apply(F::evFunctionLimit, {9.0, 1.0, 3.0}, true, {px, p4, p5}).result.get_branch(),
              p5);
    EXPECT_EQ(apply(F::evFunctionLimit, {2.0, 1.0, 3.0}, true, {px, p4, p5}).result.get_branch(),
              px);
    // Without tracking nothing is touched.
    EXPECT_TRUE(apply(F::evOpAdd, {1.0, 2.0}, false, {p4, p5}).result.get_branch().is_null());
}

// The conditional routines evaluate only the alternative they choose.
TEST(operations, choices_evaluate_one_alternative) {
    // Slots of limit_select(x, p, q, v, vp, vq) with x, p, q real and v = 10, vp = 20, vq = 30.
    struct choice {
        double x, p, q, expected;
        char const* why;
    };
    choice const rows[] = {
        {0.0, 1.0, 3.0, 20.0, "q > p, x <= p: derivative of p"},
        {2.0, 1.0, 3.0, 10.0, "q > p, inside: derivative of x"},
        {3.0, 1.0, 3.0, 30.0, "q > p, x = q: derivative of q"},
        {0.0, 3.0, 1.0, 30.0, "q <= p, x <= q: derivative of q"},
        {3.0, 3.0, 1.0, 20.0, "q <= p, x >= p: derivative of p"},
        {2.0, 3.0, 1.0, 10.0, "q <= p, inside"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        outcome const out = apply(F::evFunctionLimitSelect, {r.x, r.p, r.q, 10.0, 20.0, 30.0});
        EXPECT_EQ(out.result.get_double(), r.expected);
    }
    EXPECT_EQ(apply(F::evFunctionLimitSelect, {text, 1.0, 2.0, 0.0, 0.0, 0.0}).error,
              type_error("limit_select", "string"));
    EXPECT_EQ(apply(F::evOpBooleanIf, {1.0, 5.0, 6.0}).result.get_double(), 5.0);
    EXPECT_EQ(apply(F::evOpBooleanIf, {std::string(""), 5.0, 6.0}).result.get_double(), 6.0);
}

TEST(operations, select_picks_by_the_last_argument) {
    // select(10, 20, k) is laid out as count 3, the three arguments, count 3.
    struct pick {
        double k;
        double expected;
        char const* why;
    };
    pick const rows[] = {
        {1.0, 10.0, "first argument"},
        {2.0, 20.0, "second argument"},
        {2.9, 20.0, "truncated toward zero"},
        {0.0, 3.0, "0 gives the count"},
        {-0.5, 3.0, "truncates to 0"},
        {3.0, 3.0, "the count picks the selector itself"},
        {5.0, 5.0, "beyond the count: the selector itself"},
        {-1.0, -1.0, "negative: the selector itself, compared rather than cast"},
        {1e300, 1e300, "huge: the selector itself"},
        {nan, nan, "not a number: the selector itself"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        expression_value kv(r.k);
        value_ptrs vars{&kv};
        // [select][arg 3][arg 10][arg 20][arg k][arg 3] then the targets.
        std::vector<term> slots(11);
        slots[0] = term(F::evOpSelect);
        slots[6] = term(3.0);
        slots[7] = term(10.0);
        slots[8] = term(20.0);
        slots[9] = term(std::uint64_t{0});
        slots[10] = term(3.0);
        for (int i = 1; i <= 5; ++i) {
            slots[i] = term(&slots[5 + i]);
        }
        std::vector<expression_value> stack(6);
        std::vector<expression_value*> ptrs;
        for (auto& c : stack) {
            ptrs.push_back(&c);
        }
        slots[0].eval(ptrs.data(), vars, false);
        ASSERT_TRUE(stack[0].is_real());
        EXPECT_TRUE(same(stack[0].get_double(), r.expected)) << stack[0].get_double();
    }
}

} // namespace
