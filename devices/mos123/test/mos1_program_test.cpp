// Level 1 netlists run by the simulator program as a user runs them, with the plug-in the
// device table loads: the saturation point's outputs against the square law (and the p-channel
// mirror), square counts against the series resistances they stand for, the multiplicity
// against parallel copies, a CMOS inverter's delays against their closed form and ngspice, a
// ring oscillator's period against ngspice's, the gate and junction charges along voltage
// ramps, temperature and global-parameter sweeps against runs at each value, an operating
// point that only the solver's start-up conductances make solvable (two stacked transistors
// that are off, without junction leakage), and a card of a level that is not registered yet.
#include "program_run.h"
#include "result_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using result_files::point;

class mos1_program : public program_run::program {
protected:
    program_run::result simulate(std::string const& name, std::string const& netlist,
                                 std::string const& options) {
        std::ofstream(dir / (name + ".vlt")) << netlist;
        return run(name + ".vlt " + options);
    }
    point op_of(std::string const& file) {
        point op;
        static_cast<void>(result_files::read_ascii_and_op(dir / file, op));
        return op;
    }
};

double thermal_voltage() {
    return 8.617086918058125e-5 * 300.15;
}

// VG 2 V, VD 3 V, beta = kp W/L = 4e-5: Id = beta/2 (1 + lambda 3) 1.3² = 3.5828e-5 A,
// gm = beta (1 + lambda 3) 1.3 = 5.512e-5 S, gds = beta/2 lambda 1.3² = 6.76e-7 S; the drain
// pin's current adds the drain junction's reverse line is/vt 3 V. The p-channel device on the
// mirrored bias gives the negated currents and the same conductances.
TEST_F(mos1_program, saturation_point_against_the_square_law) {
    struct row {
        char const* name;
        char const* type;
        double vto;
        double sign;
    };
    for (row const& r : {row{"nsat", "NMOS", 0.7, 1.0}, row{"psat", "PMOS", -0.7, -1.0}}) {
        SCOPED_TRACE(r.name);
        std::string const netlist =
            std::string("Saturation point\nVG g 0 ") + std::to_string(2.0 * r.sign) + "\nVD d 0 " +
            std::to_string(3.0 * r.sign) + "\nM1 d g 0 0 ch w=2 l=1\n.MODEL ch " + r.type +
            " (level=1 vto=" + std::to_string(r.vto) + " kp=20u lambda=0.02 tnom=27)\n.OP\n.END\n";
        auto const run = simulate(r.name, netlist, "-o ascii");
        ASSERT_EQ(run.code, 0) << run.all();
        point const op = op_of(std::string(r.name) + ".vlt.ascii.op");
        double const leak = 1e-14 / thermal_voltage() * 3.0;
        EXPECT_NEAR(result_files::value(op, "m1,id"), r.sign * (3.5828e-5 + leak), 1e-15);
        EXPECT_NEAR(result_files::value(op, "m1,gm"), 5.512e-5, 1e-15);
        EXPECT_NEAR(result_files::value(op, "m1,gds"), 6.76e-7, 1e-17);
        EXPECT_NEAR(result_files::value(op, "m1,vth"), r.sign * 0.7, 1e-12);
        // "vdsat" carries the polarity.
        EXPECT_NEAR(result_files::value(op, "m1,vdsat"), r.sign * 1.3, 1e-12);
        EXPECT_EQ(result_files::value(op, "m1,region"), 2.0);
        // The drain source carries the drain pin's current back.
        EXPECT_NEAR(result_files::value(op, "vd,i"), -r.sign * (3.5828e-5 + leak), 1e-15);
    }
}

// A drain and a source of two squares each at 50 ohm per square are the 100 ohm series
// resistances given directly; m = 2 is two copies side by side, series resistances included.
TEST_F(mos1_program, square_counts_and_multiplicity) {
    auto stage = [](std::string const& devices, std::string const& card) {
        return "Common-source stage\nVDD vdd 0 dc 5\nVG g 0 dc 2\nRD vdd d 10k\n" + devices +
               ".MODEL nch NMOS (level=1 vto=0.7 kp=20u lambda=0.02 tnom=27 " + card +
               ")\n.OP\n.END\n";
    };
    struct row {
        char const* name;
        std::string netlist;
    };
    std::vector<row> const rows = {
        {"squares", stage("M1 d g 0 0 nch w=2 l=1 nrd=2 nrs=2\n", "rsh=50")},
        {"resistances", stage("M1 d g 0 0 nch w=2 l=1\n", "rd=100 rs=100")},
        {"two", stage("M1 d g 0 0 nch w=2 l=1 m=2\n", "rd=100 rs=100")},
        {"copies", stage("M1 d g 0 0 nch w=2 l=1\nM2 d g 0 0 nch w=2 l=1\n", "rd=100 rs=100")},
    };
    std::vector<double> vd;
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        auto const run = simulate(r.name, r.netlist, "-o ascii");
        ASSERT_EQ(run.code, 0) << run.all();
        vd.push_back(result_files::value(op_of(std::string(r.name) + ".vlt.ascii.op"), "d"));
    }
    EXPECT_NEAR(vd[0], vd[1], 1e-12);
    EXPECT_NEAR(vd[2], vd[3], 1e-12);
    // The series resistances matter: two devices pull the drain lower than one.
    EXPECT_LT(vd[2], vd[1] - 0.1);
}

// The time a signal crosses `level` going up (or down), after `after`, by linear interpolation
// between the points; NaN when it does not.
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

// A CMOS inverter (identical halves, beta = 4e-5, vt = 0.7 V, no oxide or junction
// capacitances) driving 100 fF, its input stepped 0 -> 5 V at 1 ns and back at 6 ns with 10 ps
// edges. With lambda = 0 and an ideal step each delay (input at 2.5 V to output at 2.5 V) is
// 2 CL/(beta (VDD - VT)) [VT/(VDD - VT) + ln(4 (VDD - VT)/VDD - 1)/2] = 0.70790 ns; the 10 ps
// edge adds about 2 ps. ngspice-39 on the same netlist (w=2u l=1u, ".options reltol=1e-6
// abstol=1e-15 vntol=1e-9", "tran 1p 10n 0 1p", "meas tran" of the two delays) gives
// 0.7100110 ns and 0.7094314 ns with lambda = 0, and 0.6611952 ns and 0.6607395 ns with
// lambda = 0.02 (the falling and rising edges differ by the same 0.6 ps in both programs).
TEST_F(mos1_program, inverter_delays_against_closed_form_and_ngspice) {
    auto netlist = [](std::string const& lambda) {
        std::string const card = "kp=20u lambda=" + lambda + " tnom=27)\n";
        return "CMOS inverter step\nVDD vdd 0 dc 5\nVIN in 0 PULSE(0 5 1n 10p 10p 5n 12n)\n"
               "MN out in 0 0 nch w=2 l=1\nMP out in vdd vdd pch w=2 l=1\nCL out 0 100f\n"
               ".MODEL nch NMOS (level=1 vto=0.7 " +
               card + ".MODEL pch PMOS (level=1 vto=-0.7 " + card +
               ".TRAN 1p 10n 0 1p\n.PUNCH TRAN V(out) V(in)\n.END\n";
    };
    auto delays = [&](char const* name, std::string const& lambda) {
        auto const run = simulate(name, netlist(lambda), "-o ascii");
        EXPECT_EQ(run.code, 0) << run.all();
        auto const points =
            result_files::read_ascii(dir / (std::string(name) + ".vlt.ascii.transient"));
        double const in_up = crossing(points, "in", 2.5, true, 0.0);
        double const out_down = crossing(points, "out", 2.5, false, in_up);
        double const in_down = crossing(points, "in", 2.5, false, out_down);
        double const out_up = crossing(points, "out", 2.5, true, in_down);
        return std::array<double, 2>{out_down - in_up, out_up - in_down};
    };
    double const beta = 4e-5;
    double const vdd = 5.0;
    double const vt = 0.7;
    double const ideal = 2.0 * 100e-15 / (beta * (vdd - vt)) *
                         (vt / (vdd - vt) + 0.5 * std::log(4.0 * (vdd - vt) / vdd - 1.0));
    EXPECT_NEAR(ideal, 0.70790e-9, 1e-14);
    auto const flat = delays("flat", "0");
    for (double d : flat) {
        EXPECT_NEAR(d, ideal + 2e-12, 0.01 * ideal);
    }
    // The two edges are mirror images but for the input's 10 ps edges and the time steps.
    EXPECT_NEAR(flat[0], flat[1], 1e-3 * ideal);
    EXPECT_NEAR(flat[0], 0.7100110e-9, 2e-3 * 0.7100110e-9);
    EXPECT_NEAR(flat[1], 0.7094314e-9, 2e-3 * 0.7094314e-9);
    auto const sloped = delays("sloped", "0.02");
    EXPECT_NEAR(sloped[0], 0.6611952e-9, 2e-3 * 0.6611952e-9);
    EXPECT_NEAR(sloped[1], 0.6607395e-9, 2e-3 * 0.6607395e-9);
}

// The charges in a transient, along voltage ramps (the source's current is minus
// the current into the pin, dQ/dt + the pin's DC current):
// - the gate of a transistor (W = L = 10 um, tox 10 nm: ctot = 3.45314379969e-13 F, overlaps
//   cgso W + cgdo W = 2e-15 F) whose drain, source and bulk are grounded: with gamma = 0 the
//   gate charge is ctot (vg - vto + phi) in accumulation (below vto - phi = 0.1 V), 0 in
//   depletion and ctot (vg - vto) in inversion (above vto), so the current is (ctot + 2e-15 F)
//   1e7 V/s (2 V in 200 ns), then 2e-15 F 1e7 V/s, then (ctot + 2e-15 F) 1e7 V/s again; the
//   p-channel mirror on a falling ramp gives the negated currents;
// - a drain junction (cbd 0.1 pF, mj 0.5, pb 0.8 V) driven in reverse: cbd (1 + vd/pb)^-mj
//   2e7 V/s (4 V in 200 ns) plus its reverse line is/vt vd.
TEST_F(mos1_program, gate_and_junction_charges_along_ramps) {
    double const ctot = 3.45314379969e-11 / 1e-8 * 10e-6 * 10e-6;
    double const overlaps = 2.0 * 1e-10 * 10e-6;
    double const slope = 1e7;
    struct row {
        char const* name;
        char const* type;
        double sign;
    };
    for (row const& r : {row{"ngate", "NMOS", 1.0}, row{"pgate", "PMOS", -1.0}}) {
        SCOPED_TRACE(r.name);
        std::string const netlist =
            std::string("Gate ramp\nVG g 0 PWL(0 0 200n ") + (r.sign > 0 ? "2" : "-2") +
            ")\nM1 0 g 0 0 ch w=10 l=10\n.MODEL ch " + r.type +
            " (level=1 vto=" + (r.sign > 0 ? "0.7" : "-0.7") +
            " kp=20u tox=1e-8 cgso=1e-10 cgdo=1e-10 tnom=27)\n.TRAN 1n 200n 0 1n\n"
            ".PUNCH TRAN V(g) I(vg)\n.END\n";
        auto const run = simulate(r.name, netlist, "-o ascii");
        ASSERT_EQ(run.code, 0) << run.all();
        auto const points =
            result_files::read_ascii(dir / (std::string(r.name) + ".vlt.ascii.transient"));
        std::size_t checked = 0;
        for (point const& pt : points) {
            double const vg = r.sign * result_files::value(pt, "g");
            // Away from the region changes at 0.1 and 0.7 V, where the integration settles.
            double c = 0.0;
            if (vg > 0.01 && vg < 0.09) {
                c = ctot + overlaps;
            } else if (vg > 0.15 && vg < 0.65) {
                c = overlaps;
            } else if (vg > 0.75) {
                c = ctot + overlaps;
            } else {
                continue;
            }
            ++checked;
            EXPECT_NEAR(result_files::value(pt, "ivg,p"), -r.sign * c * slope, 1e-6 * c * slope)
                << "at " << pt.x;
        }
        EXPECT_GT(checked, 100U);
    }
    auto const run = simulate("junction",
                              "Junction ramp\nVD d 0 PWL(0 0 200n 4)\nM1 d 0 0 0 nch w=10 l=10\n"
                              ".MODEL nch NMOS (level=1 vto=0.7 kp=20u cbd=1e-13 mj=0.5 pb=0.8 "
                              "tnom=27)\n.TRAN 1n 200n 0 1n\n.PUNCH TRAN V(d) I(vd)\n.END\n",
                              "-o ascii");
    ASSERT_EQ(run.code, 0) << run.all();
    auto const points = result_files::read_ascii(dir / "junction.vlt.ascii.transient");
    std::size_t checked = 0;
    for (point const& pt : points) {
        if (pt.x < 20e-9) {
            continue; // the integration's start
        }
        double const vd = result_files::value(pt, "d");
        double const into =
            1e-13 * std::pow(1.0 + vd / 0.8, -0.5) * 2.0 * slope + 1e-14 / thermal_voltage() * vd;
        // The second-order integration's error, largest near the start: 7e-5 at 22 ns.
        EXPECT_NEAR(result_files::value(pt, "ivd,p"), -into, 2e-4 * into) << "at " << pt.x;
        ++checked;
    }
    EXPECT_GT(checked, 100U);
}

// An 11-stage ring of the inverters above (lambda = 0.02, 10 fF on each stage), started by
// initial conditions on its first two nodes. ngspice-39 on the same ring (w=2u l=1u,
// ".ic v(n0)=0 v(n1)=5", ".options reltol=1e-6 abstol=1e-15 vntol=1e-9", "tran 1p 20n 0 1p",
// "meas tran t1 when v(n0)=2.5 rise=3" and rise=6) gives 5.361608 ns and 13.30982 ns: a period
// of 2.649404 ns.
TEST_F(mos1_program, ring_oscillator_period_against_ngspice) {
    std::string netlist = "Ring of 11\nVDD vdd 0 dc 5\n";
    constexpr int csStages = 11;
    for (int i = 0; i < csStages; ++i) {
        std::string const in = "n" + std::to_string(i);
        std::string const out = "n" + std::to_string((i + 1) % csStages);
        std::string const k = std::to_string(i);
        netlist += "MN" + k + " " + out + " " + in + " 0 0 nch w=2 l=1\nMP" + k + " " + out + " " +
                   in + " vdd vdd pch w=2 l=1\nC" + k + " " + out + " 0 10f\n";
    }
    netlist += ".MODEL nch NMOS (level=1 vto=0.7 kp=20u lambda=0.02 tnom=27)\n"
               ".MODEL pch PMOS (level=1 vto=-0.7 kp=20u lambda=0.02 tnom=27)\n"
               ".IC V(n0)=0 V(n1)=5\n.TRAN 1p 20n 0 1p\n.PUNCH TRAN V(n0)\n.END\n";
    auto const run = simulate("ring", netlist, "-o ascii");
    ASSERT_EQ(run.code, 0) << run.all();
    auto const points = result_files::read_ascii(dir / "ring.vlt.ascii.transient");
    std::vector<double> rises;
    double after = 0.0;
    for (int k = 0; k < 6; ++k) {
        double const t = crossing(points, "n0", 2.5, true, after);
        ASSERT_FALSE(std::isnan(t)) << "rise " << k + 1;
        rises.push_back(t);
        after = t + 1e-12;
    }
    EXPECT_NEAR(rises[2], 5.361608e-9, 1e-3 * 5.361608e-9);
    EXPECT_NEAR(rises[5], 13.30982e-9, 1e-3 * 13.30982e-9);
    EXPECT_NEAR((rises[5] - rises[2]) / 3.0, 2.649404e-9, 1e-3 * 2.649404e-9);
}

// A common-source stage with the series resistances, for the sweeps below.
std::string stage_with(std::string const& devices, std::string const& card,
                       std::string const& head = "") {
    return "Common-source stage\n" + head + "VDD vdd 0 dc 5\nVG g 0 dc 2\nRD vdd d 10k\n" +
           devices + ".MODEL nch NMOS (level=1 " + card + ")\n";
}

// A temperature sweep prepares the devices again at each point: it equals runs at each
// temperature, and m = 2 equals two copies at every point (the series conductances and the
// junctions rescaled with the temperature).
TEST_F(mos1_program, temperature_sweep_and_multiplicity) {
    std::string const card = "vto=0.7 kp=20u lambda=0.02 gamma=0.4 tnom=27 rd=100 rs=100";
    std::string const one = "M1 d g 0 0 nch w=2 l=1\n";
    std::string const sweep = ".DC TEMP POINTS 2 27 77\n.PUNCH DC V(d)\n.END\n";
    ASSERT_EQ(simulate("t1", stage_with(one, card) + sweep, "-o ascii").code, 0);
    ASSERT_EQ(
        simulate("tm2", stage_with("M1 d g 0 0 nch w=2 l=1 m=2\n", card) + sweep, "-o ascii").code,
        0);
    ASSERT_EQ(simulate("ttwo",
                       stage_with("M1 d g 0 0 nch w=2 l=1\nM2 d g 0 0 nch w=2 l=1\n", card) + sweep,
                       "-o ascii")
                  .code,
              0);
    auto const swept = result_files::read_ascii(dir / "t1.vlt.ascii.dc");
    auto const m2 = result_files::read_ascii(dir / "tm2.vlt.ascii.dc");
    auto const two = result_files::read_ascii(dir / "ttwo.vlt.ascii.dc");
    ASSERT_EQ(swept.size(), 2U);
    ASSERT_EQ(m2.size(), 2U);
    ASSERT_EQ(two.size(), 2U);
    for (std::size_t k = 0; k < 2; ++k) {
        int const celsius = k == 0 ? 27 : 77;
        SCOPED_TRACE(celsius);
        std::string const name = "at" + std::to_string(celsius);
        auto const fixed = simulate(
            name, stage_with(one, card) + ".TEMP " + std::to_string(celsius) + "\n.OP\n.END\n",
            "-o ascii");
        ASSERT_EQ(fixed.code, 0) << fixed.all();
        EXPECT_NEAR(result_files::value(swept[k], "d"),
                    result_files::value(op_of(name + ".vlt.ascii.op"), "d"), 1e-9);
        EXPECT_NEAR(result_files::value(m2[k], "d"), result_files::value(two[k], "d"), 1e-9);
    }
    // The temperature matters: kp falls as T^-1.5.
    EXPECT_GT(result_files::value(swept[1], "d") - result_files::value(swept[0], "d"), 0.02);
}

// The oxide thickness through a global parameter (kp follows from uo and tox): each point of
// the sweep equals the card written out with that value.
TEST_F(mos1_program, oxide_thickness_swept_through_a_global_parameter) {
    std::string const devices = "M1 d g 0 0 nch w=2 l=1\n";
    auto const swept = simulate(
        "toxs",
        stage_with(devices, "vto=0.7 uo=600 lambda=0.02 tnom=27 tox={toxv}", ".param toxv=5e-8\n") +
            ".DC toxv POINTS 2 5e-8 1e-7\n.PUNCH DC V(d)\n.END\n",
        "-o ascii");
    ASSERT_EQ(swept.code, 0) << swept.all();
    auto const points = result_files::read_ascii(dir / "toxs.vlt.ascii.dc");
    ASSERT_EQ(points.size(), 2U) << swept.all();
    for (std::size_t k = 0; k < 2; ++k) {
        char const* tox = k == 0 ? "5e-8" : "1e-7";
        SCOPED_TRACE(tox);
        std::string const name = "tox" + std::to_string(k);
        auto const fixed = simulate(
            name,
            stage_with(devices, std::string("vto=0.7 uo=600 lambda=0.02 tnom=27 tox=") + tox) +
                ".OP\n.END\n",
            "-o ascii");
        ASSERT_EQ(fixed.code, 0) << fixed.all();
        EXPECT_NEAR(result_files::value(points[k], "d"),
                    result_files::value(op_of(name + ".vlt.ascii.op"), "d"), 1e-9);
    }
    EXPECT_GT(std::fabs(result_files::value(points[0], "d") - result_files::value(points[1], "d")),
              0.1);
}

// Both devices off and no junction current (is = 0): nothing in the transistors conducts, and
// the middle node takes the value the operating point's start-up conductances (gmin across
// each channel, equal) give it, half the supply, with the default options.
TEST_F(mos1_program, stacked_off_transistors_solve) {
    auto const r = simulate("stack",
                            "Two stacked off NMOS\nVDD vdd 0 dc 5\nM1 vdd 0 mid 0 nch w=2 l=1\n"
                            "M2 mid 0 0 0 nch w=2 l=1\n"
                            ".MODEL nch NMOS (level=1 vto=0.7 is=0 tnom=27)\n.OP\n.END\n",
                            "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(r.all().find("Could not find plug-in: devpack_mos123.so"), std::string::npos)
        << r.all();
    EXPECT_NE(r.all().find("Simulation: PASS"), std::string::npos) << r.all();
    EXPECT_NEAR(result_files::value(op_of("stack.vlt.ascii.op"), "mid"), 2.5, 1e-6);
}

// The operating point of a chain of 1000 inverters (those of the ring test, input at 0 V):
// every odd node at the supply, every even one near ground. The plain Newton step from the
// start-up point multiplies the stages' gain along the chain and overflows; Gmin stepping
// solves it. It took 502 iterations while its conductance followed the residual, 53 since a
// falling residual halves it and an overflowing update raises it again (the count moves with
// small changes of that descent, hence the margin). ngspice-39 (".options gmin=1e-12
// reltol=1e-3 vntol=1e-6 abstol=1e-12", the same cards) needs 594 and gives V(n1) = V(n999) =
// 4.999999970872 V and V(n2) = V(n1000) = 2.912790685157e-08 V (its off devices leak a
// little more: the low nodes differ by 1.8e-8 V, below vntol).
TEST_F(mos1_program, inverter_chain_operating_point_against_ngspice) {
    std::string net = "Inverter chain\nVDD vdd 0 dc 5\nVIN n0 0 dc 0\n";
    for (int i = 0; i < 1000; ++i) {
        std::string const in = "n" + std::to_string(i);
        std::string const out = "n" + std::to_string(i + 1);
        std::string const k = std::to_string(i);
        net += "MN" + k + " " + out + " " + in + " 0 0 nch w=2 l=1\nMP" + k + " " + out + " " + in +
               " vdd vdd pch w=2 l=1\nC" + k + " " + out + " 0 10f\n";
    }
    net += ".MODEL nch NMOS (level=1 vto=0.7 kp=20u lambda=0.02 tnom=27)\n"
           ".MODEL pch PMOS (level=1 vto=-0.7 kp=20u lambda=0.02 tnom=27)\n"
           ".OPTIONS gmin=1e-12\n.OP\n.END\n";
    auto const r = simulate("chain", net, "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    std::string const done = "DC algorithms converged (#iter=";
    auto const at = r.out.find(done);
    ASSERT_NE(at, std::string::npos) << r.all();
    EXPECT_LE(std::stoul(r.out.substr(at + done.size())), 250U) << r.out.substr(at, 40);
    point const op = op_of("chain.vlt.ascii.op");
    for (char const* high : {"n1", "n999"})
        EXPECT_NEAR(result_files::value(op, high), 4.999999970872, 1e-6) << high;
    for (char const* low : {"n2", "n1000"})
        EXPECT_NEAR(result_files::value(op, low), 2.912790685157e-08, 1e-6) << low;
}

// A card of a level no plug-in makes (14 names the kind "bsim4", which no plug-in of this
// build registers) stays an unknown kind for the expansion (exit 22).
TEST_F(mos1_program, a_level_not_registered_is_an_unknown_kind) {
    auto const r = simulate("level14",
                            "Level 14 card\nVDD d 0 dc 5\nM1 d d 0 0 m14 w=2 l=1\n"
                            ".MODEL m14 NMOS (level=14 vto=0.7)\n.OP\n.END\n",
                            "-o ascii");
    EXPECT_EQ(r.code, 22) << r.all();
    EXPECT_NE(r.all().find("\"bsim4\""), std::string::npos) << r.all();
    EXPECT_NE(r.all().find("EXPANDER-1"), std::string::npos) << r.all();
}

} // namespace
