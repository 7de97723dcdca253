// The probe-data file from recorded event sequences, read back through libpsdat: one
// analysis per analysis of the run but the operating point, its headers, signal names and
// values.
#include "event_script.h"

#include "voltaic/psdat_output/psdat_output.h"

#include <osprey/options.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

using namespace writer_test;
using voltaic::plugin::output::psdat_output;

namespace {

// Gives a test its own output path, built from the process id and the test name, so that parallel
// runs do not share a file.
class psdat : public ::testing::Test {
protected:
    void SetUp() override {
        path = std::filesystem::temp_directory_path() /
               ("psdat_output_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat");
        // Set before a writer starts, because sim_begin reads the option.
        osprey::options::instance().set_option_as<std::string>("cml::psdat_path", path.string());
    }
    // Removing a path that does not exist is no error, so tests that leave no file pass here too.
    void TearDown() override { std::filesystem::remove(path); }

    std::filesystem::path path;
};

// Runs an operating point, a transient and an ac analysis through one writer, then checks what the
// library reads back.
TEST_F(psdat, a_run_read_back) {
    {
        // The inner block destroys the writer before the file is opened for reading.
        psdat_output w;
        script s;
        s.sim_begin();
        s.task("base");
        voltaic::output::header op;
        op.results = {entry(0, "out", "", "volts", 1)};
        // Kind 4 is the operating point; its value 7.5 must not lead to an analysis in the file.
        s.analysis(output_id(0, "op", "", 4), op);
        s.point(0.0, {{1, 7.5}});
        s.analysis_end();
        voltaic::output::header tran = rc_header();
        tran.results.push_back(entry(3, "n", "c1", "amps", 4)); // a second pin of one device
        s.analysis(output_id(1, "transient", "", 7), tran);
        s.point(0.0, {{1, 1.0}, {2, 0.0}}, {{3, 1e-3}, {4, -1e-3}});
        // Leaves out ids 3 and 4, so their columns must repeat the values of the first point.
        s.point(5e-4, {{1, 1.0}, {2, 0.5}});
        s.analysis_end();
        voltaic::output::header ac;
        ac.sweep_names = {"frequency"};
        ac.sweep_types = {"octave"};
        ac.results = {entry(0, "out", "", "volts", 1)};
        s.analysis(output_id(2, "ac", "", 0), ac);
        // One complex value, which the file holds as two numbers, 0.5 and -0.25.
        s.point(1e3, {}, {}, {{1, {0.5, -0.25}}});
        s.analysis_end();
        s.finish();
    }
    psdatapi::file f(path.string(), psdatapi::file::em_read);
    ASSERT_TRUE(f.valid);
    ASSERT_EQ(f.analyses.size(), 2U) << "no analysis for the operating point";
    // The transient comes first, as the operating point took no place in the list.
    psdatapi::analysis& t = f.analyses[0];
    EXPECT_EQ(t.get_header_analysis(), "Transient Analysis");
    EXPECT_EQ(t.get_header_circuit_name(), "Voltaic Run");
    EXPECT_EQ(t.get_header_circuit_subtitle(), "base");
    EXPECT_EQ(t.get_header_data_size(), 1U);
    EXPECT_EQ(t.get_header_num_points(), 2U);
    EXPECT_EQ(t.get_header("AnaCols"), "5") << "the x axis and four columns";
    // One less than AnaCols: on reading, the x axis is found in sweep_values and not among the
    // signals.
    ASSERT_EQ(t.signals.size(), 4U);
    EXPECT_EQ(t.signals[0].name, "V(in)");
    EXPECT_EQ(t.signals[2].name, "I(c1,p)");
    EXPECT_EQ(t.signals[3].name, "I(c1,n)") << "each pin its own column";
    ASSERT_TRUE(t.sweep_values);
    EXPECT_EQ((*t.sweep_values)[1], 5e-4);
    auto const* out = t.signals[1].get_y_values();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ((*out)[1], 0.5);
    auto const* i = t.signals[2].get_y_values();
    ASSERT_NE(i, nullptr);
    // Id 3 had 1e-3 at the first point and nothing at the second. The comparison is made in single
    // precision.
    EXPECT_FLOAT_EQ(static_cast<float>((*i)[1]), 1e-3f) << "repeats its last value";

    psdatapi::analysis& a = f.analyses[1];
    EXPECT_EQ(a.get_header_analysis(), "AC Sweep");
    // The header has a capital letter although the sweep was named "frequency", since complex
    // analyses get a fixed text.
    EXPECT_EQ(a.get_header_sweep_param(), "Frequency");
    EXPECT_EQ(a.get_header_sweep_mode(), 2U) << "octave as decade";
    EXPECT_EQ(a.get_header_data_size(), 2U);
    ASSERT_EQ(a.signals.size(), 1U);
    EXPECT_EQ((*a.signals[0].get_real_values())[0], 0.5);
    EXPECT_EQ((*a.signals[0].get_imag_values())[0], -0.25);
}

// Calls the two static functions directly, so no writer or file is needed.
TEST_F(psdat, names_and_modes) {
    EXPECT_EQ(psdat_output::signal_name(entry(2, "vth", "m1", "", 1)), "Param(m1,vth)");
    // Only the last colon turns into a comma; the earlier one stays part of the device name.
    EXPECT_EQ(psdat_output::signal_name(entry(17, "a:b:c", "", "", 1)), "I(a:b,c)");
    EXPECT_EQ(psdat_output::signal_name(entry(17, "p", "", "", 1)), "I(p)");
    EXPECT_EQ(psdat_output::signal_name(entry(4, "", "r1", "", 1)), "W(r1)");
    EXPECT_EQ(psdat_output::sweep_mode("linear"), 1U);
    EXPECT_EQ(psdat_output::sweep_mode("points"), 3U);
    // An unlisted type falls through to 4.
    EXPECT_EQ(psdat_output::sweep_mode("undefined"), 4U);
}

// Two results with the same name but different ids must both keep a column.
TEST_F(psdat, repeated_names_get_columns_of_their_own) {
    {
        psdat_output w;
        script s;
        s.sim_begin();
        s.task("base");
        voltaic::output::header h;
        // Kind 20 has no case of its own in signal_name, so both come out as plain "x" and
        // collide.
        h.results = {entry(20, "x", "", "", 1), entry(20, "x", "", "", 2)};
        s.analysis(output_id(1, "dc", "", 1), h);
        // The point carries no values, as the test looks at the column names alone.
        s.point(1.0, {}, {}, {});
        s.analysis_end();
        s.finish();
    }
    psdatapi::file f(path.string(), psdatapi::file::em_read);
    ASSERT_EQ(f.analyses.size(), 1U);
    ASSERT_EQ(f.analyses[0].signals.size(), 2U);
    // The first keeps "x"; numbering starts at 2 with the second.
    EXPECT_EQ(f.analyses[0].signals[1].name, "x#2");
}

// The first start leaves the file open, and the second must throw before it changes anything.
TEST_F(psdat, a_second_start_is_refused) {
    psdat_output w;
    script s;
    s.sim_begin();
    EXPECT_THROW(s.sim_begin(), std::logic_error);
}

} // namespace
