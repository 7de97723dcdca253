/*
 * Checks the timing profiles and the registry that holds them. Tests on a lone profile spin for a
 * known time and compare its totals with bounds worked out from that time. Tests on the registry
 * shut it down first, so that profiles left by an earlier test cannot be found, and shut it down
 * again at the end. References into a registry are used only until the shutdown that ends it,
 * because its profiles go with it.
 */
#include "osprey/os/os.h"
#include "osprey/os/stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

using osprey::os::profile_handle;
using osprey::os::stat_profile;
using osprey::os::stats;

namespace {

// Spins instead of sleeping, so that an interval costs CPU time as well as wall time. It never
// returns early but may return late when the thread is preempted, which is why the tests set lower
// bounds on wall time and no upper ones.
void busy(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    volatile double x = 0;
    while (std::chrono::steady_clock::now() < end)
        x = x + 1;
}

// Matches for example "cpu(000:00:00.010) wall(000:00:00.010)". Used with regex_match, so text
// before or after the times fails too.
std::regex const csTimes(R"(cpu\(\d{3}:\d{2}:\d{2}\.\d{3}\) wall\(\d{3}:\d{2}:\d{2}\.\d{3}\))");

} // namespace

// Total has to be there and running without anyone asking for it: find_profile creates nothing, so
// a non-null result shows that making the registry made the profile.
TEST(stats, creation_starts_total) {
    stats::shutdown();
    auto& st = stats::instance();
    stat_profile* total = st.find_profile("Total");
    ASSERT_NE(total, nullptr);
    EXPECT_TRUE(total->is_running());
    EXPECT_TRUE(total->resources_running());
    EXPECT_EQ(&stats::instance(), &st) << "one registry";
    stats::shutdown();
}

TEST(stats, timers_accumulate_over_intervals) {
    stat_profile p("step");
    EXPECT_FALSE(p.is_running());
    p.start_timer();
    busy(0.02);
    p.start_timer(); // already running: must not restart the interval
    busy(0.02);
    p.stop_timer();
    double wall1 = p.get_wall_time();
    // Two spins of 0.02 s make 0.04 s; had the second start restarted the interval, only about
    // 0.02 s would be left.
    EXPECT_GE(wall1, 0.04) << "both busy parts count";
    EXPECT_GT(p.get_user_time() + p.get_system_time(), 0.0);
    p.stop_timer(); // stopped: nothing added
    // Exact equality is right for these doubles: a stop without a start must leave the total
    // untouched, not add a tiny interval.
    EXPECT_EQ(p.get_wall_time(), wall1);
    p.start_timer();
    busy(0.02);
    p.stop_timer();
    EXPECT_GE(p.get_wall_time(), wall1 + 0.02) << "a second interval adds to the totals";
    EXPECT_FALSE(p.get_wall_start().has_value());
    p.start_resources();
    // Filling 1 MiB with ones writes to its pages while the resources are being counted.
    std::vector<char> touch(1 << 20, 1); // page faults to count
    p.stop_resources();
    EXPECT_GT(p.get_resources().max_rss_kb, 0u);
    p.reset();
    EXPECT_EQ(p.get_wall_time(), 0.0);
    EXPECT_EQ(p.get_user_time(), 0.0);
    EXPECT_EQ(p.get_resources().minor_faults, 0u);
}

// Short intervals read the CPU times only now and then; the totals scale the sampled CPU by
// the wall time. The work between the intervals must not be charged to the profile (it would
// be if the CPU reading were simply cached between samples), and a profile timed once is exact.
TEST(stats, short_intervals_estimate_cpu_from_sampled_ones) {
    stat_profile p("iteration");
    // At least 3000 * 10 us = 0.03 s pass inside the intervals and 0.09 s outside them.
    for (int i = 0; i < 3000; ++i) {
        p.start_timer();
        busy(10e-6);
        p.stop_timer();
        busy(30e-6); // three times as much work outside the profile
    }
    double const wall = p.get_wall_time();
    double const cpu = p.get_user_time() + p.get_system_time();
    ASSERT_GE(wall, 3000 * 10e-6);
    // Charging the outside work as well would give about (10 + 30) / 10 = 4 times the wall time,
    // far above 1.6; the room above 1 is for the error of the estimate.
    EXPECT_LT(cpu, 1.6 * wall) << "the work outside the intervals is not counted";
    EXPECT_GT(cpu, 0.0) << "a busy profile has CPU time (less than its wall time when preempted)";

    stat_profile once("phase");
    once.start_timer();
    busy(0.02);
    once.stop_timer();
    EXPECT_GT(once.get_user_time() + once.get_system_time(), 0.0);
    EXPECT_LT(once.get_user_time() + once.get_system_time(), 1.6 * once.get_wall_time());
}

// get_profile makes a profile on first use, while looking up, formatting or resetting an unknown
// name must not add one; the null checks after those calls prove it.
TEST(stats, registry_operations) {
    stats::shutdown();
    auto& st = stats::instance();
    EXPECT_EQ(st.find_profile("Parse"), nullptr);
    EXPECT_EQ(st.format_time("Parse"), "") << "unknown name gives nothing";
    EXPECT_EQ(st.find_profile("Parse"), nullptr) << "and is not created";
    stat_profile& p = st.get_profile("Parse");
    EXPECT_EQ(&st.get_profile("Parse"), &p) << "the reference stays the same";
    EXPECT_FALSE(p.is_running());
    EXPECT_EQ(p.report, 0);

    st.start_stats("Parse", true);
    EXPECT_TRUE(p.is_running());
    EXPECT_EQ(p.report, 1);
    busy(0.01);
    st.stop_stats("Parse");
    st.stop_stats("never made"); // nothing happens
    EXPECT_FALSE(p.is_running());
    EXPECT_TRUE(std::regex_match(st.format_time("Parse"), csTimes)) << st.format_time("Parse");
    // The two sides can be compared as text only because the profile is stopped, so its totals do
    // not move between the calls.
    EXPECT_EQ(st.format_time("Parse"),
              "cpu(" + osprey::os::format_time(p.get_user_time() + p.get_system_time()) +
                  ") wall(" + osprey::os::format_time(p.get_wall_time()) + ")");

    std::ostringstream one;
    st.output_time_summary("Parse", one);
    EXPECT_EQ(one.str(), "Parse  " + st.format_time("Parse") + "\n");
    std::ostringstream none;
    st.output_time_summary("unknown", none);
    EXPECT_EQ(none.str(), "");
    std::ostringstream all;
    st.output_time_summary_all(all);
    // Searched for by the start of the line and not compared whole, since Total is still running
    // and its figures change from call to call.
    EXPECT_NE(all.str().find("Parse  cpu("), std::string::npos);
    EXPECT_NE(all.str().find("Total  cpu("), std::string::npos);

    st.reset_timer("Parse");
    EXPECT_EQ(p.get_wall_time(), 0.0);
    st.reset_timer("unknown");
    EXPECT_EQ(st.find_profile("unknown"), nullptr);
    stats::shutdown();
}

TEST(stats, groups_are_named_after_their_parent) {
    stats::shutdown();
    auto& st = stats::instance();
    EXPECT_EQ(st.find_stats_group("group1"), nullptr);
    stats& g1 = st.get_stats_group("group1");
    EXPECT_EQ(&st.get_stats_group("group1"), &g1) << "second call gives the same group";
    EXPECT_EQ(g1.get_name(), "group1") << "a child of the root has its own name";
    stats& sub = g1.get_stats_group("inner");
    EXPECT_EQ(sub.get_name(), "group1::inner");
    EXPECT_EQ(g1.find_profile("Total"), nullptr) << "groups start empty";
    g1.get_profile("step").start_timer();
    g1.get_profile("step").stop_timer();
    std::ostringstream os;
    g1.output_time_summary_all(os);
    // rfind with position 0 looks only at the start of the text, so the result is 0 just when the
    // first line begins with the group's full name.
    EXPECT_EQ(os.str().rfind("group1::step  cpu(", 0), 0u) << os.str();
    (void)st.get_stats_group("a");
    // group1 was made before a, so the order comes from the names and not from creation; the
    // nested inner group is not listed at the root.
    EXPECT_EQ(st.get_group_names(), (std::vector<std::string>{"a", "group1"})) << "byte-wise order";
    stats::shutdown();
}

// Nothing calls instance() before the threads start, so they compete to make the registry as well
// as the profile. Each thread writes its own element of seen, which is read only after the joins
// and so needs no lock.
TEST(stats, registry_is_safe_to_use_from_threads) {
    stats::shutdown();
    std::vector<std::thread> threads;
    std::vector<stat_profile*> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &stats::instance().get_profile("shared"); });
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ(p, seen.front()) << "one registry and one profile for all threads";
    stats::shutdown();
}

TEST(stats, a_profile_handle_follows_the_registry_across_a_shutdown) {
    stats::shutdown();
    // Taken while no registry exists, as the value that later generations are compared with.
    std::uint64_t const without = stats::generation();
    profile_handle h("Solver: kept");
    stat_profile& first = h.get();
    EXPECT_NE(stats::generation(), without) << "the first use makes the registry";
    EXPECT_EQ(&first, &stats::instance().get_profile("Solver: kept"));
    EXPECT_EQ(&h.get(), &first) << "kept while the registry lives";
    // A mark to tell the old profile from a new one. Addresses would not do, since a new profile
    // may be placed where the deleted one was.
    first.report = 1;

    stats::shutdown();
    // The generation does not fall back to its earlier value, so two spans without a registry can
    // be told apart.
    EXPECT_NE(stats::generation(), without);
    stat_profile& again = h.get();
    EXPECT_EQ(&again, &stats::instance().get_profile("Solver: kept"))
        << "found in the new registry";
    EXPECT_EQ(again.report, 0) << "a fresh profile, not the deleted one";
    again.start_timer();
    EXPECT_TRUE(stats::instance().get_profile("Solver: kept").is_running());
    again.stop_timer();

    std::vector<std::thread> threads;
    std::vector<stat_profile*> seen(8);
    // Not used before the threads start, so that its first lookup is what they compete for.
    profile_handle shared("Solver: shared");
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, &shared, i] { seen[i] = &shared.get(); });
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ(p, &stats::instance().get_profile("Solver: shared"))
            << "one profile for all threads";
    stats::shutdown();
}
