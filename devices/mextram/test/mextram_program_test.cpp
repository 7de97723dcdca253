// Mextram netlists run by the simulator program as a user runs them: the "ideal" card's
// operating point against the closed form of the equations, the Gummel slope, the p-type
// mirror, self-heating against its thermal balance, the multiplicity against parallel copies,
// the card levels that reach the kind, and the bad cards and instances with their messages and
// exit codes.
#include "program_run.h"
#include "result_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

using result_files::point;

class mextram_program : public program_run::program {
protected:
    program_run::result simulate(std::string const& name, std::string const& netlist,
                                 std::string const& options = "-o ascii") {
        std::ofstream(dir / (name + ".vlt")) << netlist;
        return run(name + ".vlt " + options);
    }
    point op_of(std::string const& file) {
        point op;
        static_cast<void>(result_files::read_ascii_and_op(dir / file, op));
        return op;
    }
};

// Every temperature factor 1 at 25 C = tnom; negligible Early effect, high injection and
// series resistances, no non-ideal base current, no self-heating.
std::string const csIdeal = "ver=1e6 vef=1e6 ik=1000 ibf=0 re=0.001 rbc=0.001 rbv=0.001 "
                            "rcc=0.001 rcv=0.001 rth=0";

// VCC 5 V through 10 kΩ to the collector, the base held at `vb`.
std::string stage(std::string const& card, double vb, std::string const& instance = "",
                  std::string const& polarity = "npn", double vcc = 5.0,
                  std::string const& level = "504", std::string const& head = "") {
    return "Mextram stage\n" + head + "VCC vcc 0 dc " + std::to_string(vcc) + "\nVB b 0 dc " +
           std::to_string(vb) + "\nRC vcc c 10k\nQ1 c b 0 qm temp=25 " + instance + "\n.model qm " +
           polarity + " level=" + level + " " + card + "\n.OP\n.END\n";
}

// The closed form: IS e^(Vbe/PHIT) over the smoothed base charge (1 + sqrt(1.01))/2.
double ideal_ic(double vb) {
    double const phit = 298.15 / 11604.849869906519;
    return 2.2e-17 * std::exp(vb / phit) / (0.5 * (1.0 + std::sqrt(1.01)));
}

TEST_F(mextram_program, ideal_card_operating_point_against_the_closed_form) {
    auto const r = simulate("ideal", stage(csIdeal, 0.7));
    ASSERT_EQ(r.code, 0) << r.all();
    point const op = op_of("ideal.vlt.ascii.op");
    double const ic = ideal_ic(0.7);
    EXPECT_NEAR(result_files::value(op, "c"), 5.0 - 1e4 * ic, 1e-4 * 1e4 * ic);
    EXPECT_NEAR(result_files::value(op, "q1,ic"), ic, 1e-4 * ic);
    // The base current is IS e^(Vbe/PHIT)/BF (not divided by qB) and the gmin term, less the
    // weak avalanche current that flows from the collector into the base: 2.3e-4 of Ib at
    // Vcb = 4.15 V, inside the tolerance here (the unit test checks IB1 alone to 1e-4).
    double const ib = ic * (0.5 * (1.0 + std::sqrt(1.01))) / 215.0 + 1e-12 * 0.7;
    EXPECT_NEAR(result_files::value(op, "q1,ib"), ib, 5e-4 * ib);
    EXPECT_LT(result_files::value(op, "q1,ib"), ib) << "the avalanche current lowers Ib";
    EXPECT_NEAR(result_files::value(op, "q1,betadc"), ic / ib, 5e-4 * ic / ib);
    double const phit = 298.15 / 11604.849869906519;
    EXPECT_NEAR(result_files::value(op, "q1,gm"), ic / phit, 1e-4 * ic / phit);
    EXPECT_EQ(result_files::value(op, "q1,region"), 1.0);
    // The Gummel slope: a tenth of a volt less base voltage divides Ic by e^(0.1/PHIT).
    auto const low = simulate("low", stage(csIdeal, 0.6));
    ASSERT_EQ(low.code, 0) << low.all();
    point const op_low = op_of("low.vlt.ascii.op");
    double const ratio = result_files::value(op, "q1,ic") / result_files::value(op_low, "q1,ic");
    EXPECT_NEAR(ratio, 49.02281, 49.02281 * 1e-4);
    EXPECT_NEAR(0.1 / std::log10(ratio), 59.158e-3, 1e-6);
}

TEST_F(mextram_program, pnp_twin_negates_the_currents) {
    auto const n = simulate("npn", stage(csIdeal, 0.7));
    auto const p = simulate("pnp", stage(csIdeal, -0.7, "", "pnp", -5.0));
    ASSERT_EQ(n.code, 0) << n.all();
    ASSERT_EQ(p.code, 0) << p.all();
    point const a = op_of("npn.vlt.ascii.op");
    point const b = op_of("pnp.vlt.ascii.op");
    // Every current negated; only the avalanche current differs (the holes' impact
    // ionisation is not the electrons'), by 1.8e-4 of Ib here.
    for (auto const& [signal, tolerance] : std::vector<std::pair<std::string, double>>{
             {"c", 1e-7}, {"q1,ic", 1e-6}, {"q1,ib", 5e-4}}) {
        double const x = result_files::value(a, signal);
        EXPECT_NEAR(result_files::value(b, signal), -x, tolerance * std::fabs(x)) << signal;
    }
    EXPECT_EQ(result_files::value(b, "q1,region"), 1.0);
}

// The thermal node's voltage is the rise: V(dt) = P·RTH with P the dissipated power.
TEST_F(mextram_program, self_heating_balance) {
    std::string const card = "ver=1e6 vef=1e6 ik=1000 ibf=0 re=0.001 rbc=0.001 rbv=0.001 "
                             "rcc=0.001 rcv=0.001";
    std::string const netlist = "Self-heating\nVC c 0 dc 5\nVB b 0 dc 0.808\nQ1 c b 0 qm temp=25\n"
                                ".model qm npn level=504 " +
                                card + "\n.OP\n.END\n";
    auto const r = simulate("heat", netlist);
    ASSERT_EQ(r.code, 0) << r.all();
    point const op = op_of("heat.vlt.ascii.op");
    double const dt = result_files::value(op, "q1.dt");
    double const p = result_files::value(op, "q1,p");
    EXPECT_GT(p, 1e-4);
    EXPECT_NEAR(dt, p * 300.0, 1e-6 * std::max(1.0, dt));
    EXPECT_NEAR(result_files::value(op, "q1,t"), 25.0 + dt, 1e-9);
    auto const cold = simulate("cold", "Cold\nVC c 0 dc 5\nVB b 0 dc 0.808\nQ1 c b 0 qm temp=25 "
                                       "heat=0\n.model qm npn level=504 " +
                                           card + "\n.OP\n.END\n");
    ASSERT_EQ(cold.code, 0) << cold.all();
    point const op_cold = op_of("cold.vlt.ascii.op");
    EXPECT_GT(result_files::value(op, "q1,ic"), result_files::value(op_cold, "q1,ic"));
    EXPECT_EQ(op_cold.values.count("q1.dt"), 0U) << "heat=0: no thermal node";
}

// m = 2 is two devices in parallel.
TEST_F(mextram_program, multiplicity_is_devices_in_parallel) {
    std::string const card = "rth=0 cbeo=1f cbco=2f";
    auto const two = simulate("m2", "M2\nVCC vcc 0 dc 5\nVB b 0 dc 0.75\nRC vcc c 10k\n"
                                    "Q1 c b 0 qm temp=25 m=2\n.model qm npn level=504 " +
                                        card + "\n.OP\n.END\n");
    auto const pair = simulate("pair", "Pair\nVCC vcc 0 dc 5\nVB b 0 dc 0.75\nRC vcc c 10k\n"
                                       "Q1 c b 0 qm temp=25\nQ2 c b 0 qm temp=25\n"
                                       ".model qm npn level=504 " +
                                           card + "\n.OP\n.END\n");
    ASSERT_EQ(two.code, 0) << two.all();
    ASSERT_EQ(pair.code, 0) << pair.all();
    point const a = op_of("m2.vlt.ascii.op");
    point const b = op_of("pair.vlt.ascii.op");
    EXPECT_NEAR(result_files::value(a, "c"), result_files::value(b, "c"), 1e-9);
    EXPECT_NEAR(result_files::value(a, "q1,ic"), 2.0 * result_files::value(b, "q1,ic"),
                1e-9 * std::fabs(result_files::value(a, "q1,ic")));
    EXPECT_NEAR(result_files::value(a, "q1,cbeo"), 2e-15, 1e-27);
}

// The same in a transient with self-heating and charges: the collector of the m = 2 device
// follows the pair's at every point.
TEST_F(mextram_program, multiplicity_in_a_transient) {
    std::string const body = "VCC vcc 0 dc 5\nVB b 0 PULSE(0.6 0.8 10n 10n 10n 40n 100n)\n"
                             "RC vcc c 10k\n";
    std::string const card = ".model qm npn level=504 cbeo=1f cbco=2f\n"
                             ".TRAN 1n 100n\n.PUNCH TRAN V(c)\n.END\n";
    auto const two = simulate("tm2", "M2\n" + body + "Q1 c b 0 qm temp=25 m=2\n" + card);
    auto const pair =
        simulate("tpair", "Pair\n" + body + "Q1 c b 0 qm temp=25\nQ2 c b 0 qm temp=25\n" + card);
    ASSERT_EQ(two.code, 0) << two.all();
    ASSERT_EQ(pair.code, 0) << pair.all();
    auto const a = result_files::read_ascii(dir / "tm2.vlt.ascii.transient");
    auto const b = result_files::read_ascii(dir / "tpair.vlt.ascii.transient");
    ASSERT_GE(a.size(), 50U);
    ASSERT_GE(b.size(), 50U);
    // The pair's V(c) at the time of each point of the m = 2 run, linear between its points.
    auto at = [&](double t) {
        std::size_t k = 1;
        while (k + 1 < b.size() && b[k].x < t) {
            ++k;
        }
        double const t0 = b[k - 1].x, t1 = b[k].x;
        double const v0 = result_files::value(b[k - 1], "c"), v1 = result_files::value(b[k], "c");
        return t1 > t0 ? v0 + (v1 - v0) * (t - t0) / (t1 - t0) : v1;
    };
    double lowest = 5.0;
    for (point const& p : a) {
        double const v = result_files::value(p, "c");
        EXPECT_NEAR(v, at(p.x), 1e-6) << p.x;
        lowest = std::min(lowest, v);
    }
    EXPECT_LT(lowest, 4.0) << "the pulse switches the stage";
}

// The stage driven at the base: at 1 Hz the collector's phasor is -gm/(1/RC + go) with gm and
// go from the operating point (the charges' currents are some 1e-10 of it), and the output
// noise is the collector's shot noise and RC's thermal noise through the same impedance (the
// base-side sources are shorted by VB through milliohms, the device's resistors are milliohms).
TEST_F(mextram_program, small_signal_and_noise_against_the_operating_point) {
    std::string const head = "Stage\nVCC vcc 0 dc 5\nVB b 0 dc 0.7 ac 1\nRC vcc c 10k\n"
                             "Q1 c b 0 qm temp=25\n.model qm npn level=504 " +
                             csIdeal + "\n.OP\n";
    auto const ac = simulate("ac", head + ".AC LIN 1 1 1\n.PUNCH AC V(c)\n.END\n");
    ASSERT_EQ(ac.code, 0) << ac.all();
    point const op = op_of("ac.vlt.ascii.op");
    double const gm = result_files::value(op, "q1,gm");
    double const go = result_files::value(op, "q1,go");
    double const z = 1.0 / (1e-4 + go);
    auto const points = result_files::read_ascii(dir / "ac.vlt.ascii.ac");
    ASSERT_EQ(points.size(), 1U) << ac.all();
    double const re = result_files::value(points[0], "c");
    EXPECT_NEAR(re, -gm * z, 1e-4 * gm * z);
    for (auto const& [name, value] : points[0].values) {
        if (name.find("im") == 0) {
            EXPECT_LT(std::fabs(value), 1e-6 * gm * z) << name;
        }
    }
    auto const nz = simulate(
        "nz", head + ".noise points np 2 10 1k outp=c insrc=vb\n.punch noise onoise\n.END\n");
    ASSERT_EQ(nz.code, 0) << nz.all();
    double const ic = result_files::value(op_of("nz.vlt.ascii.op"), "q1,ic");
    double const density = (3.2043836e-19 * ic + 5.5224904e-23 * 300.15 * 1e-4) * z * z;
    auto const noise = result_files::read_ascii(dir / "nz.vlt.ascii.noise");
    ASSERT_EQ(noise.size(), 2U) << nz.all();
    for (point const& p : noise) {
        double const onoise = result_files::value(p, "onoise");
        EXPECT_NEAR(onoise * onoise, density, 1e-3 * density) << p.x;
    }
}

// m = 2 against two devices over a base-voltage sweep and a temperature sweep (which rescales
// every element at each point).
TEST_F(mextram_program, multiplicity_over_dc_sweeps) {
    std::string const body = "VCC vcc 0 dc 5\nVB b 0 dc 0.7\nRC vcc c 10k\n";
    std::string const card = ".model qm npn level=504 rth=0\n";
    for (char const* sweep : {".DC VB 0.6 0.8 0.1\n", ".DC TEMP -25 125 75\n"}) {
        SCOPED_TRACE(sweep);
        std::string const tail = card + sweep + ".PUNCH DC V(c)\n.END\n";
        auto const two = simulate("dm2", "M2\n" + body + "Q1 c b 0 qm m=2\n" + tail);
        auto const pair = simulate("dpair", "Pair\n" + body + "Q1 c b 0 qm\nQ2 c b 0 qm\n" + tail);
        ASSERT_EQ(two.code, 0) << two.all();
        ASSERT_EQ(pair.code, 0) << pair.all();
        auto const a = result_files::read_ascii(dir / "dm2.vlt.ascii.dc");
        auto const b = result_files::read_ascii(dir / "dpair.vlt.ascii.dc");
        ASSERT_EQ(a.size(), 3U);
        ASSERT_EQ(b.size(), 3U);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(result_files::value(a[k], "c"), result_files::value(b[k], "c"), 1e-9) << k;
        }
        EXPECT_GT(std::fabs(result_files::value(a[0], "c") - result_files::value(a[2], "c")), 0.01)
            << "the sweep moves the stage";
    }
}

TEST_F(mextram_program, card_levels) {
    for (char const* level : {"504", "504v8", "504v11"}) {
        auto const r = simulate("level", stage(csIdeal, 0.7, "", "npn", 5.0, level));
        ASSERT_EQ(r.code, 0) << level << ": " << r.all();
        point const op = op_of("level.vlt.ascii.op");
        EXPECT_NEAR(result_files::value(op, "q1,ic"), ideal_ic(0.7), 1e-4 * ideal_ic(0.7)) << level;
    }
    // "504v10" and the instance code "mx" name the kind "mx504", which no plug-in delivers:
    // the card fails at expansion naming the type; the code's master has no pins, so a device
    // written with its four pins is refused by the parser naming the code.
    auto const r = simulate("v10", stage(csIdeal, 0.7, "", "npn", 5.0, "504v10"));
    EXPECT_EQ(r.code, 22) << r.all();
    EXPECT_NE(r.all().find("Device \"q1\" of type \"mx504\" could not be created: the type is "
                           "not registered (EXPANDER-1)"),
              std::string::npos)
        << r.all();
    for (char const* line : {"NMX1 c b 0 s\n", "NMX1 c b 0 s qm\n"}) {
        auto const mx = simulate("mx", std::string("Code mx\nVC c 0 dc 2\nVB b 0 dc 0.7\n") + line +
                                           ".model qm npn level=504\n.OP\n.END\n");
        EXPECT_EQ(mx.code, 21) << line << mx.all();
        EXPECT_NE(mx.all().find("Too many pins for Nxx device \"mx\" (PARSER-4)"),
                  std::string::npos)
            << line << mx.all();
    }
}

// Each complex pin current of the device is the AC analysis's own current of the source on
// that pin (each pin on its own source, the emitter on ground), with self-heating on (the
// thermal node in the small-signal system) at 1 MHz and at 1 GHz, where the charges carry a
// large part of the current. The two come from different code (the device's rows from its
// cells and the node phasors, the sources' from the branch unknowns of the solved system): they
// agree to round-off, 1e-9 of the largest pin current.
TEST_F(mextram_program, complex_pin_currents_are_the_ac_analysis_currents) {
    auto const r = simulate("cac", "Complex rows\nVC c 0 dc 2 ac 0.3\nVB b 0 dc 0.75 ac 1\n"
                                   "VS s 0 dc 0 ac 0.2\nQ1 c b 0 s qm temp=25\n"
                                   ".model qm npn level=504\n.OP\n.AC POINTS 2 1MEG 1G\n"
                                   ".PUNCH AC I(VC) I(VB) I(VS) I(q1,c) I(q1,b) I(q1,e) I(q1,s)\n"
                                   ".END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const points = result_files::read_ascii(dir / "cac.vlt.ascii.ac");
    ASSERT_EQ(points.size(), 2U) << r.all();
    for (point const& p : points) {
        SCOPED_TRACE(p.x);
        auto z = [&](std::string const& name) {
            return std::complex<double>(result_files::value(p, name),
                                        result_files::value(p, "im(" + name + ")"));
        };
        std::complex<double> const ic = -z("ivc,p");
        std::complex<double> const ib = -z("ivb,p");
        std::complex<double> const is = -z("ivs,p");
        double const scale = std::max({std::abs(ic), std::abs(ib), std::abs(is)});
        EXPECT_GT(std::abs(ib.imag()), 1e-4 * scale) << "the charges carry current";
        for (auto const& [name, want] : std::vector<std::pair<std::string, std::complex<double>>>{
                 {"iq1,c", ic}, {"iq1,b", ib}, {"iq1,s", is}, {"iq1,e", -(ic + ib + is)}}) {
            EXPECT_LT(std::abs(z(name) - want), 1e-9 * scale)
                << name << " " << z(name) << " " << want;
        }
    }
}

TEST_F(mextram_program, bad_input) {
    struct row {
        char const* what;
        std::string netlist;
        std::string options;
        int code;
        std::vector<std::string> ids;
    };
    std::vector<row> const rows = {
        {"rmin",
         stage("re=1e-3 rth=0", 0.7, "", "npn", 5.0, "504", ".options rmin=1e-2\n"),
         "-o ascii",
         23,
         {"DEVICE-19.1"}},
        {"absolute zero",
         "Zero\nVCC vcc 0 dc 5\nVB b 0 dc 0.7\nRC vcc c 10k\nQ1 c b 0 qm temp=-273.15\n.model qm "
         "npn level=504 rth=0\n.OP\n.END\n",
         "-o ascii",
         23,
         {"DEVICE-19"}},
        {"clip error",
         stage("bf=5e-5 rth=0", 0.7),
         "-o ascii",
         23,
         {"MODEL-1", "MODEL-17", "MODEL-16"}},
        // The base checks of the tables' bounds: a reference temperature below the card's
        // bound (0.05 K is still a temperature: a warning, used as given), fewer than one
        // device, a negative area.
        {"tnom", stage("tnom=-273.1 rth=0", 0.7), "-o ascii", 0, {"MODEL-1", "\"tnom\""}},
        {"m", stage("rth=0", 0.7, "m=0.5"), "-o ascii", 22, {"DEVICE-20.2", "m = 0.5"}},
        {"area", stage("rth=0", 0.7, "area=-1"), "-o ascii", 22, {"DEVICE-20.2", "area = -1"}},
        {"noise", stage("rth=0", 0.7, "noise=2"), "-o ascii", 0, {"DEVICE-25"}},
        {"clip warn",
         stage("bf=5e-5 rth=0", 0.7, "", "npn", 5.0, "504", ".options mextram_clip=warn\n"),
         "-o ascii",
         0,
         {"MODEL-1", "MODEL-17", "MODEL-16"}},
    };
    for (row const& r : rows) {
        auto const result = simulate("bad", r.netlist, r.options);
        EXPECT_EQ(result.code, r.code) << r.what << ": " << result.all();
        for (std::string const& id : r.ids) {
            EXPECT_NE(result.all().find(id), std::string::npos) << r.what << ": " << id << "\n"
                                                                << result.all();
        }
    }
}

// Two devices giving different icvbe values on one node pair: the later one is warned of once
// a run, though the set-up gathers the node sets before the analysis gathers them again.
TEST_F(mextram_program, conflicting_initial_voltages_warned_once) {
    auto const result =
        simulate("icvbe", "Two icvbe\nVCC vcc 0 dc 5\nVB b 0 dc 0.7\nRC vcc c 10k\n"
                          "Q1 c b 0 qm temp=25 icvbe=0.7\nQ2 c b 0 qm temp=25 icvbe=0.65\n"
                          ".model qm npn level=504 rth=0\n.OP\n.END\n");
    EXPECT_EQ(result.code, 0) << result.all();
    std::string const all = result.all();
    std::string const warning =
        "The icvbe of 0.65 V given on the mextram q2 differs from the initial voltage already "
        "set between its nodes. (DEVICE-35)";
    std::size_t const first = all.find(warning);
    ASSERT_NE(first, std::string::npos) << all;
    EXPECT_EQ(all.find(warning, first + 1), std::string::npos) << "warned twice:\n" << all;
}

// Transient noise against the small-signal noise of the same stage: the collector's mean square
// about its operating point is the integral of the output noise density over frequency. Each of
// 24 stages (RC 2 kΩ, the base held at 0.7 V, the epilayer's space-charge resistance made small
// so the stage has one pole near 400 MHz) is measured from 20 ns to 105 ns at a constant 10 ps
// step; the mean over the stages scatters by some 1.5 % on the RMS, the allowance is 5 %. The
// device's sources (mostly the collector's shot noise) are 37 % of the integral: without them
// the RMS would be 20 % lower.
TEST_F(mextram_program, transient_noise_against_the_noise_integral) {
    constexpr int csStages = 24;
    auto stages = [&](int count, std::string const& tail) {
        std::ostringstream netlist;
        netlist << "Transient noise\nVCC vcc 0 dc 5\nVB b 0 dc 0.7\n";
        for (int i = 0; i < count; ++i) {
            netlist << "RC" << i << " vcc c" << i << " 2k\nQ" << i << " c" << i
                    << " b 0 qm temp=25\n";
        }
        netlist << ".model qm npn level=504 " << csIdeal << " scrcv=1e-3\n" << tail << ".END\n";
        return netlist.str();
    };
    auto const nz =
        simulate("tnz", stages(1, ".OP\n.NOISE DEC NP=40 START=1k STOP=1t OUTP=c0 INSRC=vb\n"
                                  ".PUNCH NOISE ONOISE\n"));
    ASSERT_EQ(nz.code, 0) << nz.all();
    auto const spectrum = result_files::read_ascii(dir / "tnz.vlt.ascii.noise");
    ASSERT_EQ(spectrum.size(), 361U) << nz.all();
    double integral = 0.0;
    for (std::size_t k = 1; k < spectrum.size(); ++k) {
        double const a = result_files::value(spectrum[k - 1], "onoise");
        double const b = result_files::value(spectrum[k], "onoise");
        integral += 0.5 * (a * a + b * b) * (spectrum[k].x - spectrum[k - 1].x);
    }
    double const vc = result_files::value(op_of("tnz.vlt.ascii.op"), "c0");
    std::ostringstream measures;
    measures << std::setprecision(16);
    for (int i = 0; i < csStages; ++i) {
        measures << ".MEASURE m" << i << " function=rms args={sig=v(c" << i << ")-" << vc
                 << "} trigger_on={at=20n}\n";
    }
    auto const r = simulate(
        "tran_noise", stages(csStages, measures.str() + ".TRAN 10p 105n TRNOISE=1\n"), "-o none");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = program_run::printed_measure_results(r.out);
    ASSERT_EQ(results.size(), static_cast<std::size_t>(csStages)) << r.out;
    double mean_square = 0.0;
    for (int i = 0; i < csStages; ++i) {
        double const rms = results.at("m" + std::to_string(i));
        mean_square += rms * rms / csStages;
    }
    EXPECT_NEAR(std::sqrt(mean_square), std::sqrt(integral), 0.05 * std::sqrt(integral));
}

} // namespace
