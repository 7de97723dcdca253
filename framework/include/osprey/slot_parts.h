// Parallel loops over a fixed set of parts in which each part has a home thread: the thread
// of number k in the task arena runs the parts of its own run (k * parts / threads up to
// (k + 1) * parts / threads) first, then helps with the parts still left of the others':
//
//   osprey::for_each_slot_part(osprey::slot_part_count(), [&](std::size_t part) { ... });
//
// Two loops over the same parts then mostly run part p on the same thread, so data one loop
// writes is read by the next from the same core's cache. A bank of devices is evaluated and its
// values gathered into the matrix once per Newton iteration: with pieces handed out by
// stealing alone, each device's lines moved between cores two or three times an iteration,
// which on eight threads cost more than the evaluation itself. A thread that is late (a busy
// machine) leaves its parts to the others, as stealing would. Every part runs exactly once, on
// some thread; which thread runs it never changes a result.
//
// Inside a region (osprey/slot_region.h) the loops of the calling thread go to its held tasks.
#pragma once

#include "osprey/slot_region.h"

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

namespace osprey {

// Parts per thread: enough for the others to even out a late thread's share.
inline constexpr std::size_t csPartsPerThread = 4;

// The threads that can run in the current arena: its slots, or fewer under a global limit
// (the framework's thread count), which the implicit arena's slot count does not show.
inline std::size_t slot_thread_count() {
    auto const slots =
        static_cast<std::size_t>(std::max(1, ::tbb::this_task_arena::max_concurrency()));
    std::size_t const allowed =
        ::tbb::global_control::active_value(::tbb::global_control::max_allowed_parallelism);
    return std::max<std::size_t>(1, std::min(slots, allowed));
}

// The part count of the loops that share homes on the current arena.
inline std::size_t slot_part_count() {
    return slot_thread_count() * csPartsPerThread;
}

template <class Body> void for_each_slot_part(std::size_t parts, Body const& body) {
    std::size_t const threads = slot_thread_count();
    if (parts <= 1 || threads == 1) {
        for (std::size_t p = 0; p < parts; ++p)
            body(p);
        return;
    }
    if (slot_region* const region = slot_region::for_loop(parts, threads)) {
        region->run(
            parts, [](void const* with, std::size_t p) { (*static_cast<Body const*>(with))(p); },
            &body);
        return;
    }
    std::unique_ptr<std::atomic<bool>[]> taken(new std::atomic<bool>[parts]);
    for (std::size_t p = 0; p < parts; ++p)
        taken[p].store(false, std::memory_order_relaxed);
    // One task per thread; each runs its home parts in order, then takes what is left from the
    // end (where the home threads arrive last).
    ::tbb::parallel_for(
        std::size_t{0}, threads,
        [&](std::size_t) {
            int const slot = ::tbb::this_task_arena::current_thread_index();
            if (slot >= 0 && static_cast<std::size_t>(slot) < threads) {
                auto const k = static_cast<std::size_t>(slot);
                for (std::size_t p = k * parts / threads; p < (k + 1) * parts / threads; ++p)
                    if (!taken[p].exchange(true))
                        body(p);
            }
            for (std::size_t p = parts; p-- > 0;)
                if (!taken[p].load(std::memory_order_relaxed) && !taken[p].exchange(true))
                    body(p);
        },
        ::tbb::static_partitioner());
}

// Ranges of an index space as home parts: part p of parts over [0, n) starts at
// slot_range_start(p, parts, n), a multiple of 8 (a cache line of doubles, which two threads
// then never both write) below n, and part parts starts at n. Passes over the same vectors
// that all take their pieces this way find each piece where the last pass left it.
inline constexpr std::size_t csRangeAlign = 8;

inline std::size_t slot_range_start(std::size_t p, std::size_t parts, std::size_t n) {
    std::size_t const even = p * n / parts;
    return std::min(n, (even + csRangeAlign - 1) / csRangeAlign * csRangeAlign);
}

// body(begin, end) for every non-empty home range of [0, n), slot_part_count() of them.
template <class Body> void for_each_slot_range(std::size_t n, Body const& body) {
    std::size_t const parts = slot_part_count();
    for_each_slot_part(parts, [&body, parts, n](std::size_t p) {
        std::size_t const begin = slot_range_start(p, parts, n);
        std::size_t const end = slot_range_start(p + 1, parts, n);
        if (begin < end)
            body(begin, end);
    });
}

// Home ranges of [0, n) weighed by work, for a pass whose items differ in cost (the rows of a
// matrix with one dense row, whose even range ends last): before(i) is the work of items
// [0, i), growing with i, and part p of parts starts at the first index where it reaches p /
// parts of before(n), part parts at n. An item goes whole to the part its work begins in.
template <class Before>
std::size_t weighed_range_start(std::size_t p, std::size_t parts, std::size_t n,
                                Before const& before) {
    if (p >= parts)
        return n;
    std::size_t const share = p * before(n);
    // The first i whose work before it reaches the share, by bisection.
    std::size_t low = 0;
    std::size_t high = n;
    while (low < high) {
        std::size_t const mid = low + (high - low) / 2;
        if (before(mid) * parts < share)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

} // namespace osprey
