// resdb2xxx as users run it. With the simulator in the build: its results of the RC pulse
// example (RC = 1 ms) taken through the ASCII writer, resdbtool's import and this converter,
// graded by punchcmp against the simulator's own punch file; its repository converted into two
// files from one walk; the filter settings. Always: the command line and its errors, on a
// repository resdbtool imports from a small text.
#include <osprey/testing/launcher_run.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using osprey::testing::read_file;
using osprey::testing::run_result;

std::size_t count(std::string const& text, std::string const& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The data lines of a text punch file ("+" continuation lines of its waveforms); only the runs
// with the simulator use it, and a build without the simulator leaves them out.
[[maybe_unused]] std::size_t data_lines(std::string const& text) {
    return count("\n" + text, "\n+");
}

class resdb2xxx : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("resdb2xxx_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "tmp");
    }
    void TearDown() override { fs::remove_all(dir); }

    run_result program(char const* name, std::string const& args) const {
        return osprey::testing::run_in(dir, std::string(OSPREY_BUILD_ROOT "/bin/") + name, args);
    }
    run_result tool(std::string const& args) const { return program("resdb2xxx", args); }
    // punchcmp's verdict: its exit code, and whether its last words are "PASS".
    void expect_pass(std::string const& reference, std::string const& comparison) const {
        run_result const r = program("punchcmp", reference + " " + comparison);
        EXPECT_EQ(r.code, 0) << r.err;
        std::string const pass = "\n Comparison result:  PASS\n\n";
        ASSERT_GE(r.err.size(), pass.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - pass.size()), pass) << r.err;
    }
    void make_repository(std::string const& name) const {
        std::ofstream(dir / "small.ascii") << "Analysis = transient\nSimulator = voltaic\n"
                                              "Start_analysis transient\nAnalysis_temp = 27\n"
                                              "Signal_list_begin\nVout\nSignal_list_end\n"
                                              "Xvalue = 0\nVout = 0 (node voltage)\n"
                                              "Xvalue = 1e-3\nVout = 0.5 (node voltage)\n"
                                              "Analysis_end transient\n";
        ASSERT_EQ(program("resdbtool", "--ascii small.ascii -o " + name).code, 0);
    }

    fs::path dir;
};

TEST_F(resdb2xxx, command_line) {
    make_repository("r");
    run_result const help = tool("--help -i r -o pcha://never.pch");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("\nresdb2xxx - v0.1\n\nlibresdb - v1.0\nlibwavx - v1.0\n\n"
                             "  resdb2xxx -i <resdb dir> -o wavx://<wavxfile> -o pch://<pchfile>\n"
                             "\nAllowed options:\n",
                             0),
              0u)
        << help.out;
    EXPECT_NE(help.out.find("--filtertol arg (=4.9999999999999998e-08)"), std::string::npos)
        << help.out;
    EXPECT_FALSE(fs::exists(dir / "never.pch"));
    EXPECT_EQ(tool("-v").out, "0.1\n");

    struct row {
        char const* args;
        char const* error; // the start of standard error
        bool usage;
        char const* why;
    };
    row const table[] = {
        {"-i r", "ERROR: You must specify an output file to create.\n", true, "no output"},
        {"-o pcha://x.pch", "ERROR: You must specify an resdb repository to read.\n", true,
         "no input"},
        {"-i r -o pcha://x.pch -o PCH://y.pch", "ERROR: Unknown output format: PCH\n", false,
         "format names are exact: nothing is written when one is unknown"},
        {"-i r -o pcha", "ERROR: vector", false, "a format without its path"},
        {"-i typo -o pcha://x.pch", "ERROR: resdbapi::filesystem_error: no repository at typo\n",
         false, "a mistyped repository"},
        {"-i r -o pcha://x.pch --filtertol big", "ERROR: the argument ('big') for option", false,
         "a tolerance that is no number"},
    };
    for (auto const& r : table) {
        SCOPED_TRACE(r.why);
        run_result const got = tool(r.args);
        EXPECT_EQ(got.code, 1);
        EXPECT_EQ(got.err.rfind(r.error, 0), 0u) << got.err;
        EXPECT_EQ(got.out.find("resdb2xxx - v0.1") != std::string::npos, r.usage) << got.out;
        // The short usage has no library lines.
        EXPECT_EQ(got.out.find("libresdb"), std::string::npos);
    }
    for (char const* name : {"typo", "x.pch", "y.pch", "a.wavx"}) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }

    // A value with two separators takes the text between them as its path.
    run_result const two = tool("-i r -o pcha://d://f --numcpus 2");
    EXPECT_EQ(two.code, 0) << two.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "d"));
    EXPECT_FALSE(fs::exists(dir / "f"));
    EXPECT_EQ(count(two.out, "Time: Converting transient: "), 1u) << two.out;
    EXPECT_EQ(count(two.out, "Time: Converting RESDB: "), 1u) << two.out;
}

// A visualisation file and a punch file from one walk; the file reads back through wavxtool
// as the repository's tree. Monte-Carlo-only output of a run without Monte Carlo holds the
// root alone. Would catch: a format accepted and nothing written, a file the library cannot
// read, analysis results leaking into the Monte Carlo file.
TEST_F(resdb2xxx, visualisation_file_beside_a_punch_file) {
    make_repository("r");
    run_result const r = tool("-i r -o wavx://a -o pcha://b");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_GT(data_lines(read_file(dir / "b")), 0u);
    run_result const walked = program("wavxtool", "-i a --walk");
    ASSERT_EQ(walked.code, 0) << walked.err;
    EXPECT_EQ(count(walked.out, " - transient\n"), 1u) << walked.out;
    EXPECT_NE(walked.out.find("Context: Vout - transient\n"), std::string::npos) << walked.out;
    EXPECT_EQ(count(walked.out, "Data: Times\n"), 1u) << walked.out;
    EXPECT_EQ(count(walked.out, "Data: Values\n"), 1u) << walked.out;
    EXPECT_NE(walked.out.find("Context: none - wavxfile\n    Context: transient - set\n        "
                              "Context: Vout - transient\n"),
              std::string::npos)
        << walked.out;

    run_result const mc = tool("-i r -o wavxmc://m");
    ASSERT_EQ(mc.code, 0) << mc.err;
    ASSERT_TRUE(fs::is_regular_file(dir / "m"));
    run_result const root = program("wavxtool", "-i m --walk");
    EXPECT_EQ(root.err, "ERROR: Unable to find any contexts.\n") << root.out;

    // An unwritable path ends in an error naming it, exit 1.
    run_result const bad = tool("-i r -o wavx://no/such/dir/x.wavx");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("resdb2xxx::write_error: Unable to open wavx file for write: "
                           "no/such/dir/x.wavx"),
              std::string::npos)
        << bad.err;
}

#ifdef RESDB2XXX_WITH_SIMULATOR
class simulated : public resdb2xxx {
protected:
    void SetUp() override {
        resdb2xxx::SetUp();
        fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "examples" / "rc_pulse.vlt",
                      dir / "rc_pulse.vlt");
        // One punch file per run: the text one, then the binary one.
        run_result const sim =
            program("osprey", "--plugin voltaic rc_pulse.vlt -o ascii -o pcha://rc_text.pch "
                              "-o resdb://rc.resdb");
        ASSERT_EQ(sim.code, 0) << sim.all();
        run_result const binary =
            program("osprey", "--plugin voltaic rc_pulse.vlt -o pch://rc_binary.pch");
        ASSERT_EQ(binary.code, 0) << binary.all();
        ASSERT_TRUE(fs::is_regular_file(dir / "rc_pulse.vlt.ascii.transient"));
        ASSERT_TRUE(fs::is_regular_file(dir / "rc_text.pch"));
        ASSERT_TRUE(fs::is_regular_file(dir / "rc_binary.pch"));
    }
};

// The ASCII writer's file, imported by resdbtool and converted here, is the simulator's own
// punch file again; so is the ASCII file given to this tool directly (imported in memory).
TEST_F(simulated, ascii_round_trip_grades_pass) {
    run_result const made = program("resdbtool", "--ascii rc_pulse.vlt.ascii.transient --output r");
    ASSERT_EQ(made.code, 0) << made.err;
    run_result const listed = program("resdbtool", "-i r");
    ASSERT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(count(listed.out, "result: id("), 1u) << listed.out;
    EXPECT_NE(listed.out.find("result: id(#1) name(Vout) structure(yvals)"), std::string::npos);

    run_result const converted = tool("-i r -o pcha://again.pch");
    ASSERT_EQ(converted.code, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    expect_pass("rc_text.pch", "again.pch");

    ASSERT_EQ(tool("-i rc_pulse.vlt.ascii.transient -o pcha://memory.pch").code, 0);
    expect_pass("rc_text.pch", "memory.pch");
}

// The same for the AC example (complex values, the decade sweep the punch header names) and
// the swept divider (a node voltage and a resistor's pin current).
TEST_F(simulated, ac_and_dc_round_trips_grade_pass) {
    struct row {
        char const* netlist;
        char const* analysis;
        char const* header; // a line the converted file's header must hold
    };
    row const table[] = {{"rc_ac", "ac", "* X_FUNCTION = LOG10"},
                         {"divider_dc", "dc", "* ANALYSIS = DC"}};
    for (auto const& r : table) {
        SCOPED_TRACE(r.netlist);
        std::string const netlist = std::string(r.netlist) + ".vlt";
        std::string const ascii = netlist + ".ascii." + r.analysis;
        fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "examples" / netlist, dir / netlist);
        run_result const sim =
            program("osprey", "--plugin voltaic " + netlist + " -o ascii -o pcha://sim.pch");
        ASSERT_EQ(sim.code, 0) << sim.all();
        ASSERT_EQ(program("resdbtool", "--ascii " + ascii + " --output imported.resdb").code, 0);
        run_result const converted = tool("-i imported.resdb -o pcha://again.pch");
        ASSERT_EQ(converted.code, 0) << converted.err;
        EXPECT_NE(read_file(dir / "again.pch").find(r.header), std::string::npos);
        expect_pass("sim.pch", "again.pch");
    }
}

// Two outputs fed by one walk of the simulator's repository, both the simulator's results.
TEST_F(simulated, two_outputs_from_one_walk) {
    run_result const r = tool("-i rc.resdb -o pcha://text.pch -o pch://binary.pch");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(count(r.out, "Time: Converting RESDB: "), 1u) << r.out;
    EXPECT_EQ(count(r.out, "Time: Converting "), 2u) << r.out; // the one set, and the total
    expect_pass("rc_text.pch", "text.pch");
    expect_pass("rc_binary.pch", "binary.pch"); // punchcmp grades a text and a binary file apart
}

// The filter: "deviation" without a tolerance thins with 5e-8 (as with --filtertol 5e-8, not
// as with a coarser one); "abstol" with the node-voltage tolerance; both keep the curve.
TEST_F(simulated, filter_settings) {
    ASSERT_EQ(tool("-i rc.resdb -o pcha://plain.pch").code, 0);
    ASSERT_EQ(tool("-i rc.resdb -o pcha://dev.pch --filter --filteralg deviation").code, 0);
    ASSERT_EQ(tool("-i rc.resdb -o pcha://dev8.pch --filter --filteralg deviation "
                   "--filtertol 5e-8")
                  .code,
              0);
    ASSERT_EQ(tool("-i rc.resdb -o pcha://coarse.pch --filter --filteralg deviation "
                   "--filtertol 1e-3")
                  .code,
              0);
    ASSERT_EQ(tool("-i rc.resdb -o pcha://abstol.pch --filter").code, 0);
    std::string const plain = read_file(dir / "plain.pch");
    std::string const dev = read_file(dir / "dev.pch");
    EXPECT_EQ(data_lines(dev), data_lines(read_file(dir / "dev8.pch")));
    EXPECT_LT(data_lines(read_file(dir / "coarse.pch")), data_lines(dev));
    EXPECT_LT(data_lines(read_file(dir / "abstol.pch")), data_lines(plain));
    expect_pass("plain.pch", "abstol.pch");
}
#endif

} // namespace
