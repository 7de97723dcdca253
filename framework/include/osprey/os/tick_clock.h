// The tick source of the run statistics' wall timers: the processor's time-stamp counter where
// it is a sound clock, std::chrono::steady_clock everywhere else.
//
// The solver times its phases several times per Newton iteration; a steady_clock read (the
// vDSO) costs about 20 ns here against 8.5 ns for the counter. The counter is used only on
// x86-64 with an invariant counter (constant rate through frequency and sleep states) while
// the kernel itself keeps time on it, so that it agrees across cores; decided once per process.
//
// Ticks become seconds by the counter's rate measured against steady_clock in this process:
// one (steady, counter) pair taken at first use, and the rate refined from the span between it
// and later pairs (taken beside the timers' CPU-time reads). A wall time is thus the steady
// clock's own over the run, only read more cheaply.
//
// now() and ticks_per_second() are inline: the timers call them a few hundred thousand times a
// run, and an out-of-line call that checks the decision each time cost as much as the read.
#pragma once

#include "osprey/export.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace osprey::os::tick_clock {

enum class et_tick_source { steady, tsc };

// The rule: the counter when the processor says it is invariant and the kernel's clock source
// (the text of sysfs' current_clocksource) is "tsc".
OSPREY_API et_tick_source choose_source(bool invariant_tsc, std::string_view clocksource);

// One reading of both clocks: steady_clock in nanoseconds and the counter.
struct pair {
    std::int64_t steady_ns = 0;
    std::uint64_t ticks = 0;
};

// Counter ticks per second over the span from a to b, or fallback below min_span_ns.
OSPREY_API double rate_between(pair const& a, pair const& b, double fallback,
                               std::int64_t min_span_ns = 1000000);

// Set once the process has chosen the counter and taken its first rate (release), never
// cleared; until then, and on steady_clock, the reads below take the out-of-line path.
OSPREY_API extern std::atomic<bool> glTicksOnCounter;
// The counter's rate in ticks per second, refined during the run.
OSPREY_API extern std::atomic<double> glCounterRate;

// The source of this process.
OSPREY_API et_tick_source source();
// now() and ticks_per_second() before the counter is chosen: they decide the source first.
OSPREY_API std::uint64_t now_deciding();
OSPREY_API double ticks_per_second_deciding();

// The current tick; on steady_clock its count in nanoseconds.
inline std::uint64_t now() {
#if defined(__x86_64__)
    if (glTicksOnCounter.load(std::memory_order_acquire))
        return __builtin_ia32_rdtsc();
#endif
    return now_deciding();
}
// Ticks per second as known now (exactly 1e9 on steady_clock).
inline double ticks_per_second() {
    if (glTicksOnCounter.load(std::memory_order_acquire))
        return glCounterRate.load(std::memory_order_relaxed);
    return ticks_per_second_deciding();
}
// Takes a fresh pair and refines the rate from the first one; costs a steady_clock read.
OSPREY_API void refine();
// The steady_clock instant of a tick (exact on steady_clock).
OSPREY_API std::chrono::steady_clock::time_point to_steady(std::uint64_t tick);

} // namespace osprey::os::tick_clock
