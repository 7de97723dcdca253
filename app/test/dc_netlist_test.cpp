// DC analyses as users run them: netlists through the program, the results read back from the
// ASCII listing and checked against the circuits' closed forms, with the messages and exit
// codes of the runs that must fail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;
using result_files::value;

namespace {

class dc_netlist : public program {
protected:
    // Runs "t.vlt" holding the title line and the given body, with the ASCII listing.
    result run_netlist(std::string const& body, std::string const& options = "-o ascii") {
        std::ofstream(dir / "t.vlt") << "dc netlist\n" << body << ".END\n";
        return run("t.vlt " + options);
    }
    std::vector<point> points(char const* analysis) const {
        return result_files::read_ascii(dir / (std::string("t.vlt.ascii.") + analysis));
    }
};

char const* const divider = "V1 in 0 dc 10\nR1 in out 1k\nR2 out 0 3k\n";

} // namespace

TEST_F(dc_netlist, operating_point_of_the_divider) {
    auto r = run_netlist(std::string(divider) + ".OP\n");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.out.find("DC algorithms converged (#iter=1).\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("**  Operating Point simulation completed  **"), std::string::npos);
    auto const op = points("op");
    ASSERT_EQ(op.size(), 1u);
    EXPECT_NEAR(value(op[0], "out"), 7.5, 7.5e-12);
    EXPECT_NEAR(value(op[0], "in"), 10.0, 1e-11);
    EXPECT_NEAR(value(op[0], "r1,i"), 2.5e-3, 2.5e-15);
}

// An instance line whose master is a device kind gives its m= to the device (it was refused with
// DEVICE-17): two resistors of 1k in parallel draw 2 * 10 V / 1k.
TEST_F(dc_netlist, multiplicity_of_an_instance_line_on_a_device_kind) {
    auto r = run_netlist("V1 in 0 dc 10\nX1 in 0 resistor r=1k m=2\n.OP\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const op = points("op");
    ASSERT_EQ(op.size(), 1u);
    EXPECT_NEAR(value(op[0], "x1,i"), 20e-3, 20e-15);
    EXPECT_NEAR(value(op[0], "v1,i"), -20e-3, 20e-15);
}

// The DC limits refuse a solution beyond voltmax or curmax unless check_dcmax is off.
TEST_F(dc_netlist, solutions_beyond_the_limits) {
    struct row {
        char const* netlist;
        std::vector<char const*> ids;
        std::vector<char const*> absent;
        int code;
        double v_in; // when the run passes
    };
    row const rows[] = {
        {"V1 in 0 dc 100\nR1 in 0 1k\n.options voltmax=50\n.OP\n",
         {"(ANAL-3)"},
         {"(SOLVER-3)"},
         31,
         0},
        {"V1 in 0 dc 100\nR1 in 0 1k\n.options voltmax=50 check_dcmax=false\n.OP\n",
         {},
         {},
         0,
         100},
        {"V1 in 0 dc 10\nR1 in 0 1\n.OP\n", {"(ANAL-4)"}, {"(SOLVER-3)"}, 31, 0},
        {"V1 in 0 dc 10\nR1 in 0 1\n.options check_dcmax=false\n.OP\n", {}, {}, 0, 10},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.netlist);
        fs::remove(dir / "t.vlt.ascii.op");
        auto r = run_netlist(w.netlist);
        EXPECT_EQ(r.code, w.code) << r.all();
        for (char const* id : w.ids)
            EXPECT_NE(r.out.find(id), std::string::npos) << id << r.all();
        for (char const* id : w.absent)
            EXPECT_EQ(r.out.find(id), std::string::npos) << id << r.all();
        // The analysis still ends with its banner.
        EXPECT_NE(r.out.find("**  Operating Point simulation completed  **"), std::string::npos);
        if (w.code != 0) {
            EXPECT_EQ(count(r.out, "DC algorithms converged"), 0u) << r.out;
            continue;
        }
        auto const op = points("op");
        ASSERT_EQ(op.size(), 1u);
        EXPECT_NEAR(value(op[0], "in"), w.v_in, 1e-12 * w.v_in);
    }
}

// The swept values of a .DC statement, the warnings its steps give, and V(out) = 0.75 V1 at
// every point.
TEST_F(dc_netlist, sweep_values_and_their_warnings) {
    struct row {
        char const* sweep;
        std::vector<double> values;
        char const* id; // reported (or null)
    };
    row const rows[] = {
        {"V1 0 1 0.25", {0, 0.25, 0.5, 0.75, 1}, nullptr},
        {"V1 1 0 0.5", {1, 0.5, 0}, "(SWEEP-1)"},
        {"V1 0 1 0.3", {0, 0.3, 0.6, 0.8999999999999999}, "(SWEEP-2)"},
        {"V1 1 1 0.1", {1}, "(SWEEP-3)"},
        {"V1 DEC 1 1 1000", {1, 10, 100, 1000}, nullptr},
        {"V1 1 3 1 HYST", {1, 2, 3, 2, 1}, nullptr},
        {"V1 POINTS 3 -1 0.5 2", {-1, 0.5, 2}, nullptr},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.sweep);
        fs::remove(dir / "t.vlt.ascii.dc");
        auto r = run_netlist(std::string(divider) + ".DC " + w.sweep + "\n.PUNCH DC V(out)\n");
        ASSERT_EQ(r.code, 0) << r.all();
        if (w.id != nullptr) {
            EXPECT_EQ(count(r.out, w.id), 1u) << r.out;
        } else {
            EXPECT_EQ(r.out.find("(SWEEP-"), std::string::npos) << r.out;
        }
        EXPECT_NE(r.out.find("**    DC sweep simulation completed    **"), std::string::npos);
        auto const got = points("dc");
        ASSERT_EQ(got.size(), w.values.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, w.values[i], 1e-12 * std::max(1.0, std::abs(w.values[i]))) << i;
            double const want = 0.75 * w.values[i];
            EXPECT_NEAR(value(got[i], "out"), want, 1e-12 * std::max(1.0, std::abs(want))) << i;
        }
    }
    auto r = run_netlist(std::string(divider) + ".DC V1 0 2 0\n.PUNCH DC V(out)\n");
    EXPECT_EQ(r.code, 24) << r.all();
    EXPECT_NE(r.out.find("(SWEEP-9)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(ANAL-7)"), std::string::npos) << r.out;
}

// A swept parameter runs the inner sweep once per value, as a task of its own.
TEST_F(dc_netlist, a_swept_resistance_runs_the_inner_sweep_per_value) {
    auto r = run_netlist(".PARAM rr=1k\nV1 in 0 dc 10\nR1 in out 1k\nR2 out 0 {rr}\n"
                         ".DC V1 0 10 1 rr POINTS 2 1k 3k\n.PUNCH DC V(out)\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const got = points("dc");
    ASSERT_EQ(got.size(), 22u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        double const v1 = static_cast<double>(i % 11);
        double const ratio = i < 11 ? 0.5 : 0.75; // R2 = 1k, then 3k
        EXPECT_NEAR(got[i].x, v1, 1e-12) << i;
        EXPECT_NEAR(value(got[i], "out"), ratio * v1, 1e-12 * std::max(1.0, v1)) << i;
    }
}

// Odd rings of inverting amplifiers (gain -100 about 0.5 V, smoothly limited to +-1 V) have one
// DC solution: every node at the threshold 50/101 V. The solution is checked node by node,
// with Kirchhoff's current law at each ring node (amplifier current against the load's).
TEST_F(dc_netlist, odd_inverter_rings_settle_at_the_threshold) {
    for (int const stages : {3, 5}) {
        for (char const* options : {"", ".options algdc=8 autodc=false\n"}) {
            SCOPED_TRACE(std::to_string(stages) + " stages " + options);
            std::string body = "V0 ref 0 0.5\n";
            for (int k = 0; k < stages; ++k) {
                std::string const in = "n" + std::to_string(k);
                std::string const out = "n" + std::to_string((k + 1) % stages);
                body += "E" + std::to_string(k) + " " + out + " 0 " + in +
                        " ref -100 max=1 min=-1 delta=0.1\n";
                body += "R" + std::to_string(k) + " " + out + " 0 1k\n";
            }
            fs::remove(dir / "t.vlt.ascii.op");
            auto r = run_netlist(body + options + ".OP\n");
            // One chosen algorithm alone may fail, but must say so; the default strategy
            // finds the solution.
            if (r.code == 31 && *options != '\0') {
                EXPECT_NE(r.out.find("(SOLVER-3)"), std::string::npos) << r.out;
                continue;
            }
            ASSERT_EQ(r.code, 0) << r.all();
            auto const op = points("op");
            ASSERT_EQ(op.size(), 1u);
            double const threshold = 50.0 / 101.0;
            for (int k = 0; k < stages; ++k) {
                std::string const node = "n" + std::to_string((k + 1) % stages);
                EXPECT_NEAR(value(op[0], node), threshold, 1e-6 * threshold) << node;
                double const into_load = value(op[0], "r" + std::to_string(k) + ",i");
                double const from_amplifier = value(op[0], "e" + std::to_string(k) + ",i");
                EXPECT_NEAR(into_load + from_amplifier, 0.0, 1e-12) << node;
            }
        }
    }
}

TEST_F(dc_netlist, conflicting_sub_tolerances_end_with_23) {
    auto r = run_netlist(
        std::string(divider) + ".SUBTOL iabstol=1e-9 iabsratio=10 name=\"o.*\"\n.OP\n", "-o none");
    EXPECT_EQ(r.code, 23) << r.all();
    auto const conflict = r.out.find("(SUBTOL-4)");
    ASSERT_NE(conflict, std::string::npos) << r.out;
    EXPECT_LT(conflict, r.out.find("(SUBTOL-1)"));
    EXPECT_NE(r.out.find("\nSimulation: FAIL\n"), std::string::npos);
}
