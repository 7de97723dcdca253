/*
 * Chooses once per process whether ticks come from the processor's time-stamp counter or from the
 * steady clock in nanoseconds. The choice and a first counter rate are made when state() is first
 * called, and the functions here that need them go through it. refine() later replaces the rate
 * with one measured over the whole time since then, and to_steady() uses the first pair of
 * readings as the anchor for converting ticks.
 */
#include "osprey/os/tick_clock.h"

#include <atomic>
#include <fstream>
#include <string>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace osprey::os::tick_clock {

std::atomic<bool> glTicksOnCounter{false};
std::atomic<double> glCounterRate{1e9};

namespace {

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#if defined(__x86_64__)
// Bit 8 of EDX in leaf 0x80000007 reports a counter whose rate does not vary. The highest
// supported leaf is checked first, as the answer means nothing without it.
bool cpu_invariant_tsc() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The header declares the answer int in one compiler and unsigned in another.
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) < 0x80000007u)
        return false;
    __cpuid(0x80000007u, a, b, c, d);
    return (d & (1u << 8)) != 0;
}

std::string kernel_clocksource() {
    std::ifstream in("/sys/devices/system/clocksource/clocksource0/current_clocksource");
    std::string s;
    std::getline(in, s);
    return s;
}

// The counter read on both sides of the steady one, so a pair whose reads were split by an
// interrupt or a switch is taken again.
pair read_pair() {
    // The narrowest of four tries wins, with its midpoint as the tick: reads of 1000 and 1060
    // around the steady one give 1030.
    pair best;
    std::uint64_t best_width = ~std::uint64_t{0};
    for (int i = 0; i < 4; ++i) {
        std::uint64_t const t0 = __rdtsc();
        std::int64_t const s = steady_ns();
        std::uint64_t const t1 = __rdtsc();
        if (t1 - t0 < best_width) {
            best_width = t1 - t0;
            best = pair{s, t0 + (t1 - t0) / 2};
        }
    }
    return best;
}
#endif

struct clock_state {
    et_tick_source source = et_tick_source::steady;
    pair first;

    clock_state() {
#if defined(__x86_64__)
        source = choose_source(cpu_invariant_tsc(), kernel_clocksource());
        if (source != et_tick_source::tsc)
            return;
        // A first rate from a short spin, for the intervals timed before a refined one.
        first = read_pair();
        pair p = first;
        while (p.steady_ns - first.steady_ns < 100000)
            p = read_pair();
        glCounterRate.store(rate_between(first, p, 1e9, 1), std::memory_order_relaxed);
        // Stored after the rate, with release order, so a thread that sees true through an acquire
        // load also sees the measured rate.
        glTicksOnCounter.store(true, std::memory_order_release);
#endif
    }
};

clock_state& state() {
    static clock_state s;
    return s;
}

} // namespace

// An unreadable clocksource file gives an empty string, and so the steady clock.
et_tick_source choose_source(bool const invariant_tsc, std::string_view clocksource) {
    while (!clocksource.empty() && (clocksource.back() == '\n' || clocksource.back() == ' '))
        clocksource.remove_suffix(1);
    return invariant_tsc && clocksource == "tsc" ? et_tick_source::tsc : et_tick_source::steady;
}

// For example, 300000 ticks over 100000 ns give 3e9 per second. The fallback covers spans that are
// too short and a counter that did not advance.
double rate_between(pair const& a, pair const& b, double const fallback,
                    std::int64_t const min_span_ns) {
    std::int64_t const span = b.steady_ns - a.steady_ns;
    if (span < min_span_ns || b.ticks <= a.ticks)
        return fallback;
    return static_cast<double>(b.ticks - a.ticks) * 1e9 / static_cast<double>(span);
}

et_tick_source source() {
    return state().source;
}

std::uint64_t now_deciding() {
#if defined(__x86_64__)
    if (state().source == et_tick_source::tsc)
        return __rdtsc();
#endif
    return static_cast<std::uint64_t>(steady_ns());
}

double ticks_per_second_deciding() {
    return state().source == et_tick_source::tsc ? glCounterRate.load(std::memory_order_relaxed)
                                                 : 1e9;
}

void refine() {
#if defined(__x86_64__)
    clock_state& s = state();
    if (s.source != et_tick_source::tsc)
        return;
    // The fallback 0.0 stands for no usable rate, and the old one then stays.
    double const r = rate_between(s.first, read_pair(), 0.0);
    if (r > 0)
        glCounterRate.store(r, std::memory_order_relaxed);
#endif
}

std::chrono::steady_clock::time_point to_steady(std::uint64_t const tick) {
    clock_state& s = state();
    if (s.source == et_tick_source::steady)
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(tick));
    // The signed difference lets ticks from before the anchor convert too: 3000 ticks earlier at
    // 3e9 per second is -1000 ns.
    double const ns = static_cast<double>(static_cast<std::int64_t>(tick - s.first.ticks)) * 1e9 /
                      ticks_per_second();
    return std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(s.first.steady_ns + static_cast<std::int64_t>(ns)));
}

} // namespace osprey::os::tick_clock
