// Shared by the matrix and right-hand-side loaders: which of their positions each device part
// (osprey/slot_parts.h) works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voltaic::solver::loader_detail {

// The part of position k of count: the part of its device (p), or, for none (p negative or
// past the parts), its share of the positions spread over the parts in order.
inline std::size_t part_or_spread(std::ptrdiff_t p, std::size_t k, std::size_t count,
                                  std::size_t parts) {
    return p >= 0 && static_cast<std::size_t>(p) < parts ? static_cast<std::size_t>(p)
                                                         : k * parts / count;
}

// Positions 0 .. part.size() - 1 grouped by their part (each below parts), in increasing order
// within a part: part k's are members[starts[k]] .. members[starts[k + 1] - 1].
inline void group_by_part(std::vector<std::size_t> const& part, std::size_t parts,
                          std::vector<std::int32_t>& starts, std::vector<std::int32_t>& members) {
    starts.assign(parts + 1, 0);
    for (std::size_t const p : part)
        ++starts[p + 1];
    for (std::size_t k = 0; k < parts; ++k)
        starts[k + 1] += starts[k];
    members.resize(part.size());
    std::vector<std::int32_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < part.size(); ++i)
        members[static_cast<std::size_t>(next[part[i]]++)] = static_cast<std::int32_t>(i);
}

} // namespace voltaic::solver::loader_detail
