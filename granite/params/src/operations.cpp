// Evaluation of the built-in operations. A kernel computes an operation from evaluated operand
// cells (operand i in values[i]) into values[0]; a routine of the term evaluator first
// evaluates its operands into the stack cells above its own, then runs the kernel. Domain
// problems give fixed results, never exceptions; wrong value kinds raise invalid_arg_type.
#include "operations.h"

#include "granite/params/expression_impl/exceptions.h"
#include "granite/params/expression_impl/value_math.h"
#include "granite/params/expression_value.h"
#include "granite/util/math.h"

#include "osprey/math/fastexp.h"

#include <boost/math/complex/acos.hpp>
#include <boost/math/complex/acosh.hpp>
#include <boost/math/complex/asin.hpp>
#include <boost/math/complex/asinh.hpp>
#include <boost/math/complex/atan.hpp>
#include <boost/math/complex/atanh.hpp>
#include <boost/math/special_functions/hypot.hpp>

#include <cmath>
#include <string>

namespace granite::expression_impl {

// ---------------------------------------------------------------------------------------------
// Shared arithmetic

namespace value_math {

// Multiplies by the conjugate of b and divides by its squared modulus: (4+2i)/(1+1i) has m = 2 and
// gives (4+2)/2 = 3 and (2-4)/2 = -1, so 3-1i. A divisor of exactly zero has its real part
// replaced by zero_divisor, so m is formed from that instead.
std::complex<double> divide(std::complex<double> const& a, std::complex<double> const& b) {
    double c = b.real();
    double const d = b.imag();
    if (c == 0.0 && d == 0.0) {
        c = zero_divisor;
    }
    double const m = c * c + d * d;
    return {(a.real() * c + a.imag() * d) / m, (a.imag() * c - a.real() * d) / m};
}

// The plain product formula, written out so that the arithmetic is just these four products:
// (1+2i)(3+4i) is 3-8 and 4+6, so -5+10i.
std::complex<double> multiply(std::complex<double> const& a, std::complex<double> const& b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// The order of the tests sets the special cases: an exponent of 0 gives 1 for any base, 0 and NaN
// included, before the base is looked at.
double real_power(double a, double b) {
    if (b == 0.0) {
        return 1.0;
    }
    // The NaN test matters for a base of 1: std::pow(1, NaN) is 1, while here a NaN exponent gives
    // NaN for each positive base.
    if (a > 0.0) {
        // The library power is correctly rounded: 3**2 is exactly 9 (a detour through
        // 2^(b log2 a) is not). A negative exponent is the reciprocal of the positive one.
        return std::isnan(b) ? b : std::pow(a, b);
    }
    if (a == 0.0) {
        return 0.0; // also for a negative exponent: no reciprocal
    }
    // A negative base has a real power only for a whole exponent, and the remainder by 2 tells
    // even from odd. (-2)**-2 has r = 0 and gives 0.25; (-2)**3 has r = 1 and gives -8; (-2)**0.5
    // has r = 0.5 and gives NaN. An infinite exponent has a NaN remainder and gives NaN too.
    double const r = std::fmod(std::fabs(b), 2.0);
    if (r == 0.0) {
        return std::pow(-a, b);
    }
    if (r == 1.0) {
        return -std::pow(-a, b);
    }
    return std::nan("");
}

// Serves real operands only; eval_function_exp uses std::exp for complex ones, so the two need not
// agree to the last bit.
double exp(double x) {
    return osprey_math_fastexp(x);
}

// Zero, negative numbers and NaN all fail x > 0 and give 0, so this never returns minus infinity
// or NaN.
double log(double x) {
    return x > 0.0 ? std::log(x) : 0.0;
}

double log10(double x) {
    return x > 0.0 ? std::log10(x) : 0.0;
}

// The bounds may come in either order: limit(12, 10, 1) has lo = 1 and hi = 10 and gives 10. A NaN
// x fails both comparisons and is returned as it is.
double limit(double x, double p, double q) {
    double const lo = p <= q ? p : q;
    double const hi = p >= q ? p : q;
    if (x <= lo) {
        return lo;
    }
    return x >= hi ? hi : x;
}

double runif(double a, double b) {
    // Bounds out of order (or equal, or not a number) give the lower bound: no draw from an
    // invalid distribution.
    return a < b ? granite::util::math::runiform(a, b) : a;
}

// Draws only when b is zero or more and a is a number. A negative or NaN b fails the test, and a
// is returned without using up a random number.
double rnorm(double a, double b) {
    return b >= 0.0 && !std::isnan(a) ? granite::util::math::rnormal(a, b) : a;
}

// The sign is dropped first, so -100 gives 40. Zero gives minus infinity, unlike log10 above,
// which reads it as 0.
double magnitude_db(double x) {
    return 20.0 * std::log10(std::fabs(x));
}

// NaN differs from 0 and so counts as true. A text is judged by its length alone, so the text "0"
// is true. A value that is neither real, complex nor text is false.
bool truth(granite::expression_value const& v) {
    if (v.is_real()) {
        return v.get_double() != 0.0;
    }
    if (v.is_complex()) {
        std::complex<double> const z = v.get_complex();
        return std::sqrt(z.real() * z.real() + z.imag() * z.imag()) != 0.0;
    }
    if (v.is_text()) {
        return !v.get_string().empty();
    }
    return false;
}

} // namespace value_math

namespace {

using granite::expression_value;
using cplx = std::complex<double>;
namespace vm = value_math;

// ---------------------------------------------------------------------------------------------
// Common frame

void eval_operands(expression_value** v, term const* self, value_ptrs const& vars, bool track,
                   int n) {
    // Operand i goes to cell v + i, which leaves v[0] for the result. The order must be ascending:
    // a nested operation uses the cells above its own, so evaluating operand 1 may overwrite v[2],
    // while evaluating operand 2 leaves v[1] alone.
    for (int i = 1; i <= n; ++i) {
        (self + i)->get_target()->eval(v + i, vars, track);
    }
}

void join_paths(expression_value** v, int n) {
    // Assignment, not +=, so that a path left in the result cell by an earlier evaluation is
    // replaced. This reads v[1] without a test, so n must be at least 1.
    v[0]->get_branch() = v[1]->get_branch();
    for (int i = 2; i <= n; ++i) {
        v[0]->get_branch() += v[i]->get_branch();
    }
}

// The path step of every kernel but min, max and limit (which take the chosen operand's path).
void frame(expression_value** v, bool track, int n) {
    // Without tracking, the path in v[0] is left as it was and should not be read as the path of
    // this result.
    if (track) {
        join_paths(v, n);
    }
}

bool both_real(expression_value const& a, expression_value const& b) {
    return a.is_real() && b.is_real();
}

bool any_complex(expression_value const& a, expression_value const& b) {
    return a.is_complex() || b.is_complex();
}

bool any_text(expression_value const& a, expression_value const& b) {
    return a.is_text() || b.is_text();
}

// Lets a text be compared with an operand of another kind, which then reads as the empty text. The
// static string outlives the call, so the returned reference stays valid; for a text it refers
// into v.
std::string const& text_or_empty(expression_value const& v) {
    static std::string const fsEmpty;
    return v.is_text() ? v.get_string() : fsEmpty;
}

// ---------------------------------------------------------------------------------------------
// One operand

template <class R, class C>
void unary_numeric(expression_value** v, bool track, char const* label, R real_fn, C complex_fn) {
    // The path is joined before the kind is looked at, so it is set even when the value is not: an
    // operand that is neither real, complex nor text leaves the value in v[0] unchanged. The unary
    // templates below follow the same pattern.
    frame(v, track, 1);
    expression_value const& a = *v[1];
    if (a.is_real()) {
        v[0]->set_double(real_fn(a.get_double()));
    } else if (a.is_complex()) {
        v[0]->set_complex(complex_fn(a.get_complex()));
    } else if (a.is_text()) {
        throw invalid_arg_type(label, "string");
    }
}

// One operand, real result; complex operands rejected (the rounding family).
template <class R>
void unary_rounding(expression_value** v, bool track, char const* label, R real_fn) {
    frame(v, track, 1);
    expression_value const& a = *v[1];
    if (a.is_real()) {
        v[0]->set_double(real_fn(a.get_double()));
    } else if (a.is_complex()) {
        throw invalid_arg_type(label, "complex");
    } else if (a.is_text()) {
        throw invalid_arg_type(label, "string");
    }
}

// One operand, real result from a real or a complex.
template <class R, class C>
void unary_to_real(expression_value** v, bool track, char const* label, R real_fn, C complex_fn) {
    frame(v, track, 1);
    expression_value const& a = *v[1];
    if (a.is_real()) {
        v[0]->set_double(real_fn(a.get_double()));
    } else if (a.is_complex()) {
        v[0]->set_double(complex_fn(a.get_complex()));
    } else if (a.is_text()) {
        throw invalid_arg_type(label, "string");
    }
}

// Squares the parts directly: 3+4i gives sqrt(9+16) = 5. Parts whose squares pass the range of a
// double give infinity; eval_function_abs calls hypot instead.
double modulus(cplx const& z) {
    return std::sqrt(z.real() * z.real() + z.imag() * z.imag());
}

// Defines one kernel per use. REAL must be written in terms of x and COMPLEX in terms of z, the
// parameters of the two lambdas it is pasted into.
#define GRANITE_UNARY_NUMERIC(NAME, LABEL, REAL, COMPLEX)                                          \
    void NAME(expression_value** v, bool track) {                                                  \
        unary_numeric(                                                                             \
            v, track, LABEL, [](double x) { return REAL; },                                        \
            [](cplx const& z) { return COMPLEX; });                                                \
    }

// The kind of the operand decides the kind of the result, never its value: sqrt of the real -1 is
// NaN, and only a complex -1 gives an imaginary result. The complex negate subtracts from 0.0, so
// a zero part comes out as +0, whereas negating the real 0 gives -0.
GRANITE_UNARY_NUMERIC(eval_function_sin, "sin", std::sin(x), std::sin(z))
GRANITE_UNARY_NUMERIC(eval_function_cos, "cos", std::cos(x), std::cos(z))
GRANITE_UNARY_NUMERIC(eval_function_tan, "tan", std::tan(x), std::tan(z))
GRANITE_UNARY_NUMERIC(eval_function_sinh, "sinh", std::sinh(x), std::sinh(z))
GRANITE_UNARY_NUMERIC(eval_function_cosh, "cosh", std::cosh(x), std::cosh(z))
GRANITE_UNARY_NUMERIC(eval_function_tanh, "tanh", std::tanh(x), std::tanh(z))
GRANITE_UNARY_NUMERIC(eval_function_exp, "exp", vm::exp(x), std::exp(z))
GRANITE_UNARY_NUMERIC(eval_function_sqrt, "sqrt", std::sqrt(x), std::sqrt(z))
GRANITE_UNARY_NUMERIC(eval_function_asin, "asin", std::asin(x), boost::math::asin(z))
GRANITE_UNARY_NUMERIC(eval_function_acos, "acos", std::acos(x), boost::math::acos(z))
GRANITE_UNARY_NUMERIC(eval_function_atan, "atan", std::atan(x), boost::math::atan(z))
GRANITE_UNARY_NUMERIC(eval_function_asinh, "asinh", std::asinh(x), boost::math::asinh(z))
GRANITE_UNARY_NUMERIC(eval_function_acosh, "acosh", std::acosh(x), boost::math::acosh(z))
GRANITE_UNARY_NUMERIC(eval_function_atanh, "atanh", std::atanh(x), boost::math::atanh(z))
GRANITE_UNARY_NUMERIC(eval_op_negate, "negate", -x, cplx(0.0 - z.real(), 0.0 - z.imag()))
GRANITE_UNARY_NUMERIC(eval_op_square, "square", x* x,
                      cplx(z.real() * z.real() - z.imag() * z.imag(),
                           z.real() * z.imag() + z.imag() * z.real()))
#undef GRANITE_UNARY_NUMERIC

void eval_function_round(expression_value** v, bool track) {
    // std::round takes halves away from zero, whatever the rounding mode: 2.5 gives 3 and -2.5
    // gives -3.
    unary_rounding(v, track, "round", [](double x) { return std::round(x); });
}

void eval_function_floor(expression_value** v, bool track) {
    unary_rounding(v, track, "floor", [](double x) { return std::floor(x); });
}

void eval_function_ceil(expression_value** v, bool track) {
    unary_rounding(v, track, "ceil", [](double x) { return std::ceil(x); });
}

void eval_op_integer(expression_value** v, bool track) {
    // Cuts toward zero, which differs from floor below zero: -2.7 gives -2 here and -3 with floor.
    unary_rounding(v, track, "integer", [](double x) { return std::trunc(x); });
}

void eval_op_sign(expression_value** v, bool track) {
    frame(v, track, 1);
    expression_value const& a = *v[1];
    if (a.is_real()) {
        v[0]->set_double(vm::sign(a.get_double()));
    } else if (a.is_complex()) {
        // A complex is judged by its real part alone, so the imaginary part has no effect.
        v[0]->set_double(vm::sign(a.get_complex().real()));
    } else if (a.is_text()) {
        throw invalid_arg_type("sign", "string");
    } else {
        // Unlike the other one-operand kernels, this one writes a result even when the operand
        // holds no real, complex or text.
        v[0]->set_double(0.0);
    }
}

void eval_function_abs(expression_value** v, bool track) {
    frame(v, track, 1);
    expression_value const& a = *v[1];
    if (a.is_real()) {
        v[0]->set_double(std::fabs(a.get_double()));
    } else if (a.is_complex()) {
        cplx const z = a.get_complex();
        // The modulus cannot be formed for an infinite part; report it like a rejected
        // operand so that the expression's evaluation error names the values involved.
        if (std::isinf(z.real()) || std::isinf(z.imag())) {
            throw invalid_arg_type("abs", "complex with an infinite part");
        }
        // hypot scales its arguments, so large parts do not overflow when squared: 3e200 and 4e200
        // give 5e200.
        v[0]->set_double(boost::math::hypot(z.real(), z.imag()));
    } else if (a.is_text()) {
        throw invalid_arg_type("abs", "string");
    }
}

void eval_function_conv_real(expression_value** v, bool track) {
    unary_to_real(
        v, track, "real", [](double x) { return x; }, [](cplx const& z) { return z.real(); });
}

void eval_function_conv_imag(expression_value** v, bool track) {
    unary_to_real(
        v, track, "imag", [](double) { return 0.0; }, [](cplx const& z) { return z.imag(); });
}

void eval_function_conv_phase(expression_value** v, bool track) {
    // A real has phase 0 whatever its sign, so -1 gives 0, while the complex -1+0i goes through
    // atan2 and gives 180 degrees.
    unary_to_real(
        v, track, "phase", [](double) { return 0.0; },
        [](cplx const& z) { return std::atan2(z.imag(), z.real()) * vm::degrees_per_radian; });
}

void eval_function_conv_mag(expression_value** v, bool track) {
    unary_to_real(
        v, track, "mag", [](double x) { return std::fabs(x); },
        [](cplx const& z) { return modulus(z); });
}

void eval_function_conv_mag_db(expression_value** v, bool track) {
    // Both branches use the factor 20: the real 10 gives 20, and so does 6+8i, whose modulus is
    // 10.
    unary_to_real(
        v, track, "magdb", [](double x) { return vm::magnitude_db(x); },
        [](cplx const& z) { return 20.0 * std::log10(modulus(z)); });
}

template <class R>
void logarithm(expression_value** v, bool track, char const* label, R real_fn,
               double complex_factor) {
    frame(v, track, 1);
    expression_value const& a = *v[1];
    if (a.is_real()) {
        v[0]->set_double(real_fn(a.get_double()));
    } else if (a.is_complex()) {
        cplx const z = a.get_complex();
        // The result is the real 0 only when neither part is positive: -1-1i gives 0, but -1+1i
        // goes on to std::log. The test also keeps 0+0i away from the logarithm.
        if (z.real() <= 0.0 && z.imag() <= 0.0) {
            v[0]->set_double(0.0);
        } else {
            cplx const l = std::log(z);
            // Changes the base by scaling both parts of the natural logarithm. With log10_of_e,
            // about 0.4343, the complex 100 has ln 4.6052 and gives 2; eval_function_log passes 1
            // and keeps the natural logarithm.
            v[0]->set_complex(cplx(l.real() * complex_factor, l.imag() * complex_factor));
        }
    } else if (a.is_text()) {
        throw invalid_arg_type(label, "string");
    }
}

void eval_function_log(expression_value** v, bool track) {
    logarithm(
        v, track, "log", [](double x) { return vm::log(x); }, 1.0);
}

void eval_function_log10(expression_value** v, bool track) {
    logarithm(
        v, track, "log10", [](double x) { return vm::log10(x); }, vm::log10_of_e);
}

// ---------------------------------------------------------------------------------------------
// Two-operand arithmetic

void eval_op_add(expression_value** v, bool track) {
    frame(v, track, 2);
    expression_value const& a = *v[1];
    expression_value const& b = *v[2];
    if (both_real(a, b)) {
        v[0]->set_double(a.get_double() + b.get_double());
    } else if (any_text(a, b)) {
        throw invalid_arg_type("+", "string"); // no text concatenation
    } else if (any_complex(a, b)) {
        v[0]->set_complex(a.get_complex() + b.get_complex());
    }
}

// Both real, else complex (a text reading as 0), else a text raises, else unchanged.
template <class R, class C>
void arithmetic(expression_value** v, bool track, char const* label, R real_fn, C complex_fn) {
    // real_fn and complex_fn get the operands in order, which subtraction, division and power
    // depend on. One complex operand is enough to move the whole operation to complex arithmetic.
    frame(v, track, 2);
    expression_value const& a = *v[1];
    expression_value const& b = *v[2];
    if (both_real(a, b)) {
        v[0]->set_double(real_fn(a.get_double(), b.get_double()));
    } else if (any_complex(a, b)) {
        v[0]->set_complex(complex_fn(a.get_complex(), b.get_complex()));
    } else if (any_text(a, b)) {
        throw invalid_arg_type(label, "string");
    }
}

void eval_op_subtract(expression_value** v, bool track) {
    arithmetic(
        v, track, "-", [](double a, double b) { return a - b; },
        [](cplx const& a, cplx const& b) { return a - b; });
}

void eval_op_multiply(expression_value** v, bool track) {
    arithmetic(
        v, track, "*", [](double a, double b) { return a * b; },
        [](cplx const& a, cplx const& b) { return vm::multiply(a, b); });
}

// Each kind has its own vm::divide overload; the complex one replaces a zero divisor, so neither
// lambda needs a test of its own.
void eval_op_divide(expression_value** v, bool track) {
    arithmetic(
        v, track, "/", [](double a, double b) { return vm::divide(a, b); },
        [](cplx const& a, cplx const& b) { return vm::divide(a, b); });
}

// Two reals stay real, so pow(-4, 0.5) is NaN by real_power. With a complex operand std::pow
// decides, and -4+0i to the power 0.5 is about 2i.
void eval_function_pow(expression_value** v, bool track) {
    arithmetic(
        v, track, "pow", [](double a, double b) { return vm::real_power(a, b); },
        [](cplx const& a, cplx const& b) { return std::pow(a, b); });
}

// Both real, else complex raises, else text raises, else unchanged.
template <class R> void real_only(expression_value** v, bool track, char const* label, R real_fn) {
    // Complex is tested before text, so a complex paired with a text is reported as the complex
    // one.
    frame(v, track, 2);
    expression_value const& a = *v[1];
    expression_value const& b = *v[2];
    if (both_real(a, b)) {
        v[0]->set_double(real_fn(a.get_double(), b.get_double()));
    } else if (any_complex(a, b)) {
        throw invalid_arg_type(label, "complex");
    } else if (any_text(a, b)) {
        throw invalid_arg_type(label, "string");
    }
}

// The result has the sign of the first operand: fmod(-7, 3) is -1. A second operand of 0 gives
// NaN.
void eval_function_mod(expression_value** v, bool track) {
    real_only(v, track, "fmod", [](double a, double b) { return std::fmod(a, b); });
}

void eval_function_runif(expression_value** v, bool track) {
    real_only(v, track, "runif", [](double a, double b) { return vm::runif(a, b); });
}

void eval_function_rnorm(expression_value** v, bool track) {
    real_only(v, track, "rnorm", [](double a, double b) { return vm::rnorm(a, b); });
}

// min and max: the result takes the path of the operand it returns, and only when both are real.
template <class P>
void extremum(expression_value** v, bool track, char const* label, P pick_first) {
    // There is no call to frame() here, because joining both paths would bring in the operand that
    // was not returned.
    expression_value const& a = *v[1];
    expression_value const& b = *v[2];
    if (both_real(a, b)) {
        // The comparisons passed in include equality, so a tie returns the first operand and its
        // path. A NaN fails them and the second operand is returned: min(NaN, 1) is 1, but min(1,
        // NaN) is NaN.
        bool const first = pick_first(a.get_double(), b.get_double());
        if (track) {
            v[0]->get_branch() = (first ? a : b).get_branch();
        }
        v[0]->set_double(first ? a.get_double() : b.get_double());
    } else if (any_complex(a, b)) {
        throw invalid_arg_type(label, "complex");
    } else if (any_text(a, b)) {
        throw invalid_arg_type(label, "string");
    }
}

void eval_function_min(expression_value** v, bool track) {
    extremum(v, track, "min", [](double a, double b) { return a <= b; });
}

void eval_function_max(expression_value** v, bool track) {
    extremum(v, track, "max", [](double a, double b) { return a >= b; });
}

// ---------------------------------------------------------------------------------------------
// Comparisons and logic

template <class R, class S>
void ordering(expression_value** v, bool track, char const* label, R real_cmp, S text_cmp) {
    frame(v, track, 2);
    expression_value const& a = *v[1];
    expression_value const& b = *v[2];
    // With a NaN on either side, all four orderings give 0, so a > b being 0 does not mean that a
    // <= b is 1.
    if (both_real(a, b)) {
        v[0]->set_double(real_cmp(a.get_double(), b.get_double()) ? 1.0 : 0.0);
    } else if (any_text(a, b)) {
        v[0]->set_double(text_cmp(text_or_empty(a).compare(text_or_empty(b))) ? 1.0 : 0.0);
    } else if (any_complex(a, b)) {
        throw invalid_arg_type(label, "complex");
    }
}

void eval_op_boolean_gt(expression_value** v, bool track) {
    ordering(
        v, track, ">", [](double a, double b) { return a > b; }, [](int c) { return c > 0; });
}

void eval_op_boolean_gte(expression_value** v, bool track) {
    ordering(
        v, track, ">=", [](double a, double b) { return a >= b; }, [](int c) { return c >= 0; });
}

void eval_op_boolean_lt(expression_value** v, bool track) {
    ordering(
        v, track, "<", [](double a, double b) { return a < b; }, [](int c) { return c < 0; });
}

void eval_op_boolean_lte(expression_value** v, bool track) {
    ordering(
        v, track, "<=", [](double a, double b) { return a <= b; }, [](int c) { return c <= 0; });
}

// The kinds are tried in the same order as in ordering(), but complex values can be compared here,
// both parts exactly and without a tolerance. Since a text makes the other operand read as empty,
// no number equals a text that has characters.
bool equal_values(expression_value const& a, expression_value const& b, char const* label) {
    if (both_real(a, b)) {
        return a.get_double() == b.get_double();
    }
    if (any_text(a, b)) {
        return text_or_empty(a) == text_or_empty(b);
    }
    if (any_complex(a, b)) {
        cplx const x = a.get_complex();
        cplx const y = b.get_complex();
        return x.real() == y.real() && x.imag() == y.imag();
    }
    // Reached when no operand is text or complex and at least one is not real. Equality raises
    // here, where the orderings leave the result cell unchanged.
    throw invalid_arg_mismatch(label);
}

void eval_op_boolean_eq(expression_value** v, bool track) {
    frame(v, track, 2);
    v[0]->set_double(equal_values(*v[1], *v[2], "==") ? 1.0 : 0.0);
}

void eval_op_boolean_neq(expression_value** v, bool track) {
    frame(v, track, 2);
    // The exact opposite of ==, from the same function, so NaN != NaN gives 1. The label only
    // serves the error message.
    v[0]->set_double(equal_values(*v[1], *v[2], "!=") ? 0.0 : 1.0);
}

void eval_op_boolean_and(expression_value** v, bool track) {
    frame(v, track, 2); // both operands always evaluated
    v[0]->set_double(vm::truth(*v[1]) && vm::truth(*v[2]) ? 1.0 : 0.0);
}

void eval_op_boolean_or(expression_value** v, bool track) {
    frame(v, track, 2);
    v[0]->set_double(vm::truth(*v[1]) || vm::truth(*v[2]) ? 1.0 : 0.0);
}

void eval_op_boolean_not(expression_value** v, bool track) {
    frame(v, track, 1);
    v[0]->set_double(vm::truth(*v[1]) ? 0.0 : 1.0);
}

// Returns normally when each operand is real or holds no value at all; the callers then have to
// cope without a result. Complex is reported ahead of text, whichever operand it is.
void limit_kind_errors(expression_value const& x, expression_value const& p,
                       expression_value const& q, char const* label) {
    if (x.is_complex() || p.is_complex() || q.is_complex()) {
        throw invalid_arg_type(label, "complex");
    }
    if (x.is_text() || p.is_text() || q.is_text()) {
        throw invalid_arg_type(label, "string");
    }
}

void eval_function_limit(expression_value** v, bool track) {
    expression_value const& x = *v[1];
    expression_value const& p = *v[2];
    expression_value const& q = *v[3];
    if (x.is_real() && p.is_real() && q.is_real()) {
        double const xv = x.get_double();
        double const pv = p.get_double();
        double const qv = q.get_double();
        // Same ordering of the bounds as vm::limit: for x = 0, p = 10 and q = 1, lo is 1 and the
        // result is 1.
        double const lo = pv <= qv ? pv : qv;
        double const hi = pv >= qv ? pv : qv;
        expression_value const* source = &x;
        double result = xv;
        // An x equal to a bound counts as limited, so the value is the same but the path is the
        // bound's and not that of x.
        if (xv <= lo) {
            result = lo;
            source = &p;
        } else if (xv >= hi) {
            result = hi;
            source = &q;
        }
        if (track) {
            v[0]->get_branch() = source->get_branch();
        }
        v[0]->set_double(result);
        return;
    }
    // At least one operand is not real. If the call does not throw, v[0] keeps its earlier value
    // and path.
    limit_kind_errors(x, p, q, "limit");
}

// ---------------------------------------------------------------------------------------------
// Choices: only the chosen alternative is evaluated, straight into the result cell.

void choose_if(expression_value** v, term const* self, value_ptrs const& vars, bool track) {
    (self + 1)->get_target()->eval(v + 1, vars, track);
    // The condition sits in v[1], so the chosen alternative can use v[0] and the cells above it
    // freely: the condition has been read by then. Nothing joins the condition's path to the
    // result here. A NaN condition takes the true value.
    term const* chosen = vm::truth(*v[1]) ? (self + 2)->get_target() : (self + 3)->get_target();
    chosen->eval(v, vars, track);
}

void choose_select(expression_value** v, term const* self, value_ptrs const& vars, bool track) {
    // Slots: 1 the count N, 2 .. N+1 the arguments (the last is the selector), N+2 the count.
    (self + 1)->get_target()->get_value(*v[1]);
    // A count that is not real is taken as 0. With a count of 3 the arguments are slots 2 to 4, so
    // the selector is slot n + 1 = 4 and is evaluated into cell v + 4. Its slot number is worked
    // out before the chosen argument is evaluated into v, which may overwrite the cells above.
    std::uint64_t const n = v[1]->is_real() ? select_count(v[1]->get_double()) : 0;
    (self + n + 1)->get_target()->eval(v + n + 1, vars, track);
    (self + select_slot(*v[n + 1], n))->get_target()->eval(v, vars, track);
}

void choose_limit_select(expression_value** v, term const* self, value_ptrs const& vars,
                         bool track) {
    eval_operands(v, self, vars, track, 3);
    // Slots 1 to 3 hold x, p and q, and slots 4 to 6 the results for them, so region 2 evaluates
    // slot 6. Region -1 means an operand without a value; nothing is evaluated then and v[0] stays
    // as it was.
    int const region = limit_region(*v[1], *v[2], *v[3], "limit_select");
    if (region >= 0) {
        (self + 4 + region)->get_target()->eval(v, vars, track);
    }
}

// The routine of the term evaluator for a kernel: operands first, then the kernel.
template <kernel K, int N>
void routine_for(expression_value** v, term const* self, value_ptrs const& vars, bool track) {
    // K and N are template parameters, so each operation gets its own function with the plain
    // routine signature, and a pointer to it can stand in the table below. v[1] to v[N] must be
    // filled before K reads them.
    eval_operands(v, self, vars, track, N);
    K(v, track);
}

// One table entry: the two ways to run an operation, and its number of operands.
struct operation {
    // Evaluates the operands itself, starting from the term that holds the operation.
    routine fn;
    // Works on cells that are already evaluated. Null for the choices, which must see the terms to
    // evaluate just the alternative they pick.
    kernel compute;
    // Fixed for the kernels. choose_select does not go by it: it reads the number of its arguments
    // from slot 1 at run time.
    std::uint64_t operands;
};

// Uses N both for the routine and for the operand count, so the two cannot drift apart.
#define GRANITE_OPERATION(K, N)                                                                    \
    { routine_for<K, N>, K, N }

// Indexed by operation code in routine_of, kernel_of and operand_count, so the entries must stand
// in the order of the codes in term. An entry of nulls and 0 holds the place of a code that has no
// operation; removing it would shift all the entries after it.
operation const fsOperations[] = {
    GRANITE_OPERATION(eval_op_add, 2),
    GRANITE_OPERATION(eval_op_subtract, 2),
    GRANITE_OPERATION(eval_op_negate, 1),
    GRANITE_OPERATION(eval_op_multiply, 2),
    GRANITE_OPERATION(eval_op_divide, 2),
    GRANITE_OPERATION(eval_op_sign, 1),
    GRANITE_OPERATION(eval_op_integer, 1),
    {choose_select, nullptr, 2},
    GRANITE_OPERATION(eval_op_square, 1),
    GRANITE_OPERATION(eval_op_boolean_and, 2),
    GRANITE_OPERATION(eval_op_boolean_or, 2),
    GRANITE_OPERATION(eval_op_boolean_not, 1),
    GRANITE_OPERATION(eval_op_boolean_gt, 2),
    GRANITE_OPERATION(eval_op_boolean_gte, 2),
    GRANITE_OPERATION(eval_op_boolean_lt, 2),
    GRANITE_OPERATION(eval_op_boolean_lte, 2),
    GRANITE_OPERATION(eval_op_boolean_eq, 2),
    GRANITE_OPERATION(eval_op_boolean_neq, 2),
    {choose_if, nullptr, 3},
    {nullptr, nullptr, 0},
    GRANITE_OPERATION(eval_function_abs, 1),
    GRANITE_OPERATION(eval_function_acos, 1),
    GRANITE_OPERATION(eval_function_acosh, 1),
    GRANITE_OPERATION(eval_function_asin, 1),
    GRANITE_OPERATION(eval_function_asinh, 1),
    GRANITE_OPERATION(eval_function_atan, 1),
    GRANITE_OPERATION(eval_function_atanh, 1),
    GRANITE_OPERATION(eval_function_ceil, 1),
    GRANITE_OPERATION(eval_function_cos, 1),
    GRANITE_OPERATION(eval_function_cosh, 1),
    GRANITE_OPERATION(eval_function_exp, 1),
    GRANITE_OPERATION(eval_function_floor, 1),
    GRANITE_OPERATION(eval_function_limit, 3),
    {choose_limit_select, nullptr, 6},
    GRANITE_OPERATION(eval_function_log, 1),
    GRANITE_OPERATION(eval_function_log10, 1),
    GRANITE_OPERATION(eval_function_max, 2),
    GRANITE_OPERATION(eval_function_min, 2),
    GRANITE_OPERATION(eval_function_mod, 2),
    GRANITE_OPERATION(eval_function_pow, 2),
    GRANITE_OPERATION(eval_function_rnorm, 2),
    GRANITE_OPERATION(eval_function_round, 1),
    GRANITE_OPERATION(eval_function_runif, 2),
    GRANITE_OPERATION(eval_function_sin, 1),
    GRANITE_OPERATION(eval_function_sinh, 1),
    GRANITE_OPERATION(eval_function_sqrt, 1),
    GRANITE_OPERATION(eval_function_tan, 1),
    GRANITE_OPERATION(eval_function_tanh, 1),
    GRANITE_OPERATION(eval_function_conv_real, 1),
    GRANITE_OPERATION(eval_function_conv_imag, 1),
    GRANITE_OPERATION(eval_function_conv_phase, 1),
    GRANITE_OPERATION(eval_function_conv_mag, 1),
    GRANITE_OPERATION(eval_function_conv_mag_db, 1),
    {nullptr, nullptr, 0},
};

#undef GRANITE_OPERATION

// Catches a missing or extra entry, but not two entries in the wrong order: a new operation has to
// be added at the place of its code.
static_assert(std::size(fsOperations) == term::evFunctionNone + 1, "one entry per operation");

} // namespace

// A selector that is not real gives slot 1, which in choose_select is the slot of the count. Real
// selectors go to the overload on doubles, the one that lowering uses on constants, so both agree
// on the slot.
std::uint64_t select_slot(expression_value const& selector, std::uint64_t n) {
    return selector.is_real() ? select_slot(selector.get_double(), n) : 1;
}

// Gives -1 only when no operand is complex or text but one is not real. Callers must test for it
// before using the region as an offset, as choose_limit_select does.
int limit_region(expression_value const& x, expression_value const& p, expression_value const& q,
                 char const* label) {
    if (x.is_real() && p.is_real() && q.is_real()) {
        return limit_region(x.get_double(), p.get_double(), q.get_double());
    }
    limit_kind_errors(x, p, q, label);
    return -1;
}

// Null for a code past the table and for the placeholder entries, so the result needs a test
// before it is called.
routine routine_of(std::uint32_t f) {
    return f < std::size(fsOperations) ? fsOperations[f].fn : nullptr;
}

// Null also for the select, if and limit_select choices, although routine_of has a routine for
// them: a null here does not mean that the code is unknown.
kernel kernel_of(std::uint32_t f) {
    return f < std::size(fsOperations) ? fsOperations[f].compute : nullptr;
}

// A result of 0 stands for a code without an operation, since each real entry takes at least one
// operand.
std::uint64_t operand_count(std::uint32_t f) {
    return f < std::size(fsOperations) ? fsOperations[f].operands : 0;
}

} // namespace granite::expression_impl
