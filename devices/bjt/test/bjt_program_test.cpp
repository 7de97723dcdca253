// Transistor netlists run by the simulator program as a user runs them: the common-emitter
// stage against its closed form at DC and in AC, card values swept through global parameters
// and temperature sweeps against runs with the values written out, the multiplicity against
// parallel copies (noise included), a realistic amplifier against ngspice's numbers, and the
// bad cards and instances with their messages and exit codes.
#include "program_run.h"
#include "result_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using result_files::point;

class bjt_program : public program_run::program {
protected:
    // Writes the netlist and runs it with the options; the transcript is both streams.
    program_run::result simulate(std::string const& name, std::string const& netlist,
                                 std::string const& options) {
        std::ofstream(dir / (name + ".vlt")) << netlist;
        return run(name + ".vlt " + options);
    }
    std::vector<point> ascii(std::string const& file) {
        return result_files::read_ascii(dir / file);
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

// VCC 5 V through RC 1 kΩ to the collector, the base held at 0.7 V, the emitter grounded;
// `head` follows the title.
std::string flat_stage(std::string const& card, std::string const& instance = "",
                       std::string const& head = "") {
    return "Flat CE stage\n" + head +
           "VCC vcc 0 dc 5\nVB b 0 dc 0.7 ac 1\nRC vcc c 1k\nQ1 c b 0 qm " + instance +
           "\n.MODEL qm NPN (" + card + ")\n";
}

// The imaginary part of a node's phasor in an ASCII point.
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

std::string const csFlatCard = "is=1e-15 bf=100 br=1 tnom=27";

TEST_F(bjt_program, flat_stage_operating_point_and_gain_against_the_closed_form) {
    auto const r = simulate(
        "flat", flat_stage(csFlatCard) + ".OP\n.AC DEC 1 1 1G\n.PUNCH AC V(c)\n.END\n", "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(r.all().find("Could not find plug-in: devpack_bjt.so"), std::string::npos) << r.all();
    point const op = op_of("flat.vlt.ascii.op");
    // Ic = ibe - ibc - ibc/br with ibe = is (e^(0.7/vt) - 1) + gmin 0.7 and the reverse
    // junction's ibc = is (e^(vbc/vt) - 1) + gmin vbc; V(c) = 5 - 1k Ic.
    double const vt = thermal_voltage();
    double const vc = result_files::value(op, "c");
    double const vbc = 0.7 - vc;
    double const ibe = 1e-15 * std::expm1(0.7 / vt) + 1e-12 * 0.7;
    double const ibc = 1e-15 * std::expm1(vbc / vt) + 1e-12 * vbc;
    EXPECT_NEAR(vc, 5.0 - 1000.0 * (ibe - 2.0 * ibc), 1e-9);
    EXPECT_NEAR(vc, 4.432531647, 1e-9 * 4.432531647);
    EXPECT_NEAR(result_files::value(op, "q1,ic"), 5.674683528e-4, 1e-9 * 5.674683528e-4);
    EXPECT_NEAR(result_files::value(op, "q1,ic"), (5.0 - vc) / 1000.0, 1e-12);
    EXPECT_NEAR(result_files::value(op, "q1,ib"), ibe / 100.0 + ibc, 1e-9 * ibe / 100.0);
    // gm = gbe - go, go = gbc, gmu = gbc: the small-signal collector current into RC.
    double const gbe = 1e-15 * std::exp(0.7 / vt) / vt + 1e-12;
    double const gbc = 1e-15 * std::exp(vbc / vt) / vt + 1e-12;
    double const gm = gbe - gbc;
    EXPECT_NEAR(result_files::value(op, "q1,gm"), gm, 1e-9 * gm);
    EXPECT_NEAR(gm, 2.1940313e-2, 5e-10);
    double const gain_closed = -(gm - gbc) / (1e-3 + 2.0 * gbc);
    // No capacitance: the same gain at every frequency.
    auto const ac = result_files::read_ascii(dir / "flat.vlt.ascii.ac");
    ASSERT_GE(ac.size(), 9U);
    for (point const& p : ac) {
        std::complex<double> const gain(result_files::value(p, "c"), imaginary(p, "c"));
        EXPECT_NEAR(gain.real(), gain_closed, 1e-9 * 21.9403130) << p.x;
        EXPECT_NEAR(gain.real(), -21.9403130, 5e-8) << p.x; // as given, to 9 digits
        EXPECT_NEAR(gain.imag(), 0.0, 1e-12) << p.x;
        EXPECT_NEAR(20.0 * std::log10(std::abs(gain)), 26.824856, 1e-6) << p.x;
        EXPECT_NEAR(std::abs(std::arg(gain)) * 180.0 / std::numbers::pi, 180.0, 1e-9) << p.x;
    }
}

// The p-type stage, all sources reversed: every voltage and current negated.
TEST_F(bjt_program, p_type_stage_mirrors_the_n_type) {
    auto const n = simulate("npn", flat_stage(csFlatCard) + ".OP\n.END\n", "-o ascii");
    std::string const pnp = "Flat PNP stage\nVCC vcc 0 dc -5\nVB b 0 dc -0.7\nRC vcc c 1k\nQ1 c b "
                            "0 qm\n.MODEL qm PNP (" +
                            csFlatCard + ")\n.OP\n.END\n";
    auto const p = simulate("pnp", pnp, "-o ascii");
    ASSERT_EQ(n.code, 0) << n.all();
    ASSERT_EQ(p.code, 0) << p.all();
    point const a = op_of("npn.vlt.ascii.op");
    point const b = op_of("pnp.vlt.ascii.op");
    for (char const* signal : {"c", "q1,ic", "q1,ib", "q1,vbe", "q1,vce", "q1,p"}) {
        double const sign = std::string(signal) == "q1,p" ? 1.0 : -1.0;
        EXPECT_NEAR(result_files::value(a, signal), sign * result_files::value(b, signal), 1e-12)
            << signal;
    }
    for (char const* signal : {"q1,gm", "q1,rbe", "q1,cbe"}) {
        EXPECT_NEAR(result_files::value(a, signal), result_files::value(b, signal), 1e-12)
            << signal;
    }
}

// Excess phase: in AC the transconductance turns by theta = 2 pi f ptf tf (ptf in radians
// here), (gm + go) e^(-j theta) - go in place of gm; without capacitances between the fixed
// base and the collector nothing else moves V(c).
TEST_F(bjt_program, excess_phase_turns_the_transconductance) {
    auto const r = simulate("ptf",
                            flat_stage(csFlatCard + " ptf=30 tf=1n") +
                                ".OP\n.AC DEC 1 1k 1G\n.PUNCH AC V(c)\n.END\n",
                            "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    point const op = op_of("ptf.vlt.ascii.op");
    double const vt = thermal_voltage();
    double const vbc = 0.7 - result_files::value(op, "c");
    double const gbe = 1e-15 * std::exp(0.7 / vt) / vt + 1e-12;
    double const gbc = 1e-15 * std::exp(vbc / vt) / vt + 1e-12;
    double const go = gbc;
    double const gm = gbe - go;
    auto const ac = ascii("ptf.vlt.ascii.ac");
    ASSERT_GE(ac.size(), 7U);
    for (point const& p : ac) {
        double const theta = 2.0 * std::numbers::pi * p.x * 30.0 * std::numbers::pi / 180.0 * 1e-9;
        std::complex<double> const g = (gm + go) * std::exp(std::complex<double>(0.0, -theta)) - go;
        std::complex<double> const want = -(g - gbc) / (1e-3 + go + gbc);
        std::complex<double> const got(result_files::value(p, "c"), imaginary(p, "c"));
        EXPECT_LT(std::abs(got - want), 1e-9 * std::abs(want))
            << p.x << ": " << got << " against " << want;
    }
}

// The terminal currents the transistor reports in a transient, capacitor currents included,
// are those 0 V sources in its collector and emitter leads measure, also while the
// capacitances charge (constant ones, mj = 0, so that the device's capacitor currents and the
// engine's charge derivatives are the same numbers). The Newton tolerances are tightened: the
// reported currents are those of the last evaluation, one Newton update short of the solution.
TEST_F(bjt_program, transient_terminal_currents_close_the_loop) {
    auto const r =
        simulate("tran",
                 "Switched stage\nVCC vcc 0 dc 5\nVM vcc m dc 0\nRC m c 1k\nVB bb 0 PULSE(0 0.8 1u "
                 "1u 1u 4u 10u)\n"
                 "VE ee 0 dc 0\nRB bb b 2k\nQ1 c b ee qm\n"
                 ".MODEL qm NPN (is=1e-15 bf=100 br=1 cjc=10p mjc=0 cje=5p mje=0 tnom=27)\n"
                 ".options reltol=1e-7 vabstol=1e-10 iabstol=1e-15\n.TRAN 20n 10u stepctrl=const\n"
                 ".PUNCH TRAN I(vm) I(ve) I(q1,c) I(q1,e)\n.END\n",
                 "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const points = ascii("tran.vlt.ascii.transient");
    ASSERT_GE(points.size(), 500U) << r.all();
    double lowest = 0.0;
    for (point const& p : points) {
        double const collector = result_files::value(p, "iq1,c");
        EXPECT_NEAR(collector, result_files::value(p, "ivm,p"), 1e-9) << p.x;
        // The emitter current leaves the emitter into VE.
        EXPECT_NEAR(-result_files::value(p, "iq1,e"), result_files::value(p, "ive,p"), 1e-9) << p.x;
        lowest = std::min(lowest, collector);
    }
    // While the base rises and the transistor is still off, the collector carries the
    // base-collector capacitance's current alone, out of the collector.
    EXPECT_LT(lowest, -1e-6);
}

// The Early voltage through a global parameter: each point is the card written out with that
// value (the first value must not stay in the device, the closed forms differ by 21 mV).
TEST_F(bjt_program, card_value_swept_through_a_global_parameter) {
    auto const swept =
        simulate("vax",
                 flat_stage("is=1e-15 bf=100 br=1 tnom=27 va={vax}", "", ".param vax=50\n") +
                     ".DC vax POINTS 2 50 100\n.PUNCH DC V(c)\n.END\n",
                 "-o ascii");
    ASSERT_EQ(swept.code, 0) << swept.all();
    auto const points = ascii("vax.vlt.ascii.dc");
    ASSERT_EQ(points.size(), 2U) << swept.all();
    double const closed[] = {4.3906452, 4.4114702};
    for (std::size_t k = 0; k < 2; ++k) {
        double const va = k == 0 ? 50.0 : 100.0;
        EXPECT_NEAR(result_files::value(points[k], "c"), closed[k], 1e-7) << va;
        std::string const name = "va" + std::to_string(k);
        auto const fixed = simulate(
            name,
            flat_stage("is=1e-15 bf=100 br=1 tnom=27 va=" + std::to_string(va)) + ".OP\n.END\n",
            "-o ascii");
        ASSERT_EQ(fixed.code, 0) << fixed.all();
        EXPECT_NEAR(result_files::value(points[k], "c"),
                    result_files::value(op_of(name + ".vlt.ascii.op"), "c"), 1e-9)
            << va;
    }
}

TEST_F(bjt_program, temperature_sweep_equals_runs_at_each_temperature) {
    std::string const card = "is=1e-15 bf=100 br=1 tnom=27 rb=20 rc=3 re=1 xtb=1.5";
    auto const swept =
        simulate("tsweep", flat_stage(card) + ".DC TEMP POINTS 2 27 127\n.PUNCH DC V(c)\n.END\n",
                 "-o ascii");
    ASSERT_EQ(swept.code, 0) << swept.all();
    auto const points = ascii("tsweep.vlt.ascii.dc");
    ASSERT_EQ(points.size(), 2U) << swept.all();
    for (std::size_t k = 0; k < 2; ++k) {
        int const celsius = k == 0 ? 27 : 127;
        std::string const name = "t" + std::to_string(celsius);
        auto const fixed =
            simulate(name, flat_stage(card) + ".TEMP " + std::to_string(celsius) + "\n.OP\n.END\n",
                     "-o ascii");
        ASSERT_EQ(fixed.code, 0) << fixed.all();
        EXPECT_NEAR(result_files::value(points[k], "c"),
                    result_files::value(op_of(name + ".vlt.ascii.op"), "c"), 1e-9)
            << celsius;
    }
    EXPECT_GT(std::fabs(result_files::value(points[0], "c") - result_files::value(points[1], "c")),
              0.1);
}

// m = 2 as two transistors in parallel: operating point, a temperature sweep (which rescales
// the series conductances at each point) and noise, whose flicker term is not linear in I.
TEST_F(bjt_program, multiplicity_two_equals_two_copies) {
    std::string const card =
        "is=1e-15 bf=100 br=1 tnom=27 rb=50 rc=5 re=2 kf=1e-12 af=2 cje=1p cjc=0.5p";
    std::string const head =
        "Stage\nVCC vcc 0 dc 5\nVB bb 0 dc 0.75 ac 1\nRB bb b 1k\nRC vcc c 1k\n";
    std::string const tail = ".MODEL qm NPN (" + card + ")\n";
    std::string const m2 = head + "Q1 c b 0 qm m=2\n" + tail;
    std::string const two = head + "Q1 c b 0 qm\nQ2 c b 0 qm\n" + tail;
    std::string const analyses = ".DC TEMP POINTS 2 27 77\n.PUNCH DC V(c)\n.END\n";
    ASSERT_EQ(simulate("m2t", m2 + analyses, "-o ascii").code, 0);
    ASSERT_EQ(simulate("twot", two + analyses, "-o ascii").code, 0);
    auto const a = ascii("m2t.vlt.ascii.dc");
    auto const b = ascii("twot.vlt.ascii.dc");
    ASSERT_EQ(a.size(), 2U);
    ASSERT_EQ(b.size(), 2U);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(result_files::value(a[k], "c"), result_files::value(b[k], "c"), 1e-10) << k;
    }
    std::string const noise =
        ".NOISE DEC NP=2 START=10 STOP=100k OUTP=c INSRC=vb\n.PUNCH NOISE onoise\n.END\n";
    auto const nm = simulate("m2n", m2 + noise, "-o ascii");
    auto const nt = simulate("twon", two + noise, "-o ascii");
    ASSERT_EQ(nm.code, 0) << nm.all();
    ASSERT_EQ(nt.code, 0) << nt.all();
    auto const x = ascii("m2n.vlt.ascii.noise");
    auto const y = ascii("twon.vlt.ascii.noise");
    ASSERT_EQ(x.size(), y.size());
    ASSERT_GE(x.size(), 8U);
    for (std::size_t k = 0; k < x.size(); ++k) {
        double const want = result_files::value(y[k], "onoise");
        EXPECT_NEAR(result_files::value(x[k], "onoise"), want, 1e-9 * want) << x[k].x;
    }
}

// Every noise source of the transistor against the small-signal circuit it sits in: a stage
// fed through RB 10k, with rb 200 (an internal base node), no capacitance. The sources
// (4kT g of RB, rb, RC; shot noise 2q|cb| from b' and 2q|cc| from c; flicker kf |cb|^af / f
// from b') reach V(c) through the nodal impedances of (b, b', c); the conductances are the
// operating point's (gmu, some 1e-12 S beside RC's 1e-3, is taken as go). NOISE = 0 leaves
// the resistors' noise alone.
TEST_F(bjt_program, noise_sources_against_the_small_signal_circuit) {
    for (bool const quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "noise=0" : "noise=1");
        std::string const name = quiet ? "nzq" : "nz";
        auto const r = simulate(
            name,
            "Noise\nVCC vcc 0 dc 5\nVB bb 0 dc 0.8 ac 1\nRB bb b 10k\nRC vcc c 1k\nQ1 c b 0 "
            "qm" +
                std::string(quiet ? " noise=0" : "") +
                "\n.MODEL qm NPN (is=1e-15 bf=100 br=1 rb=200 kf=1e-12 af=1.5 tnom=27)\n"
                ".OP\n.noise points np 2 10 1k outp=c insrc=vb\n.punch noise onoise\n.END\n",
            "-o ascii");
        ASSERT_EQ(r.code, 0) << r.all();
        point const op = op_of(name + ".vlt.ascii.op");
        double const gm = result_files::value(op, "q1,gm");
        double const gpi = 1.0 / result_files::value(op, "q1,rbe");
        double const go = 1.0 / result_files::value(op, "q1,ro");
        double const gx = 1.0 / result_files::value(op, "q1,rx");
        double const cb = result_files::value(op, "q1,ib");
        double const cc = result_files::value(op, "q1,ic");
        double const gmu = go;
        double const grb = 1e-4;
        double const grc = 1e-3;
        // Row c of the inverse of the nodal matrix over (b, b', c), by cofactors.
        double const y[3][3] = {
            {grb + gx, -gx, 0.0}, {-gx, gx + gpi + gmu, -gmu}, {0.0, gm - gmu, grc + go + gmu}};
        auto const minor = [&y](int i, int j) {
            int const r0 = i == 0 ? 1 : 0;
            int const r1 = i == 2 ? 1 : 2;
            int const c0 = j == 0 ? 1 : 0;
            int const c1 = j == 2 ? 1 : 2;
            return y[r0][c0] * y[r1][c1] - y[r0][c1] * y[r1][c0];
        };
        double const det = y[0][0] * minor(0, 0) - y[0][1] * minor(0, 1) + y[0][2] * minor(0, 2);
        double z[3]; // z[x]: V(c) per unit current into node x
        for (int x = 0; x < 3; ++x) {
            z[x] = ((x + 2) % 2 == 0 ? 1.0 : -1.0) * minor(x, 2) / det;
        }
        double const four_kt = 5.5224904e-23 * 300.15;
        double const two_q = 3.2043836e-19;
        auto const points = ascii(name + ".vlt.ascii.noise");
        ASSERT_EQ(points.size(), 2U) << r.all();
        for (point const& p : points) {
            double density = four_kt * (grb * z[0] * z[0] + grc * z[2] * z[2]);
            if (!quiet) {
                density += four_kt * gx * (z[0] - z[1]) * (z[0] - z[1]) +
                           (two_q * cb + 1e-12 * std::pow(cb, 1.5) / p.x) * z[1] * z[1] +
                           two_q * cc * z[2] * z[2];
            }
            double const onoise = result_files::value(p, "onoise");
            EXPECT_NEAR(onoise * onoise, density, 1e-6 * density) << p.x;
        }
    }
}

// A divider-biased stage with a bypassed emitter resistor, series resistances, Early voltage
// and charges, against ngspice run on the same circuit (data/ce_amplifier.sh writes its
// numbers; ngspice's temperature is set so that its thermal voltage equals ours).
TEST_F(bjt_program, realistic_amplifier_against_ngspice) {
    std::ifstream reference(fs::path(OSPREY_SOURCE_ROOT) /
                            "devices/bjt/test/data/ce_amplifier_ngspice.txt");
    ASSERT_TRUE(reference.good());
    std::map<std::string, double> volts;
    std::vector<std::pair<double, double>> decibels;
    for (std::string line; std::getline(reference, line);) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "v") {
            std::string node;
            double value = 0.0;
            fields >> node >> value;
            volts[node] = value;
        } else if (kind == "ac") {
            double f = 0.0;
            double db = 0.0;
            fields >> f >> db;
            decibels.emplace_back(f, db);
        }
    }
    ASSERT_EQ(volts.size(), 4U);
    ASSERT_GE(decibels.size(), 40U);
    std::ifstream netlist(fs::path(OSPREY_SOURCE_ROOT) / "devices/bjt/test/data/ce_amplifier.vlt");
    std::stringstream text;
    text << netlist.rdbuf();
    auto const r = simulate("amp", text.str(), "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    point const op = op_of("amp.vlt.ascii.op");
    for (auto const& [node, v] : volts) {
        EXPECT_NEAR(result_files::value(op, node), v, 1e-6) << node;
    }
    auto const ac = ascii("amp.vlt.ascii.ac");
    ASSERT_EQ(ac.size(), decibels.size());
    for (std::size_t k = 0; k < ac.size(); ++k) {
        ASSERT_NEAR(ac[k].x, decibels[k].first, 1e-6 * decibels[k].first);
        if (ac[k].x >= 1e9) {
            continue;
        }
        std::complex<double> const g(result_files::value(ac[k], "out"), imaginary(ac[k], "out"));
        EXPECT_NEAR(20.0 * std::log10(std::abs(g)), decibels[k].second, 1e-3) << ac[k].x;
    }
}

TEST_F(bjt_program, bad_cards_and_instances) {
    struct row {
        char const* name;
        char const* instance;
        char const* card;
        char const* options;
        int exit_code;
        std::vector<char const*> messages; // in this order
    };
    row const rows[] = {
        {"fc", "", "fc=0.96", "", 22, {"FC = 0.96 is > 0.95. (DEVICE-26)"}},
        {"fcround", "", "fc=0.9500004", "", 0, {}},
        {"mje", "", "mje=0.95", "", 22, {"MJE = 0.95 is > 0.9. (DEVICE-26)"}},
        {"ptf", "", "ptf=30 tf=0", "", 22, {"(BJT-2)"}},
        {"rbm", "", "rb=10 rbm=20", "", 22, {"RB = 10 is < RBM. (DEVICE-26)"}},
        {"vcemax", "", "vcemax=-40", "", 0, {"(BJT-3)"}},
        {"nf", "", "nf=0", "", 22, {"NF = 0 is <= 0.0. (DEVICE-26)"}},
        {"ise", "", "is=0 ise=1e-14", "", 22, {"IS = 0 is <= 0.0. (DEVICE-26)"}},
        {"temp", "temp=-280", "", "", 23, {"TEMP", "(DEVICE-19)"}},
        {"trise", "trise=-400", "", "", 23, {"TEMP", "(DEVICE-19)"}},
        {"rmin", "area=10", "rb=1", ".options rmin=0.5\n", 23, {"RB/AREA", "(DEVICE-19.1)"}},
        {"area", "area=0", "", "", 22, {"(DEVICE-20.2)"}},
        {"noise", "noise=7", "", "", 22, {"(DEVICE-20.2)"}},
        {"several",
         "",
         "eg=0.05 fc=0.97 nr=0",
         "",
         22,
         {"EG = 0.05 is < 0.1. (DEVICE-26)", "FC = 0.97 is > 0.95. (DEVICE-26)",
          "NR = 0 is <= 0.0. (DEVICE-26)"}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        std::string const netlist =
            flat_stage(std::string("tnom=27 ") + r.card, r.instance, r.options) + ".OP\n.END\n";
        auto const got = simulate(r.name, netlist, "-o none");
        EXPECT_EQ(got.code, r.exit_code) << got.all();
        std::size_t at = 0;
        for (char const* m : r.messages) {
            std::size_t const found = got.all().find(m, at);
            EXPECT_NE(found, std::string::npos) << m << "\n" << got.all();
            at = found == std::string::npos ? at : found;
        }
        EXPECT_FALSE(osprey::testing::prints_nan(got.all()));
    }
}

} // namespace
