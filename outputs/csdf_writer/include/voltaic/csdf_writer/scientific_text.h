// The value text of the result writers: a double written as printf's "%.15e" writes it (one
// digit, the point, fifteen digits, "e", the sign and at least two exponent digits), without
// the cost of printf or of std::to_chars' exact precision path for the common values.
#pragma once

#include <cstddef>

namespace voltaic::plugin::output {

// Room enough for any text write_scientific_15 writes ("-1.234567890123457e-308" and the
// non-finite forms).
inline constexpr std::size_t csScientific15Size = 32;

// Writes v at `out` exactly as std::to_chars(v, scientific, 15) and "%.15e" write it ("inf",
// "-inf", "nan", "-nan" for the non-finite values) and returns the end of the text; `out`
// holds at least csScientific15Size characters.
char* write_scientific_15(char* out, double v);

} // namespace voltaic::plugin::output
