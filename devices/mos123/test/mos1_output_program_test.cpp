// The terminal-current readers of level 1 against the currents the circuit solution gives: each
// terminal has a voltage source of its own, whose branch current is minus the current into the
// pin. In AC the readers' admittances must be the stamped ones exactly (normal and inverse
// mode, both polarities); in time the capacitive parts, capacitances
// times the voltages' derivatives, against the charges' derivatives the solver integrates.
#include "program_run.h"
#include "result_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using result_files::point;

class mos1_output_program : public program_run::program {
protected:
    program_run::result simulate(std::string const& name, std::string const& netlist) {
        std::ofstream(dir / (name + ".vlt")) << netlist;
        return run(name + ".vlt -o ascii");
    }
    std::vector<point> ascii(std::string const& file) {
        return result_files::read_ascii(dir / file);
    }
};

// One transistor with junction and overlap capacitances, series resistances and body effect;
// the four sources take the bias (and the AC drive) given.
std::string terminals(std::string const& type, std::string const& sources) {
    return "Terminal currents\n" + sources +
           "M1 d g s b ch w=10 l=2 ad=20 as=20 pd=24 ps=24\n"
           ".MODEL ch " +
           type + " (level=1 vto=" + (type == "NMOS" ? "0.7" : "-0.7") +
           " kp=20u lambda=0.02 gamma=0.5 phi=0.6 rd=100 rs=50 tox=2e-8 cbd=2f cbs=2f cgso=1n "
           "cgdo=1n cgbo=0.5n cj=1e-4 cjsw=1e-10)\n";
}

std::string const csPins[] = {"d", "g", "s", "b"};

std::string punch(std::string const& analysis) {
    std::string s = ".PUNCH " + analysis;
    for (std::string const& pin : csPins) {
        s += " I(m1," + pin + ") I(v" + pin + ")";
    }
    return s + "\n.END\n";
}

// AC drive on three terminals with different phases, so every admittance term shows.
TEST_F(mos1_output_program, small_signal_currents_equal_the_solution) {
    struct row {
        char const* what;
        char const* type;
        char const* sources;
    } const rows[] = {
        {"n normal", "NMOS",
         "VD d 0 dc 3 ac 0.5 90\nVG g 0 dc 2 ac 1\nVS s 0 dc 0.5\nVB b 0 dc -1 ac 0.2 30\n"},
        {"n inverse", "NMOS",
         "VD d 0 dc 0.5 ac 0.5 90\nVG g 0 dc 2 ac 1\nVS s 0 dc 3\nVB b 0 dc -1 ac 0.2 30\n"},
        {"p normal", "PMOS",
         "VD d 0 dc -3 ac 0.5 90\nVG g 0 dc -2 ac 1\nVS s 0 dc -0.5\nVB b 0 dc 1 ac 0.2 30\n"},
        {"p inverse", "PMOS",
         "VD d 0 dc -0.5 ac 0.5 90\nVG g 0 dc -2 ac 1\nVS s 0 dc -3\nVB b 0 dc 1 ac 0.2 30\n"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.what);
        auto const run =
            simulate("ac", terminals(r.type, r.sources) + ".AC DEC 1 1meg 100meg\n" + punch("AC"));
        ASSERT_EQ(run.code, 0) << run.all();
        auto const points = ascii("ac.vlt.ascii.ac");
        ASSERT_EQ(points.size(), 3U) << run.all();
        for (point const& p : points) {
            double total_re = 0.0;
            double total_im = 0.0;
            for (std::string const& pin : csPins) {
                std::string const device = "im1," + pin;
                std::string const source = "iv" + pin + ",p";
                double const re = result_files::value(p, device);
                double const im = result_files::value(p, "im(" + device + ")");
                double const scale = std::hypot(re, im);
                EXPECT_GT(scale, 0.0) << pin;
                EXPECT_NEAR(re, -result_files::value(p, source), 1e-9 * scale) << pin << p.x;
                EXPECT_NEAR(im, -result_files::value(p, "im(" + source + ")"), 1e-9 * scale)
                    << pin << p.x;
                total_re += re;
                total_im += im;
            }
            EXPECT_NEAR(total_re, 0.0, 1e-15) << p.x;
            EXPECT_NEAR(total_im, 0.0, 1e-15) << p.x;
        }
    }
}

// A gate ramp through threshold into saturation: after the ramp has left the threshold (where
// the charges' capacitances jump), each reader is the source's current within 1e-3 of the
// largest current that terminal carries in the window.
TEST_F(mos1_output_program, currents_in_time_equal_the_solution) {
    auto const run = simulate("tr", terminals("NMOS", "VD d 0 dc 3\nVG g 0 pwl 0 0 10n 3\n"
                                                      "VS s 0 dc 0.5\nVB b 0 dc -1\n") +
                                        ".TRAN 0.1n 10n\n" + punch("TRAN"));
    ASSERT_EQ(run.code, 0) << run.all();
    auto const points = ascii("tr.vlt.ascii.transient");
    ASSERT_GE(points.size(), 10U) << run.all();
    for (std::string const& pin : csPins) {
        SCOPED_TRACE(pin);
        std::string const device = "im1," + pin;
        std::string const source = "iv" + pin + ",p";
        double largest = 0.0;
        std::size_t compared = 0;
        for (point const& p : points) {
            if (p.x >= 6.5e-9) {
                largest = std::max(largest, std::fabs(result_files::value(p, source)));
            }
        }
        ASSERT_GT(largest, 0.0);
        for (point const& p : points) {
            if (p.x >= 6.5e-9) {
                EXPECT_NEAR(result_files::value(p, device), -result_files::value(p, source),
                            1e-3 * largest)
                    << p.x;
                ++compared;
            }
        }
        EXPECT_GE(compared, 5U);
    }
}

} // namespace
