// Values of the literal forms of expression texts that are not plain numbers.
#pragma once

#include "granite/params/export.h"

#include <cstdint>
#include <string>

namespace granite::expression_impl {

// The value of a radix literal such as 8'hff, 'b101, 4'd19 or 'o17: the digits after the
// radix letter ('h', 'd', 'o' or 'b', in either case), read in base 16, 10, 8 or 2. Without the
// letter the whole text is read. Digits beyond the unsigned 64-bit range give its largest
// value (binary literals wrap instead, as they are folded bit by bit).
[[nodiscard]] GRANITE_PARAMS_API std::uint64_t radix_literal_value(std::string const& text,
                                                                   char radix_letter);

} // namespace granite::expression_impl
