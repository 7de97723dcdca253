// Level 1 noise in netlists run by the simulator program: a common-source stage against ngspice
// run as a black box on the same circuit, the noise switch against the closed form of the
// load resistor's noise alone, the channel's sources by nlev against their closed forms,
// drain and source exchanged against the device the right way
// round, m = 2 against two parallel copies, and the channel's random current of a transient
// noise run against the mean square it gives the drain node.
#include "program_run.h"
#include "result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using result_files::point;

class mos1_noise_program : public program_run::program {
protected:
    program_run::result simulate(std::string const& name, std::string const& netlist) {
        std::ofstream(dir / (name + ".vlt")) << netlist;
        return run(name + ".vlt -o ascii");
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

// The stage: VDD 5 V through RL 20k to the drain, the gate at 1.2 V, rd 100, rs 50, W/L 10/2.
std::string stage(std::string const& card, std::string const& devices) {
    return "CS stage\nVDD vdd 0 dc 5\nVG g 0 dc 1.2 ac 1\nRL vdd d 20k\n" + devices +
           ".MODEL nch NMOS (level=1 vto=0.7 kp=20u lambda=0.02 " + card + ")\n";
}

// ngspice-39, batch mode, on this netlist (its level 1 MOSFET takes meters):
//
//   level 1 common-source stage noise
//   VDD vdd 0 dc 5
//   VG g 0 dc 1.2 ac 1
//   RL vdd d 20k
//   M1 d g 0 0 nch w=10u l=2u
//   .model nch nmos level=1 vto=0.7 kp=20u lambda=0.02 rd=100 rs=50 tox=2e-8 kf=1e-28 af=1.2
//   .control
//   set numdgt=10
//   op
//   print v(d) @m1[id] @m1[gm] @m1[gds]
//   noise v(d) VG dec 1 10 1meg
//   setplot noise1
//   print onoise_spectrum
//   .endc
//   .end
//
// gave V(d) 4.7271206922 V, id 1.3643965391e-5 A and the onoise below (V/sqrt(Hz)); without
// kf it gave 2.3813834664e-8 at every frequency. ngspice's level 1 flicker density is
// kf·id^af / (f·W·Leff·Cox²) (found by varying W, L and tox); this model's nlev 1 law is
// kf·id^af / (f·W·Leff·Cox), so the card here takes kf / Cox with Cox = 3.45314379969e-11 /
// tox, both programs using the same oxide permittivity. The thermal parts (4kT/R of RL, rd,
// rs and (8/3)kT·gm of the channel) need no mapping. Tolerance 5e-5 of onoise (measured: within
// 6e-6): the two programs' Boltzmann constants differ by 2e-5 in the densities.
TEST_F(mos1_noise_program, common_source_stage_against_ngspice) {
    double const cox = 3.45314379969e-11 / 2e-8;
    std::ostringstream kf;
    kf << std::setprecision(17) << 1e-28 / cox;
    auto const r = simulate("cs", stage("rd=100 rs=50 tox=2e-8 nlev=1 af=1.2 kf=" + kf.str(),
                                        "M1 d g 0 0 nch w=10 l=2\n") +
                                      ".OP\n.NOISE DEC NP=1 START=10 STOP=1meg OUTP=d "
                                      "INSRC=vg\n.PUNCH NOISE onoise\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    point const op = op_of("cs.vlt.ascii.op");
    EXPECT_NEAR(result_files::value(op, "d"), 4.7271206922, 1e-6);
    struct sample {
        double frequency;
        double onoise;
    } const ngspice[] = {
        {10.0, 9.7935570012e-06}, {100.0, 3.0970770514e-06}, {1e3, 9.7964228935e-07},
        {1e4, 3.1061276593e-07},  {1e5, 1.0078897700e-07},   {1e6, 3.9067001904e-08},
    };
    auto const points = ascii("cs.vlt.ascii.noise");
    ASSERT_EQ(points.size(), std::size(ngspice)) << r.all();
    for (std::size_t k = 0; k < points.size(); ++k) {
        EXPECT_NEAR(points[k].x, ngspice[k].frequency, 1e-9 * ngspice[k].frequency);
        EXPECT_NEAR(result_files::value(points[k], "onoise"), ngspice[k].onoise,
                    5e-5 * ngspice[k].onoise)
            << points[k].x;
    }
}

// noise=0 silences the transistor: the output noise is the load's 4kT/RL through RL in
// parallel with the channel's output conductance (no series resistances here).
TEST_F(mos1_noise_program, noise_switch_leaves_the_load_alone) {
    auto const r = simulate("quiet", stage("kf=1e-25", "M1 d g 0 0 nch w=10 l=2 noise=0\n") +
                                         ".OP\n.NOISE DEC NP=1 START=10 STOP=1k OUTP=d "
                                         "INSRC=vg\n.PUNCH NOISE onoise\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    point const op = op_of("quiet.vlt.ascii.op");
    double const gds = result_files::value(op, "m1,gds");
    double const gl = 1.0 / 20e3;
    double const z = 1.0 / (gl + gds);
    double const density = 5.5224904e-23 * 300.15 * gl * z * z;
    auto const points = ascii("quiet.vlt.ascii.noise");
    ASSERT_EQ(points.size(), 3U) << r.all();
    for (point const& p : points) {
        double const onoise = result_files::value(p, "onoise");
        EXPECT_NEAR(onoise * onoise, density, 1e-6 * density) << p.x;
    }
}

// The channel's sources in a run against their closed forms, from the operating point's gm, id
// and gds (no series resistances, is = 0): the output is z = 1/(1/RL + gds) per unit current
// between drain and ground, and RL adds 4kT/RL. W/Leff = 10/2 µm, Cox = eps_ox/tox.
//   nlev 0: (8/3)kT·gm, flicker kf·id^af / (Leff²·Cox·f);
//   nlev 3: (8/3)kT·kp·(W/Leff)·vgst·gdsnoi in saturation (vgst = 1.2 - 0.7), flicker
//           kf·gm² / (Leff·W·Cox·f^af).
TEST_F(mos1_noise_program, channel_sources_against_their_closed_forms) {
    double const four_kt = 5.5224904e-23 * 300.15;
    double const cox = 3.45314379969e-11 / 2e-8;
    double const w = 10e-6;
    double const l = 2e-6;
    double const kf = 1e-25;
    double const af = 1.4;
    for (int const nlev : {0, 3}) {
        SCOPED_TRACE(nlev);
        std::string const name = "nlev" + std::to_string(nlev);
        auto const r = simulate(
            name, stage("is=0 tox=2e-8 kf=1e-25 af=1.4 gdsnoi=2 nlev=" + std::to_string(nlev),
                        "M1 d g 0 0 nch w=10 l=2\n") +
                      ".OP\n.NOISE DEC NP=1 START=10 STOP=100k OUTP=d INSRC=vg\n"
                      ".PUNCH NOISE onoise\n.END\n");
        ASSERT_EQ(r.code, 0) << r.all();
        point const op = op_of(name + ".vlt.ascii.op");
        double const gm = result_files::value(op, "m1,gm");
        double const id = result_files::value(op, "m1,id");
        double const gds = result_files::value(op, "m1,gds");
        EXPECT_EQ(result_files::value(op, "m1,region"), 2.0) << "saturation";
        double const gl = 1.0 / 20e3;
        double const z = 1.0 / (gl + gds);
        double const channel = nlev == 3 ? (2.0 / 3.0) * four_kt * 20e-6 * (w / l) * 0.5 * 2.0
                                         : (2.0 / 3.0) * four_kt * gm;
        auto const points = ascii(name + ".vlt.ascii.noise");
        ASSERT_EQ(points.size(), 5U) << r.all();
        for (point const& p : points) {
            double const flicker = nlev == 3 ? kf * gm * gm / (l * w * cox * std::pow(p.x, af))
                                             : kf * std::pow(id, af) / (l * l * cox * p.x);
            double const density = (four_kt * gl + channel + flicker) * z * z;
            double const onoise = result_files::value(p, "onoise");
            EXPECT_NEAR(onoise * onoise, density, 1e-6 * density) << p.x;
        }
    }
}

// Drain and source exchanged (rd = rs, so the circuit is the same): the device runs in inverse
// mode, and every node voltage, the output noise (channel thermal and flicker noise included)
// and the transconductance and output conductance it reports are those of the device the right
// way round; its drain current is the negative of the other's (is = 0: no junction current,
// which the drain pin carries in one case and the source pin in the other).
TEST_F(mos1_noise_program, drain_and_source_exchanged) {
    std::string const card = "rd=50 rs=50 tox=2e-8 kf=1e-26 af=1.3 is=0";
    std::string const tail = ".OP\n.NOISE DEC NP=1 START=10 STOP=100k OUTP=d INSRC=vg\n"
                             ".PUNCH NOISE onoise\n.END\n";
    auto const a = simulate("normal", stage(card, "M1 d g 0 0 nch w=10 l=2\n") + tail);
    auto const b = simulate("swapped", stage(card, "M1 0 g d 0 nch w=10 l=2\n") + tail);
    ASSERT_EQ(a.code, 0) << a.all();
    ASSERT_EQ(b.code, 0) << b.all();
    point const x = op_of("normal.vlt.ascii.op");
    point const y = op_of("swapped.vlt.ascii.op");
    EXPECT_NEAR(result_files::value(y, "d"), result_files::value(x, "d"), 1e-12);
    for (char const* name : {"m1,gm", "m1,gds"}) {
        double const want = result_files::value(x, name);
        EXPECT_GT(want, 0.0) << name;
        EXPECT_NEAR(result_files::value(y, name), want, 1e-9 * want) << name;
    }
    double const id = result_files::value(x, "m1,id");
    EXPECT_GT(id, 0.0);
    EXPECT_NEAR(result_files::value(y, "m1,id"), -id, 1e-9 * id);
    auto const u = ascii("normal.vlt.ascii.noise");
    auto const v = ascii("swapped.vlt.ascii.noise");
    ASSERT_EQ(u.size(), 5U);
    ASSERT_EQ(v.size(), u.size());
    for (std::size_t k = 0; k < u.size(); ++k) {
        double const want = result_files::value(u[k], "onoise");
        EXPECT_NEAR(result_files::value(v[k], "onoise"), want, 1e-9 * want) << u[k].x;
    }
}

// m = 2 is two transistors in parallel, flicker (nonlinear in the current) included.
TEST_F(mos1_noise_program, multiplicity_two_equals_two_copies) {
    std::string const card = "rd=100 rs=50 tox=2e-8 kf=1e-26 af=1.3 nlev=0";
    std::string const tail =
        ".NOISE DEC NP=2 START=10 STOP=100k OUTP=d INSRC=vg\n.PUNCH NOISE onoise\n.END\n";
    auto const a = simulate("m2", stage(card, "M1 d g 0 0 nch w=10 l=2 m=2\n") + tail);
    auto const b = simulate("two", stage(card, "M1 d g 0 0 nch w=10 l=2\n"
                                               "M2 d g 0 0 nch w=10 l=2\n") +
                                       tail);
    ASSERT_EQ(a.code, 0) << a.all();
    ASSERT_EQ(b.code, 0) << b.all();
    auto const x = ascii("m2.vlt.ascii.noise");
    auto const y = ascii("two.vlt.ascii.noise");
    ASSERT_EQ(x.size(), y.size());
    ASSERT_GE(x.size(), 8U);
    for (std::size_t k = 0; k < x.size(); ++k) {
        double const want = result_files::value(y[k], "onoise");
        EXPECT_NEAR(result_files::value(x[k], "onoise"), want, 1e-9 * want) << x[k].x;
    }
}

// Transient noise: stages of a transistor in saturation (W/L 20/1, the gate at 1 V) under a
// load RL = 100k with C = 10 fF on the drain. The drain node sees the current densities
// 4kT/RL of the load and 4kT(2/3)gm of the channel through z = 1/(1/RL + gds) in parallel
// with C, so its mean square is kT z (1/RL + (2/3)gm)/C (2.0 mV RMS); with the transistor's
// noise off it is kT z/(RL C) (0.63 mV), so the channel's share is about nine tenths. Each
// RMS is of the drain against a quiet stage's drain (the same DC, no noise), from 5 ns on over
// 20000 steps of 10 ps, a hundredth of the time constant z C: as for the RC nodes of the
// program's own test, the mean over 40 stages scatters by about 0.8 % of the RMS; the allowance
// is 4 %.
TEST_F(mos1_noise_program, transient_noise_of_the_channel) {
    constexpr int csStages = 40;
    std::string netlist = "transient noise\nVDD vdd 0 dc 5\nVG g 0 dc 1\n"
                          "RLref vdd ref 100k noise=0\nCref ref 0 10f\n"
                          "Mref ref g 0 0 nch w=20 l=1 noise=0\n";
    for (char const* group : {"n", "q"}) {
        std::string const extra = group == std::string("q") ? " noise=0" : "";
        for (int i = 0; i < csStages; ++i) {
            std::string const d = group + std::to_string(i);
            netlist += "RL" + d + " vdd " + d + " 100k\nC" + d + " " + d + " 0 10f\nM" + d + " " +
                       d + " g 0 0 nch w=20 l=1" + extra + "\n.MEASURE " + d +
                       " function=rms args={sig=v(" + d + ")-v(ref)} trigger_on={at=5n}\n";
        }
    }
    netlist += ".MODEL nch NMOS (level=1 vto=0.7 kp=20u lambda=0.02 tnom=27)\n"
               ".TRAN 10p 205n TRNOISE=1\n.PUNCH TRAN V(ref)\n.END\n";
    auto const r = simulate("trnoise", netlist);
    ASSERT_EQ(r.code, 0) << r.all();
    // The transient's operating point, in the header of its results.
    point op;
    static_cast<void>(result_files::read_ascii_and_op(dir / "trnoise.vlt.ascii.transient", op));
    EXPECT_EQ(result_files::value(op, "mref,region"), 2.0) << "saturation";
    double const gm = result_files::value(op, "mref,gm");
    double const gds = result_files::value(op, "mref,gds");
    double const kt = 5.5224904e-23 / 4.0 * 300.15;
    double const gl = 1.0 / 100e3;
    double const z = 1.0 / (gl + gds);
    double const c = 10e-15;
    auto const results = program_run::printed_measure_results(r.out);
    ASSERT_EQ(results.size(), 2U * csStages) << r.out;
    struct row {
        char const* group;
        double mean_square;
    } const rows[] = {{"n", kt * z * (gl + (2.0 / 3.0) * gm) / c}, {"q", kt * z * gl / c}};
    for (row const& w : rows) {
        SCOPED_TRACE(w.group);
        double mean_square = 0.0;
        for (int i = 0; i < csStages; ++i) {
            double const rms = results.at(w.group + std::to_string(i));
            mean_square += rms * rms / csStages;
        }
        double const expected = std::sqrt(w.mean_square);
        EXPECT_NEAR(std::sqrt(mean_square), expected, 0.04 * expected);
    }
}

} // namespace
