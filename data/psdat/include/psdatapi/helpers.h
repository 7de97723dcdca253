// Small helpers of the probe data library: case-blind name order and number parsing.
#pragma once

#include "psdatapi/export.h"

#include <cstdint>
#include <string>

namespace psdatapi {

// Orders names by their lowered characters (global locale), byte by byte.
struct PSDAT_API str_iless {
    bool operator()(std::string const& a, std::string const& b) const;
};

// The unsigned number at the start of a text, in decimal (leading white space skipped, a sign
// accepted); 0 when there is none, the largest value when it does not fit 64 bits.
PSDAT_API std::uint64_t str2size_t(std::string const& text);
// The same in hexadecimal, with an optional "0x" or "0X" prefix.
PSDAT_API std::uint64_t hexstr2size_t(std::string const& text);

} // namespace psdatapi
