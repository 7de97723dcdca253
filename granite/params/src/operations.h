// The built-in operations of term::et_function: their evaluation routines for the term
// evaluator, their kernels (the computation on evaluated operands, shared by every evaluator so
// that all compute the same numbers) and the choices of the operations that pick an operand.
#pragma once

#include "granite/params/expression_impl/term.h"

#include <cmath>
#include <cstdint>

namespace granite::expression_impl {

// Computes an operation from evaluated operands: values[0] the result cell, values[1..n] the
// operands; track: also set the result's branch path. A kernel may leave the result unchanged
// (operands of no kind it knows) and raises invalid_arg_type for kinds it refuses.
using kernel = void (*)(granite::expression_value** values, bool track);

// The evaluation routine of operation f, or null when f names none.
[[nodiscard]] routine routine_of(std::uint32_t f);
// The kernel of operation f; null for the choices (if, select, limit_select) and for names of
// no operation.
[[nodiscard]] kernel kernel_of(std::uint32_t f);
// Operand slots of operation f (select: the fixed 2; its arguments come on top).
[[nodiscard]] std::uint64_t operand_count(std::uint32_t f);

// The slot of select (1 .. n + 1; 1 is the count itself) that a selector picks among n: the
// selector truncated, plus one; a negative, not-a-number or too large selector picks the
// selector itself (slot n + 1). Compared, not cast.
[[nodiscard]] inline std::uint64_t select_slot(double selector, std::uint64_t n) {
    double const k = std::trunc(selector);
    return (k >= 0.0 && k <= static_cast<double>(n)) ? static_cast<std::uint64_t>(k) + 1 : n + 1;
}
// The same for a cell; a selector that is not real picks slot 1.
[[nodiscard]] std::uint64_t select_slot(granite::expression_value const& selector, std::uint64_t n);

// The operand whose derivative limit_select returns: 0 for x, 1 for the first bound p, 2 for
// the second bound q (ties go to the bounds).
[[nodiscard]] inline int limit_region(double x, double p, double q) {
    if (q > p) {
        return x <= p ? 1 : (x < q ? 0 : 2);
    }
    return x <= q ? 2 : (x >= p ? 1 : 0);
}
// The same for cells: -1 (nothing chosen, the result stays) when an operand is of no kind
// limit knows; a complex or text operand raises invalid_arg_type naming label.
[[nodiscard]] int limit_region(granite::expression_value const& x,
                               granite::expression_value const& p,
                               granite::expression_value const& q, char const* label);

} // namespace granite::expression_impl
