// How much of the calling thread's stack is left: for walks whose recursion follows the depth
// of the input, so that they can refuse a level rather than overflow the stack.
#pragma once

#include "osprey/export.h"

#include <cstddef>

namespace osprey::os {

// A recursive walk stops before a level when fewer bytes than this are left: enough for the
// deepest non-recursive work of a level, also in a sanitizer build, whose frames are larger.
inline constexpr std::size_t nsStackReserve = std::size_t{1} << 20;

// Bytes of stack left below the caller's frame on this thread; the largest size_t when the
// thread's stack cannot be found.
[[nodiscard]] OSPREY_API std::size_t stack_left();

// Whether fewer than nsStackReserve bytes of stack are left.
[[nodiscard]] inline bool stack_nearly_full() {
    return stack_left() < nsStackReserve;
}

} // namespace osprey::os
