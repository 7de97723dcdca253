#include "osprey/os/stats.h"
#include "osprey/os/tick_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

namespace tc = osprey::os::tick_clock;
using tc::et_tick_source;

TEST(tick_clock, the_counter_only_when_invariant_and_the_kernel_keeps_time_on_it) {
    struct row {
        bool invariant;
        std::string_view clocksource;
        et_tick_source expected;
    };
    row const rows[] = {
        {true, "tsc\n", et_tick_source::tsc},          {true, "tsc", et_tick_source::tsc},
        {false, "tsc\n", et_tick_source::steady},      {true, "hpet\n", et_tick_source::steady},
        {true, "kvm-clock\n", et_tick_source::steady}, {true, "", et_tick_source::steady},
        {true, "tsc2\n", et_tick_source::steady},      {false, "", et_tick_source::steady},
    };
    for (auto const& r : rows)
        EXPECT_EQ(tc::choose_source(r.invariant, r.clocksource), r.expected)
            << r.invariant << " '" << r.clocksource << "'";
}

TEST(tick_clock, ticks_become_seconds_by_the_rate_over_a_span) {
    struct row {
        tc::pair a, b;
        double expected;
    };
    row const rows[] = {
        {{1000000, 3000000}, {3000000, 9000000}, 3e9},  // 2 ms, 6 M ticks
        {{5, 100}, {1000000005, 2400000100}, 2.4e9},    // one second
        {{1000000, 3000000}, {1999999, 6000000}, -1.0}, // under 1 ms: the fallback
        {{1000000, 9000000}, {9000000, 9000000}, -1.0}, // no ticks: the fallback
        {{9000000, 3000000}, {1000000, 9000000}, -1.0}, // steady went back: the fallback
    };
    for (auto const& r : rows)
        EXPECT_DOUBLE_EQ(tc::rate_between(r.a, r.b, -1.0), r.expected)
            << r.a.steady_ns << " " << r.b.steady_ns;
}

// Each test runs in a process of its own, so here the rate is the first read of the clock: it
// must already be the counter's measured one, not the placeholder before the decision.
TEST(tick_clock, the_first_read_of_the_rate_decides_the_source) {
    double const rate = tc::ticks_per_second();
    if (tc::source() == et_tick_source::steady) {
        EXPECT_EQ(rate, 1e9);
    } else {
        EXPECT_NE(rate, 1e9);
        EXPECT_GT(rate, 1e7);
        EXPECT_LT(rate, 1e11);
    }
    EXPECT_EQ(tc::ticks_per_second(), rate);
}

TEST(tick_clock, a_tick_maps_onto_the_steady_clock) {
    auto const before = std::chrono::steady_clock::now();
    std::uint64_t const t = tc::now();
    auto const after = std::chrono::steady_clock::now();
    auto const at = tc::to_steady(t);
    if (tc::source() == et_tick_source::steady) {
        EXPECT_GE(at, before);
        EXPECT_LE(at, after);
        EXPECT_EQ(tc::ticks_per_second(), 1e9);
    } else {
        // The rate is an estimate: within 1 ms of the reads around it.
        EXPECT_GE(at, before - std::chrono::milliseconds(1));
        EXPECT_LE(at, after + std::chrono::milliseconds(1));
    }
}

// A profile's wall time is the steady clock's: within loose bounds of the steady spans read
// inside and around the interval, which preemption can only widen.
TEST(tick_clock, a_profile_times_as_the_steady_clock) {
    osprey::os::stat_profile p("busy");
    auto const outer0 = std::chrono::steady_clock::now();
    p.start_timer();
    auto const inner0 = std::chrono::steady_clock::now();
    volatile double x = 0;
    while (std::chrono::steady_clock::now() - inner0 < std::chrono::milliseconds(3))
        x = x + 1;
    auto const inner1 = std::chrono::steady_clock::now();
    p.stop_timer();
    auto const outer1 = std::chrono::steady_clock::now();
    double const inner = std::chrono::duration<double>(inner1 - inner0).count();
    double const outer = std::chrono::duration<double>(outer1 - outer0).count();
    EXPECT_GE(p.get_wall_time(), 0.5 * inner);
    EXPECT_LE(p.get_wall_time(), 2.0 * outer);
}
