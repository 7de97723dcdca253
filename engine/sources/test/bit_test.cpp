// Bit-pattern waveforms against hand-computed levels, ramps and exponential edges, their
// breakpoints, and the bit-pattern and bit-file readers with their errors.
#include "voltaic/sources/function_bit.h"

#include "source_fixture.h"
#include "voltaic_test/capture.h"

#include <granite/circuit/flattened/expansion/device.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using voltaic::devices::function;
using voltaic::devices::function_ebit;
using voltaic::devices::function_pbit;

namespace {

// Scale factor that lets times and delays below be written as plain numbers of nanoseconds.
constexpr double n = 1e-9;

// Builds one sequence definition for both function kinds. The edge parameters come in by name
// because pbit takes tr01 and tf10 where ebit takes tau01 and tau10; each gets 0.2 ns. With levels
// 0 and 1, an expected value is also the fraction of the swing.
granite::circuit::expansion::function bit_record(char const* name, std::string const& pattern,
                                                 char const* rise, char const* fall) {
    auto r = sources_test::record(name, {{"v0", 0.0},
                                         {"v1", 1.0},
                                         {"bittime", 1 * n},
                                         {"td01", 0.1 * n},
                                         {"td10", 0.1 * n},
                                         {rise, 0.2 * n},
                                         {fall, 0.2 * n}});
    r.parameters.set_param("pattern", pattern, false);
    return r;
}

// Keeps only the times, in the order of the listing, so the element-by-element comparisons below
// check the order as well.
std::vector<double> times_of(voltaic::analysis::breakpoints const& list) {
    std::vector<double> out;
    for (auto const& b : sources_test::listing(list))
        out.push_back(b.time);
    return out;
}

// In this mode an edge towards the next bit starts its delay after the start of the current one.
// Bit 0 to 1 therefore ramps from 0.1 to 0.3 ns, and bit 2 to 3 from 2.1 to 2.3 ns. The sequence
// repeats every 4 ns, which puts 4.2 ns halfway up the next rise.
TEST(pbit, native_ramps_of_0110) {
    function_pbit f(bit_record("pbit", "0110", "tr01", "tf10"));
    ASSERT_EQ(f.status, 0U);
    EXPECT_FALSE(f.check_error("v1", granite::language::evIdVoltaic3));
    struct row {
        double t;
        double v;
        double slope;
    } const rows[] = {
        // At a corner (0.3n, 2.1n, 2.3n) the slope is either side's, by rounding: not checked.
        {0.05 * n, 0.0, 0.0}, {0.2 * n, 0.5, 1 / (0.2 * n)}, {0.3 * n, 1.0, NAN},
        {1.5 * n, 1.0, 0.0},  {2.1 * n, 1.0, NAN},           {2.2 * n, 0.5, -1 / (0.2 * n)},
        {2.3 * n, 0.0, NAN},  {3.5 * n, 0.0, 0.0},           {4.2 * n, 0.5, 1 / (0.2 * n)},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.t);
        EXPECT_NEAR(f.eval(r.t), r.v, 1e-9);
        // A NAN slope marks a corner. It has to be skipped, since EXPECT_NEAR fails on any NAN.
        if (!std::isnan(r.slope)) {
            // The relative part serves the ramps, whose slope is 5e9 per second; the absolute part
            // keeps a tolerance for rows of slope 0.
            EXPECT_NEAR(f.get_dvdt(r.t, 1e-15), r.slope, 1e-6 * std::fabs(r.slope) + 1e-6);
        }
    }
    voltaic::analysis::breakpoints list;
    f.get_breakpoints(list, sources_test::tran(6 * n), sources_test::owner());
    auto const t = times_of(list);
    // The list runs past the 6 ns given to tran: the edge from 6.1 to 6.3 ns is expected whole.
    std::vector<double> const expected = {0,       0.1 * n, 0.3 * n, 2.1 * n, 2.3 * n,
                                          4.1 * n, 4.3 * n, 6.1 * n, 6.3 * n};
    // Must stop the test on a mismatch, because the loop indexes expected by the size of t.
    ASSERT_EQ(t.size(), expected.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        EXPECT_NEAR(t[i], expected[i], 1e-21) << i;
}

// The record is the same as in the native test, so the other timing comes from the language id
// given to check_error. Each 0.2 ns edge now lies half before and half after its boundary: the
// fall runs from 2.9 to 3.1 ns, and at 3.05 ns it has covered three quarters, leaving 0.25.
TEST(pbit, spectre_centres_edges_on_bit_boundaries) {
    function_pbit f(bit_record("pbit", "0110", "tr01", "tf10"));
    EXPECT_FALSE(f.check_error("v1", granite::language::evIdSpectre));
    EXPECT_EQ(f.spectre_mode, 1);
    struct row {
        double t;
        double v;
    } const rows[] = {{0.85 * n, 0.0}, {0.9 * n, 0.0}, {1.0 * n, 0.5}, {1.1 * n, 1.0},
                      {2.0 * n, 1.0},  {2.9 * n, 1.0}, {3.0 * n, 0.5}, {3.05 * n, 0.25},
                      {3.1 * n, 0.0},  {3.5 * n, 0.0}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.t);
        EXPECT_NEAR(f.eval(r.t), r.v, 1e-9);
    }
    voltaic::analysis::breakpoints list;
    f.get_breakpoints(list, sources_test::tran(3.5 * n), sources_test::owner());
    auto const t = times_of(list);
    std::vector<double> const expected = {0, 0.9 * n, 1.1 * n, 2.9 * n, 3.1 * n};
    ASSERT_EQ(t.size(), expected.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        EXPECT_NEAR(t[i], expected[i], 1e-21) << i;
}

TEST(pbit, nonperiodic_sequence_holds_its_last_level) {
    auto r = bit_record("pbit", "01", "tr01", "tf10");
    // Has to be set before the function is built, as periodic is already expected to be false
    // right after construction.
    r.parameters.set_param("nonperiodic", 1.0, false);
    function_pbit f(r);
    EXPECT_FALSE(f.periodic);
    // A repeating sequence would read 0 here and at 50 ns: its last 1 falls between 1.1 and 1.3
    // ns, and 50 ns is the start of a new 2 ns period.
    EXPECT_DOUBLE_EQ(f.eval(1.9 * n), 1.0);
    EXPECT_DOUBLE_EQ(f.eval(2.5 * n), 1.0);
    EXPECT_DOUBLE_EQ(f.eval(50 * n), 1.0);
    // Periodic, the last 1 falls towards the first 0 again.
    function_pbit g(bit_record("pbit", "01", "tr01", "tf10"));
    EXPECT_NEAR(g.eval(1.2 * n), 0.5, 1e-9);
}

// Edges follow exp(-(t - start) / tau) with tau 0.2 ns. The rise starts at 0.1 ns, so 0.3 ns is
// one tau in and 0.7 ns three; the fall starts at 2.1 ns, so 2.5 ns is two. At 1.5 ns the level
// must be exactly 1, not the 1 - exp(-7) of an edge still running, and before time 0 the first
// level holds.
TEST(ebit, exponential_edges_and_their_slopes) {
    function_ebit f(bit_record("ebit", "0110", "tau01", "tau10"));
    ASSERT_EQ(f.status, 0U);
    double const tau = 0.2 * n;
    struct row {
        double t;
        double v;
        double slope;
    } const rows[] = {
        {0.05 * n, 0.0, 0.0},
        {0.3 * n, 1 - std::exp(-1.0), std::exp(-1.0) / tau},
        {0.7 * n, 1 - std::exp(-3.0), std::exp(-3.0) / tau},
        {1.5 * n, 1.0, 0.0},
        {2.5 * n, std::exp(-2.0), -std::exp(-2.0) / tau},
        {-1 * n, 0.0, 0.0},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.t);
        EXPECT_NEAR(f.eval(r.t), r.v, 1e-12);
        EXPECT_NEAR(f.get_dvdt(r.t, 1e-15), r.slope, 1e-9 * std::fabs(r.slope) + 1e-6);
    }
    voltaic::analysis::breakpoints list;
    f.get_breakpoints(list, sources_test::tran(3 * n), sources_test::owner());
    // An exponential edge gives two breakpoints, its start and one tau later, although it has not
    // settled by then.
    auto const t = times_of(list);
    // Rising edge of bit 0 -> 1 starts td01 after the start of bit 0; falling after bit 2.
    std::vector<double> const expected = {0, 0.1 * n, 0.3 * n, 2.1 * n, 2.3 * n};
    ASSERT_EQ(t.size(), expected.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        EXPECT_NEAR(t[i], expected[i], 1e-21) << i;
}

TEST(bits, edge_times_default_to_the_print_step) {
    auto r = sources_test::record("ebit", {{"v0", 0.0}, {"i1", 2.0}, {"bittime", 1 * n}});
    r.parameters.set_param("pattern", std::string("01"), false);
    function_ebit f(r);
    EXPECT_DOUBLE_EQ(f.v1, 2.0); // a current source writes its level i1
    EXPECT_DOUBLE_EQ(f.get_max(), 2.0);
    voltaic::analysis::breakpoints list;
    // The print step, 0.05 ns, reaches the function through this call, so the edge times are
    // checked only after it.
    f.get_breakpoints(list, sources_test::tran(1 * n, 0.05 * n), sources_test::owner());
    EXPECT_DOUBLE_EQ(f.edge01, 0.05 * n);
    EXPECT_DOUBLE_EQ(f.edge10, 0.05 * n);
}

TEST(bits, bad_definitions_are_refused) {
    // Has to exist before the functions are built, since the constructor reports the errors. It is
    // shared by all rows and therefore cleared before each.
    voltaic_test::message_capture seen;
    struct row {
        char const* pattern; // null: none given
        std::vector<std::pair<std::string, double>> values;
        std::vector<std::string> messages;
        char const* why;
    } const rows[] = {
        {"01a",
         {{"v0", 0}, {"v1", 1}, {"bittime", 1e-9}},
         {"vlt/error FUNCTION-8 01a"},
         "a letter in the pattern"},
        {nullptr,
         {{"v0", 0}, {"v1", 1}, {"bittime", 1e-9}},
         {"vlt/error FUNCTION-7 PBIT"},
         "no bits at all"},
        {"01",
         {{"v0", 0}, {"bittime", 1e-9}},
         {"vlt/error FUNCTION-14 V1|PBIT"},
         "a level is missing"},
        {"01", {{"v0", 0}, {"v1", 1}}, {"vlt/error FUNCTION-14 BITTIME|PBIT"}, "no bittime"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        seen.seen.clear();
        auto rec = sources_test::record("pbit", r.values);
        if (r.pattern != nullptr)
            rec.parameters.set_param("pattern", std::string(r.pattern), false);
        function_pbit f(rec);
        EXPECT_NE(f.status & function::evCreateFailed, 0U);
        // Compares the whole list, so an extra message fails the row just as a missing one does.
        EXPECT_EQ(seen.lines(), r.messages);
    }
    // A bittime that cannot advance the sequence.
    seen.seen.clear();
    auto rec = sources_test::record("pbit", {{"v0", 0}, {"v1", 1}, {"bittime", 0.0}});
    rec.parameters.set_param("pattern", std::string("01"), false);
    function_pbit f(rec);
    // A zero bittime is refused here. The capture was cleared before construction, so the single
    // message expected below covers the constructor and this call together.
    EXPECT_TRUE(f.check_error("v9", granite::language::evIdVoltaic3));
    ASSERT_EQ(seen.lines().size(), 1U);
    EXPECT_EQ(seen.seen[0].id, "FUNCTION-31");
}

class bit_file : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep the directories of tests running at the same time apart.
        dir = std::filesystem::temp_directory_path() /
              ("bit_file_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(std::string const& name, std::string const& text) {
        auto const p = dir / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(p) << text;
        return p.string();
    }
    std::filesystem::path dir;
};

TEST_F(bit_file, reads_bits_across_lines_and_comments) {
    std::vector<std::uint64_t> bits;
    // Blanks may precede the dollar sign, which only the first line of bits carries. The comment
    // and the empty line add nothing, and the ampersand only separates: 0101, then 11 and 00.
    function::read_bit_file(write("a.bits", "  $ 0101  \n* c\n\n11 & 00\n"), bits);
    EXPECT_EQ(bits, (std::vector<std::uint64_t>{0, 1, 0, 1, 1, 1, 0, 0}));
}

TEST_F(bit_file, errors_leave_no_bits) {
    voltaic_test::message_capture seen;
    struct row {
        char const* text;
        std::vector<std::string> ids;
        char const* why;
    } const rows[] = {
        {"0101\n", {"FUNCTION-10"}, "no dollar sign at the start"},
        {"$01\n01x\n", {"FUNCTION-6"}, "a bad character"},
        {"01x\n", {"FUNCTION-10", "FUNCTION-6"}, "a bad character and no dollar sign"},
        {"* only a comment\n", {"FUNCTION-10"}, "no line of bits"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        seen.seen.clear();
        std::vector<std::uint64_t> bits;
        function::read_bit_file(write("b.bits", r.text), bits);
        // Holds for the row "$01" followed by "01x" too: the good bits of the first line are
        // dropped with the bad ones.
        EXPECT_TRUE(bits.empty());
        std::vector<std::string> ids;
        for (auto const& m : seen.seen)
            ids.push_back(m.id);
        // The row with two faults expects both ids, so a missing dollar sign must not end the
        // reading.
        EXPECT_EQ(ids, r.ids);
    }
    seen.seen.clear();
    // Starts with one bit so that a vector left alone can be told from one that was cleared: a
    // file that cannot be opened must not touch it.
    std::vector<std::uint64_t> bits{1};
    function::read_bit_file((dir / "missing.bits").string(), bits);
    EXPECT_EQ(bits, std::vector<std::uint64_t>{1});
    ASSERT_EQ(seen.seen.size(), 1U);
    EXPECT_EQ(seen.seen[0].id, "FUNCTION-5");
}

TEST_F(bit_file, relative_names_resolve_under_the_netlist_directory) {
    write("c.bits", "$1100\n");
    // Static state that must be set before the constructor runs, because that is where the
    // relative name is resolved and the bits are read.
    function::csSourceDirectory = dir.string();
    auto r = sources_test::record("ebit", {{"v0", 0}, {"v1", 1}, {"bittime", 1e-9}});
    r.parameters.set_param("file", std::string("c.bits"), false);
    function_ebit f(r);
    // Reset before the checks, so that later tests in this process do not resolve names under a
    // directory that TearDown removes.
    function::csSourceDirectory.clear();
    EXPECT_EQ(f.status, 0U);
    EXPECT_EQ(f.bits, (std::vector<std::uint64_t>{1, 1, 0, 0}));
}

} // namespace
