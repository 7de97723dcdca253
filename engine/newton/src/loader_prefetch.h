// Shared by the matrix and right-hand-side loaders: their sources are device value slots
// spread over the device objects, each load a likely miss to memory that a plain loop waits
// for in turn (at 1e5 diodes most of the loaders' time), so the slot this many sources ahead
// is requested meanwhile.
#pragma once

#include <cstdint>

namespace voltaic::solver::loader_detail {

constexpr std::int32_t csPrefetchAhead = 16;

// Requests the source `ahead` places after `at`, when there is one.
inline void prefetch_source(double* const* sources, std::int32_t at, std::int32_t count) {
    std::int32_t const ahead = at + csPrefetchAhead;
    if (ahead < count)
        __builtin_prefetch(sources[ahead]);
}

} // namespace voltaic::solver::loader_detail
