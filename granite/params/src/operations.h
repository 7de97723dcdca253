// Binding of the operations of term::et_function to their evaluation routines.
#pragma once

#include "granite/expression_impl/term.h"

#include <cstdint>

namespace granite::expression_impl {

// The evaluation routine of operation f, or null when f names none.
[[nodiscard]] routine routine_of(std::uint32_t f);
// Operand slots of operation f (select: the fixed 2; its arguments come on top).
[[nodiscard]] std::uint64_t operand_count(std::uint32_t f);

} // namespace granite::expression_impl
