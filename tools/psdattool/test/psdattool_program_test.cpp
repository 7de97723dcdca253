// psdattool as users run it: the test file it writes, read back by the probe data library and
// printed by the tool; the simulator's probe data file of an RC charge against 1 - exp(-t/RC);
// the command-line errors and unreadable files.
#include <osprey/testing/launcher_run.h>
#include <psdatapi/file.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using osprey::testing::run_result;

std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The numbers of a point line ("    x    y" or "    x    re    im"); empty for any other line.
std::vector<double> point_of(std::string const& line) {
    if (line.rfind("    ", 0) != 0) {
        return {};
    }
    std::istringstream in(line);
    std::vector<double> numbers;
    for (double v = 0; in >> v;) {
        numbers.push_back(v);
    }
    return in.eof() ? numbers : std::vector<double>{};
}

// One signal of a printout: its name and point lines.
struct printed_signal {
    std::string name;
    std::vector<std::vector<double>> points;
};

// The signals of a printout in order; a header line ("name = value") ends a signal's points.
std::vector<printed_signal> signals_of(std::string const& text) {
    std::vector<printed_signal> out;
    bool in_signal = false;
    for (auto const& line : lines_of(text)) {
        auto numbers = point_of(line);
        if (!numbers.empty() && in_signal) {
            out.back().points.push_back(std::move(numbers));
        } else if (!line.empty() && line.back() == ':' && line.find(" = ") == std::string::npos) {
            out.push_back({line.substr(0, line.size() - 1), {}});
            in_signal = true;
        } else {
            in_signal = false;
        }
    }
    return out;
}

class psdattool : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("psdattool_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "tmp");
    }
    void TearDown() override { fs::remove_all(dir); }

    run_result tool(std::string const& args) const {
        return osprey::testing::run_in(dir, OSPREY_BUILD_ROOT "/bin/psdattool", args);
    }
    std::string path(std::string const& name) const { return (dir / name).string(); }
    void write(std::string const& name, std::string const& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    fs::path dir;
};

// The three analyses of the test file: what the library reads back, and what the tool prints.
TEST_F(psdattool, test_file_reads_back_and_prints) {
    run_result const made = tool("--createtest -o t.dat");
    ASSERT_EQ(made.code, 0) << made.err;
    auto const progress = lines_of(made.out);
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress[0], "open file...");
    EXPECT_EQ(progress[1], "create dc analysis...");
    EXPECT_EQ(progress.back(), "write sweep: 1e-06");
    // The AC sweep prints its frequencies as whole numbers.
    EXPECT_NE(made.out.find("\nwrite sweep: 100\n"), std::string::npos);

    struct expected {
        char const* analysis;
        std::uint64_t points;
        std::size_t numbers; // per point line: sweep and value, or sweep, real and imaginary
        double first, last;
    };
    expected const table[] = {
        {"DC Sweep", 11, 2, -0.25, 0.25},
        {"AC Sweep", 101, 3, 100, 200},
        {"Transient Analysis", 1901, 2, 0, 1900 * 5.263157894736842e-10},
    };
    {
        psdatapi::file f(path("t.dat"), psdatapi::file::em_read);
        ASSERT_TRUE(f.valid);
        ASSERT_EQ(f.analyses.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(table[k].analysis);
            auto& a = f.analyses[k];
            EXPECT_EQ(a.get_header_analysis(), table[k].analysis);
            EXPECT_EQ(a.get_header_num_points(), table[k].points);
            EXPECT_EQ(a.get_header_data_size(), table[k].numbers - 1);
            ASSERT_EQ(a.signals.size(), 4u); // V(1) to V(4): the sweep is no signal of its own
            EXPECT_EQ(a.signals[3].name, "V(4)");
            auto const* y = a.signals[3].get_y_values();
            ASSERT_NE(y, nullptr);
            ASSERT_EQ(y->size(), table[k].points);
            // The fourth value column: 4 in DC and transient, the real part 0 in AC.
            EXPECT_EQ(y->back(), k == 1 ? 0.0 : 4.0);
        }
        // The DC analysis's first signal carries the sweep value itself.
        auto const* v1 = f.analyses[0].signals[0].get_y_values();
        ASSERT_NE(v1, nullptr);
        EXPECT_FLOAT_EQ(float(v1->front()), -0.25f);
        auto const* re = f.analyses[1].signals[0].get_real_values();
        auto const* im = f.analyses[1].signals[0].get_imag_values();
        ASSERT_TRUE(re != nullptr && im != nullptr);
        EXPECT_EQ(re->front(), 1.0);
        EXPECT_EQ(im->front(), 0.0);
    }

    run_result const shown = tool("t.dat"); // a bare argument is the file to print
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    auto const signals = signals_of(shown.out);
    ASSERT_EQ(signals.size(), 12u);
    for (std::size_t s = 0; s < signals.size(); ++s) {
        expected const& e = table[s / 4];
        SCOPED_TRACE(signals[s].name + " of " + e.analysis);
        EXPECT_EQ(signals[s].name, "V(" + std::to_string(s % 4 + 1) + ")");
        ASSERT_EQ(signals[s].points.size(), e.points);
        for (auto const& p : signals[s].points) {
            ASSERT_EQ(p.size(), e.numbers);
        }
        // Six significant digits: the sweep ends as written, within that precision.
        EXPECT_NEAR(signals[s].points.front()[0], e.first, 1e-6 * std::fabs(e.first) + 1e-12);
        EXPECT_NEAR(signals[s].points.back()[0], e.last, 1e-6 * std::fabs(e.last) + 1e-18);
    }
    EXPECT_EQ(signals[1].points.front()[1], 2.0);                           // DC V(2)
    EXPECT_EQ(signals[4].points.front(), (std::vector<double>{100, 1, 0})); // AC V(1)
    // Headers in the library's order (case-blind), each "name = value".
    EXPECT_EQ(shown.out.rfind("AllCol = 0\nAnaCols = 5\nAnalysis = DC Sweep\n", 0), 0u);
    EXPECT_NE(shown.out.find("\nComplex = 2\n"), std::string::npos);
    EXPECT_NE(shown.out.find("\nRevNo = 16.2.\n"), std::string::npos);
    EXPECT_EQ(shown.out.substr(shown.out.size() - 3), "\n\n\n"); // two empty lines after each

    // The same path again: the old file is replaced, not appended to.
    auto const size = fs::file_size(dir / "t.dat");
    ASSERT_EQ(tool("--createtest --outfile t.dat").code, 0);
    EXPECT_EQ(fs::file_size(dir / "t.dat"), size);
}

TEST_F(psdattool, command_line) {
    run_result const help = tool("--help -i whatever.dat");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("\npspice_dat_tool - v0.1\n\nAllowed options:\n", 0), 0u) << help.out;
    for (char const* option : {"--help", "--version", "--infile", "--outfile", "--createtest"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    run_result const version = tool("-v");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "0.1\n");

    struct failing {
        char const* args;
        char const* error;
        bool usage;
        char const* why;
    };
    failing const table[] = {
        {"", "ERROR: You must specify a -i file to read.\n", true, "nothing to do"},
        {"--createtest", "ERROR: You must specify a -o file to write.\n", true, "no file to write"},
        {"--createtest -i t.dat", "ERROR: You must specify a -o file to write.\n", true,
         "createtest wins over infile"},
        {"missing.dat", "ERROR: No such file: missing.dat\n", false, "a missing file"},
        {"--bogus", "ERROR: unrecognised option '--bogus'\n", false, "unknown option"},
        {"-o", "ERROR: the required argument for option '--outfile' is missing\n", false,
         "option without its value"},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.why);
        run_result const r = tool(row.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, row.error);
        EXPECT_EQ(r.out.find("pspice_dat_tool - v0.1") != std::string::npos, row.usage);
    }
    EXPECT_FALSE(fs::exists(dir / "t.dat"));
}

// Files the tool cannot print: refused with a message and exit 1, never a crash or a partial
// printout taken for the file.
TEST_F(psdattool, unreadable_files) {
    ASSERT_EQ(tool("--createtest -o good.dat").code, 0);
    std::string good;
    {
        std::ifstream in(dir / "good.dat", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(good.size(), 1000u);
    std::string noise(4096, '\0');
    std::uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    write("empty.dat", "");
    write("truncated.dat", good.substr(0, good.size() / 2));
    write("header_only.dat", good.substr(0, 40));
    write("noise.dat", noise);
    fs::create_directory(dir / "folder.dat");
    for (char const* name : {"missing.dat", "empty.dat", "truncated.dat", "header_only.dat",
                             "noise.dat", "folder.dat"}) {
        SCOPED_TRACE(name);
        run_result const r = tool(name);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "missing.dat"));

    // A directory that holds something is not replaced by the test file.
    fs::create_directory(dir / "keep");
    write("keep/sentinel", "mine");
    run_result const r = tool("--createtest -o keep");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "keep" / "sentinel"));
}

#ifdef PSDATTOOL_WITH_SIMULATOR
// The simulator's probe data file of the RC charge (RC = 1 ms, 1 V step, 10 us steps at most):
// V(out) at 1 ms, interpolated between the printed points, is 1 - exp(-1).
TEST_F(psdattool, simulator_rc_charge) {
    std::ifstream in(fs::path(OSPREY_SOURCE_ROOT) / "examples" / "rc_pulse.vlt");
    std::string netlist(std::istreambuf_iterator<char>(in), {});
    auto const at = netlist.find(".TRAN 10u 5m");
    ASSERT_NE(at, std::string::npos);
    netlist.replace(at, 12, ".TRAN 10u 2m 0 10u");
    write("rc.vlt", netlist);
    run_result const sim = osprey::testing::run_in(dir, OSPREY_BUILD_ROOT "/bin/osprey",
                                                   "--plugin voltaic rc.vlt -o psdat");
    ASSERT_EQ(sim.code, 0) << sim.all();
    run_result const shown = tool("-i rc.vlt.dat");
    ASSERT_EQ(shown.code, 0) << shown.err;
    auto const signals = signals_of(shown.out);
    auto const out = std::find_if(signals.begin(), signals.end(),
                                  [](printed_signal const& s) { return s.name == "V(out)"; });
    ASSERT_NE(out, signals.end()) << shown.out;
    auto const& p = out->points;
    auto const after =
        std::find_if(p.begin(), p.end(), [](std::vector<double> const& q) { return q[0] >= 1e-3; });
    ASSERT_TRUE(after != p.begin() && after != p.end());
    auto const& b = *(after - 1);
    auto const& e = *after;
    double const v = b[1] + (e[1] - b[1]) * (1e-3 - b[0]) / (e[0] - b[0]);
    EXPECT_NEAR(v, 1.0 - std::exp(-1.0), 1e-3);
    // Every printed point follows the charge curve.
    for (auto const& q : p) {
        EXPECT_NEAR(q[1], 1.0 - std::exp(-q[0] / 1e-3), 2e-3) << q[0];
    }
}
#endif

} // namespace
