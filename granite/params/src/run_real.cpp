// The evaluator of the real form (program::run_real), in a file of its own: it is compiled
// without global common subexpression elimination and cross-jumping, which would merge the
// dispatch jumps of its instructions back into one (see CMakeLists.txt).
#include "program.h"

#include "granite/params/expression_value.h"
#include "operations.h"
#include "real_ops.h"

#include <cmath>

namespace granite::expression_impl {

using granite::expression_value;

// Threaded dispatch: each instruction jumps straight to the code of the next one, which the
// processor predicts far better than one shared jump. Labels as values are a GCC extension,
// hence the warning is silenced for this function alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
bool program::run_real(stream const& s, double* r, value_ptrs const& vars, bool track) {
    // Tracking branches, the real form serves only where the generic one would record no path:
    // no alternative wrapped in one, no constant or variable carrying one.
    if (track && code_->any_path) {
        // Decided before any register is written. False tells the caller that this form did not
        // evaluate the stream, not that the expression failed.
        return false;
    }
    // Each entry pairs a register with an index into vars. All variables are loaded before the
    // first instruction runs, so the instructions below read registers only and need no type
    // checks.
    for (auto const& [reg, index] : s.variables) {
        // An index past the end of vars is treated like a null entry, so a table shorter than the
        // stream expects reads as zeros instead of out of bounds.
        expression_value const* cell = index < vars.size() ? vars[index] : nullptr;
        if (cell == nullptr) {
            r[reg] = 0.0; // unbound: the real 0
        } else if (cell->is_real() && (!track || cell->get_branch().is_null())) {
            r[reg] = cell->get_double();
        } else {
            // One unsuitable variable gives up the whole run: a value that is not real or, when
            // tracking, one that carries a branch. Registers loaded earlier in the loop keep their
            // new values, so after false the contents of r are no result.
            return false;
        }
    }
    // An instruction's op is used directly as the index here, without a range check, so the
    // entries must stand in the numeric order of the real operation codes. A new code needs its
    // label at the same position; a missing entry at the end would leave a null address to jump
    // to.
    static void* const fsLabels[evRealOpCount] = {&&add,
                                                  &&subtract,
                                                  &&negate,
                                                  &&multiply,
                                                  &&divide,
                                                  &&sign,
                                                  &&integer,
                                                  &&square,
                                                  &&logic_and,
                                                  &&logic_or,
                                                  &&logic_not,
                                                  &&gt,
                                                  &&gte,
                                                  &&lt,
                                                  &&lte,
                                                  &&eq,
                                                  &&neq,
                                                  &&abs,
                                                  &&acos,
                                                  &&acosh,
                                                  &&asin,
                                                  &&asinh,
                                                  &&atan,
                                                  &&atanh,
                                                  &&ceil,
                                                  &&cos,
                                                  &&cosh,
                                                  &&exp,
                                                  &&floor,
                                                  &&limit,
                                                  &&log,
                                                  &&log10,
                                                  &&max,
                                                  &&min,
                                                  &&mod,
                                                  &&pow,
                                                  &&rnorm,
                                                  &&round,
                                                  &&runif,
                                                  &&sin,
                                                  &&sinh,
                                                  &&sqrt,
                                                  &&tan,
                                                  &&tanh,
                                                  &&conv_real,
                                                  &&conv_imag,
                                                  &&conv_phase,
                                                  &&conv_mag,
                                                  &&conv_mag_db,
                                                  &&sqrt_power,
                                                  &&rsqrt_power,
                                                  &&sincos,
                                                  &&add_add,
                                                  &&add_subtract,
                                                  &&add_subtract_from,
                                                  &&add_multiply,
                                                  &&add_negate,
                                                  &&subtract_add,
                                                  &&subtract_subtract,
                                                  &&subtract_subtract_from,
                                                  &&subtract_multiply,
                                                  &&subtract_negate,
                                                  &&multiply_add,
                                                  &&multiply_subtract,
                                                  &&multiply_subtract_from,
                                                  &&multiply_multiply,
                                                  &&multiply_negate,
                                                  &&history,
                                                  &&move,
                                                  &&jump_if,
                                                  &&jump_select,
                                                  &&jump_limit,
                                                  &&jump,
                                                  &&end};
    // Jump destinations are offsets from the start of the code, so the base pointer is kept while
    // i moves.
    instruction const* const code = s.code.data();
    std::uint32_t const* const targets = s.targets.data();
    instruction const* i = code;
// Advances first, then jumps to the code of the instruction reached. It therefore fits only
// instructions that fall through to their neighbour; those that set i themselves must dispatch
// without the increment.
#define GRANITE_NEXT goto* fsLabels[(++i)->op]
// All three operand registers are handed over whatever the operation needs, so even for a
// one-operand function the indexes b and c must lie inside r. CODE is a constant at each use,
// which lets the compiler reduce the call to that one operation if it can see the body.
#define GRANITE_REAL(LABEL, CODE)                                                                  \
    LABEL:                                                                                         \
    r[i->dst] = real_operation(CODE, r[i->a], r[i->b], r[i->c]);                                   \
    GRANITE_NEXT;
    // The first dispatch does not advance, so execution starts at code[0]. The stream must hold at
    // least one instruction, and each path through it must reach end, because nothing here
    // compares i with the length of the code.
    goto* fsLabels[i->op];
    // The label must be the one listed in fsLabels for the operation named beside it. With a = 1,
    // b = 2 and dst = 4, this first one stores r[1] + r[2] in r[4].
    GRANITE_REAL(add, term::evOpAdd)
    GRANITE_REAL(subtract, term::evOpSubtract)
    GRANITE_REAL(negate, term::evOpNegate)
    GRANITE_REAL(multiply, term::evOpMultiply)
    GRANITE_REAL(divide, term::evOpDivide)
    GRANITE_REAL(sign, term::evOpSign)
    GRANITE_REAL(integer, term::evOpInteger)
    GRANITE_REAL(square, term::evOpSquare)
    GRANITE_REAL(logic_and, term::evOpBooleanAnd)
    GRANITE_REAL(logic_or, term::evOpBooleanOr)
    GRANITE_REAL(logic_not, term::evOpBooleanNot)
    GRANITE_REAL(gt, term::evOpBooleanGt)
    GRANITE_REAL(gte, term::evOpBooleanGte)
    GRANITE_REAL(lt, term::evOpBooleanLt)
    GRANITE_REAL(lte, term::evOpBooleanLte)
    GRANITE_REAL(eq, term::evOpBooleanEq)
    GRANITE_REAL(neq, term::evOpBooleanNeq)
    GRANITE_REAL(abs, term::evFunctionAbs)
    GRANITE_REAL(acos, term::evFunctionAcos)
    GRANITE_REAL(acosh, term::evFunctionAcosh)
    GRANITE_REAL(asin, term::evFunctionAsin)
    GRANITE_REAL(asinh, term::evFunctionAsinh)
    GRANITE_REAL(atan, term::evFunctionAtan)
    GRANITE_REAL(atanh, term::evFunctionAtanh)
    GRANITE_REAL(ceil, term::evFunctionCeil)
    GRANITE_REAL(cos, term::evFunctionCos)
    GRANITE_REAL(cosh, term::evFunctionCosh)
    GRANITE_REAL(exp, term::evFunctionExp)
    GRANITE_REAL(floor, term::evFunctionFloor)
    GRANITE_REAL(limit, term::evFunctionLimit)
    GRANITE_REAL(log, term::evFunctionLog)
    GRANITE_REAL(log10, term::evFunctionLog10)
    GRANITE_REAL(max, term::evFunctionMax)
    GRANITE_REAL(min, term::evFunctionMin)
    GRANITE_REAL(mod, term::evFunctionMod)
    GRANITE_REAL(pow, term::evFunctionPow)
    GRANITE_REAL(rnorm, term::evFunctionRnorm)
    GRANITE_REAL(round, term::evFunctionRound)
    GRANITE_REAL(runif, term::evFunctionRunif)
    GRANITE_REAL(sin, term::evFunctionSin)
    GRANITE_REAL(sinh, term::evFunctionSinh)
    GRANITE_REAL(sqrt, term::evFunctionSqrt)
    GRANITE_REAL(tan, term::evFunctionTan)
    GRANITE_REAL(tanh, term::evFunctionTanh)
    GRANITE_REAL(conv_real, term::evFunctionConvReal)
    GRANITE_REAL(conv_imag, term::evFunctionConvImag)
    GRANITE_REAL(conv_phase, term::evFunctionConvPhase)
    GRANITE_REAL(conv_mag, term::evFunctionConvMag)
    GRANITE_REAL(conv_mag_db, term::evFunctionConvMagDb)
    GRANITE_REAL(sqrt_power, evFusedSqrtPower)
    GRANITE_REAL(rsqrt_power, evFusedRsqrtPower)
#undef GRANITE_REAL
sincos:
    ::sincos(r[i->a], &r[i->dst], &r[i->b]);
    // In this instruction b is a second output: the sine goes to dst and the cosine to b, so the
    // two must differ for both to survive. The angle is passed by value, so a may share a register
    // with either.
    GRANITE_NEXT;
// Two operations in one instruction, the inner one in parentheses so that it is done first. With
// OP as minus and a, b, c holding 7, 2, 10, subtract gives 5 - 10 = -5 and subtract_from gives 10
// - 5 = 5. The negate variant does not read c.
#define GRANITE_PAIRS(NAME, OP)                                                                    \
    NAME##_add : r[i->dst] = (r[i->a] OP r[i->b]) + r[i->c];                                       \
    GRANITE_NEXT;                                                                                  \
    NAME##_subtract : r[i->dst] = (r[i->a] OP r[i->b]) - r[i->c];                                  \
    GRANITE_NEXT;                                                                                  \
    NAME##_subtract_from : r[i->dst] = r[i->c] - (r[i->a] OP r[i->b]);                             \
    GRANITE_NEXT;                                                                                  \
    NAME##_multiply : r[i->dst] = (r[i->a] OP r[i->b]) * r[i->c];                                  \
    GRANITE_NEXT;                                                                                  \
    NAME##_negate : r[i->dst] = -(r[i->a] OP r[i->b]);                                             \
    GRANITE_NEXT;
    // Each use pastes its name in front of five suffixes, so the three make the fifteen labels
    // from add_add to multiply_negate in the table. For 2, 3, 4, add_multiply gives (2 + 3) * 4 =
    // 20.
    GRANITE_PAIRS(add, +)
    GRANITE_PAIRS(subtract, -)
    GRANITE_PAIRS(multiply, *)
#undef GRANITE_PAIRS
history : {
    // Here b is an index into histories_, not a register. The braces end the scope of h before the
    // next label, since C++ does not allow a jump into a scope past an initialised variable.
    history_function const& h = histories_[i->b];
    // The evDt kind yields the stored step and ignores register a; the other kinds compute their
    // result from the value in a.
    r[i->dst] = h.kind == history_function::evDt ? h.step : h.eval_real(r[i->a]);
    GRANITE_NEXT;
}
move:
    r[i->dst] = r[i->a];
    GRANITE_NEXT;
jump_if:
    // Two neighbouring targets belong to each test: the first for a nonzero condition, the second
    // for zero. With c = 6, a condition of 0.3 takes targets[6] and 0 takes targets[7]. A
    // not-a-number differs from 0.0 and so takes the first.
    i = code + targets[i->c + (r[i->a] != 0.0 ? 0 : 1)];
    // i already stands on the instruction to run, so GRANITE_NEXT would skip it.
    goto* fsLabels[i->op];
jump_select:
    // dst is no destination here but the second argument of select_slot. Slots count from 1, hence
    // the - 1: with c = 10, slot 3 reads targets[12].
    i = code + targets[i->c + select_slot(r[i->b], i->dst) - 1];
    goto* fsLabels[i->op];
jump_limit:
    // a, b and c are all taken by the operands, so dst holds the start of this instruction's
    // targets. The region is added to it: with dst = 8, region 2 reads targets[10].
    i = code +
        targets[i->dst + static_cast<std::uint32_t>(limit_region(r[i->a], r[i->b], r[i->c]))];
    goto* fsLabels[i->op];
jump:
    // An unconditional jump needs no table: a is itself the position in the code, so 12 continues
    // at code[12].
    i = code + i->a;
    goto* fsLabels[i->op];
end:
    // The only exit that reports success. The results stay in r, where the caller has to pick them
    // up.
    return true;
#undef GRANITE_NEXT
}
#pragma GCC diagnostic pop

} // namespace granite::expression_impl
