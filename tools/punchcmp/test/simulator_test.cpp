// punchcmp on results of the simulator: the RC pulse example (RC = 1 ms) and the same circuit
// with C = 1.05 uF, whose V(out) lags by 4.5 % at 0.1 ms (0.090844 against 0.095163), far over
// the default relative tolerance of 1 %. Each file compared with itself passes; the two
// circuits' files fail on V(out) alone, as a violation (FAIL_V, 3).
#include "program_support.h"
#include "result_files.h"

#include <cmath>

namespace {

using namespace punchcmp_program;

class simulated : public program {
protected:
    void SetUp() override {
        program::SetUp();
        fs::create_directories(dir / "tmp");
        std::string netlist = slurp(fs::path(OSPREY_SOURCE_ROOT) / "examples" / "rc_pulse.vlt");
        std::ofstream(dir / "rc_pulse.vlt") << netlist;
        std::size_t const c = netlist.find("C1 out 0 1u");
        ASSERT_NE(c, std::string::npos);
        netlist.replace(c, 11, "C1 out 0 1.05u");
        std::ofstream(dir / "rc_slow.vlt") << netlist;
    }
    // The simulator on a netlist of the scratch directory; its exit code.
    int simulate(std::string const& netlist, std::string const& format) const {
        std::string const cmd = "cd '" + dir.string() + "' && env TMP='" + (dir / "tmp").string() +
                                "' " OSPREY_BUILD_ROOT "/bin/osprey --plugin voltaic " + netlist +
                                " -o " + format + " >sim.txt 2>&1 </dev/null";
        int const status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The round trips of one pair of files: each against itself, then the two circuits, whose
    // signal of that name differs.
    void expect_grades(std::string const& fast, std::string const& slow,
                       std::string const& signal = "V(OUT)") const {
        for (auto const& file : {fast, slow}) {
            result const same = punchcmp(file + " " + file);
            EXPECT_EQ(same.code, 0) << same.err;
            std::string const pass = "\n Comparison result:  PASS\n\n";
            ASSERT_GE(same.err.size(), pass.size());
            EXPECT_EQ(same.err.substr(same.err.size() - pass.size()), pass);
        }
        result const r = punchcmp(fast + " " + slow);
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find("TR Waveform comparison by signal name :\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(count(r.err, "\n" + signal + " "), 1u) << r.err;
        EXPECT_NE(r.err.find("\n Comparison result:  FAIL_V  (exit status = 1)\n\n"),
                  std::string::npos)
            << r.err;
    }
};

// The simulator's transient results written as punch files by the punch library, in both
// encodings.
TEST_F(simulated, rc_pulse_results_as_punch_files) {
    ASSERT_EQ(simulate("rc_pulse.vlt", "ascii"), 0) << slurp(dir / "sim.txt");
    ASSERT_EQ(simulate("rc_slow.vlt", "ascii"), 0) << slurp(dir / "sim.txt");
    for (auto const& [netlist, tau] :
         {std::pair{"rc_pulse", 1e-3}, std::pair{"rc_slow", 1.05e-3}}) {
        SCOPED_TRACE(netlist);
        auto const points =
            result_files::read_ascii(dir / (std::string(netlist) + ".vlt.ascii.transient"));
        ASSERT_GE(points.size(), 20u);
        wave w{"V(OUT)", {}, {}, "VOLTS"};
        for (auto const& p : points) {
            w.x.push_back(p.x);
            w.y.push_back(result_files::value(p, "out"));
        }
        // The results follow the charge 1 - exp(-t/RC), so the fixtures are the circuits'.
        EXPECT_NEAR(w.y.back(), 1.0 - std::exp(-w.x.back() / tau), 2e-3);
        for (int encoding : {PCHAPI_TEXT, PCHAPI_BINARY}) {
            write_punch(path(std::string(netlist) + "_" + std::to_string(encoding) + ".pun"),
                        encoding, {{PCHAPI_TR, 1, 0, {w}}});
        }
    }
    for (int encoding : {PCHAPI_TEXT, PCHAPI_BINARY}) {
        SCOPED_TRACE(encoding);
        std::string const e = std::to_string(encoding);
        expect_grades("rc_pulse_" + e + ".pun", "rc_slow_" + e + ".pun");
    }
}

// The simulator's own punch output, written through the results repository's output plug-in.
TEST_F(simulated, rc_pulse_punch_output_of_the_simulator) {
    for (char const* format : {"punchascii", "punchbinary"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(simulate("rc_pulse.vlt", format), 0) << slurp(dir / "sim.txt");
        ASSERT_EQ(simulate("rc_slow.vlt", format), 0) << slurp(dir / "sim.txt");
        ASSERT_TRUE(fs::exists(dir / "rc_pulse.vlt.pch")) << slurp(dir / "sim.txt");
        fs::rename(dir / "rc_pulse.vlt.pch", dir / "fast.pch");
        fs::rename(dir / "rc_slow.vlt.pch", dir / "slow.pch");
        // The simulator names a node voltage "V" and the node ("V(out)" is its alias).
        expect_grades("fast.pch", "slow.pch", "Vout");
    }
}

} // namespace
