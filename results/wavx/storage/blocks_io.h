// Block reading on the bounded record reader (the public stream forms wrap these).
#pragma once

#include "record_io.h"

#include <cstdint>

namespace wavxapi::detail {

// zlib never expands more than about 1032 to 1: a compressed payload of n bytes needs at least
// n / 1032 bytes of file, so counts read from a compressed record are checked against that.
inline constexpr std::uint64_t csLargestInflation = 1032;

bool read_block(record_reader& in, char* destination, std::uint32_t n, bool compressed);
bool read_compressed(record_reader& in, char* destination, std::uint32_t n);

// The most payload bytes the reader can still deliver.
inline std::uint64_t payload_room(record_reader const& in, bool compressed) {
    auto const left = static_cast<std::uint64_t>(in.left() > 0 ? in.left() : 0);
    return compressed ? left * csLargestInflation : left;
}

} // namespace wavxapi::detail
