// The transient alarms on a clock the test moves: which texts are read, when each kind rings,
// how repeats are counted, and the printed form.
#include "voltaic/transient/transient_alarm.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using boost::posix_time::hours;
using boost::posix_time::minutes;
using boost::posix_time::ptime;
using boost::posix_time::seconds;
using voltaic::analysis::transient_alarm;

namespace {

// Test times are built on one fixed day, so no result depends on the real date. A time on the next
// day is written as at(...) + hours(24).
ptime at(int h, int m, int s = 0) {
    return ptime(boost::gregorian::date(2026, 3, 5), hours(h) + minutes(m) + seconds(s));
}

struct text_row {
    char const* text;
    bool accepted;
    char const* why;
};

// An accepted text becomes an event in one of the alarm's three lists. is_ringing() asks whether
// an event is due at sim_time or at the clock, and advance_events() takes the due ones out and
// files their repeats. The clock closure reads now at each call, so assigning to now is all it
// takes to move the time.
class alarm_clock : public ::testing::Test {
protected:
    // Each text on a fresh alarm: read or refused, and a refused one adds nothing.
    template <std::size_t N>
    void check_texts(text_row const (&rows)[N], bool (transient_alarm::*add)(std::string const&)) {
        for (auto const& r : rows) {
            SCOPED_TRACE(r.why);
            transient_alarm a{[this] { return now; }};
            EXPECT_EQ((a.*add)(r.text), r.accepted) << '"' << r.text << '"';
            // Adds up all three lists because a wall-clock text lands in wall_events or
            // wall_time_events depending on its form.
            EXPECT_EQ(a.sim_events.size() + a.wall_events.size() + a.wall_time_events.size(),
                      r.accepted ? 1U : 0U);
        }
    }

    // Declared before the alarm so that its clock has a time to return from the start: the printed
    // form below shows a start_time of 10:00 although start() was not called.
    ptime now = at(10, 0);
    transient_alarm alarm{[this] { return now; }};

    // The ring pattern over a sequence of output times, advancing at each as the run does.
    std::vector<bool> rings_at(std::vector<double> const& times) {
        std::vector<bool> out;
        // Asking comes before advancing, since advancing removes the event that makes the alarm
        // ring. It also runs at times when nothing rings and must then leave the waiting events
        // alone.
        for (double const t : times) {
            alarm.sim_time = t;
            out.push_back(alarm.is_ringing());
            alarm.advance_events();
        }
        return out;
    }
};

} // namespace

// Two forms pass: "@ time", optionally followed by "& period", and "& period" alone. The whole
// text has to be used up, and a period has to be above zero.
TEST_F(alarm_clock, simulation_texts_read_or_refused) {
    text_row const rows[] = {
        {"", false, "empty text"},
        {"   ", false, "blanks only give no tokens"},
        {"@", false, "no time after @"},
        {"@ 1n &", false, "no period after &"},
        {"@ 1n x", false, "only & may follow the time"},
        {"@ 1n & 2n 3n", false, "tokens left after a complete form"},
        {"& 0", false, "a zero period would ring at every output point"},
        {"& -1u", false, "a negative period likewise"},
        {"@ 1n & 0", false, "a zero repeat likewise"},
        {"@ abc", false, "no number"},
        {"1n", false, "no @ or & first"},
        {"@ 1n", true, "one shot"},
        {"@1n&2n", true, "@ and & are tokens even without blanks"},
        {"  @   5n  &  1n ", true, "runs of blanks"},
        {"& 1u", true, "repeating from 0"},
    };
    check_texts(rows, &transient_alarm::add_sim_time_event);
}

// Here the token after @ is a duration, which needs a unit, or a time of day. The count of a
// duration is limited to 32 bits: 99999999999 is beyond 4294967295 and is refused rather than
// wrapped round.
TEST_F(alarm_clock, wall_texts_read_or_refused) {
    text_row const rows[] = {
        {"", false, "empty text"},
        {"@ 5m &", false, "no period"},
        {"@ 5m x", false, "only & may follow the duration"},
        {"@ 1n", false, "a simulation time is no duration or clock time"},
        {"@ 90", false, "a duration needs its unit"},
        {"@ 1h30m", false, "no combined durations"},
        {"& 0s", false, "a zero period would ring at every output point"},
        {"& 5m x", false, "tokens left over"},
        {"@ 24:00", false, "hour above 23"},
        {"@ 7:60", false, "minute above 59"},
        {"@ 9am & 1h", false, "a clock time repeats daily by itself"},
        {"@ 99999999999h", false, "beyond 32 bits"},
        {"@ 10M", true, "units in either case"},
        {"@ 2d", true, "days"},
        {"@ 1h & 30m", true, "one shot then every 30 minutes"},
        {"& 4h", true, "every four hours"},
        {"@ 23:59", true, "24-hour clock time"},
        {"@ 7pm", true, "pm hour"},
        {"@ 7:15AM", true, "am with minutes, any case"},
    };
    check_texts(rows, &transient_alarm::add_wall_clock_event);
}

TEST_F(alarm_clock, durations_and_clock_times) {
    transient_alarm::time_duration d;
    ASSERT_TRUE(alarm.extract_duration(d, "10M"));
    EXPECT_EQ(d, minutes(10));
    ASSERT_TRUE(alarm.extract_duration(d, "2d"));
    EXPECT_EQ(d, hours(48));
    d = seconds(7);
    // Durations take whole numbers only; an hour and a half has to be written as 90m.
    EXPECT_FALSE(alarm.extract_duration(d, "1.5h"));
    EXPECT_EQ(d, seconds(7)) << "a refused token leaves the output alone";

    struct row {
        char const* token;
        ptime expected;
        char const* why;
    };
    // It is 10:00 on 5 March.
    row const rows[] = {
        {"23:59", at(23, 59), "later today"},
        {"9am", at(9, 0) + hours(24), "already past: tomorrow"},
        {"10:00", at(10, 0), "now, to the second, is not past"},
        {"7pm", at(19, 0), "pm adds 12 hours"},
        {"7:30pm", at(19, 30), "pm with minutes"},
        {"12am", at(0, 0) + hours(24), "midnight, already past"},
        {"12pm", at(12, 0), "noon"},
        {"12:30pm", at(12, 30), "half past noon"},
    };
    // A clock time means its next occurrence: today if it is not before now, otherwise 24 hours
    // later, so 9am asked at 10:00 falls on 6 March. Hour 12 is special: 7pm becomes 7 + 12 = 19,
    // but 12pm stays 12 and 12am becomes 0.
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        ptime t;
        ASSERT_TRUE(alarm.extract_at(t, r.token)) << r.token;
        EXPECT_EQ(t, r.expected) << r.token;
    }
    now = at(10, 0, 30);
    ptime t;
    ASSERT_TRUE(alarm.extract_at(t, "10:00"));
    EXPECT_EQ(t, at(10, 0) + hours(24)) << "half a minute past is past";
}

TEST_F(alarm_clock, repeating_simulation_alarm_rings_from_zero) {
    ASSERT_TRUE(alarm.add_sim_time_event("& 1u"));
    // sim_time is -1 before the first output point, so nothing rings yet.
    EXPECT_FALSE(alarm.is_ringing());
    // The first event is due at 0. Each ring files the next one a period later: 0 gives 1e-6,
    // which 0.4e-6 does not reach, then 2e-6, then 3e-6, so 2.2e-6 is silent.
    EXPECT_EQ(rings_at({0.0, 0.4e-6, 1e-6, 1.5e-6, 2e-6, 2.2e-6}),
              (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(alarm_clock, one_shot_then_repeats) {
    ASSERT_TRUE(alarm.add_sim_time_event("@ 5n & 1n"));
    // The repeats are due at 5n + 1n and 1n after that. Such sums may round to just above the
    // decimal value, so asking at exactly 6e-9 could miss the ring; 6.01e-9 and 7.01e-9 lie clear
    // of it.
    EXPECT_EQ(rings_at({4e-9, 5e-9, 5.5e-9, 6.01e-9, 6.5e-9, 7.01e-9, 7.5e-9}),
              (std::vector<bool>{false, true, false, true, false, true, false}));
}

// Simulation repeats are counted from the time an event was due, not from when it was noticed: the
// event at 0 is followed by 1e-9 even though sim_time is 10e-9. An alarm that is behind therefore
// catches up one period per advance.
TEST_F(alarm_clock, an_alarm_rings_once_per_advance_even_when_behind) {
    ASSERT_TRUE(alarm.add_sim_time_event("& 1n"));
    ASSERT_TRUE(alarm.add_sim_time_event("@ 3n"));
    alarm.sim_time = 10e-9;
    ASSERT_TRUE(alarm.is_sim_ringing());
    alarm.advance_events();
    // The repeat's successor (1n) is filed after the loop, so it is still due; the one-shot
    // at 3n went with the first advance.
    EXPECT_TRUE(alarm.is_sim_ringing());
    ASSERT_EQ(alarm.sim_events.size(), 1U);
    EXPECT_DOUBLE_EQ(alarm.sim_events.front()->get_sim_time(), 1e-9);
}

TEST_F(alarm_clock, wall_alarms_count_from_start) {
    ASSERT_TRUE(alarm.add_wall_clock_event("@ 10m"));
    now = at(11, 0);
    // start() sets the origin for durations already filed: ten minutes filed at 10:00 fall due at
    // 11:10, not at 10:10.
    alarm.start();
    EXPECT_EQ(alarm.start_time, at(11, 0));
    now = at(11, 9, 59);
    EXPECT_FALSE(alarm.is_ringing()) << "ten minutes after start, not after filing";
    now = at(11, 10);
    EXPECT_TRUE(alarm.is_ringing());
    alarm.advance_events();
    EXPECT_TRUE(alarm.wall_events.empty()) << "a one-shot alarm rings once";
}

TEST_F(alarm_clock, repeats_measured_from_when_the_ring_was_noticed) {
    ASSERT_TRUE(alarm.add_wall_clock_event("@ 10m & 5m"));
    alarm.start();
    now = at(10, 12);
    ASSERT_TRUE(alarm.is_wall_ringing());
    alarm.advance_events();
    ASSERT_EQ(alarm.wall_events.size(), 1U);
    // Due at 10:10 but noticed at 10:12, so the next ring is 10:12 + 5 minutes = 10:17 and not
    // 10:15. Late notice shifts the later rings instead of letting them pile up.
    EXPECT_EQ(alarm.wall_events.front()->get_wall_time(), at(10, 17));
}

TEST_F(alarm_clock, two_periods_interleave) {
    ASSERT_TRUE(alarm.add_wall_clock_event("& 60m"));
    ASSERT_TRUE(alarm.add_wall_clock_event("& 90m"));
    alarm.start();
    std::vector<int> rang;
    // Steps of one minute notice each ring on time, so the periods do not drift. At 180 both
    // alarms are due and the minute is listed once.
    for (int m = 1; m <= 180; ++m) {
        now = at(10, 0) + minutes(m);
        if (alarm.is_ringing())
            rang.push_back(m);
        alarm.advance_events();
    }
    EXPECT_EQ(rang, (std::vector<int>{60, 90, 120, 180}));
}

TEST_F(alarm_clock, clock_time_alarm_repeats_daily) {
    now = at(20, 0);
    ASSERT_TRUE(alarm.add_wall_clock_event("@ 21:00"));
    EXPECT_FALSE(alarm.is_ringing());
    now = at(21, 0, 5);
    EXPECT_TRUE(alarm.is_wall_time_ringing());
    alarm.advance_events();
    EXPECT_FALSE(alarm.is_ringing());
    ASSERT_EQ(alarm.wall_time_events.size(), 1U);
    // A time of day is not shifted by late notice, unlike a duration: noticed at 21:00:05, it is
    // filed again for 21:00:00 the next day.
    EXPECT_EQ(alarm.wall_time_events.front()->time, at(21, 0) + hours(24))
        << "it keeps its time of day";
}

// Other tests take front() as the next event to ring, which holds only while insertion keeps the
// order. Filing 3, 1, 2 makes the last one land in the middle, where adding at either end would
// not put it.
TEST_F(alarm_clock, lists_stay_sorted_by_ring_time) {
    ASSERT_TRUE(alarm.add_sim_time_event("@ 3"));
    ASSERT_TRUE(alarm.add_sim_time_event("@ 1"));
    ASSERT_TRUE(alarm.add_sim_time_event("@ 2"));
    ASSERT_TRUE(alarm.add_wall_clock_event("@ 3h"));
    ASSERT_TRUE(alarm.add_wall_clock_event("@ 1h"));
    std::vector<double> sims;
    for (auto const& e : alarm.sim_events)
        sims.push_back(e->get_sim_time());
    EXPECT_EQ(sims, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(alarm.wall_events.front()->get_wall_duration(), hours(1));
}

TEST_F(alarm_clock, printed_form) {
    // Prints as a single event that carries its repeat: one shot at 0.5, then 0.5 + 0.25 = 0.75
    // with period 0.25.
    ASSERT_TRUE(alarm.add_sim_time_event("@ 0.5 & 0.25"));
    ASSERT_TRUE(alarm.add_wall_clock_event("& 1h"));
    ASSERT_TRUE(alarm.add_wall_clock_event("@ 11:00"));
    alarm.sim_time = 0.5;
    std::ostringstream os;
    os << alarm;
    EXPECT_EQ(
        os.str(),
        "alarm[ SIM sim_events(sim_at_event(sim_event(0.5),sim_every_event(sim_event(0.75),0.25)))"
        " wall_events(wall_every_event(wall_event(at=2026-Mar-05 11:00:00, dur=01:00:00),01:00:00))"
        " wall_time_events(wall_at_event(2026-Mar-05 11:00:00))"
        " start_time(2026-Mar-05 10:00:00) sim_time(0.5) ]");
    // The minus sets the sign of the NaN, which a comparison could not detect but the printed text
    // has to show.
    transient_alarm::sim_event nan_event(-std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan_event.to_string(), "sim_event(-nan)");
}

// The default clock is the local time of day (time-of-day alarms depend on it), read without a
// time-zone look-up at every call: it agrees with the library's local time, call after call, in
// zones on either side of UTC and off the whole hour (POSIX zone texts, no zone files needed).
TEST(alarm_default_clock, reads_the_local_time) {
    char const* const old_zone = std::getenv("TZ");
    // Copied because setenv() below may invalidate the text that getenv() pointed to. Afterwards
    // old_zone serves only to tell whether TZ was set.
    std::string const saved = old_zone != nullptr ? old_zone : "";
    // POSIX zone texts count hours west of UTC as positive, so EST5EDT is five hours behind and
    // IST-5:30 is five and a half hours ahead.
    for (char const* zone : {"UTC0", "EST5EDT", "IST-5:30", "NPT-5:45"}) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        ::tzset();
        // Built after tzset(), so that any offset the default clock holds on to belongs to the
        // zone of this round.
        transient_alarm a;
        for (int i = 0; i < 3; ++i) {
            // The two library readings enclose the alarm's own, so time passing between the calls
            // cannot fail the test. The millisecond of slack covers small differences between the
            // two ways of reading the clock.
            ptime const before = boost::posix_time::microsec_clock::local_time();
            ptime const t = a.clock();
            ptime const after = boost::posix_time::microsec_clock::local_time();
            EXPECT_GE(t, before - boost::posix_time::milliseconds(1));
            EXPECT_LE(t, after + boost::posix_time::milliseconds(1));
        }
    }
    // A TZ that was not set at the start is removed again rather than set to an empty text, since
    // the C library tells the two apart.
    if (old_zone != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
