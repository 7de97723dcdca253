// PSpice piecewise-linear blocks: the tree built from the flattened keys, start times of
// repeated blocks, evaluation through repetitions and the breakpoints of a block.
#include "voltaic/sources/function_pspice_pwl.h"

#include "source_fixture.h"
#include "voltaic_test/capture.h"

#include <granite/circuit/flattened/expansion/device.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using voltaic::devices::function;
using voltaic::devices::function_pspice_pwl;

namespace {

using keys = std::vector<std::pair<std::string, double>>;

function_pspice_pwl make(keys const& k) {
    return function_pspice_pwl(sources_test::record("pspice_pwl_waveform", k));
}

double quiet_eval(function_pspice_pwl& f, double t, std::string* printed = nullptr) {
    testing::internal::CaptureStdout();
    double const v = f.eval(t);
    std::string const out = testing::internal::GetCapturedStdout();
    if (printed != nullptr)
        *printed = out;
    return v;
}

TEST(pspice_pwl, root_points_only) {
    auto f = make({{"r0b0_t000", 0}, {"r0b0_v000", 0}, {"r0b0_t001", 1}, {"r0b0_v001", 1}});
    ASSERT_EQ(f.status, 0U);
    EXPECT_EQ(f.type, function::evPspicePwl);
    EXPECT_DOUBLE_EQ(quiet_eval(f, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(quiet_eval(f, 2.0), 1.0);
    std::string printed;
    EXPECT_DOUBLE_EQ(quiet_eval(f, -1.0, &printed), 0.0); // before the root starts
    EXPECT_EQ(printed, "PSPICE PWL evaluation error!\n");
}

TEST(pspice_pwl, repeated_child_and_its_end) {
    keys const child = {{"r0b0_r1b1", 2},
                        {"r0b0_r1b1_t000", 0},
                        {"r0b0_r1b1_v000", 0},
                        {"r0b0_r1b1_t001", 1},
                        {"r0b0_r1b1_v001", 1}};
    auto f = make(child);
    ASSERT_EQ(f.status, 0U);
    EXPECT_EQ(f.blocks.at("r0b0").children, voltaic::devices::pwl_name_set{"r0b0_r1b1"});
    std::string printed;
    EXPECT_DOUBLE_EQ(quiet_eval(f, 0.5, &printed), 0.5);
    EXPECT_DOUBLE_EQ(quiet_eval(f, 1.5), 0.5); // the second repetition
    EXPECT_DOUBLE_EQ(quiet_eval(f, 1.75), 0.75);
    EXPECT_DOUBLE_EQ(quiet_eval(f, 2.5), 1.0); // past its repetitions: the last value holds
    EXPECT_TRUE(printed.empty());

    keys never = child;
    never[0].second = 0;
    auto g = make(never);
    EXPECT_DOUBLE_EQ(quiet_eval(g, 0.5, &printed), 0.0);
    EXPECT_EQ(printed, "PSPICE PWL evaluation error!\n");

    keys endless = child;
    endless[0].second = -1;
    auto h = make(endless);
    EXPECT_DOUBLE_EQ(quiet_eval(h, 7.25), 0.25); // repeats without end
}

TEST(pspice_pwl, paths_link_their_parents_and_siblings_follow_in_name_order) {
    auto f = make({{"r0b0_r1b1", 2},
                   {"r0b0_r1b1_t000", 0},
                   {"r0b0_r1b1_v000", 0},
                   {"r0b0_r1b1_t001", 1},
                   {"r0b0_r1b1_v001", 1},
                   {"r0b0_r1b2", 1},
                   {"r0b0_r1b2_t000", 0},
                   {"r0b0_r1b2_v000", 5},
                   {"r0b0_r1b2_t001", 1},
                   {"r0b0_r1b2_v001", 6},
                   {"r0b0_r1b3_r2b2", 3}});
    EXPECT_DOUBLE_EQ(f.blocks.at("r0b0_r1b2").tstart, 2.0);
    ASSERT_TRUE(f.blocks.count("r0b0_r1b3"));
    EXPECT_EQ(f.blocks.at("r0b0_r1b3").children, voltaic::devices::pwl_name_set{"r0b0_r1b3_r2b2"});
    EXPECT_TRUE(f.blocks.at("r0b0").children.count("r0b0_r1b3"));
}

// The parser numbers points with at least three digits and blocks in the order written; the
// scope hands the keys over in byte order, where r0b0_t1000 comes before r0b0_t101 and
// r0b0_r10b10 before r0b0_r2b2. The waveform must follow the numbers, and blocks written one
// after the other play one after the other (a finished block held its last value for ever).
TEST(pspice_pwl, points_and_blocks_follow_their_numbers_not_their_names) {
    keys ramp;
    for (int k = 0; k <= 1100; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", k);
        ramp.push_back({std::string("r0b0_t") + number, k * 1e-3});
        ramp.push_back({std::string("r0b0_v") + number, k * 1.0});
    }
    auto f = make(ramp);
    ASSERT_EQ(f.status, 0U);
    ASSERT_EQ(f.blocks.at("r0b0").points.size(), 1101U);
    EXPECT_DOUBLE_EQ(quiet_eval(f, 0.5005), 500.5);
    EXPECT_DOUBLE_EQ(quiet_eval(f, 1.0505), 1050.5) << "past the thousandth point";

    // Eleven blocks one after the other, block k holding the value k for 1 s.
    keys chain;
    for (int k = 1; k <= 11; ++k) {
        std::string const name = "r0b0_r" + std::to_string(k) + "b" + std::to_string(k);
        chain.push_back({name, 1});
        chain.push_back({name + "_t000", 0});
        chain.push_back({name + "_v000", k * 1.0});
        chain.push_back({name + "_t001", 1});
        chain.push_back({name + "_v001", k * 1.0});
    }
    auto g = make(chain);
    ASSERT_EQ(g.status, 0U);
    for (int k = 1; k <= 11; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(g.blocks.at("r0b0_r" + std::to_string(k) + "b" + std::to_string(k)).tstart,
                         k - 1.0);
        EXPECT_DOUBLE_EQ(quiet_eval(g, k - 0.5), k * 1.0);
    }
}

TEST(pspice_pwl, breakpoints_of_a_block_end_at_the_stop_time) {
    auto f = make({{"r0b0_r1b1", 1},
                   {"r0b0_r1b1_t000", 0},
                   {"r0b0_r1b1_v000", 0},
                   {"r0b0_r1b1_t001", 1},
                   {"r0b0_r1b1_v001", 1},
                   {"r0b0_r1b1_t002", 3},
                   {"r0b0_r1b1_v002", 1}});
    f.blocks.at("r0b0_r1b1").tstart = 2.0;
    voltaic::analysis::breakpoints list;
    f.get_breakpoints(list, sources_test::tran(4.5), sources_test::owner());
    auto const got = sources_test::listing(list);
    ASSERT_EQ(got.size(), 2U);
    EXPECT_DOUBLE_EQ(got[0].time, 2.0);
    EXPECT_DOUBLE_EQ(got[1].time, 3.0);
    EXPECT_FALSE(got[0].periodic);
}

// A block repeated three times places its corners in every repetition (a run stepping over the
// later ones cut their peaks), and none after the last; a block without end keeps placing them.
TEST(pspice_pwl, repeated_blocks_place_the_corners_of_every_repetition) {
    keys const triangle = {{"r0b0_r1b1", 3},      {"r0b0_r1b1_t000", 0}, {"r0b0_r1b1_v000", 0},
                           {"r0b0_r1b1_t001", 1}, {"r0b0_r1b1_v001", 1}, {"r0b0_r1b1_t002", 2},
                           {"r0b0_r1b1_v002", 0}};
    auto passed = [](function_pspice_pwl& f, double stop) {
        voltaic::analysis::breakpoints list;
        f.get_breakpoints(list, sources_test::tran(stop), sources_test::owner());
        list.merge_epsilons();
        std::vector<double> times;
        while (list.get_next_breakpoint().time <= stop && times.size() < 100) {
            double const t = list.get_next_breakpoint().time;
            times.push_back(t);
            list.advance_to(t);
        }
        return times;
    };
    auto f = make(triangle);
    EXPECT_EQ(passed(f, 10.0), (std::vector<double>{0, 1, 2, 3, 4, 5, 6}));
    keys endless = triangle;
    endless[0].second = -1;
    auto g = make(endless);
    EXPECT_EQ(passed(g, 7.5), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(pspice_pwl, malformed_keys_fail_the_function) {
    voltaic_test::message_capture seen;
    auto f = make({{"r0b0_t000", 0}, {"r0b0_v000", 0}, {"r0b0_t001", 1}});
    EXPECT_NE(f.status & function::evCreateFailed, 0U);
    EXPECT_TRUE(seen.seen.empty()); // no message of its own

    auto g = make({{"r0b0_t000", 1}, {"r0b0_v000", 0}, {"r0b0_t001", 1}, {"r0b0_v001", 2}});
    EXPECT_NE(g.status & function::evCreateFailed, 0U);
    EXPECT_EQ(seen.lines(), std::vector<std::string>{"vlt/error PWLFUN-33 r0b0|1"});
}

} // namespace
