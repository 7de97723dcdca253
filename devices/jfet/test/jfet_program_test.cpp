// JFET netlists run by the simulator program as a user runs them (native netlists make every
// JFET model an "oxjfet"): the common-source stage against its closed form at DC, in AC and in
// noise, the gate capacitances against ngspice's numbers, the terminal currents closing, the
// multiplicity against parallel copies through sweeps, one thread against eight, and the bad
// cards and instances with their messages and exit codes.
#include "program_run.h"
#include "result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using result_files::point;

class jfet_program : public program_run::program {
protected:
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

// VDD 15 V through RD 10 kΩ, the gate at -1 V (AC 1), source grounded; `card` follows the
// stage's model values, `instance` the transistor's name and model.
std::string stage(std::string const& card = "", std::string const& instance = "",
                  std::string const& head = "") {
    return "CS stage\n" + head + "vdd vdd 0 15\nrd vdd d 10k\nvg g 0 dc -1 ac 1\nj1 d g 0 jm " +
           instance + "\n.model jm njf (vto=-2 beta=1e-4 lambda=0.01 is=1e-14 tnom=27 " + card +
           ")\n";
}

// Id = beta (1 + lambda Vds)(Vgs - vto)² with Vds = 15 - RD Id: Id = 1.15e-4/1.01;
// gm = 2 beta (1 + lambda Vds), gds = lambda beta; the gain gm (RD ∥ 1/gds), inverting; the
// output noise of the channel (8kT gm/3) and RD (4kT/RD) through RD ∥ 1/gds.
TEST_F(jfet_program, common_source_stage_against_the_closed_form) {
    auto const r = simulate("cs",
                            stage() + ".OP\n.AC POINTS NP 2 1k 1meg\n.PUNCH AC V(d)\n"
                                      ".NOISE POINTS NP 1 1meg 1meg OUTP=d INSRC=vg\n"
                                      ".PUNCH NOISE onoise\n.END\n",
                            "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(r.all().find("Could not find plug-in: devpack_jfet.so"), std::string::npos);
    point const op = op_of("cs.vlt.ascii.op");
    double const id = 1.15e-4 / 1.01;
    EXPECT_NEAR(result_files::value(op, "d"), 13.861386, 1e-6);
    EXPECT_NEAR(result_files::value(op, "j1,id"), id, 1e-6 * id);
    double const gm = 2e-4 * (1.0 + 0.01 * result_files::value(op, "d"));
    EXPECT_NEAR(result_files::value(op, "j1,gm"), gm, 1e-6 * gm);
    EXPECT_NEAR(result_files::value(op, "j1,gm"), 227.7228e-6, 1e-6 * gm);
    EXPECT_NEAR(result_files::value(op, "j1,gds"), 1e-6, 1e-12);
    EXPECT_EQ(result_files::value(op, "j1,region"), 2.0);
    double const load = 1.0 / (1e-4 + 1e-6);
    auto const ac = ascii("cs.vlt.ascii.ac");
    ASSERT_EQ(ac.size(), 2U);
    for (point const& p : ac) {
        std::complex<double> const v(result_files::value(p, "d"), imaginary(p, "d"));
        EXPECT_NEAR(std::abs(v), gm * load, 1e-6 * gm * load) << p.x;
        EXPECT_NEAR(std::abs(v), 2.254681, 1e-6) << p.x;
        EXPECT_NEAR(std::abs(std::arg(v)) * 180.0 / std::numbers::pi, 180.0, 1e-6) << p.x;
    }
    double const four_kt = 5.5224904e-23 * 300.15;
    double const density = (2.0 * four_kt * gm / 3.0 + four_kt * 1e-4) * load * load;
    auto const noise = ascii("cs.vlt.ascii.noise");
    ASSERT_EQ(noise.size(), 1U);
    double const onoise = result_files::value(noise[0], "onoise");
    EXPECT_NEAR(onoise, std::sqrt(density), 2e-5 * std::sqrt(density));
    EXPECT_NEAR(onoise, 2.02283e-8, 2e-5 * 2.02283e-8);
}

// The noise sources one by one against the stage's closed form: rd and rs (thermal, 4kT/R of
// the internal resistances seen through their share of the gain), the flicker source kf·|Id|/f,
// and the switch noise=0, which leaves the load resistor's noise alone.
TEST_F(jfet_program, noise_sources_and_the_noise_switch) {
    std::string const analysis =
        ".NOISE POINTS NP 2 10 1meg OUTP=d INSRC=vg\n.PUNCH NOISE onoise\n.END\n";
    auto const quiet = simulate("quiet", stage("", "noise=0") + analysis, "-o ascii");
    auto const flicker = simulate("flicker", stage("kf=1e-16 af=1") + analysis, "-o ascii");
    ASSERT_EQ(quiet.code, 0) << quiet.all();
    ASSERT_EQ(flicker.code, 0) << flicker.all();
    double const gm = 2e-4 * (1.0 + 0.01 * 13.861386);
    double const load = 1.0 / (1e-4 + 1e-6);
    double const four_kt = 5.5224904e-23 * 300.15;
    double const id = 1.15e-4 / 1.01;
    auto const q = ascii("quiet.vlt.ascii.noise");
    auto const f = ascii("flicker.vlt.ascii.noise");
    ASSERT_EQ(q.size(), 2U);
    ASSERT_EQ(f.size(), 2U);
    for (std::size_t k = 0; k < 2; ++k) {
        double const rd_only = four_kt * 1e-4 * load * load;
        EXPECT_NEAR(std::pow(result_files::value(q[k], "onoise"), 2), rd_only, 2e-5 * rd_only)
            << q[k].x;
        double const all =
            (2.0 * four_kt * gm / 3.0 + four_kt * 1e-4 + 1e-16 * id / f[k].x) * load * load;
        EXPECT_NEAR(std::pow(result_files::value(f[k], "onoise"), 2), all, 2e-5 * all) << f[k].x;
    }
}

// The p-channel stage, every source reversed: every voltage and current negated.
TEST_F(jfet_program, p_channel_stage_mirrors_the_n_channel) {
    std::string const card = "vto=-2 beta=1e-4 lambda=0.01 is=1e-14 rd=20 rs=10 tnom=27";
    auto const n = simulate("njf",
                            "N\nvdd vdd 0 15\nrd vdd d 10k\nvg g 0 dc -1\nj1 d g 0 jm\n"
                            ".model jm njf (" +
                                card + ")\n.OP\n.END\n",
                            "-o ascii");
    auto const p = simulate("pjf",
                            "P\nvdd vdd 0 -15\nrd vdd d 10k\nvg g 0 dc 1\nj1 d g 0 jm\n"
                            ".model jm pjf (" +
                                card + ")\n.OP\n.END\n",
                            "-o ascii");
    ASSERT_EQ(n.code, 0) << n.all();
    ASSERT_EQ(p.code, 0) << p.all();
    point const a = op_of("njf.vlt.ascii.op");
    point const b = op_of("pjf.vlt.ascii.op");
    for (char const* signal : {"d", "j1,id", "j1,vgs", "j1,vds"}) {
        double const want = -result_files::value(a, signal);
        EXPECT_NEAR(result_files::value(b, signal), want, 1e-12 * std::fabs(want) + 1e-18)
            << signal;
    }
    for (char const* signal : {"j1,gm", "j1,gds", "j1,p", "j1,region"}) {
        double const want = result_files::value(a, signal);
        EXPECT_NEAR(result_files::value(b, signal), want, 1e-12 * std::fabs(want)) << signal;
    }
}

// With cgs 2 pF and cgd 1 pF, ngspice (Debian ngspice-39, `ngspice -b`) on the same stage
// (".options temp=27 tnom=27 gmin=1e-12"; "ac lin 1 50meg 50meg", "noise v(d) vg lin 1 1meg
// 1meg") gives |V(d)| = 1.8805370693 at 50 MHz, 2.2546808783 at 1 kHz, and an output noise of
// 2.0225875800e-8 V/√Hz at 1 MHz.
TEST_F(jfet_program, gate_capacitances_against_ngspice) {
    auto const r =
        simulate("caps",
                 stage("cgs=2p cgd=1p") + ".AC POINTS NP 2 1k 50meg\n.PUNCH AC V(d)\n"
                                          ".NOISE POINTS NP 1 1meg 1meg OUTP=d INSRC=vg\n"
                                          ".PUNCH NOISE onoise\n.END\n",
                 "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const ac = ascii("caps.vlt.ascii.ac");
    ASSERT_EQ(ac.size(), 2U);
    std::complex<double> const low(result_files::value(ac[0], "d"), imaginary(ac[0], "d"));
    std::complex<double> const high(result_files::value(ac[1], "d"), imaginary(ac[1], "d"));
    EXPECT_NEAR(std::abs(low), 2.2546808783, 1e-4 * 2.2546808783);
    EXPECT_NEAR(std::abs(high), 1.8805370693, 1e-4 * 1.8805370693);
    EXPECT_NEAR(std::arg(high), 2.1450767130, 1e-4 * 2.1450767130);
    auto const noise = ascii("caps.vlt.ascii.noise");
    ASSERT_EQ(noise.size(), 1U);
    EXPECT_NEAR(result_files::value(noise[0], "onoise"), 2.0225875800e-8, 1e-4 * 2.02e-8);
}

// A PSpice netlist makes its JFETs of the kind "jfet", which models the card's extensions:
// with n 1, isr 0 and alpha 0 it gives the native run's numbers (DC, and AC with the gate
// capacitances at 27 °C); with alpha the impact ionisation current joins the gate-drain branch,
// where the native run ignores alpha.
TEST_F(jfet_program, pspice_netlist_runs_the_full_model) {
    auto write = [&](std::string const& name, std::string const& card) {
        std::string const netlist = "CS stage\nvdd vdd 0 15\nrd vdd d 10k\nvg g 0 dc -1 ac 1\n"
                                    "j1 d g 0 jm\n.model jm njf (vto=-2 beta=1e-4 lambda=0.01 "
                                    "is=1e-14 tnom=27 cgs=2p cgd=1p " +
                                    card + ")\n";
        std::ofstream(dir / (name + ".pspice"))
            << netlist << ".op\n.ac lin 2 1k 50meg\n.probe\n.end\n";
        std::ofstream(dir / (name + ".vlt"))
            << netlist << ".OP\n.AC POINTS NP 2 1k 50meg\n.PUNCH AC V(d)\n.END\n";
        auto const p = run(name + ".pspice -o ascii");
        auto const v = run(name + ".vlt -o ascii");
        EXPECT_EQ(p.code, 0) << p.all();
        EXPECT_EQ(v.code, 0) << v.all();
    };
    write("plain", "");
    point const p_op = op_of("plain.pspice.ascii.op");
    point const v_op = op_of("plain.vlt.ascii.op");
    EXPECT_NEAR(result_files::value(p_op, "d"), 13.861386, 1e-6);
    EXPECT_NEAR(result_files::value(p_op, "d"), result_files::value(v_op, "d"), 1e-12);
    EXPECT_NEAR(result_files::value(p_op, "j1,gm"), result_files::value(v_op, "j1,gm"), 1e-15);
    auto const p_ac = ascii("plain.pspice.ascii.ac");
    auto const v_ac = ascii("plain.vlt.ascii.ac");
    ASSERT_EQ(p_ac.size(), 2U);
    ASSERT_EQ(v_ac.size(), 2U);
    for (std::size_t k = 0; k < 2; ++k) {
        std::complex<double> const a(result_files::value(p_ac[k], "d"), imaginary(p_ac[k], "d"));
        std::complex<double> const b(result_files::value(v_ac[k], "d"), imaginary(v_ac[k], "d"));
        EXPECT_NEAR(std::abs(a - b), 0.0, 1e-9 * std::abs(b)) << p_ac[k].x;
    }
    EXPECT_NEAR(
        std::abs(std::complex<double>(result_files::value(p_ac[1], "d"), imaginary(p_ac[1], "d"))),
        1.8805370693, 1e-4 * 1.8805370693);
    write("impact", "alpha=1e-3");
    double const p_d = result_files::value(op_of("impact.pspice.ascii.op"), "d");
    double const v_d = result_files::value(op_of("impact.vlt.ascii.op"), "d");
    EXPECT_NEAR(v_d, result_files::value(v_op, "d"), 1e-12);
    // The gate-drain branch carries alpha·Vdif·Id from the gate into the drain (Vdif = Vds -
    // vgst): RD carries that much less, so V(d) rises by RD·alpha·Vdif·Id (plus its feedback
    // through lambda).
    double const vdif = v_d - 1.0;
    double const impact = 1e-3 * vdif * (1.15e-4 / 1.01);
    EXPECT_NEAR(p_d - v_d, 1e4 * impact, 0.05 * 1e4 * impact);
}

// A gate held 0.1 V above the grounded source with the option check_pnjunc on: the PSpice
// netlist's "jfet" is warned about once (TOPOLOGY-55) and the run goes on; the native
// "oxjfet" takes no part in the check.
TEST_F(jfet_program, fixed_forward_gate_is_warned_about) {
    std::string const netlist = "Forward gate\nvd d 0 5\nvg g 0 0.1\nj1 d g 0 jm\n"
                                ".model jm njf (tnom=27)\n.options check_pnjunc=1\n";
    std::ofstream(dir / "fwd.pspice") << netlist << ".op\n.end\n";
    std::ofstream(dir / "fwd.vlt") << netlist << ".OP\n.END\n";
    auto const p = run("fwd.pspice -o none");
    auto const v = run("fwd.vlt -o none");
    EXPECT_EQ(p.code, 0) << p.all();
    EXPECT_EQ(v.code, 0) << v.all();
    std::string const warning =
        "The fixed node voltages bias the gate-source junction of j1 forward. (TOPOLOGY-55)";
    std::size_t const first = p.all().find(warning);
    EXPECT_NE(first, std::string::npos) << p.all();
    EXPECT_EQ(p.all().find(warning, first + 1), std::string::npos);
    EXPECT_EQ(p.all().find("gate-drain"), std::string::npos);
    EXPECT_EQ(v.all().find("TOPOLOGY-55"), std::string::npos) << v.all();
}

// The three terminal currents sum to 0, in DC (with the gate forward, so the gate carries
// current) and in a transient with the capacitor currents.
TEST_F(jfet_program, terminal_currents_close) {
    std::string const netlist =
        "Currents\nvdd vdd 0 10\nrd vdd d 5k\nvg g 0 dc 0.5 ac 1 pulse(0.5 -1 10n 10n 10n 50n "
        "100n)\n"
        "rs s 0 100\nj1 d g s jm\n"
        ".model jm njf (vto=-2 beta=1e-4 lambda=0.01 is=1e-12 rd=20 rs=10 cgs=2p cgd=1p "
        "tnom=27)\n.DC vdd POINTS 2 5 10\n.PUNCH DC I(j1,d) I(j1,g) I(j1,s) I(rd)\n"
        ".AC DEC 1 1k 100meg\n.PUNCH AC I(j1,d) I(j1,g) I(j1,s)\n"
        ".TRAN 1n 200n\n.PUNCH TRAN I(j1,d) I(j1,g) I(j1,s)\n.END\n";
    auto const r = simulate("sum", netlist, "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const dc = ascii("sum.vlt.ascii.dc");
    ASSERT_EQ(dc.size(), 2U);
    for (point const& p : dc) {
        double const id = result_files::value(p, "ij1,d");
        double const ig = result_files::value(p, "ij1,g");
        double const is = result_files::value(p, "ij1,s");
        EXPECT_GT(ig, 1e-6) << p.x; // the gate junction is forward
        EXPECT_NEAR(id + ig + is, 0.0, 1e-15) << p.x;
        EXPECT_NEAR(id, result_files::value(p, "ird,p"), 1e-9) << p.x;
    }
    // In AC the phasors close as well; at 100 MHz the gate carries a capacitive current.
    auto const ac = ascii("sum.vlt.ascii.ac");
    ASSERT_EQ(ac.size(), 6U);
    for (point const& p : ac) {
        auto phasor = [&p](std::string const& name) {
            return std::complex<double>(result_files::value(p, name),
                                        result_files::value(p, "im(" + name + ")"));
        };
        std::complex<double> const d = phasor("ij1,d");
        std::complex<double> const g = phasor("ij1,g");
        EXPECT_NEAR(std::abs(d + g + phasor("ij1,s")), 0.0, 1e-12 * std::abs(d)) << p.x;
        EXPECT_GT(std::abs(g), 0.0) << p.x;
    }
    auto const tran = ascii("sum.vlt.ascii.transient");
    ASSERT_GT(tran.size(), 20U);
    double largest_gate = 0.0;
    for (point const& p : tran) {
        double const d = result_files::value(p, "ij1,d");
        double const g = result_files::value(p, "ij1,g");
        double const s = result_files::value(p, "ij1,s");
        EXPECT_NEAR(d + g + s, 0.0, 1e-12 * (std::fabs(d) + std::fabs(g))) << p.x;
        largest_gate = std::max(largest_gate, std::fabs(g));
    }
    EXPECT_GT(largest_gate, 1e-5);
}

// A card value swept through a global parameter: every point builds the card again (with a new
// record of its series conductances and corner constants) and equals the run with the value
// written out.
TEST_F(jfet_program, card_value_swept_through_a_global_parameter) {
    auto netlist = [](std::string const& rd, std::string const& trailer) {
        // The gate at 0 V and beta 1e-3: the channel is linear, so rd matters.
        return "Swept\n.param rdj=10\nvdd vdd 0 15\nrd vdd d 10k\nvg g 0 dc 0\nj1 d g 0 jm\n"
               ".model jm njf (vto=-2 beta=1e-3 lambda=0.01 tnom=27 fc=0.6 rd=" +
               rd + ")\n" + trailer;
    };
    auto const swept = simulate(
        "swept", netlist("{rdj}", ".DC rdj POINTS 2 10 1k\n.PUNCH DC V(d)\n.END\n"), "-o ascii");
    ASSERT_EQ(swept.code, 0) << swept.all();
    auto const points = ascii("swept.vlt.ascii.dc");
    ASSERT_EQ(points.size(), 2U) << swept.all();
    for (std::size_t k = 0; k < 2; ++k) {
        std::string const value = k == 0 ? "10" : "1k";
        std::string const name = "fixed" + std::to_string(k);
        auto const fixed = simulate(name, netlist(value, ".OP\n.END\n"), "-o ascii");
        ASSERT_EQ(fixed.code, 0) << fixed.all();
        double const want = result_files::value(op_of(name + ".vlt.ascii.op"), "d");
        EXPECT_NEAR(result_files::value(points[k], "d"), want, 1e-9) << value;
    }
    // 1 kΩ in series with the linear channel: the drain rises by about a volt.
    EXPECT_GT(result_files::value(points[1], "d") - result_files::value(points[0], "d"), 0.5);
}

// m = 2 is two transistors in parallel: the same node voltages and twice the drain current,
// also through a temperature sweep and a source sweep.
TEST_F(jfet_program, multiplicity_two_equals_two_copies) {
    std::string const card = ".model jm njf (vto=-2 beta=1e-4 lambda=0.01 is=1e-12 rd=50 rs=20 "
                             "cgs=2p cgd=1p kf=1e-15 tnom=27)\n";
    std::string const head = "Stage\nvdd vdd 0 15\nrd vdd d 10k\nvg g 0 dc -1 ac 1\n";
    std::string const m2 = head + "j1 d g 0 jm m=2\n" + card;
    std::string const two = head + "j1 d g 0 jm\nj2 d g 0 jm\n" + card;
    for (std::string const analyses : {".DC TEMP POINTS 3 -20 80\n.PUNCH DC V(d) I(rd)\n.END\n",
                                       ".DC vg POINTS 5 -2.5 0.2\n.PUNCH DC V(d) I(rd)\n.END\n"}) {
        SCOPED_TRACE(analyses);
        ASSERT_EQ(simulate("m2", m2 + analyses, "-o ascii").code, 0);
        ASSERT_EQ(simulate("two", two + analyses, "-o ascii").code, 0);
        auto const x = ascii("m2.vlt.ascii.dc");
        auto const y = ascii("two.vlt.ascii.dc");
        ASSERT_EQ(x.size(), y.size());
        ASSERT_FALSE(x.empty());
        for (std::size_t k = 0; k < x.size(); ++k) {
            EXPECT_NEAR(result_files::value(x[k], "d"), result_files::value(y[k], "d"), 1e-9)
                << x[k].x;
            double const want = result_files::value(y[k], "ird,p");
            EXPECT_NEAR(result_files::value(x[k], "ird,p"), want, 1e-9 * std::fabs(want) + 1e-15)
                << x[k].x;
        }
    }
    std::string const noise =
        ".NOISE POINTS NP 2 10 1meg OUTP=d INSRC=vg\n.PUNCH NOISE onoise\n.END\n";
    ASSERT_EQ(simulate("m2n", m2 + noise, "-o ascii").code, 0);
    ASSERT_EQ(simulate("twon", two + noise, "-o ascii").code, 0);
    auto const x = ascii("m2n.vlt.ascii.noise");
    auto const y = ascii("twon.vlt.ascii.noise");
    ASSERT_EQ(x.size(), 2U);
    ASSERT_EQ(y.size(), 2U);
    for (std::size_t k = 0; k < x.size(); ++k) {
        double const want = result_files::value(y[k], "onoise");
        EXPECT_NEAR(result_files::value(x[k], "onoise"), want, 1e-9 * want) << x[k].x;
    }
}

// Transient noise: each of 60 stages (RD 10 kΩ, 0.1 pF on the drain, the gate held at -1 V)
// is a white current source of density 8kT·gm/3 (the channel) + 4kT/RD into R = RD ∥ 1/gds
// beside C, so the drain's mean square about its operating point is that density times R/(4C),
// 2.5 times the kT/C of the resistor alone. 20000 steps of 10 ps over a time constant of 1 ns:
// the mean of 60 sections scatters by about 1.3 % (0.65 % on the RMS); the allowance is 3 % of
// the RMS. A stage with noise=0 keeps RD's noise only.
TEST_F(jfet_program, transient_noise_of_the_channel) {
    constexpr int csStages = 60;
    double const vd = 13.86138599137242; // the operating point (the closed form's 13.861386)
    std::ostringstream netlist;
    netlist << "Transient noise\nvdd vdd 0 15\nvg g 0 dc -1\n";
    auto stage_text = [&](std::string const& name, char const* extra) {
        netlist << "rd" << name << " vdd d" << name << " 10k\nc" << name << " d" << name
                << " 0 0.1p\nj" << name << " d" << name << " g 0 jm " << extra << "\n.MEASURE m"
                << name << " function=rms args={sig=v(d" << name << ")-" << std::setprecision(16)
                << vd << "} trigger_on={at=5n}\n";
    };
    for (int i = 0; i < csStages; ++i) {
        stage_text(std::to_string(i), "");
    }
    stage_text("q", "noise=0");
    netlist << ".model jm njf (vto=-2 beta=1e-4 lambda=0.01 is=1e-14 tnom=27)\n"
            << ".TRAN 10p 205n TRNOISE=1\n.END\n";
    auto const r = simulate("trnoise", netlist.str(), "-o none");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = program_run::printed_measure_results(r.out);
    ASSERT_EQ(results.size(), csStages + 1U) << r.out;
    double const kt = 5.5224904e-23 / 4.0 * 300.15;
    double const gm = 2e-4 * (1.0 + 0.01 * vd);
    double const resistance = 1.0 / (1e-4 + 1e-6);
    double const c = 0.1e-12;
    double const expected = (8.0 * kt * gm / 3.0 + 4.0 * kt * 1e-4) * resistance / (4.0 * c);
    double mean_square = 0.0;
    for (int i = 0; i < csStages; ++i) {
        double const rms = results.at("m" + std::to_string(i));
        mean_square += rms * rms / csStages;
    }
    EXPECT_NEAR(std::sqrt(mean_square), std::sqrt(expected), 0.03 * std::sqrt(expected));
    // One section alone scatters by some 10 % on its mean square.
    double const quiet = 4.0 * kt * 1e-4 * resistance / (4.0 * c);
    double const q = results.at("mq");
    EXPECT_NEAR(q * q, quiet, 0.4 * quiet);
}

// 10^4 stages in one transient through the input's rise: one thread and eight print the same
// numbers.
TEST_F(jfet_program, one_thread_and_eight_give_the_same_results) {
    std::ostringstream netlist;
    netlist << "Many stages\nvdd vdd 0 15\nvg g 0 pulse(-2 0 1n 1n 1n 5n 10n)\n";
    for (int k = 0; k < 10000; ++k) {
        netlist << "rd" << k << " vdd d" << k << " " << 10000 + k << "\nj" << k << " d" << k
                << " g 0 jm\n";
    }
    netlist << ".model jm njf (vto=-2 beta=1e-4 lambda=0.01 cgs=1p cgd=0.5p tnom=27)\n"
            << ".TRAN 1n 4n\n.PUNCH TRAN V(d0) V(d5000) V(d9999)\n.END\n";
    std::vector<std::vector<point>> runs;
    for (int threads : {1, 8}) {
        std::string const name = "many" + std::to_string(threads);
        auto const r =
            simulate(name, netlist.str(), "-o ascii --numcpus " + std::to_string(threads));
        ASSERT_EQ(r.code, 0) << r.all();
        runs.push_back(ascii(name + ".vlt.ascii.transient"));
    }
    ASSERT_GT(runs[0].size(), 5U);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (std::size_t k = 0; k < runs[0].size(); ++k) {
        EXPECT_EQ(runs[0][k].x, runs[1][k].x);
        EXPECT_EQ(runs[0][k].values, runs[1][k].values) << runs[0][k].x;
    }
}

TEST_F(jfet_program, bad_cards_and_instances) {
    struct row {
        char const* name;
        char const* instance;
        char const* card;
        char const* head;
        int exit_code;
        std::vector<char const*> messages; // in this order
    };
    row const rows[] = {
        {"notnom", "", "", "", 0, {"(DEVICE-23)"}},
        {"tnom", "", "tnom=-300", "", 22, {"TNOM = -300 is less than absolute zero. (DEVICE-26)"}},
        {"af", "", "tnom=27 af=0.0999999", "", 22, {"AF = 0.0999999 is < 0.1. (DEVICE-26)"}},
        {"afround", "", "tnom=27 af=0.09999999", "", 0, {}},
        {"fc", "", "tnom=27 fc=0.951", "", 22, {"FC = 0.951 is > 0.95. (DEVICE-26)"}},
        {"fcround", "", "tnom=27 fc=0.9500004", "", 0, {}},
        {"grading", "", "tnom=27 m=1", "", 22, {"M = 1 is >= 1.0. (DEVICE-26)"}},
        {"pb", "", "tnom=27 pb=0", "", 22, {"PB = 0 is <= 0.0. (DEVICE-26)"}},
        {"rmin", "area=2", "tnom=27 rd=1", ".options rmin=1\n", 23, {"RD/AREA", "(DEVICE-19.1)"}},
        {"temp", "temp=-280", "tnom=27", "", 23, {"TEMP", "(DEVICE-19)"}},
        {"multiplicity", "m=0", "tnom=27", "", 22, {"(DEVICE-20.2)"}},
        {"area0", "area=0", "tnom=27", "", 0, {}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        std::string netlist = "Bad\n" + std::string(r.head) +
                              "vdd vdd 0 15\nrd vdd d 10k\nvg g 0 dc -1\nj1 d g 0 jm " +
                              r.instance + "\n.model jm njf (" + r.card + ")\n.OP\n.END\n";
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
