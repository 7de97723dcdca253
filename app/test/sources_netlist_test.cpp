// Resistors, reactive elements, independent and controlled sources as users write them:
// netlists through the program, operating points and sweeps read back from the result files
// and checked against the circuits' closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;
using result_files::value;

namespace {

class sources_netlist : public program {
protected:
    result run_netlist(std::string const& body, std::string const& options = "-o ascii") {
        for (char const* old : {"t.vlt.ascii.op", "t.vlt.ascii.dc", "t.vlt.csd"})
            fs::remove(dir / old);
        std::ofstream(dir / "t.vlt") << "sources netlist\n" << body << ".END\n";
        return run("t.vlt " + options);
    }
    std::vector<point> ascii(char const* analysis) const {
        return result_files::read_ascii(dir / (std::string("t.vlt.ascii.") + analysis));
    }
};

} // namespace

// One operating point per row, one signal of it against the closed form.
TEST_F(sources_netlist, operating_points_against_their_closed_forms) {
    std::string const divider = "V1 in 0 dc 10\nR1 in out 1k\nR2 out 0 3k\n";
    struct row {
        std::string body;
        char const* signal;
        double want;
    };
    row const rows[] = {
        {divider, "out", 7.5},
        {divider, "v1,i", -2.5e-3}, // the source delivers the divider's 2.5 mA
        {divider, "r1,i", 2.5e-3},
        {"V1 in 0 dc 10 m=2\nR1 in out 1k\nR2 out 0 3k\n", "v1,i", -1.25e-3}, // per instance
        {"V1 in 0 dc 10\nR1 in mid 1k\nR0 mid out 0\nR2 out 0 3k\n", "r0,i",
         2.5e-3}, // a 0 ohm probe
        {"V1 in 0 dc 10\nR1 in mid 1k\nR0 mid out 0\nR2 out 0 3k\n", "out", 7.5},
        {"V1 in 0 dc 10\nR1 in out 1k\nL1 out 0 1m\n", "out", 0.0}, // an inductor is a DC short
        {"V1 in 0 dc 10\nR1 in out 1k\nL1 out 0 1m\n", "l1,i", 10e-3},
        {divider + "C1 out 0 2u\n", "c1,v", 7.5}, // and a capacitor an open circuit
        // R(T) = R (1 + tc1 dT + tc2 dT^2), 1 A through it.
        {"I1 0 a dc 1\nR1 a 0 1 tc1=0.01 temp=127\n.options tnom=27\n", "a", 2.0},
        {"I1 0 a dc 1\nR1 a 0 1 tc1=0.01 tc2=1e-4 temp=127\n.options tnom=27\n", "a", 3.0},
        {"I1 0 a dc 1\nR1 a 0 1 tc1=0.5 tc2=0.5 temp=27\n.options tnom=27\n", "a", 1.0},
        {"I1 0 a dc 1m\nR1 a 0 1k\n", "a", 1.0},
        {"I1 0 a dc 1m m=3\nR1 a 0 1k\n", "a", 3.0},
        // Controlled sources into 1 kOhm; m copies in parallel.
        {"V1 c 0 1.5\nE1 y 0 c 0 2\nRL y 0 1k\n", "y", 3.0},
        {"V1 c 0 1.5\nE1 y 0 c 0 2 m=3\nRL y 0 1k\n", "y", 3.0},
        {"V1 c 0 1.5\nE1 y 0 c 0 2 m=3\nRL y 0 1k\n", "e1,i", -1e-3},
        {"V1 c 0 1\nG1 y 0 c 0 1m\nRL y 0 1k\n", "y", -1.0},
        {"V1 c 0 1\nG1 y 0 c 0 1m m=2\nRL y 0 1k\n", "y", -2.0},
        // I(V1) = -1 mA through Rc: the cccs pushes 2 mA into y, the ccvs sets 1000 I(V1).
        {"V1 c 0 1\nRc c 0 1k\nF1 y 0 v1 2\nRL y 0 1k\n", "y", 2.0},
        {"V1 c 0 1\nRc c 0 1k\nF1 y 0 v1 2 m=3\nRL y 0 1k\n", "y", 6.0},
        {"V1 c 0 1\nRc c 0 1k\nH1 y 0 v1 1000\nRL y 0 1k\n", "y", -1.0},
        {"V1 c 0 1\nRc c 0 1k\nH1 y 0 v1 1000 m=2\nRL y 0 1k\n", "y", -1.0},
        // Nonlinear sources: a product of two voltages; a vccs whose current is read gets a
        // branch of its own ("g1.p") carrying its 2 mA.
        {"V1 a 0 2\nV2 b 0 3\nE1 y 0 value={v(a)*v(b)}\nRL y 0 1k\n", "y", 6.0},
        {"V1 a 0 2\nR0 a 0 1k\nG1 b 0 a 0 1m\nRb b 0 1k\nE1 y 0 value={1000*i(g1)}\nRL y 0 1k\n",
         "y", 2.0},
        {"V1 a 0 2\nR0 a 0 1k\nG1 b 0 a 0 1m\nRb b 0 1k\nE1 y 0 value={1000*i(g1)}\nRL y 0 1k\n",
         "g1.p", 2e-3},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.body + w.signal);
        auto r = run_netlist(w.body + ".OP\n");
        ASSERT_EQ(r.code, 0) << r.all();
        auto const op = ascii("op");
        ASSERT_EQ(op.size(), 1u);
        EXPECT_NEAR(value(op[0], w.signal), w.want, 1e-12 * std::max(1.0, std::abs(w.want)));
    }
}

// 1e-3 V(a)^2 into 1 kOhm at V(a) = 2 V: -4 V, which Newton reaches in a few iterations from
// the zero guess.
TEST_F(sources_netlist, a_square_law_source_converges_quickly) {
    auto r = run_netlist("V1 a 0 2\nG1 y 0 value={1e-3*v(a)*v(a)}\nRL y 0 1k\n.OP\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const op = ascii("op");
    ASSERT_EQ(op.size(), 1u);
    EXPECT_NEAR(value(op[0], "y"), -4.0, 4e-12);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(r.out, m, std::regex(R"(DC algorithms converged \(#iter=(\d+)\))")))
        << r.out;
    EXPECT_LE(std::stoi(m[1]), 4);
}

TEST_F(sources_netlist, circuits_that_cannot_be_simulated) {
    struct row {
        char const* body;
        std::vector<char const*> ids;
        int code;
    };
    row const rows[] = {
        {"V2 a 0 1\nL1 a 0 1u\n", {"(TOPOLOGY-8)", "(TOPOLOGY-99)"}, 23},
        {"V1 a 0 1\nR1 a 0 -50\n", {"(RESISTOR-1)"}, 23},
        // A cccs's current is no controlling quantity of a nonlinear source.
        {"V1 a 0 2\nR0 a 0 1k\nF1 b 0 v1 2\nRb b 0 1k\nE1 y 0 value={1000*i(f1)}\nRL y 0 1k\n",
         {"(DEVICE-33)"},
         23},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.body);
        auto r = run_netlist(std::string(w.body) + ".OP\n", "-o none");
        EXPECT_EQ(r.code, w.code) << r.all();
        for (char const* id : w.ids)
            EXPECT_NE(r.out.find(id), std::string::npos) << id << r.out;
        EXPECT_NE(r.out.find("\nSimulation: FAIL\n"), std::string::npos);
    }
}

// Device powers in the CSDF file, each named after its device: the resistor takes V^2/R and
// the source delivers it (negative).
TEST_F(sources_netlist, device_powers_are_named_after_their_devices) {
    auto r = run_netlist(
        "V1 in 0 dc 10\nR1 in out 1k\nR2 out 0 3k\n.DC V1 0 10 5\n.PUNCH DC P(r1) P(v1) V(out)\n",
        "-o csdf");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const points = result_files::read_csdf(dir / "t.vlt.csd");
    ASSERT_EQ(points.size(), 3u);
    for (point const& p : points) {
        double const v1 = p.x, i = v1 / 4000.0;
        EXPECT_NEAR(value(p, "p(r1)"), i * i * 1000.0, 1e-15);
        EXPECT_NEAR(value(p, "p(v1)"), -v1 * i, 1e-15);
    }
}

// m = 2 is two devices in parallel: the same node voltages at every point of a DC sweep
// nested in a temperature sweep (the resistors' tc1 makes the temperature count).
TEST_F(sources_netlist, multiplicity_equals_parallel_copies_over_dc_and_temperature) {
    std::string const base = "V1 c 0 1\nR1 c a 1k tc1=0.01\nRL a 0 1k tc1=0.01\n";
    std::string const sweep = ".DC V1 0 2 1 TEMP POINTS 3 0 27 100\n.PUNCH DC V(a)\n";
    struct row {
        char const* kind;
        char const* with_m;
        char const* copies;
    };
    row const rows[] = {
        {"resistor", "R2 a 0 2k tc1=0.02 m=2\n", "R2 a 0 2k tc1=0.02\nR3 a 0 2k tc1=0.02\n"},
        {"isource", "I1 0 a 1m m=2\n", "I1 0 a 1m\nI2 0 a 1m\n"},
        {"vccs", "G1 a 0 c 0 1m m=2\n", "G1 a 0 c 0 1m\nG2 a 0 c 0 1m\n"},
        {"cccs", "F1 a 0 v1 0.5 m=2\n", "F1 a 0 v1 0.5\nF2 a 0 v1 0.5\n"},
        {"nonlinear vccs", "G1 a 0 c 0 1m max=1m min=-1m m=2\n",
         "G1 a 0 c 0 1m max=1m min=-1m\nG2 a 0 c 0 1m max=1m min=-1m\n"},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.kind);
        auto r = run_netlist(base + w.with_m + sweep);
        ASSERT_EQ(r.code, 0) << r.all();
        auto const with_m = ascii("dc");
        r = run_netlist(base + w.copies + sweep);
        ASSERT_EQ(r.code, 0) << r.all();
        auto const copies = ascii("dc");
        ASSERT_EQ(with_m.size(), 9u);
        ASSERT_EQ(copies.size(), 9u);
        bool some_nonzero = false;
        for (std::size_t i = 0; i < 9; ++i) {
            double const want = value(copies[i], "a");
            some_nonzero = some_nonzero || want != 0.0;
            EXPECT_NEAR(value(with_m[i], "a"), want, 1e-12 * std::max(1.0, std::abs(want))) << i;
        }
        EXPECT_TRUE(some_nonzero);
    }
}

// Small-signal sources: a 1 mA current into 1 kOhm gives 1 V at every frequency; a voltage
// source's phase of 90 degrees puts (0, 1) on its node.
TEST_F(sources_netlist, small_signal_magnitude_and_phase_of_the_sources) {
    auto r = run_netlist("I1 0 a AC 1m\nR1 a 0 1k\n.AC LIN 2 1 1G\n.PUNCH AC V(a)\n", "-o csdf");
    ASSERT_EQ(r.code, 0) << r.all();
    auto points = result_files::read_csdf(dir / "t.vlt.csd");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].x, 1.0, 1e-12);
    EXPECT_NEAR(points[1].x, 1e9, 1e-3);
    for (point const& p : points) {
        EXPECT_NEAR(value(p, "mag(v(a))"), 1.0, 1e-12) << p.x;
        EXPECT_NEAR(value(p, "ph(v(a))"), 0.0, 1e-9) << p.x;
    }
    r = run_netlist("V1 a 0 AC 1 90\nR1 a 0 1k\n.AC LIN 1 1 1\n.PUNCH AC V(a)\n", "-o csdf");
    ASSERT_EQ(r.code, 0) << r.all();
    points = result_files::read_csdf(dir / "t.vlt.csd");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(value(points[0], "v(a)"), 0.0, 1e-15);
    EXPECT_NEAR(value(points[0], "im(v(a))"), 1.0, 1e-15);
}
