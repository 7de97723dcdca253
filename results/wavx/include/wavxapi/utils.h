// Small helpers the visualisation file library shares: the text number formats of its files,
// float narrowing, format and unit names, the index's user and date stamps, length-prefixed
// strings, decimal texts, name escapes and readable numbers. None holds state.
#pragma once

#include "wavxapi/export.h"
#include "wavxapi/formats.h"

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace wavxapi {

// Fixed notation with 3 digits after the point: the state text streams are left in.
WAVX_API void set_text_format_normal(std::ios_base& stream);
// Scientific notation with 7 digits after the point (8 significant digits): floating-point
// values of text records. Both change only the notation and the precision.
WAVX_API void set_text_format_double(std::ios_base& stream);

// The nearest float; 0 for 0, NaN and values strictly inside the smallest normal float. Values
// beyond the largest float give it (with its sign) after one "Overflow in float value:
// truncated to ..." line on standard error.
WAVX_API float double_to_float(double value);

// "BINARY" gives binary; any other name (lower-case "binary" too) gives text.
WAVX_API et_format_type map_format_to_type(std::string const& name);
// "TEXT" for 0, "BINARY" for any other value.
WAVX_API std::string map_type_to_format(int type);
// The unit name of a signal kind: 'C' "Coulombs", 'I' "Amps", 'P' "Watts", 'V' "Volts", else "".
WAVX_API std::string map_id_to_units(char id);

// The login name of the process's user, or "" when it cannot be had (or needs more than 127
// bytes).
WAVX_API std::string get_current_user();
// The current UTC time as "YYYYMMDDTHHMMSS"; throws std::runtime_error "could not convert
// calendar time to UTC time" when the system cannot convert it.
WAVX_API std::string get_current_date();

// Reads a length-prefixed string: a decimal length (leading white space skipped), one
// separator character, then that many bytes. A negative length, or one beyond what the stream
// holds, reads nothing more, sets the stream's failbit and gives "".
WAVX_API std::string read_string_from_stream(std::istream& stream);

// Plain decimal text (the format's long and unsigned long are 32-bit).
WAVX_API std::string int2string(std::int32_t value);
WAVX_API std::string int2string(std::uint32_t value);

// Decimal text of an integer; a string comes back unchanged.
template <std::integral T> std::string to_string(T value) {
    return std::to_string(value);
}
inline std::string to_string(std::string const& value) {
    return value;
}

// Doubles every backslash, then puts a backslash before every slash: one part of a unique
// identifier, whose parts are joined with "/".
WAVX_API std::string escape_slash(std::string const& name);

// A short text of a number for a table cell: "Infinite", "-Infinite", "NaN", or the value with
// the given number of significant digits (4 when digits is below 1, at most 17) and an SI
// prefix between "f" and "T" ("1.234k", "-56.78m", "0"); magnitudes outside the prefixes are
// written in scientific notation ("1.234e+15").
WAVX_API std::string get_readable_units(double value, int digits = 4);

} // namespace wavxapi
