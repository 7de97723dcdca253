// Numbers as a standard stream prints them, appended to a text buffer without going through
// the stream: the check's result lines are built whole and written at once.
//
//   std::string line;
//   if (voltaic::number_text::plain(std::cout)) {
//       voltaic::number_text::append(line, value, std::cout.precision());
//   }
#pragma once

#include "voltaic/testing/export.h"

#include <cstddef>
#include <ios>
#include <string>

namespace voltaic::number_text {

// True when `os << double` prints exactly what `append` gives: the default general notation,
// no forced sign, point or capitals, no field width, a precision of 1 to 40 and the classic
// locale.
[[nodiscard]] VOLTAIC_TESTING_API bool plain(std::ios_base const& os);

// Appends the value in the general notation with `precision` significant digits, byte for byte
// as a plain stream (see `plain`) prints it: "1000", "0.001", "1e-09", "-0", "nan", "-inf".
VOLTAIC_TESTING_API void append(std::string& out, double value, std::streamsize precision);
// The same into [first, last), which must hold csRoom characters; returns the end of the text.
VOLTAIC_TESTING_API char* append(char* first, char* last, double value, std::streamsize precision);

// Characters `append` may write at most.
inline constexpr std::size_t csRoom = 64;

} // namespace voltaic::number_text
