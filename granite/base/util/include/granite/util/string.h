// Number texts in netlist style: reading numbers with engineering scale suffixes, and writing
// numbers plainly or with an engineering scale letter.
#pragma once

#include "granite/util/export.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace granite::util::string {

// The number a netlist text denotes, read in place (a reader of many values passes views into
// its own buffer and copies none). The text read has its first lower-case "d" replaced by "e"
// (Fortran-style exponent); leading blanks are skipped; the longest decimal number at
// the start is read ([sign] digits [. digits] [e|E [sign] digits]; no hexadecimal, infinity or
// NaN spellings); when characters follow, the next blank-delimited word is read and the number
// is multiplied by scale_to_double of it. Throws std::runtime_error with the text
// string_to_double("<text read>") when no number starts the text (an empty text too), when only
// blanks follow the number, or when the number overflows a double. Underflow gives zero.
[[nodiscard]] GRANITE_UTIL_API double to_double(std::string_view text);

// The multiplier of the engineering suffix that the word begins with, 1 when it begins with
// none. Case-insensitive, longest match first: "meg" 1e6 and "mil" 25.4e-6 before the letters
// f 1e-15, p 1e-12, n 1e-9, u 1e-6, m 1e-3, k 1e3, x 1e6, g 1e9, t 1e12. Letters after the
// suffix are ignored ("pF", "kohm", "megHz").
[[nodiscard]] GRANITE_UTIL_API double scale_to_double(std::string const& word);

// to_double truncated toward zero. NaN and values outside the 32-bit range give the smallest
// 32-bit integer. Throws as to_double does.
[[nodiscard]] GRANITE_UTIL_API std::int32_t to_int(std::string const& text);

// The value with 16 significant digits in the default (%g-like) notation: 1.0 gives "1",
// 1e-9 gives "1e-09".
[[nodiscard]] GRANITE_UTIL_API std::string to_string(double value);

// Replaces out by the value in engineering notation: the magnitude is scaled by powers of 1000
// into [1, 1000) (at most eight steps either way; 0, infinities and NaN stay unscaled), the
// scaled value (sign kept) is written with number_format (a printf-style directive such as
// "%g" or "%8f"), and then unit_format (such as "%s" or "%ss") with its directive fed the scale
// letter: k M G T P E Z Y upwards, m u n p f a z y downwards, nothing for no step. Returns out.
// A format that does not take exactly one argument throws boost::io::format_error.
GRANITE_UTIL_API std::string& to_scaled_string(std::string& out, double value,
                                               std::string const& number_format,
                                               std::string const& unit_format);

// The text to_scaled_string gives for number_format "%<width>.<precision>f" and unit_format "%s",
// written without a format to parse at each call (the transient's progress lines take two a
// point).
GRANITE_UTIL_API std::string to_scaled_fixed(double value, int width, int precision);

// Removes the first element equal to text and returns true; returns false and leaves the list
// unchanged when there is none. Works on any sequence container of std::string.
template <class Container> bool remove_string_element(Container& list, std::string const& text) {
    auto const found = std::find(list.begin(), list.end(), text);
    if (found == list.end()) {
        return false;
    }
    list.erase(found);
    return true;
}

} // namespace granite::util::string
