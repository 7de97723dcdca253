// BSIM3 netlists run by the simulator program as a user runs them (native MOS level 49 and 8,
// W and L in micrometres), with the plug-in the device table loads: operating points, a CMOS
// inverter's switching point and delays and a common-source stage's noise against ngspice,
// the multiplicity against copies, and the bad cards and instances with their exit codes.
#include "program_run.h"
#include "result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using result_files::point;

class bsim3_program : public program_run::program {
protected:
    program_run::result simulate(std::string const& name, std::string const& netlist) {
        std::ofstream(dir / (name + ".vlt")) << netlist;
        return run(name + ".vlt -o ascii");
    }
    point op_of(std::string const& file) {
        point op;
        static_cast<void>(result_files::read_ascii_and_op(dir / file, op));
        return op;
    }
    std::vector<point> ascii(std::string const& file) {
        return result_files::read_ascii(dir / file);
    }
    program_run::result run_in(std::string const& name, std::string const& netlist, int threads) {
        std::ofstream(dir / (name + ".vlt")) << netlist;
        return run(name + ".vlt -o ascii --numcpus " + std::to_string(threads));
    }
    static std::size_t count(std::string const& text, std::string const& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + what.size())) {
            ++n;
        }
        return n;
    }
};

std::string const csCards = ".MODEL nch NMOS (level=49 version=3.3 capmod=2 tnom=27 vth0=0.7)\n"
                            ".MODEL pch PMOS (level=8 version=3.3 capmod=2 tnom=27 vth0=-0.7)\n";

// The operating points of bsim3_evaluate_test.cpp (ngspice-39, BSIM3 3.3.0, at 26.99152 °C,
// which gives its thermal voltage ours at 27 °C), through the program and its output files.
TEST_F(bsim3_program, operating_points_against_ngspice) {
    auto const r = simulate("op", "BSIM3 operating points\nVG g 0 1.5\nVD1 d1 0 3\nVD2 d2 0 0.1\n"
                                  "M1 d1 g 0 0 nch w=10 l=1\nM2 d2 g 0 0 nch w=10 l=1\n"
                                  "VGP gp 0 -1.5\nVDP dp 0 -3\nM3 dp gp 0 0 pch w=20 l=1\n" +
                                      csCards + ".OP\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    point const op = op_of("op.vlt.ascii.op");
    struct row {
        char const* name;
        double value;
    } const rows[] = {
        {"m1,id", 1.1566362259e-04},  {"m1,gm", 3.4072912710e-04},    {"m1,gds", 3.8798144081e-06},
        {"m1,vth", 9.2034831276e-01}, {"m1,vdsat", 3.0859303330e-01}, {"m2,id", 5.1554708242e-05},
        {"m2,gm", 1.0087402142e-04},  {"m2,gds", 4.0928731469e-04},   {"m3,id", -9.9769289966e-05},
        {"m3,gm", 2.8810680034e-04},  {"m3,gds", 3.0269807339e-06},   {"m3,vth", -8.8442284329e-01},
    };
    for (row const& e : rows) {
        EXPECT_NEAR(result_files::value(op, e.name), e.value, 2e-5 * std::fabs(e.value)) << e.name;
    }
    EXPECT_EQ(result_files::value(op, "m1,region"), 2.0);
    EXPECT_EQ(result_files::value(op, "m2,region"), 1.0);
}

// The time a signal crosses `level` going up (or down), after `after`, by linear interpolation.
double crossing(std::vector<point> const& points, std::string const& signal, double level,
                bool rising, double after) {
    for (std::size_t k = 1; k < points.size(); ++k) {
        if (points[k].x < after) {
            continue;
        }
        double const a = result_files::value(points[k - 1], signal);
        double const b = result_files::value(points[k], signal);
        if (rising ? (a < level && b >= level) : (a > level && b <= level)) {
            return points[k - 1].x + (level - a) * (points[k].x - points[k - 1].x) / (b - a);
        }
    }
    return std::nan("");
}

// A CMOS inverter (VDD 3.3 V, P 20/1, N 10/1, 20 fF load). ngspice-39 on the same circuit
// (w=10u/20u l=1u, level=8 version=3.3.0, tnom and temp 26.99152, ".options reltol=1e-5
// abstol=1e-14 vntol=1e-8"):
//   dc vin 0 3.3 0.001; meas dc vsw when v(out)=v(in)             -> 1.618303 V
//   vin pulse(0 3.3 1n 20p 20p 5n 12n); tran 2p 10n; the delays from the input's 1.65 V to the
//   output's 1.65 V                                               -> 67.31553 ps falling,
//                                                                    73.10470 ps rising
TEST_F(bsim3_program, inverter_against_ngspice) {
    std::string const inverter = "VDD vdd 0 3.3\nMN out in 0 0 nch w=10 l=1\n"
                                 "MP out in vdd vdd pch w=20 l=1\nCL out 0 20f\n" +
                                 csCards;
    auto const dc = simulate("sweep", "Inverter sweep\nVIN in 0 0\n" + inverter +
                                          ".DC VIN 0 3.3 0.001\n.PUNCH DC V(out) V(in)\n.END\n");
    ASSERT_EQ(dc.code, 0) << dc.all();
    auto const points = ascii("sweep.vlt.ascii.dc");
    ASSERT_GT(points.size(), 3000U) << dc.all();
    double vsw = std::nan("");
    for (std::size_t k = 1; k < points.size(); ++k) {
        double const a = result_files::value(points[k - 1], "out") - points[k - 1].x;
        double const b = result_files::value(points[k], "out") - points[k].x;
        if (a > 0.0 && b <= 0.0) {
            vsw = points[k - 1].x + a * (points[k].x - points[k - 1].x) / (a - b);
            break;
        }
    }
    EXPECT_NEAR(vsw, 1.618303, 1e-4 * 1.618303);

    auto const tran =
        simulate("step", "Inverter step\nVIN in 0 PULSE(0 3.3 1n 20p 20p 5n 12n)\n" + inverter +
                             ".TRAN 1p 10n 0 1p\n.PUNCH TRAN V(out) V(in)\n.END\n");
    ASSERT_EQ(tran.code, 0) << tran.all();
    auto const wave = ascii("step.vlt.ascii.transient");
    double const in_up = crossing(wave, "in", 1.65, true, 0.0);
    double const out_down = crossing(wave, "out", 1.65, false, in_up);
    double const in_down = crossing(wave, "in", 1.65, false, out_down);
    double const out_up = crossing(wave, "out", 1.65, true, in_down);
    EXPECT_NEAR(out_down - in_up, 67.31553e-12, 0.02 * 67.31553e-12);
    EXPECT_NEAR(out_up - in_down, 73.10470e-12, 0.02 * 73.10470e-12);
}

// The operating point of a chain of 1000 inverters (input at 0 V): every odd node at the
// supply, every even one near ground. The plain Newton step from the start-up point, where the
// stages sit near their switching point, multiplies their gain along the chain and overflows;
// Gmin stepping solves it. It took 749 iterations while its conductance followed the residual
// (600 of Gmin stepping that failed, then the pseudo-transient); 37 since a falling residual
// halves it and an overflowing update raises it again (the count moves with small changes of
// that descent, hence the margin). ngspice-39 (".options gmin=1e-12 reltol=1e-3 vntol=1e-6
// abstol=1e-12", BSIM3 3.3.0 of level 8, capmod 2, the same cards) needs 253 and gives V(n1) =
// V(n999) = 3.299999997988 V, V(n2) = V(n1000) = 1.532048057143e-09 V, I(VDD) =
// -3.31038730021e-09 A.
TEST_F(bsim3_program, inverter_chain_operating_point_against_ngspice) {
    std::ostringstream net;
    net << "Inverter chain\nVDD vdd 0 dc 3.3\nVIN n0 0 dc 0\n";
    for (int i = 0; i < 1000; ++i)
        net << "MN" << i << " n" << i + 1 << " n" << i << " 0 0 nch w=10 l=1\nMP" << i << " n"
            << i + 1 << " n" << i << " vdd vdd pch w=20 l=1\nC" << i << " n" << i + 1 << " 0 20f\n";
    net << ".MODEL nch NMOS (level=49 version=3.3 capmod=2 vth0=0.7 tnom=27)\n"
           ".MODEL pch PMOS (level=49 version=3.3 capmod=2 vth0=-0.7 tnom=27)\n"
           ".OPTIONS gmin=1e-12\n.OP\n.END\n";
    auto const r = simulate("chain", net.str());
    ASSERT_EQ(r.code, 0) << r.all();
    std::string const done = "DC algorithms converged (#iter=";
    auto const at = r.out.find(done);
    ASSERT_NE(at, std::string::npos) << r.all();
    EXPECT_LE(std::stoul(r.out.substr(at + done.size())), 150U) << r.out.substr(at, 40);
    point const op = op_of("chain.vlt.ascii.op");
    for (char const* high : {"n1", "n999"})
        EXPECT_NEAR(result_files::value(op, high), 3.299999997988, 1e-6) << high;
    for (char const* low : {"n2", "n1000"})
        EXPECT_NEAR(result_files::value(op, low), 1.532048057143e-09, 1e-6) << low;
    EXPECT_NEAR(result_files::value(op, "vdd,i"), -3.31038730021e-09, 1e-3 * 3.31e-9);
}

// A common-source stage's output noise (VDD 3.3 V, RD 10k, VG 1.2 V, W/L 10/1, kf 0). ngspice-39
// (".options temp=26.99152", the card with tnom=26.99152 kf=0, "noise v(d) vg dec 1 1k 1meg")
// gives V(d) 2.9724713762 V and onoise 2.2942415614e-08 V/sqrt(Hz) at 1 kHz to 100 kHz
// (2.2942415272e-08 at 1 MHz). Its Boltzmann constant differs from ours by 2e-5.
TEST_F(bsim3_program, common_source_noise_against_ngspice) {
    auto const r = simulate("cs", "CS stage\nVDD vdd 0 3.3\nVG g 0 dc 1.2 ac 1\nRD vdd d 10k\n"
                                  "M1 d g 0 0 nch w=10 l=1\n" +
                                      csCards +
                                      ".OP\n.NOISE DEC NP=1 START=1k STOP=1meg OUTP=d INSRC=vg\n"
                                      ".PUNCH NOISE onoise\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_NEAR(result_files::value(op_of("cs.vlt.ascii.op"), "d"), 2.9724713762, 2e-5);
    auto const points = ascii("cs.vlt.ascii.noise");
    ASSERT_EQ(points.size(), 4U) << r.all();
    for (point const& p : points) {
        EXPECT_NEAR(result_files::value(p, "onoise"), 2.2942415614e-08, 1e-3 * 2.2942415614e-08)
            << p.x;
    }
}

// m = 2 is two copies side by side, in the operating point and the noise.
TEST_F(bsim3_program, multiplicity_against_copies) {
    auto stage = [](std::string const& devices) {
        return "CS stage\nVDD vdd 0 3.3\nVG g 0 dc 1.2 ac 1\nRD vdd d 5k\n" + devices + csCards +
               ".OP\n.NOISE DEC NP=1 START=1k STOP=1k OUTP=d INSRC=vg\n.PUNCH NOISE onoise\n"
               ".END\n";
    };
    auto const two = simulate("two", stage("M1 d g 0 0 nch w=10 l=1 m=2\n"));
    auto const copies = simulate("copies", stage("M1 d g 0 0 nch w=10 l=1\n"
                                                 "M2 d g 0 0 nch w=10 l=1\n"));
    ASSERT_EQ(two.code, 0) << two.all();
    ASSERT_EQ(copies.code, 0) << copies.all();
    EXPECT_NEAR(result_files::value(op_of("two.vlt.ascii.op"), "d"),
                result_files::value(op_of("copies.vlt.ascii.op"), "d"), 1e-12);
    double const a = result_files::value(ascii("two.vlt.ascii.noise").at(0), "onoise");
    double const b = result_files::value(ascii("copies.vlt.ascii.noise").at(0), "onoise");
    EXPECT_NEAR(a, b, 1e-9 * b);
}

// A common-source stage for the sweeps below.
std::string stage_with(std::string const& devices, std::string const& card,
                       std::string const& head = "") {
    return "CS stage\n" + head + "VDD vdd 0 3.3\nVG g 0 1.2\nRD vdd d 10k\n" + devices +
           ".MODEL nch NMOS (level=49 version=3.3 tnom=27 " + card + ")\n";
}

// A temperature sweep computes new size-dependent sets at each point: it equals runs at each
// temperature, and m = 2 equals two copies at every point.
TEST_F(bsim3_program, temperature_sweep_and_multiplicity) {
    std::string const card = "vth0=0.7 rsh=20";
    std::string const one = "M1 d g 0 0 nch w=10 l=1 nrd=2 nrs=2\n";
    std::string const sweep = ".DC TEMP POINTS 2 27 100\n.PUNCH DC V(d)\n.END\n";
    ASSERT_EQ(simulate("t1", stage_with(one, card) + sweep).code, 0);
    ASSERT_EQ(
        simulate("tm2", stage_with("M1 d g 0 0 nch w=10 l=1 nrd=2 nrs=2 m=2\n", card) + sweep).code,
        0);
    ASSERT_EQ(simulate("ttwo", stage_with("M1 d g 0 0 nch w=10 l=1 nrd=2 nrs=2\n"
                                          "M2 d g 0 0 nch w=10 l=1 nrd=2 nrs=2\n",
                                          card) +
                                   sweep)
                  .code,
              0);
    auto const swept = ascii("t1.vlt.ascii.dc");
    auto const m2 = ascii("tm2.vlt.ascii.dc");
    auto const two = ascii("ttwo.vlt.ascii.dc");
    ASSERT_EQ(swept.size(), 2U);
    ASSERT_EQ(m2.size(), 2U);
    ASSERT_EQ(two.size(), 2U);
    for (std::size_t k = 0; k < 2; ++k) {
        double const celsius = swept[k].x;
        SCOPED_TRACE(celsius);
        std::string const name = "at" + std::to_string(k);
        auto const fixed = simulate(name, stage_with(one, card) + ".TEMP " +
                                              std::to_string(celsius) + "\n.OP\n.END\n");
        ASSERT_EQ(fixed.code, 0) << fixed.all();
        EXPECT_NEAR(result_files::value(swept[k], "d"),
                    result_files::value(op_of(name + ".vlt.ascii.op"), "d"), 1e-9);
        EXPECT_NEAR(result_files::value(m2[k], "d"), result_files::value(two[k], "d"), 1e-9);
    }
    // The temperature matters: the mobility falls.
    EXPECT_GT(result_files::value(swept[1], "d") - result_files::value(swept[0], "d"), 0.01);
}

// vth0 swept through a global parameter: the card is extracted again at each point, its sets
// are computed again, and each point equals the card written out with that value.
TEST_F(bsim3_program, threshold_swept_through_a_global_parameter) {
    std::string const devices = "M1 d g 0 0 nch w=10 l=1\nM2 d g 0 0 nch w=10 l=1\n";
    auto const swept = simulate("vths", stage_with(devices, "vth0={vt}", ".param vt=0.6\n") +
                                            ".DC vt POINTS 2 0.6 0.8\n.PUNCH DC V(d)\n.END\n");
    ASSERT_EQ(swept.code, 0) << swept.all();
    auto const points = ascii("vths.vlt.ascii.dc");
    ASSERT_EQ(points.size(), 2U) << swept.all();
    for (std::size_t k = 0; k < 2; ++k) {
        std::string const vth0 = k == 0 ? "0.6" : "0.8";
        SCOPED_TRACE(vth0);
        std::string const name = "vth" + std::to_string(k);
        auto const fixed = simulate(name, stage_with(devices, "vth0=" + vth0) + ".OP\n.END\n");
        ASSERT_EQ(fixed.code, 0) << fixed.all();
        EXPECT_NEAR(result_files::value(points[k], "d"),
                    result_files::value(op_of(name + ".vlt.ascii.op"), "d"), 1e-9);
    }
    EXPECT_GT(result_files::value(points[1], "d") - result_files::value(points[0], "d"), 0.1);
}

double imaginary(point const& p, std::string const& node) {
    for (std::string const& name : {"im(v(" + node + "))", "im(v" + node + ")"}) {
        auto const found = p.values.find(name);
        if (found != p.values.end()) {
            return found->second;
        }
    }
    ADD_FAILURE() << "no imaginary part of " << node;
    return std::nan("");
}

// The small-signal gain of a common-source stage: with the AC non-quasi-static model it is
// the quasi-static gain at low frequency and departs from it far above the channel's
// relaxation rate (at 1 kHz omega taunet is about 1e-7); m = 2 is two copies at every
// frequency.
TEST_F(bsim3_program, small_signal_gain) {
    auto stage = [](std::string const& devices) {
        return "CS stage\nVDD vdd 0 3.3\nVG g 0 dc 1.2 ac 1\nRD vdd d 10k\n" + devices + csCards +
               ".AC DEC 1 1k 1e12\n.PUNCH AC V(d)\n.END\n";
    };
    std::vector<std::vector<std::complex<double>>> gains;
    for (auto const& [name, devices] :
         {std::pair{"qs", "M1 d g 0 0 nch w=10 l=1\n"},
          {"nqs", "M1 d g 0 0 nch w=10 l=1 acnqsmod=1\n"},
          {"m2", "M1 d g 0 0 nch w=10 l=1 m=2\n"},
          {"pair", "M1 d g 0 0 nch w=10 l=1\nM2 d g 0 0 nch w=10 l=1\n"}}) {
        auto const r = simulate(name, stage(devices));
        ASSERT_EQ(r.code, 0) << r.all();
        auto const ac = ascii(std::string(name) + ".vlt.ascii.ac");
        ASSERT_EQ(ac.size(), 10U) << r.all();
        std::vector<std::complex<double>> g;
        for (point const& p : ac) {
            g.emplace_back(result_files::value(p, "d"), imaginary(p, "d"));
        }
        gains.push_back(g);
    }
    EXPECT_NEAR(std::abs(gains[0][0]), 2.0, 0.2) << "gm RD";
    EXPECT_LT(std::abs(gains[1][0] - gains[0][0]), 1e-6 * std::abs(gains[0][0]));
    EXPECT_GT(std::abs(gains[1][9] - gains[0][9]), 1e-3 * std::abs(gains[0][9]));
    for (std::size_t k = 0; k < gains[2].size(); ++k) {
        EXPECT_LT(std::abs(gains[2][k] - gains[3][k]), 1e-9 * std::abs(gains[3][k])) << k;
    }
}

// The common-source stage's small-signal gain at high frequency, where the device's
// capacitances dominate, against ngspice-39 (".options temp=26.99152", the card with
// tnom=26.99152, "ac dec 1 1e9 1e12", print vr(d) vi(d)).
TEST_F(bsim3_program, small_signal_gain_against_ngspice) {
    auto const r = simulate("acng", "CS stage\nVDD vdd 0 3.3\nVG g 0 dc 1.2 ac 1\nRD vdd d 10k\n"
                                    "M1 d g 0 0 nch w=10 l=1\n" +
                                        csCards + ".AC DEC 1 1e9 1e12\n.PUNCH AC V(d)\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    std::complex<double> const ngspice[] = {{-1.859798532, 0.87249056353},
                                            {1.8866458284, 2.2574888668},
                                            {3.1769566785, 0.30049399713},
                                            {3.1941890425, 0.03014922333}};
    auto const ac = ascii("acng.vlt.ascii.ac");
    ASSERT_EQ(ac.size(), 4U) << r.all();
    for (std::size_t k = 0; k < 4; ++k) {
        std::complex<double> const g(result_files::value(ac[k], "d"), imaginary(ac[k], "d"));
        EXPECT_LT(std::abs(g - ngspice[k]), 1e-4 * std::abs(ngspice[k])) << ac[k].x;
    }
}

// The same stage with the AC non-quasi-static model, against ngspice-39 (the deck above with
// acnqsmod=1 on the card). ngspice's small-signal path leaves the drift part of the channel's
// relaxation rate out (its gain is the same for elm=0 and the default elm=5); ours keeps it,
// so the two are compared with elm=0, where both relax at the diffusion rate alone. Over the
// decades where the channel stops following the gate (1 GHz to 1 THz, omega taunet from 0.2
// to 230) this checks every channel entry of the drain row and the overlap limit (gain 1).
// With the default elm the drift term shortens the relaxation time (taunet 1.1e-11 s against
// 3.6e-11 s here), so the gain stays nearer the quasi-static one up to higher frequencies.
TEST_F(bsim3_program, small_signal_nqs_gain_against_ngspice) {
    auto stage = [](std::string const& elm) {
        return "CS stage\nVDD vdd 0 3.3\nVG g 0 dc 1.2 ac 1\nRD vdd d 10k\n"
               "M1 d g 0 0 nch w=10 l=1 acnqsmod=1\n"
               ".MODEL nch NMOS (level=49 version=3.3 capmod=2 tnom=27 vth0=0.7" +
               elm + ")\n.AC DEC 1 1e9 1e12\n.PUNCH AC V(d)\n.END\n";
    };
    std::complex<double> const ngspice[] = {{-1.62257, 1.241353},
                                            {1.619778, 0.3040282},
                                            {1.011625, -0.0387929},
                                            {1.000117, -0.00398556}};
    std::vector<std::complex<double>> drift;
    for (auto const& [name, elm] : {std::pair{"nqs_elm0", " elm=0"}, {"nqs_elm5", ""}}) {
        auto const r = simulate(name, stage(elm));
        ASSERT_EQ(r.code, 0) << r.all();
        auto const ac = ascii(std::string(name) + ".vlt.ascii.ac");
        ASSERT_EQ(ac.size(), 4U) << r.all();
        for (std::size_t k = 0; k < 4; ++k) {
            std::complex<double> const g(result_files::value(ac[k], "d"), imaginary(ac[k], "d"));
            if (elm[0] != '\0') {
                EXPECT_LT(std::abs(g - ngspice[k]), 1e-4 * std::abs(ngspice[k])) << ac[k].x;
            } else {
                drift.push_back(g);
            }
        }
    }
    // The drift term matters: at 10 GHz the gain moves by far more than the tolerance above.
    ASSERT_EQ(drift.size(), 4U);
    EXPECT_GT(std::abs(drift[1] - ngspice[1]), 0.1);
    EXPECT_LT(std::abs(drift[3] - 1.0), 0.03) << "overlap limit";
}

// 500 inverters whose transistors share one set per card and temperature: a temperature sweep
// prepares them again at each point, and a run on one thread and on eight write the same
// listing to the last digit and report each set's clamp once per computation (a set computed
// twice, or read before its clamps, would show there).
TEST_F(bsim3_program, shared_sets_under_threads) {
    constexpr int csStages = 500;
    std::ostringstream net;
    net << "Inverter chain\nVDD vdd 0 3.3\nVIN n0 0 0.3\n";
    for (int i = 0; i < csStages; ++i) {
        net << "MN" << i << " n" << i + 1 << " n" << i << " 0 0 nch w=10 l=1\nMP" << i << " n"
            << i + 1 << " n" << i << " vdd vdd pch w=20 l=1\n";
    }
    net << ".MODEL nch NMOS (level=49 version=3.3 tnom=27 vth0=0.7 paramchk=1 a2=2 a1=0.5)\n"
           ".MODEL pch PMOS (level=49 version=3.3 tnom=27 vth0=-0.7)\n"
           ".DC TEMP POINTS 2 27 100\n.PUNCH DC V(n1) V(n250) V(n500)\n.END\n";
    std::string listings[2];
    std::size_t clamps[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        int const threads = k == 0 ? 1 : 8;
        std::string const name = "bank" + std::to_string(threads);
        auto const r = run_in(name, net.str(), threads);
        ASSERT_EQ(r.code, 0) << r.all();
        clamps[k] = count(r.all(), "BSIM-10");
        std::string const listing = program_run::read_file(dir / (name + ".vlt.ascii.dc"));
        auto const first = listing.find("Xvalue");
        ASSERT_NE(first, std::string::npos);
        listings[k] = listing.substr(first);
    }
    EXPECT_EQ(listings[0], listings[1]);
    // One report per computation of the n-channel set (the set-up, each point and the return
    // to the circuit's temperature), never one per device.
    EXPECT_GE(clamps[0], 1U);
    EXPECT_LE(clamps[0], 4U);
    EXPECT_EQ(clamps[0], clamps[1]);
}

// The PSpice dialect (level 7, dimensions in metres) and the native one (micrometres) give the
// same transistor: the areas and perimeters scale with the unit, the square counts stay counts
// (nrd = 2 at 50 ohm per square is 100 ohm, not 1e-10 ohm).
TEST_F(bsim3_program, pspice_metres_against_native_micrometres) {
    std::ofstream(dir / "ps.pspice")
        << "PSpice units\nVG g 0 1.5\nVD d 0 3\nM1 d g 0 0 nch w=10u l=1u ad=20p pd=24u nrd=2\n"
           ".MODEL nch NMOS (level=7 version=3.3 capmod=2 tnom=27 vth0=0.7 rsh=50)\n.OP\n.END\n";
    auto const ps = run("ps.pspice -o ascii");
    ASSERT_EQ(ps.code, 0) << ps.all();
    auto const native = simulate("nat", "Native units\nVG g 0 1.5\nVD d 0 3\n"
                                        "M1 d g 0 0 nch w=10 l=1 ad=20 pd=24 nrd=2\n"
                                        ".MODEL nch NMOS (level=49 version=3.3 capmod=2 tnom=27 "
                                        "vth0=0.7 rsh=50)\n.OP\n.END\n");
    ASSERT_EQ(native.code, 0) << native.all();
    point const a = op_of("ps.pspice.ascii.op");
    point const b = op_of("nat.vlt.ascii.op");
    EXPECT_EQ(result_files::value(a, "m1,id"), result_files::value(b, "m1,id"));
    // The 100 ohm matter: without them the current is larger.
    auto const bare = simulate("bare", "No squares\nVG g 0 1.5\nVD d 0 3\n"
                                       "M1 d g 0 0 nch w=10 l=1 ad=20 pd=24\n"
                                       ".MODEL nch NMOS (level=49 version=3.3 capmod=2 tnom=27 "
                                       "vth0=0.7 rsh=50)\n.OP\n.END\n");
    ASSERT_EQ(bare.code, 0) << bare.all();
    double const without = result_files::value(op_of("bare.vlt.ascii.op"), "m1,id");
    EXPECT_GT(without - result_files::value(b, "m1,id"), 1e-4 * without);
}

// A binned pair: each transistor takes the card whose width range holds its width as the
// instance line writes it (micrometres in the native dialect, so the bounds are written in
// micrometres too), and runs as it does with that card alone.
TEST_F(bsim3_program, binned_pair) {
    std::string const cards =
        ".MODEL nch1 NMOS (level=49 version=3.3 tnom=27 vth0=0.6 wmin=1 wmax=10)\n"
        ".MODEL nch2 NMOS (level=49 version=3.3 tnom=27 vth0=0.8 wmin=10 wmax=100)\n";
    auto const r = simulate("bins", "Bins\nVD d 0 1\nVG g 0 1.5\nM1 d g 0 0 nch w=5 l=1\n"
                                    "M2 d g 0 0 nch w=20 l=1\n.MSELECT nch nch1 nch2\n" +
                                        cards + ".OP\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const alone = simulate("alone", "Alone\nVD d 0 1\nVG g 0 1.5\nM1 d g 0 0 nch1 w=5 l=1\n"
                                         "M2 d g 0 0 nch2 w=20 l=1\n" +
                                             cards + ".OP\n.END\n");
    ASSERT_EQ(alone.code, 0) << alone.all();
    point const a = op_of("bins.vlt.ascii.op");
    point const b = op_of("alone.vlt.ascii.op");
    for (char const* name : {"m1,vth", "m2,vth", "m1,id", "m2,id"}) {
        EXPECT_EQ(result_files::value(a, name), result_files::value(b, name)) << name;
    }
    EXPECT_GT(result_files::value(a, "m2,vth") - result_files::value(a, "m1,vth"), 0.1);
}

// Bad cards and instances: the messages and the exit codes.
TEST_F(bsim3_program, bad_input) {
    struct row {
        char const* name;
        std::string card;
        std::string instance;
        int code;
        std::vector<std::string> texts;
    } const rows[] = {
        {"limits", "vdsmax=-5 vbdmax=3", "w=10 l=1", 0, {"BSIM-1"}},
        {"tnom", "tnom=-300 mj=1", "w=10 l=1", 22, {"DEVICE-26"}},
        {"weff", "", "w=0 l=1", 23, {"DEVICE-19", "BSIM-7"}},
        // w0 + weff = 0 exactly: weff is 10 * 1e-6 m in doubles.
        {"w0", "w0=-9.999999999999999e-6", "w=10 l=1", 23, {"BSIM-8"}},
        {"temp", "", "w=10 l=1 temp=-280", 23, {"DEVICE-19"}},
        {"m", "", "w=10 l=1 m=0.5", 22, {"DEVICE-20.2"}},
        {"nqsmod", "", "w=10 l=1 nqsmod=1", 0, {"BSIM-12"}},
        // A version written as a release text is no number: an error, never 3.
        {"version_text", "version=3.3.0", "w=10 l=1", 21, {"EXPRESSION-10.2"}},
    };
    for (row const& e : rows) {
        SCOPED_TRACE(e.name);
        std::string const card = e.card.empty() ? "" : " " + e.card;
        auto const r =
            simulate(e.name, "Bad input\nVD d 0 1\nVG g 0 1\nM1 d g 0 0 nch " + e.instance +
                                 "\n.MODEL nch NMOS (level=49 version=3.3 tnom=27" + card +
                                 ")\n.OP\n.END\n");
        EXPECT_EQ(r.code, e.code) << r.all();
        for (std::string const& t : e.texts) {
            EXPECT_NE(r.all().find(t), std::string::npos) << t << "\n" << r.all();
        }
    }
}

} // namespace
