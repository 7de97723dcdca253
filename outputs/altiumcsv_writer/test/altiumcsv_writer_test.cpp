// The host CSV files from recorded event sequences: file names per analysis and task, the
// header and data rows, operating points, and what the writer does with what it finds at its
// path.
#include "event_script.h"

#include "voltaic/altiumcsv_writer/altiumcsv_writer.h"

#include <voltaic/output/exit_exception.h>

#include <osprey/event/transmitter.h>
#include <osprey/options.h>
#include <osprey/output/packet.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

using namespace writer_test;
using voltaic::plugin::output::altiumcsv_writer;

namespace {

// Each test gets a directory of its own under the system's temporary path, named by process id and
// test name, so tests running side by side don't touch each other's files.
class csv : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("altiumcsv_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        dir = root / "amp.altiumcsv";
        // Makes only the parent. The writer finds nothing at dir unless a test puts something
        // there first.
        std::filesystem::create_directories(root);
        // The options are one instance for the whole process, so each test sets both again and
        // doesn't inherit the path of the test before it.
        osprey::options::instance().set_option_as<std::string>("cml::altiumcsv_path", dir.string());
        osprey::options::instance().set_option_as<std::string>("cml::input_base", "amp.cir");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // A file that can't be opened gives an empty string, so a missing file shows up as a failed
    // comparison with the expected text.
    [[nodiscard]] std::string text(std::string const& name) const {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path root;
    std::filesystem::path dir;
};

TEST_F(csv, files_per_analysis_and_task) {
    {
        // The inner block ends the writer's life before the files are read, so the checks see the
        // finished files.
        altiumcsv_writer w;
        script s;
        s.sim_begin();
        s.task("");
        voltaic::output::header h;
        // The last number of an entry is the key its values come under: 1 is the node "out", 2 the
        // pin "d" of M1, listed as M1#d.
        h.results = {entry(0, "out", "", "volts", 1), entry(3, "d", "M1", "amps", 2)};
        s.analysis(output_id(1, "transient", "", 7), h);
        s.point(0.0, {{1, 1.0}}, {{2, -1e-3}});
        // No value for key 2 at this point. The expected second row repeats -1e-3 from the row
        // before, so a column without a new value keeps its last one.
        s.point(1e-3, {{1, 0.5}});
        s.analysis_end();
        s.analysis(output_id(2, "noise", "", 3), h);
        s.point(1.0, {{1, 1.0}});
        s.analysis_end();
        // From here the file names end in "2", what is left of "change2", hence OP2 and AC2 below
        // while TRAN has no suffix.
        s.task("change2");
        voltaic::output::header op;
        op.results = {entry(0, "out", "", "volts", 1)};
        s.analysis(output_id(3, "op", "", 4), op);
        s.point(0.0, {{1, 7.5}});
        s.analysis_end();
        voltaic::output::header ac;
        ac.results = {entry(0, "out", "", "volts", 1)};
        s.analysis(output_id(4, "ac", "", 0), ac);
        // A complex value fills two columns, so 0.5 and -0.5 land under out_real and out_imag. The
        // real abscissa 1e3 gets an imaginary part of zero.
        s.point(1e3, {}, {}, {{1, {0.5, -0.5}}});
        s.analysis_end();
        s.finish();
    }
    EXPECT_EQ(text("amp.cir.TRAN"),
              "time,out,M1#d,\n"
              "0.000000000000000e+00,1.000000000000000e+00,-1.000000000000000e-03,\n"
              "1.000000000000000e-03,5.000000000000000e-01,-1.000000000000000e-03,\n");
    // An operating point has no sweep column: it is written as one line per signal, with a space
    // after the name.
    EXPECT_EQ(text("amp.cir.OP2"), "waveform, plot,\nout ,7.500000000000000e+00\n");
    EXPECT_EQ(text("amp.cir.AC2"),
              "frequency_real,frequency_imag,out_real,out_imag,\n"
              "1.000000000000000e+03,0.000000000000000e+00,5.000000000000000e-01,"
              "-5.000000000000000e-01,\n");
    // Counting the directory's entries also finds a file under an unexpected name, which the
    // comparisons by name above would miss.
    std::size_t files = 0;
    for ([[maybe_unused]] auto const& f : std::filesystem::directory_iterator(dir)) {
        ++files;
    }
    EXPECT_EQ(files, 3U) << "the noise analysis has no file";
}

TEST_F(csv, an_existing_directory_keeps_what_others_put_there) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "keep.txt") << "mine";
    {
        altiumcsv_writer w;
        script s;
        s.sim_begin();
        s.task("");
        // A header without results leaves the abscissa as the only column, so the expected rows
        // hold the sweep value alone.
        s.analysis(output_id(1, "dc", "", 1), voltaic::output::header());
        s.point(0.0, {});
        s.analysis_end();
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "keep.txt"));
    EXPECT_EQ(text("amp.cir.DC"), "sweep,\n0.000000000000000e+00,\n");
}

TEST_F(csv, a_file_at_the_directory_path_ends_the_run) {
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // writer looks at the path.
    std::ofstream(dir) << "not a directory";
    std::vector<std::string> errors;
    auto c = osprey::event::connect("vlt/error", [&errors](boost::any& a) {
        auto const* p = boost::any_cast<osprey::output::packet const*>(a);
        errors.push_back(p->get_format_name());
    });
    // Constructing the writer doesn't touch the path. The failure is expected only when the
    // simulation begins.
    altiumcsv_writer w;
    script s;
    try {
        s.sim_begin();
        ADD_FAILURE() << "no exit";
    } catch (voltaic::exit_exception const& e) {
        EXPECT_EQ(e.exit_code(), 25);
    }
    // The handler refers to the local errors, so it is disconnected before that goes out of scope.
    c.disconnect();
    EXPECT_EQ(errors, std::vector<std::string>{"ALTIUMCSV-1"});
    EXPECT_TRUE(std::filesystem::is_regular_file(dir)) << "the file is left as it is";
}

TEST_F(csv, names) {
    EXPECT_EQ(altiumcsv_writer::signal_name(entry(0, "out", "", "", 1)), "out");
    EXPECT_EQ(altiumcsv_writer::signal_name(entry(3, "d", "M1", "", 1)), "M1#d");
    EXPECT_EQ(altiumcsv_writer::signal_name(entry(17, "X1:p", "", "", 1)), "X1:p#hier_current");
    EXPECT_EQ(altiumcsv_writer::signal_name(entry(2, "gm", "M1", "", 1)), "M1:gm");
    EXPECT_EQ(altiumcsv_writer::signal_name(entry(4, "", "r1", "", 1)), "P(r1)");
    // Only the leading "change" is removed; a second one further on stays.
    EXPECT_EQ(altiumcsv_writer::task_suffix("change2change"), "2change");
}

} // namespace
