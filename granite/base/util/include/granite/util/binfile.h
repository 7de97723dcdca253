// Strings in binary files: an unsigned 64-bit little-endian byte count followed by exactly that
// many bytes, without terminator.
#pragma once

#include "granite/util/export.h"

#include <iosfwd>
#include <string>
#include <string_view>

namespace granite::binfile {

// Writes the length and the bytes; a write error stays in the stream's state.
GRANITE_UTIL_API void write_string(std::ostream& out, std::string_view text);

// Reads a string written by write_string. The length comes from the file, so the bytes are
// read in bounded chunks: a corrupt or truncated file can force neither a huge allocation nor
// a read past its end. When the stream ends before the length or the bytes are complete, the
// stream's failbit is set (eofbit too) and the result is empty. A stream already failed gives
// an empty result without reading.
[[nodiscard]] GRANITE_UTIL_API std::string read_string(std::istream& in);

} // namespace granite::binfile
