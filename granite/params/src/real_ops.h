// The operations on reals, as the real form of a compiled expression runs them and as its
// constants are folded: the arithmetic of the kernels' real cases (operations.cpp), so that
// every form gives the same number, and the fused operations of the real form, whose results
// lie within 1 ulp of the operations they replace.
#pragma once

#include "granite/params/expression_impl/term.h"
#include "granite/params/expression_impl/value_math.h"

#include <cmath>
#include <cstdint>

namespace granite::expression_impl {

// Fused operations of the real form, numbered after those of term::et_function.
enum et_fused : std::uint16_t {
    evFusedSinCos = 64,     // sin a into the result, cos a into register b: one call
    evFusedSqrtPower = 65,  // a**0.5 given s = sqrt a in b: s for a > 0
    evFusedRsqrtPower = 66, // a**-0.5 given s = sqrt a in b: 1 / s for a > 0
    evFusedEnd = 67,
};

// Operation code on real operands. Not for the choices, and not for evFusedSinCos (two
// results); random draws draw. Always inlined: with a constant code the evaluator's cases
// reduce to the one operation.
[[nodiscard]] [[gnu::always_inline]] inline double real_operation(std::uint16_t code, double a,
                                                                  double b, double c) {
    namespace vm = value_math;
    using F = term;
    switch (code) {
    case F::evOpAdd:
        return a + b;
    case F::evOpSubtract:
        return a - b;
    case F::evOpNegate:
        return -a;
    case F::evOpMultiply:
        return a * b;
    case F::evOpDivide:
        return vm::divide(a, b);
    case F::evOpSign:
        return vm::sign(a);
    case F::evOpInteger:
        return std::trunc(a);
    case F::evOpSquare:
        return a * a;
    case F::evOpBooleanAnd:
        return a != 0.0 && b != 0.0 ? 1.0 : 0.0;
    case F::evOpBooleanOr:
        return a != 0.0 || b != 0.0 ? 1.0 : 0.0;
    case F::evOpBooleanNot:
        return a != 0.0 ? 0.0 : 1.0;
    case F::evOpBooleanGt:
        return a > b ? 1.0 : 0.0;
    case F::evOpBooleanGte:
        return a >= b ? 1.0 : 0.0;
    case F::evOpBooleanLt:
        return a < b ? 1.0 : 0.0;
    case F::evOpBooleanLte:
        return a <= b ? 1.0 : 0.0;
    case F::evOpBooleanEq:
        return a == b ? 1.0 : 0.0;
    case F::evOpBooleanNeq:
        return a == b ? 0.0 : 1.0;
    case F::evFunctionAbs:
        return std::fabs(a);
    case F::evFunctionAcos:
        return std::acos(a);
    case F::evFunctionAcosh:
        return std::acosh(a);
    case F::evFunctionAsin:
        return std::asin(a);
    case F::evFunctionAsinh:
        return std::asinh(a);
    case F::evFunctionAtan:
        return std::atan(a);
    case F::evFunctionAtanh:
        return std::atanh(a);
    case F::evFunctionCeil:
        return std::ceil(a);
    case F::evFunctionCos:
        return std::cos(a);
    case F::evFunctionCosh:
        return std::cosh(a);
    case F::evFunctionExp:
        return vm::exp(a);
    case F::evFunctionFloor:
        return std::floor(a);
    case F::evFunctionLimit:
        return vm::limit(a, b, c);
    case F::evFunctionLog:
        return vm::log(a);
    case F::evFunctionLog10:
        return vm::log10(a);
    case F::evFunctionMax:
        return a >= b ? a : b;
    case F::evFunctionMin:
        return a <= b ? a : b;
    case F::evFunctionMod:
        return std::fmod(a, b);
    case F::evFunctionPow:
        return vm::real_power(a, b);
    case F::evFunctionRnorm:
        return vm::rnorm(a, b);
    case F::evFunctionRound:
        return std::round(a);
    case F::evFunctionRunif:
        return vm::runif(a, b);
    case F::evFunctionSin:
        return std::sin(a);
    case F::evFunctionSinh:
        return std::sinh(a);
    case F::evFunctionSqrt:
        return std::sqrt(a);
    case F::evFunctionTan:
        return std::tan(a);
    case F::evFunctionTanh:
        return std::tanh(a);
    case F::evFunctionConvReal:
        return a;
    case F::evFunctionConvImag:
        return 0.0;
    case F::evFunctionConvPhase:
        return 0.0;
    case F::evFunctionConvMag:
        return std::fabs(a);
    case F::evFunctionConvMagDb:
        return vm::magnitude_db(a);
    case evFusedSqrtPower:
        return a > 0.0 ? b : vm::real_power(a, 0.5);
    case evFusedRsqrtPower:
        return a > 0.0 ? 1.0 / b : vm::real_power(a, -0.5);
    default:
        return 0.0;
    }
}

// The instructions of the real form, numbered densely for the evaluator's dispatch: one per
// real operation; then the combined pairs, where an addition, subtraction or product of two
// registers read only by one later operation of the same straight-line code is computed inside
// that operation (t := a OP b, then dst := t + c, t - c, c - t, t * c or -t: the same two
// roundings, one dispatch and one trip through memory fewer); then the rest of the set.
enum et_real_op : std::uint16_t {
    evRealAdd,
    evRealSubtract,
    evRealNegate,
    evRealMultiply,
    evRealDivide,
    evRealSign,
    evRealInteger,
    evRealSquare,
    evRealAnd,
    evRealOr,
    evRealNot,
    evRealGt,
    evRealGte,
    evRealLt,
    evRealLte,
    evRealEq,
    evRealNeq,
    evRealAbs,
    evRealAcos,
    evRealAcosh,
    evRealAsin,
    evRealAsinh,
    evRealAtan,
    evRealAtanh,
    evRealCeil,
    evRealCos,
    evRealCosh,
    evRealExp,
    evRealFloor,
    evRealLimit,
    evRealLog,
    evRealLog10,
    evRealMax,
    evRealMin,
    evRealMod,
    evRealPow,
    evRealRnorm,
    evRealRound,
    evRealRunif,
    evRealSin,
    evRealSinh,
    evRealSqrt,
    evRealTan,
    evRealTanh,
    evRealConvReal,
    evRealConvImag,
    evRealConvPhase,
    evRealConvMag,
    evRealConvMagDb,
    evRealSqrtPower,
    evRealRsqrtPower,
    evRealSinCos,
    // Pairs, t := a OP b for OP = + - * in turn, each followed by the five forms.
    evRealAddThenAdd,
    evRealAddThenSubtract,
    evRealAddThenSubtractFrom,
    evRealAddThenMultiply,
    evRealAddThenNegate,
    evRealSubtractThenAdd,
    evRealSubtractThenSubtract,
    evRealSubtractThenSubtractFrom,
    evRealSubtractThenMultiply,
    evRealSubtractThenNegate,
    evRealMultiplyThenAdd,
    evRealMultiplyThenSubtract,
    evRealMultiplyThenSubtractFrom,
    evRealMultiplyThenMultiply,
    evRealMultiplyThenNegate,
    evRealHistory,
    evRealMove,
    evRealIf,
    evRealSelect,
    evRealLimitJump,
    evRealGoto,
    evRealEnd,
    evRealOpCount,
};

// The forms of the second operation of a pair, in the order of the pair instructions.
enum et_pair_form : std::uint16_t {
    evPairAdd = 0,          // t + c
    evPairSubtract = 1,     // t - c
    evPairSubtractFrom = 2, // c - t
    evPairMultiply = 3,     // t * c
    evPairNegate = 4,       // -t
};

// The pair instruction of first operation first (evRealAdd, evRealSubtract or evRealMultiply)
// and second form.
[[nodiscard]] inline std::uint16_t pair_op(std::uint16_t first, et_pair_form form) {
    std::uint16_t const base = first == evRealAdd        ? evRealAddThenAdd
                               : first == evRealSubtract ? evRealSubtractThenAdd
                                                         : evRealMultiplyThenAdd;
    return static_cast<std::uint16_t>(base + form);
}

// The real instruction of an operation code (term::et_function or et_fused); evRealEnd for a
// code the real form has no instruction for.
[[nodiscard]] inline et_real_op real_op_of(std::uint16_t code) {
    using F = term;
    switch (code) {
    case F::evOpAdd:
        return evRealAdd;
    case F::evOpSubtract:
        return evRealSubtract;
    case F::evOpNegate:
        return evRealNegate;
    case F::evOpMultiply:
        return evRealMultiply;
    case F::evOpDivide:
        return evRealDivide;
    case F::evOpSign:
        return evRealSign;
    case F::evOpInteger:
        return evRealInteger;
    case F::evOpSquare:
        return evRealSquare;
    case F::evOpBooleanAnd:
        return evRealAnd;
    case F::evOpBooleanOr:
        return evRealOr;
    case F::evOpBooleanNot:
        return evRealNot;
    case F::evOpBooleanGt:
        return evRealGt;
    case F::evOpBooleanGte:
        return evRealGte;
    case F::evOpBooleanLt:
        return evRealLt;
    case F::evOpBooleanLte:
        return evRealLte;
    case F::evOpBooleanEq:
        return evRealEq;
    case F::evOpBooleanNeq:
        return evRealNeq;
    case F::evFunctionAbs:
        return evRealAbs;
    case F::evFunctionAcos:
        return evRealAcos;
    case F::evFunctionAcosh:
        return evRealAcosh;
    case F::evFunctionAsin:
        return evRealAsin;
    case F::evFunctionAsinh:
        return evRealAsinh;
    case F::evFunctionAtan:
        return evRealAtan;
    case F::evFunctionAtanh:
        return evRealAtanh;
    case F::evFunctionCeil:
        return evRealCeil;
    case F::evFunctionCos:
        return evRealCos;
    case F::evFunctionCosh:
        return evRealCosh;
    case F::evFunctionExp:
        return evRealExp;
    case F::evFunctionFloor:
        return evRealFloor;
    case F::evFunctionLimit:
        return evRealLimit;
    case F::evFunctionLog:
        return evRealLog;
    case F::evFunctionLog10:
        return evRealLog10;
    case F::evFunctionMax:
        return evRealMax;
    case F::evFunctionMin:
        return evRealMin;
    case F::evFunctionMod:
        return evRealMod;
    case F::evFunctionPow:
        return evRealPow;
    case F::evFunctionRnorm:
        return evRealRnorm;
    case F::evFunctionRound:
        return evRealRound;
    case F::evFunctionRunif:
        return evRealRunif;
    case F::evFunctionSin:
        return evRealSin;
    case F::evFunctionSinh:
        return evRealSinh;
    case F::evFunctionSqrt:
        return evRealSqrt;
    case F::evFunctionTan:
        return evRealTan;
    case F::evFunctionTanh:
        return evRealTanh;
    case F::evFunctionConvReal:
        return evRealConvReal;
    case F::evFunctionConvImag:
        return evRealConvImag;
    case F::evFunctionConvPhase:
        return evRealConvPhase;
    case F::evFunctionConvMag:
        return evRealConvMag;
    case F::evFunctionConvMagDb:
        return evRealConvMagDb;
    case evFusedSqrtPower:
        return evRealSqrtPower;
    case evFusedRsqrtPower:
        return evRealRsqrtPower;
    case evFusedSinCos:
        return evRealSinCos;
    default:
        return evRealEnd;
    }
}

} // namespace granite::expression_impl
