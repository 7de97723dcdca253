// Derivative rules of the built-in functions: the value list applies the function, list i
// the chain rule with the argument's list i.
#include "granite/params/expression_impl/auto_deriv_double.h"

#include "rules_support.h"

namespace granite::expression_impl {

namespace {

using rules::args_type;
using rules::emitter;
using rules::vanishes;
using F = term;

// Emits list 0 of a one-argument rule from U0.
using value_formula = void (*)(emitter& e, term_list const& u0);
// Emits list i from U0 and Ui.
using deriv_formula = void (*)(emitter& e, term_list const& u0, term_list const& ui);

// The frame of every one-argument rule. Without a derivative formula the call gets list 0
// only (the rounding and random functions).
void one_argument(auto_deriv_double& result, args_type const& args, char const* name,
                  value_formula value, deriv_formula deriv) {
    // An empty list is turned away before args[0] is touched. The call returns at once, so the
    // value formula, set_order and carry_error are all skipped and the outcome is whatever
    // rules::refuse leaves in result.
    if (args.empty()) {
        rules::refuse(result, std::string("no argument in ") + name + "()");
        return;
    }
    auto_deriv_double const& u = args[0];
    // This matters only to rules that pass no derivative formula. An argument with one or two
    // lists passes silently, while any other count, such as three, adds a warning. There is no
    // return here, so the value list is still built.
    if (deriv == nullptr && u.list_count() != 1 && u.list_count() != 2) {
        result.auto_deriv_double_warning(std::string(name) + "() is non-differentiable");
    }
    // Surplus arguments are only warned about: the formulas read args[0] alone, so the others add
    // no terms to the result. They are still part of args when carry_error sees it at the end.
    if (args.size() > 1) {
        result.auto_deriv_double_warning(std::string("more than one argument in ") + name + "()");
    }
    // A missing derivative formula forces n to 0, so the result gets order 0 whatever lists u has.
    // With a formula the result has as many derivatives as its argument.
    std::uint64_t const n = deriv != nullptr ? u.deriv_count() : 0;
    result.set_order(n);
    term_list const u0 = u.get_term_list(0);
    emitter e0(result, 0);
    value(e0, u0);
    if (deriv != nullptr) {
        // Counting starts at 1 because list 0 is the value. With n = 3 the formula runs for (U0,
        // U1), (U0, U2) and (U0, U3), each through its own emitter, so a formula must not expect
        // anything to remain from the list before.
        for (std::uint64_t i = 1; i <= n; ++i) {
            emitter ei(result, i);
            deriv(ei, u0, u.get_term_list(i));
        }
    }
    rules::carry_error(result, args);
}

// [U0] f
template <term::et_function Fn> void apply(emitter& e, term_list const& u0) {
    // Terms are emitted in postfix order, the operand first and the operation after it. Fn is a
    // template parameter rather than an argument so that each instance is a plain function that
    // fits the value_formula pointer.
    e.list(u0).op(Fn);
}

// [Ui] f
template <term::et_function Fn>
void apply_to_deriv(emitter& e, term_list const&, term_list const& ui) {
    // The function is applied to Ui itself and no chain factor is multiplied in, which is why U0
    // stays unnamed. For real() and imag() this is exact because both are linear: the real part of
    // du is the derivative of the real part.
    e.list(ui).op(Fn);
}

// Checks the argument count of a two-argument rule; false when nothing is to be built.
bool two_arguments(auto_deriv_double& result, args_type const& args, char const* name) {
    // Both a shortage and a surplus are refused here, unlike in one_argument, where a surplus only
    // warns. Callers must return on false, since only a true result guarantees that args[0] and
    // args[1] exist and that nothing has been refused.
    if (args.size() < 2) {
        rules::refuse(result, std::string("need two arguments in ") + name + "()");
        return false;
    }
    if (args.size() > 2) {
        rules::refuse(result, std::string("more than two arguments in ") + name + "()");
        return false;
    }
    return true;
}

// Gives the same warning as one_argument does for rules without a derivative formula, for a rule
// that has two arguments and builds its lists itself. It takes result as const and changes none of
// its lists; the caller carries on either way.
void warn_unless_one_or_two_lists(auto_deriv_double const& result, auto_deriv_double const& a,
                                  char const* name) {
    if (a.list_count() != 1 && a.list_count() != 2) {
        result.auto_deriv_double_warning(std::string(name) + "() is non-differentiable");
    }
}

} // namespace

// Wraps one_argument in the signature shared by the rules, leaving the branch and the three
// numbers unnamed because these rules do not use them. The formulas must be lambdas without
// captures, or they would not convert to function pointers. A comma in a lambda body must stand
// inside parentheses: braces do not protect it, and the preprocessor would split the macro
// argument there.
#define GRANITE_ONE_ARGUMENT_RULE(NAME, TEXT, VALUE, DERIV)                                        \
    void auto_deriv_double::NAME(auto_deriv_double& result,                                        \
                                 std::vector<auto_deriv_double> const& args,                       \
                                 granite::expression_branch&, double, double, double) {            \
        one_argument(result, args, TEXT, VALUE, DERIV);                                            \
    }

GRANITE_ONE_ARGUMENT_RULE(
    ADsin, "sin", apply<F::evFunctionSin>,
    [](emitter& e, term_list const& u0, term_list const& ui) {
        // For a vanishing du the list is the single constant 0 instead of cos(u) times 0. This
        // saves the work, and it also keeps the derivative at 0 where u is infinite: cos(u) is NaN
        // there, and NaN times 0 would stay NaN.
        if (vanishes(*ui)) {
            e.num(0.0);
        } else {
            // The cosine is applied before du is pushed, so it acts on u alone. With u = 0 and du
            // = 3 the steps give 0, then cos 0 = 1, then 1 * 3 = 3.
            e.list(u0).op(F::evFunctionCos).list(ui).op(F::evOpMultiply); // cos(u) du
        }
    })

GRANITE_ONE_ARGUMENT_RULE(ADcos, "cos", apply<F::evFunctionCos>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // The value list is tested here as well as du, because sin(0) = 0
                              // makes the derivative zero at u = 0 for any finite du. ADsin has no
                              // such test on U0, since cos(0) is 1 and du must come through.
                              if (vanishes(*u0) || vanishes(*ui)) {
                                  e.num(0.0);
                              } else {
                                  // The negation comes before du is pushed, so it applies to the
                                  // sine and not to the derivative list. With u = pi/2 and du = 2
                                  // the steps give 1, then -1, then about -2.
                                  e.list(u0)
                                      .op(F::evFunctionSin)
                                      .op(F::evOpNegate)
                                      .list(ui)
                                      .op(F::evOpMultiply); // -sin(u) du
                              }
                          })

GRANITE_ONE_ARGUMENT_RULE(ADtan, "tan", apply<F::evFunctionTan>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // du / cos^2(u)
                              e.num(1.0)
                                  .list(u0)
                                  .op(F::evFunctionCos)
                                  .num(2.0)
                                  .op(F::evFunctionPow)
                                  .op(F::evOpDivide)
                                  .list(ui)
                                  .op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADasin, "asin", apply<F::evFunctionAsin>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // du / sqrt(1 - u^2)
                              e.num(1.0)
                                  .num(1.0)
                                  .list(u0)
                                  .op(F::evOpSquare)
                                  .op(F::evOpSubtract)
                                  .op(F::evFunctionSqrt)
                                  .op(F::evOpDivide)
                                  .list(ui)
                                  .op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADacos, "acos", apply<F::evFunctionAcos>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // -du / sqrt(1 - u^2)
                              e.num(-1.0)
                                  .num(1.0)
                                  .list(u0)
                                  .op(F::evOpSquare)
                                  .op(F::evOpSubtract)
                                  .op(F::evFunctionSqrt)
                                  .op(F::evOpDivide)
                                  .list(ui)
                                  .op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADatan, "atan", apply<F::evFunctionAtan>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // du / (1 + u^2)
                              e.num(1.0)
                                  .num(1.0)
                                  .list(u0)
                                  .op(F::evOpSquare)
                                  .op(F::evOpAdd)
                                  .op(F::evOpDivide)
                                  .list(ui)
                                  .op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADsinh, "sinh", apply<F::evFunctionSinh>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // cosh(u) du. At u = 0 the factor is 1, so du = 3 gives 3, and a
                              // real u never makes the factor smaller than 1.
                              e.list(u0).op(F::evFunctionCosh).list(ui).op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADcosh, "cosh", apply<F::evFunctionCosh>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // sinh(u) du, without the negation that cos needs. With u = 0 the
                              // factor is 0; for negative u it is negative, as cosh falls towards
                              // its minimum at 0.
                              e.list(u0).op(F::evFunctionSinh).list(ui).op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADtanh, "tanh", apply<F::evFunctionTanh>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // du / cosh^2(u)
                              e.num(1.0)
                                  .list(u0)
                                  .op(F::evFunctionCosh)
                                  .num(2.0)
                                  .op(F::evFunctionPow)
                                  .op(F::evOpDivide)
                                  .list(ui)
                                  .op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADasinh, "asinh", apply<F::evFunctionAsinh>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // du / sqrt(1 + u^2)
                              e.num(1.0)
                                  .num(1.0)
                                  .list(u0)
                                  .op(F::evOpSquare)
                                  .op(F::evOpAdd)
                                  .op(F::evFunctionSqrt)
                                  .op(F::evOpDivide)
                                  .list(ui)
                                  .op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADacosh, "acosh", apply<F::evFunctionAcosh>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // du / sqrt(u^2 - 1)
                              e.num(1.0)
                                  .list(u0)
                                  .op(F::evOpSquare)
                                  .num(1.0)
                                  .op(F::evOpSubtract)
                                  .op(F::evFunctionSqrt)
                                  .op(F::evOpDivide)
                                  .list(ui)
                                  .op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADatanh, "atanh", apply<F::evFunctionAtanh>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // -du / (u^2 - 1)
                              e.num(-1.0)
                                  .list(u0)
                                  .op(F::evOpSquare)
                                  .num(1.0)
                                  .op(F::evOpSubtract)
                                  .op(F::evOpDivide)
                                  .list(ui)
                                  .op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADexp, "exp", apply<F::evFunctionExp>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // The exponential is written out again in every derivative list
                              // although it equals the value. That costs little in the compiled
                              // form, which computes a sub-result shared between lists once.
                              e.list(u0).op(F::evFunctionExp).list(ui).op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(
    ADlog, "log", apply<F::evFunctionLog>,
    [](emitter& e, term_list const& u0, term_list const& ui) {
        // The reciprocal is formed first and then multiplied by du: u = 4 and du = 2 give 0.25,
        // then 0.5. Writing it as du / u would round once instead of twice and could change the
        // last bit of the result.
        e.num(1.0).list(u0).op(F::evOpDivide).list(ui).op(F::evOpMultiply); // du / u
    })

GRANITE_ONE_ARGUMENT_RULE(ADlog10, "log10", apply<F::evFunctionLog10>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // du / (u ln 10)
                              e.num(1.0)
                                  .list(u0)
                                  .op(F::evOpDivide)
                                  .num(10.0)
                                  .op(F::evFunctionLog)
                                  .op(F::evOpDivide)
                                  .list(ui)
                                  .op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADsqrt, "sqrt", apply<F::evFunctionSqrt>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // 0.5 u^-0.5 du
                              e.num(0.5)
                                  .list(u0)
                                  .num(-0.5)
                                  .op(F::evFunctionPow)
                                  .op(F::evOpMultiply)
                                  .list(ui)
                                  .op(F::evOpMultiply);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADabs, "abs", apply<F::evFunctionAbs>,
                          [](emitter& e, term_list const& u0, term_list const& ui) {
                              // For u = -3 and du = 2 the sign is -1 and the result -2: the
                              // absolute value falls as u rises towards 0. The sign operation
                              // follows U0 directly, so it acts on u and not on du.
                              e.list(ui).list(u0).op(F::evOpSign).op(F::evOpMultiply); // du sign(u)
                          })

GRANITE_ONE_ARGUMENT_RULE(ADsgn, "sgn", apply<F::evOpSign>,
                          [](emitter& e, term_list const&, term_list const&) { e.num(0.0); })

GRANITE_ONE_ARGUMENT_RULE(
    ADdb, "db",
    [](emitter& e, term_list const& u0) {
        // sign(u) 20 log10(sign(u) u): 20 log10|u| carrying the sign of u
        e.list(u0)
            .op(F::evOpSign)
            .num(20.0)
            .op(F::evOpMultiply)
            .list(u0)
            .op(F::evOpSign)
            .list(u0)
            .op(F::evOpMultiply)
            .op(F::evFunctionLog10)
            .op(F::evOpMultiply);
    },
    [](emitter& e, term_list const& u0, term_list const& ui) {
        // The derivative of the value for every u other than 0, negative u included:
        // 20 du / (|u| ln 10).
        e.num(20.0)
            .list(u0)
            .op(F::evFunctionAbs)
            .num(10.0)
            .op(F::evFunctionLog)
            .op(F::evOpMultiply)
            .op(F::evOpDivide)
            .list(ui)
            .op(F::evOpMultiply);
    })

GRANITE_ONE_ARGUMENT_RULE(
    ADddt, "ddt", [](emitter& e, term_list const& u0) { e.list(u0).hist(F::evHistoryDdt); },
    [](emitter& e, term_list const&, term_list const& ui) {
        // du / dt, but 0 while the step is 0 (as the value is): dividing by the replaced
        // zero step would give du * 5e15 and derail the first Newton step.
        e.hist(F::evHistoryDt)
            .op(F::evFunctionAbs)
            .num(0.0)
            .op(F::evOpBooleanGt)
            .list(ui)
            .hist(F::evHistoryDt)
            .op(F::evOpDivide)
            .num(0.0)
            .op(F::evOpBooleanIf);
    })

GRANITE_ONE_ARGUMENT_RULE(
    ADsdt, "sdt", [](emitter& e, term_list const& u0) { e.list(u0).hist(F::evHistorySdt); },
    [](emitter& e, term_list const&, term_list const& ui) {
        // Half the step is the weight that the trapezoidal rule gives the newest point. With du =
        // 3 and dt = 0.5 the steps give 1.5, then 0.75. The step is a factor here and not a
        // divisor, so a step of 0 gives 0 without the guard that ddt needs.
        e.list(ui).num(2.0).op(F::evOpDivide).hist(F::evHistoryDt).op(F::evOpMultiply); // du dt / 2
    })

GRANITE_ONE_ARGUMENT_RULE(ADconv_real, "real", apply<F::evFunctionConvReal>,
                          apply_to_deriv<F::evFunctionConvReal>)
GRANITE_ONE_ARGUMENT_RULE(ADconv_imag, "imag", apply<F::evFunctionConvImag>,
                          apply_to_deriv<F::evFunctionConvImag>)
GRANITE_ONE_ARGUMENT_RULE(ADconv_phase, "phase", apply<F::evFunctionConvPhase>,
                          apply_to_deriv<F::evFunctionConvPhase>)
GRANITE_ONE_ARGUMENT_RULE(ADconv_mag, "mag", apply<F::evFunctionConvMag>,
                          apply_to_deriv<F::evFunctionConvMag>)
GRANITE_ONE_ARGUMENT_RULE(ADconv_mag_db, "magdb", apply<F::evFunctionConvMagDb>,
                          [](emitter& e, term_list const&, term_list const& ui) {
                              // The conversion of du, except that a zero du stays 0: 20 log10(0) is
                              // -inf, which would poison every Newton step of a variable the
                              // expression does not depend on.
                              if (vanishes(*ui)) {
                                  // This settles the zeros that can be seen while the rule is
                                  // being built, and the list becomes a plain constant. A du that
                                  // turns out to be 0 only for certain variable values is left to
                                  // the test emitted below.
                                  e.num(0.0);
                                  return;
                              }
                              // evOpBooleanIf takes its operands in the order condition, value if
                              // true, value if false. With du = 0 the comparison gives 1 and the
                              // constant 0 is chosen; with du = 10 it gives 0 and the conversion
                              // is chosen, 20 log10(10) = 20.
                              e.list(ui)
                                  .num(0.0)
                                  .op(F::evOpBooleanEq)
                                  .num(0.0)
                                  .list(ui)
                                  .op(F::evFunctionConvMagDb)
                                  .op(F::evOpBooleanIf);
                          })

GRANITE_ONE_ARGUMENT_RULE(ADceil, "ceil", apply<F::evFunctionCeil>, nullptr)
GRANITE_ONE_ARGUMENT_RULE(ADfloor, "floor", apply<F::evFunctionFloor>, nullptr)
GRANITE_ONE_ARGUMENT_RULE(ADint, "int", apply<F::evOpInteger>, nullptr)
GRANITE_ONE_ARGUMENT_RULE(ADround, "round", apply<F::evFunctionRound>, nullptr)
GRANITE_ONE_ARGUMENT_RULE(
    ADnormal, "rnorm",
    [](emitter& e, term_list const& u0) { e.num(0.0).list(u0).op(F::evFunctionRnorm); }, nullptr)
GRANITE_ONE_ARGUMENT_RULE(
    ADuniform, "runif",
    [](emitter& e, term_list const& u0) { e.num(0.0).list(u0).op(F::evFunctionRunif); }, nullptr)

#undef GRANITE_ONE_ARGUMENT_RULE

void auto_deriv_double::ADatan2(auto_deriv_double& result,
                                std::vector<auto_deriv_double> const& args,
                                granite::expression_branch&, double, double, double) {
    // The counts are checked here instead of through two_arguments because a surplus is only
    // warned about: a third argument is ignored and the first two are still used, where
    // two_arguments would refuse the call.
    if (args.size() < 2) {
        rules::refuse(result, "less than two arguments in atan2()");
        return;
    }
    if (args.size() > 2) {
        result.auto_deriv_double_warning("more than two arguments in atan2()");
    }
    // atan of the quotient, without quadrant correction: atan2(-1, -1) is pi/4.
    auto_deriv_double const q = args[0] / args[1];
    // The number of derivatives comes from the quotient, not from args. Its lists 1 .. n already
    // hold the derivative of args[0] / args[1], so the loop below has only the chain rule of atan
    // left to apply.
    std::uint64_t const n = q.deriv_count();
    result.set_order(n);
    term_list const q0 = q.get_term_list(0);
    emitter(result, 0).list(q0).op(F::evFunctionAtan);
    // Each list is dq / (1 + q^2). With q = 2 and dq = 10 the stack holds 1, 1, 4; the sum makes
    // 5, the quotient 0.2 and the product 2. The first 1 is the numerator and waits below the sum
    // until the division.
    for (std::uint64_t i = 1; i <= n; ++i) {
        emitter(result, i)
            .num(1.0)
            .num(1.0)
            .list(q0)
            .op(F::evOpSquare)
            .op(F::evOpAdd)
            .op(F::evOpDivide)
            .list(q.get_term_list(i))
            .op(F::evOpMultiply);
    }
    rules::carry_error(result, args);
}

// Power of the magnitude: the sign of a is dropped, so a = -2 and b = 3 give 2^3 = 8, where ADpwrs
// gives -8. Both arguments may carry derivatives, and list i combines list i of each.
void auto_deriv_double::ADpwr(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch&, double, double, double) {
    if (!two_arguments(result, args, "pwr")) {
        return;
    }
    auto_deriv_double const& a = args[0];
    auto_deriv_double const& b = args[1];
    std::uint64_t const n = rules::max_deriv(args);
    result.set_order(n);
    term_list const a0 = a.get_term_list(0);
    term_list const b0 = b.get_term_list(0);
    emitter(result, 0).list(a0).op(F::evFunctionAbs).list(b0).op(F::evFunctionPow);
    // The division uses a with its sign, not |a|, and this restores the sign that |a|^b has lost.
    // For a = -2, b = 3, da = 1, db = 0: 8 * (1 * (3 / -2) + 0) = -12, which is the slope of |a|^3
    // at -2. With |a| in the quotient it would come out as +12.
    for (std::uint64_t i = 1; i <= n; ++i) {
        // |a|^b (da b / a + db ln|a|)
        emitter(result, i)
            .list(a0)
            .op(F::evFunctionAbs)
            .list(b0)
            .op(F::evFunctionPow)
            .list(a.get_term_list(i))
            .list(b0)
            .list(a0)
            .op(F::evOpDivide)
            .op(F::evOpMultiply)
            .list(b.get_term_list(i))
            .list(a0)
            .op(F::evFunctionAbs)
            .op(F::evFunctionLog)
            .op(F::evOpMultiply)
            .op(F::evOpAdd)
            .op(F::evOpMultiply);
    }
    rules::carry_error(result, args);
}

// Power of the magnitude carrying the sign of a: a = -2 and b = 3 give -1 * 8 = -8. It differs
// from ADpwr only by the leading sign factor, in the value and in each derivative list, so a
// change to one formula usually concerns the other.
void auto_deriv_double::ADpwrs(auto_deriv_double& result,
                               std::vector<auto_deriv_double> const& args,
                               granite::expression_branch&, double, double, double) {
    if (!two_arguments(result, args, "pwrs")) {
        return;
    }
    auto_deriv_double const& a = args[0];
    auto_deriv_double const& b = args[1];
    std::uint64_t const n = rules::max_deriv(args);
    result.set_order(n);
    term_list const a0 = a.get_term_list(0);
    term_list const b0 = b.get_term_list(0);
    emitter(result, 0)
        .list(a0)
        .op(F::evOpSign)
        .list(a0)
        .op(F::evFunctionAbs)
        .list(b0)
        .op(F::evFunctionPow)
        .op(F::evOpMultiply);
    // Here the leading sign(a) and the sign inside b / a cancel. For a = -2, b = 3, da = 1, db =
    // 0: -8 * (-1.5 + 0) = 12, so with a positive b the result rises with a on both sides of 0.
    for (std::uint64_t i = 1; i <= n; ++i) {
        // sign(a) |a|^b (da b / a + db ln|a|)
        emitter(result, i)
            .list(a0)
            .op(F::evOpSign)
            .list(a0)
            .op(F::evFunctionAbs)
            .list(b0)
            .op(F::evFunctionPow)
            .op(F::evOpMultiply)
            .list(a.get_term_list(i))
            .list(b0)
            .list(a0)
            .op(F::evOpDivide)
            .op(F::evOpMultiply)
            .list(b.get_term_list(i))
            .list(a0)
            .op(F::evFunctionAbs)
            .op(F::evFunctionLog)
            .op(F::evOpMultiply)
            .op(F::evOpAdd)
            .op(F::evOpMultiply);
    }
    rules::carry_error(result, args);
}

void auto_deriv_double::ADsign(auto_deriv_double& result,
                               std::vector<auto_deriv_double> const& args,
                               granite::expression_branch&, double, double, double) {
    if (!two_arguments(result, args, "sign")) {
        return;
    }
    auto_deriv_double const& a = args[0];
    auto_deriv_double const& b = args[1];
    // The count is taken over both arguments although the loop reads derivative lists from a
    // alone. The result therefore keeps the same numbering of derivatives as the other
    // two-argument rules.
    std::uint64_t const n = rules::max_deriv(args);
    result.set_order(n);
    term_list const a0 = a.get_term_list(0);
    term_list const b0 = b.get_term_list(0);
    // |a| with the sign of b; only a contributes a derivative.
    emitter(result, 0).list(a0).op(F::evFunctionAbs).list(b0).op(F::evOpSign).op(F::evOpMultiply);
    // The two signs multiply to the slope. For a = -3 and b = -2 the value is 3 * -1 = -3 and the
    // factor is (-1) * (-1) = 1, so da passes unchanged; with b = 2 the value is 3 and the factor
    // -1.
    for (std::uint64_t i = 1; i <= n; ++i) {
        emitter(result, i)
            .list(b0)
            .op(F::evOpSign)
            .list(a0)
            .op(F::evOpSign)
            .op(F::evOpMultiply)
            .list(a.get_term_list(i))
            .op(F::evOpMultiply);
    }
    rules::carry_error(result, args);
}

// Only the exponent is rounded, never the base: powint(2, 2.6) is 2^3 = 8. On reals the rounding
// is std::round, which takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
void auto_deriv_double::ADpowint(auto_deriv_double& result,
                                 std::vector<auto_deriv_double> const& args,
                                 granite::expression_branch&, double, double, double) {
    if (!two_arguments(result, args, "powint")) {
        return;
    }
    // Each argument is checked on its own, so a call can warn twice with the same text. The
    // warnings are needed because the derivatives of both arguments are dropped below; they do not
    // stop the value from being built.
    warn_unless_one_or_two_lists(result, args[0], "powint");
    warn_unless_one_or_two_lists(result, args[1], "powint");
    // The exponent rounded; no derivative lists.
    emitter(result, 0)
        .list(args[0].get_term_list(0))
        .list(args[1].get_term_list(0))
        .op(F::evFunctionRound)
        .op(F::evFunctionPow);
    // The order is set after list 0 has been emitted, the reverse of the rules above, so this
    // relies on set_order(0) leaving the value list in place. With no derivative lists, the
    // arguments' derivatives go no further than this call.
    result.set_order(0);
    rules::carry_error(result, args);
}

void auto_deriv_double::ADsnap(auto_deriv_double& result,
                               std::vector<auto_deriv_double> const& args,
                               granite::expression_branch&, double, double, double) {
    if (!two_arguments(result, args, "snap")) {
        return;
    }
    // The first argument is the spacing and the second the number to snap. The spacing is used
    // twice, as divisor and then as factor: a = 0.5 and b = 1.3 give 2.6, rounded to 3, and 3 *
    // 0.5 = 1.5.
    term_list const a0 = args[0].get_term_list(0);
    // The multiple of a nearest to b: a round(b / a); no derivative lists.
    emitter(result, 0)
        .list(a0)
        .list(args[1].get_term_list(0))
        .list(a0)
        .op(F::evOpDivide)
        .op(F::evFunctionRound)
        .op(F::evOpMultiply);
    result.set_order(0);
    rules::carry_error(result, args);
}

// Chooses between the two rules for ** and emits nothing itself. It is the one function here that
// uses the branch and the three numbers, and it hands them on unchanged. Setting the order and
// carrying errors are left to the rule it calls.
void auto_deriv_double::ADpower(auto_deriv_double& result,
                                std::vector<auto_deriv_double> const& args,
                                granite::expression_branch& branch, double thresh, double one,
                                double zero) {
    // Too few and too many arguments are refused alike, and this has to come first because args[1]
    // is read next.
    if (args.size() != 2) {
        rules::refuse(result, "need two arguments in **");
        return;
    }
    // The exponent's value list decides: a constant exponent (any real, or a zero of another
    // kind) takes the constant-exponent rule, anything else the general one.
    term_list const b0 = args[1].get_term_list(0);
    // An exponent with an empty value list counts as constant. The size test below is false for
    // it, so this first value stands.
    bool constant_exponent = b0->empty();
    // Only a single constant term qualifies, and the size is tested before element 0 is read. A
    // list of several terms takes the general rule even if each operand in it is a constant,
    // because nothing is folded here.
    if (b0->size() == 1 && (*b0)[0].is_const()) {
        constant_exponent = (*b0)[0].get_code() == evConstReal || vanishes(*b0);
    }
    // So x**2 goes to ADpowconst and x**y to ADpow, as does a constant exponent that is neither
    // real nor zero. The choice is made once, while the lists are built, and does not depend on
    // the values that variables hold later.
    if (constant_exponent) {
        ADpowconst(result, args, branch, thresh, one, zero);
    } else {
        ADpow(result, args, branch, thresh, one, zero);
    }
}

} // namespace granite::expression_impl
