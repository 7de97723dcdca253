// How the name maps' slot tables and the id forests' index are sized: open addressing with
// linear probing over a table of any size, at most four fifths full. A circuit's large tables
// are sized once from a count of what the expansion will make; rounding that up to a power of
// two cost half a million pins a million slots.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace granite::circuit::detail::table_sizing {

// Whether `count` entries may share `slots` slots.
constexpr bool within_fill(std::size_t count, std::size_t slots) {
    return 5 * count <= 4 * slots;
}

// The slots a table reserved for `count` entries gets: half again the count, or the power of
// two the fill allows where that is smaller. Two thirds full, a probe for an absent entry
// (every insertion makes one) passes about half the slots it passes at four fifths.
constexpr std::size_t reserved_slots(std::size_t count) {
    std::size_t const loose = count + count / 2 + 1;
    std::size_t const power = std::bit_ceil((5 * count + 3) / 4);
    return power < loose ? power : loose;
}

// The size a full table grows to: doubled while small, then by a quarter, as the pin forest's
// vertices do past their reserve (the count a table was reserved for may fall short by a few
// pins a device, and a doubled table would keep that shortfall's room many times over).
constexpr std::size_t grown(std::size_t slots) {
    constexpr std::size_t csGentleGrowth = 4096;
    return slots < csGentleGrowth ? 2 * slots : slots + slots / 4;
}

// The slot a 32-bit hash starts its run at: its high bits scaled to the table's size.
constexpr std::size_t home(std::uint32_t hash, std::size_t slots) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * slots) >> 32U);
}

// The slot after `at`, the last one followed by the first.
constexpr std::size_t next(std::size_t at, std::size_t slots) {
    return at + 1 == slots ? 0 : at + 1;
}

} // namespace granite::circuit::detail::table_sizing
