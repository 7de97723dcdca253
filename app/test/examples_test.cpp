// The shipped examples, run through the README's command ("osprey --plugin voltaic NETLIST
// [-o FORMAT] ...") in a scratch directory, their result files checked against the circuits'
// closed forms. A table row per example and file; other examples add their rows. The divider
// also goes through the netlist checking tool, whose report must give the same circuit.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "result_files.h"

#include <pch/punchAPI.h>

namespace fs = std::filesystem;

namespace {

using namespace result_files;

struct expectation {
    char const* netlist;
    char const* options;
    char const* file; // relative to the scratch directory
    std::function<std::vector<point>(fs::path const&)> read;
    std::size_t points; // 0: a transient, at least 20 points, the last at csRcStop
    char const* signal;
    std::function<double(double)> closed_form; // of the sweep value
    double tolerance;                          // relative
    bool counted_sweep = true; // the sweep runs 0, 1, 2, ...; otherwise the form takes the file's x
};

// V1 = 10 V over R1 = 1k and R2 = 3k: V(out) = V1 * 3k / (1k + 3k), I(r1) = V1 / (1k + 3k).
double divider(double v1) {
    return v1 * 3000.0 / (1000.0 + 3000.0);
}
double divider_current(double v1) {
    return v1 / (1000.0 + 3000.0);
}

// The RC low-pass (1 kOhm, 1 uF) and the series RLC across its C (10 Ohm, 1 mH, 1 uF) at f.
std::complex<double> rc_low_pass(double f) {
    return 1.0 / std::complex<double>(1.0, 2.0 * std::numbers::pi * f * 1e3 * 1e-6);
}
std::complex<double> rlc_across_c(double f) {
    double const w = 2.0 * std::numbers::pi * f;
    return 1.0 / std::complex<double>(1.0 - w * w * 1e-3 * 1e-6, w * 10.0 * 1e-6);
}
// nport_rc_ac.vlt: the one-port 100 Ohm || (50 Ohm + 1 nF) behind 50 Ohm, from its
// S-parameters: V(p) = 1/(1 + 50 Y), Y(s) = 0.03 - 4e5/(s + 2e7).
std::complex<double> nport_one_port(double f) {
    std::complex<double> const s(0.0, 2.0 * std::numbers::pi * f);
    return 1.0 / (1.0 + 50.0 * (0.03 - 4e5 / (s + 2e7)));
}
double degrees(std::complex<double> z) {
    return std::arg(z) * 180.0 / std::numbers::pi;
}
// ce_stage_dc.vlt: VCC = 5 V through RC = 1 kOhm into the collector of a transistor (is 1e-15,
// br 1) whose base is held at VB, emitter grounded: V(c) = 5 - RC Ic with the transport current
// Ic = ibe - ibc (1 + 1/br), each junction's diode current with gmin across it.
double ce_stage(double vb) {
    double const vt = 8.617086918058125e-5 * 300.15;
    auto junction = [vt](double v) { return 1e-15 * std::expm1(v / vt) + 1e-12 * v; };
    double vc = 5.0;
    for (int k = 0; k < 4; ++k) {
        vc = 5.0 - 1e3 * (junction(vb) - 2.0 * junction(vb - vc));
    }
    return vc;
}

// mextram_stage_dc.vlt: the Mextram transistor with the "ideal" card at 25 C = tnom behind
// 10 kΩ: Ic = IS e^(VB/PHIT)/qB with PHIT = k/q 298.15 K and the smoothed base charge
// qB = (1 + sqrt(1.01))/2 (the Early terms, the series resistances and the weak avalanche
// move Ic by less than 1e-5 of it).
double mextram_stage(double vb) {
    double const phit = 298.15 / 11604.849869906519;
    return 5.0 - 1e4 * 2.2e-17 * std::exp(vb / phit) / (0.5 * (1.0 + std::sqrt(1.01)));
}

// ce_stage_level1_dc.vlt: the same stage with a transistor of the second bipolar family
// (level=1) and an Early voltage vaf = 50 V: the base charge is qb = 1/(1 - vbc/vaf), so
// Ic = (ibe - ibc)/qb - ibc/br.
double ce_stage_level1(double vb) {
    double const vt = 8.617086918058125e-5 * 300.15;
    auto junction = [vt](double v) { return 1e-15 * std::expm1(v / vt) + 1e-12 * v; };
    double vc = 5.0;
    for (int k = 0; k < 40; ++k) {
        double const vbc = vb - vc;
        vc = 5.0 - 1e3 * ((junction(vb) - junction(vbc)) * (1.0 - vbc / 50.0) - junction(vbc));
    }
    return vc;
}

// cs_stage_dc.vlt: VDD = 5 V through RD = 10 kOhm into the drain of an n-channel transistor
// (vto 0.7 V, kp 20 uA/V², lambda 0.02 /V, W/L = 2) whose gate is held at VG, source and bulk
// grounded, in saturation all along: with k = kp/2 W/L (VG - vto)², Id = k (1 + lambda V(d))
// plus the drain junction's reverse current is/vt V(d) (is 1e-14), so
// V(d) = (5 - RD k) / (1 + RD k lambda + RD is/vt).
double cs_stage(double vg) {
    double const vt = 8.617086918058125e-5 * 300.15;
    double const k = 0.5 * 20e-6 * 2.0 * (vg - 0.7) * (vg - 0.7);
    double const rd = 10e3;
    return (5.0 - rd * k) / (1.0 + rd * k * 0.02 + rd * 1e-14 / vt);
}

// jfet_stage_dc.vlt: VDD = 15 V through RD = 10 kOhm into the drain of an n-channel JFET
// (vto -2 V, beta 1e-4 A/V², lambda 0.01 /V) whose gate is held at VG, source grounded, in
// saturation all along: with k = beta (VG - vto)², Id = k (1 + lambda V(d)); the reversed
// gate-drain junction adds is - gmin (VG - V(d)) (is 1e-14 A, gmin 1e-12 S) to RD's current, so
// V(d) = (15 - RD k - RD is + RD gmin VG) / (1 + RD k lambda + RD gmin).
double jfet_stage(double vg) {
    double const k = 1e-4 * (vg + 2.0) * (vg + 2.0);
    double const rd = 10e3;
    return (15.0 - rd * k - rd * 1e-14 + rd * 1e-12 * vg) / (1.0 + rd * k * 0.01 + rd * 1e-12);
}

// rc_pulse.vlt: a 1 V step through 1 kOhm into 1 uF, V(out) = 1 - exp(-t / RC) with RC = 1 ms.
constexpr double csRcStop = 5e-3;
double rc_step(double t) {
    return 1.0 - std::exp(-t / 1e-3);
}

// hyst_loop.vlt: V(in) rises from -1 V to 2 V over 2.5 ms and falls back; the block's defaults
// (in_low 0, in_high 1, hyst 0.1, limits 0 and 1, input_domain d = 0.1) put the output on the
// rising curve (sloped segment through (0.1, 0) and (1.1, 1)) until the peak, on the falling
// one (through (-0.1, 0) and (0.9, 1)) after it; corners y = (x - xc + d)²/(4d) and
// 1 - (xc + d - x)²/(4d).
double hysteresis_loop(double t) {
    double const d = 0.1;
    bool const up = t <= 2.5e-3;
    double const x = up ? -1.0 + 3.0 * t / 2.5e-3 : 2.0 - 3.0 * (t - 2.5e-3) / 2.5e-3;
    double const x0 = up ? 0.1 : -0.1;
    double const x1 = x0 + 1.0;
    if (x < x0 - d)
        return 0.0;
    if (x <= x0 + d)
        return (x - x0 + d) * (x - x0 + d) / (4.0 * d);
    if (x <= x1 - d)
        return x - x0;
    if (x <= x1 + d)
        return 1.0 - (x1 + d - x) * (x1 + d - x) / (4.0 * d);
    return 1.0;
}

// The punch file of a run without -o, through the punch library: one point per abscissa of
// the first signal, each signal under its name in lower case ("vout").
std::vector<point> read_punch(fs::path const& p) {
    std::vector<point> points;
    pchSetConfigurationFlag(PCHAPI_QUIET);
    int const id = pchOpenFile(p.c_str(), PCHAPI_READ);
    if (id < 0)
        return points;
    if (sWaveform** waves = pchGetSignals(id, nullptr, 0, PCHAPI_END)) {
        for (sWaveform** w = waves; *w != nullptr; ++w) {
            if (points.empty()) {
                for (int i = 0; i < (*w)->numPts; ++i)
                    points.push_back(point{(*w)->x[i], {}});
            }
            if (static_cast<std::size_t>((*w)->numPts) != points.size())
                continue;
            std::string name = (*w)->name != nullptr ? (*w)->name : "";
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (int i = 0; i < (*w)->numPts; ++i)
                points[static_cast<std::size_t>(i)].values[name] = (*w)->y[i];
        }
        pchFreeWaveformList(waves);
    }
    pchCloseFile(id);
    return points;
}

// diode3_dc.vlt: a level-3 junction diode (is 1e-14) straight across V1, gmin 1e-12 beside it:
// the source delivers is (e^(V1/vt) - 1) + gmin V1, so its current into p is the negative.
double diode3_source_current(double v1) {
    double const vt = 8.617086918058125e-5 * 300.15;
    return -(1e-14 * std::expm1(v1 / vt) + 1e-12 * v1);
}

// mos2_linear_dc.vlt and mos3_linear_dc.vlt: a transistor below saturation with its drain
// at VD and its source and bulk grounded; the source VD takes the channel current and the
// drain junction's reverse line is/vt VD (is 1e-14).
double mos_drain_source_current(double ids, double vd) {
    double const vt = 8.617086918058125e-5 * 300.15;
    return -(ids + 1e-14 / vt * vd);
}
// Level 2 (vto 0.8, kp 2e-5, gamma 0.5, phi 0.6, lambda 0.02, W/L = 5, VD = 0.1 V): the
// bulk charge term 2/3 gamma ((phi + VD)^1.5 - phi^1.5) and the shortened channel 1 - lambda VD.
double mos2_linear_current(double vg) {
    double const vd = 0.1;
    double const vbi = 0.8 - 0.5 * std::sqrt(0.6);
    double const body = std::pow(0.6 + vd, 1.5) - std::pow(0.6, 1.5);
    double const beta = 2e-5 * 5.0 / (1.0 - 0.02 * vd);
    double const ids = beta * ((vg - vbi - vd / 2.0) * vd - 2.0 / 3.0 * 0.5 * body);
    return mos_drain_source_current(ids, vd);
}
// Level 3 (the same threshold at zero bias, tox 1e-7, eta 0.05, theta 0.1, VD = 0.2 V): the
// threshold lowered by the static feedback etaf VD, the mobility factor 1/(1 + theta vov) and
// the body factor gamma / (4 sqrt(phi)).
double mos3_linear_current(double vg) {
    double const vd = 0.2;
    double const l = 2e-6;
    double const etaf = 0.05 * 8.15e-22 / (3.45314379969e-4 * l * l * l);
    double const vov = vg - (0.8 - etaf * vd);
    double const fbody = 0.5 / (4.0 * std::sqrt(0.6));
    double const ids = 2e-5 * 5.0 / (1.0 + 0.1 * vov) * (vov - 0.5 * (1.0 + fbody) * vd) * vd;
    return mos_drain_source_current(ids, vd);
}

// digital_chain_dc.vlt: an analog-to-digital bridge (thresholds 0.1 and 0.9 V, X between), an
// inverter and a digital-to-analog bridge (0 V low, 1 V high, 0.5 V for X) at each DC point.
double digital_chain(double v1) {
    if (v1 <= 0.1) {
        return 1.0;
    }
    return v1 >= 0.9 ? 0.0 : 0.5;
}

std::vector<expectation> const& examples() {
    static std::vector<expectation> const table = {
        // The init file keeps 8 significant digits.
        {"divider.vlt", "", "divider.vlt.init/divider.vlt.init.op", read_init_file, 1, "out",
         [](double) { return divider(10); }, 1e-7},
        {"divider.vlt", "", "divider.vlt.init/divider.vlt.init.op", read_init_file, 1, "in",
         [](double) { return 10.0; }, 1e-7},
        // The operating point's ASCII file lists every node and device output.
        {"divider.vlt", "-o ascii", "divider.vlt.ascii.op", read_ascii, 1, "out",
         [](double) { return divider(10); }, 1e-12},
        {"divider.vlt", "-o ascii", "divider.vlt.ascii.op", read_ascii, 1, "r1,i",
         [](double) { return divider_current(10); }, 1e-12},
        // The sweep writes what its output statement asks for: V(out) and I(r1).
        {"divider_dc.vlt", "-o csdf -o ascii", "divider_dc.vlt.csd", read_csdf, 11, "out", divider,
         1e-12},
        {"divider_dc.vlt", "-o csdf -o ascii", "divider_dc.vlt.csd", read_csdf, 11, "i(r1,p)",
         divider_current, 1e-12},
        {"divider_dc.vlt", "-o csdf -o ascii", "divider_dc.vlt.ascii.dc", read_ascii, 11, "out",
         divider, 1e-12},
        {"divider_dc.vlt", "-o csdf -o ascii", "divider_dc.vlt.ascii.dc", read_ascii, 11, "ir1,p",
         divider_current, 1e-12},
        // AC: 20 points per decade from 1 Hz to 100 MHz, magnitude and phase of V(out).
        {"rc_ac.vlt", "-o csdf", "rc_ac.vlt.csd", read_csdf, 161, "mag(v(out))",
         [](double f) { return std::abs(rc_low_pass(f)); }, 1e-9, false},
        {"rc_ac.vlt", "-o csdf", "rc_ac.vlt.csd", read_csdf, 161, "ph(v(out))",
         [](double f) { return degrees(rc_low_pass(f)); }, 1e-9, false},
        {"rlc_ac.vlt", "-o csdf", "rlc_ac.vlt.csd", read_csdf, 161, "mag(v(out))",
         [](double f) { return std::abs(rlc_across_c(f)); }, 1e-9, false},
        {"rlc_ac.vlt", "-o csdf", "rlc_ac.vlt.csd", read_csdf, 161, "ph(v(out))",
         [](double f) { return degrees(rlc_across_c(f)); }, 1e-9, false},
        // The n-port at its measured frequencies (the fit goes to a cache in the run directory).
        {"nport_rc_ac.vlt", "-o csdf -D prf_cache_dir=prf", "nport_rc_ac.vlt.csd", read_csdf, 61,
         "mag(v(p))", [](double f) { return std::abs(nport_one_port(f)); }, 1e-9, false},
        {"nport_rc_ac.vlt", "-o csdf -D prf_cache_dir=prf", "nport_rc_ac.vlt.csd", read_csdf, 61,
         "ph(v(p))", [](double f) { return degrees(nport_one_port(f)); }, 1e-7, false},
        // The transistor's collector voltage along its base voltage, 0.5 to 0.7 V.
        {"ce_stage_dc.vlt", "-o csdf -o ascii", "ce_stage_dc.vlt.csd", read_csdf, 5, "c", ce_stage,
         1e-9, false},
        {"ce_stage_dc.vlt", "-o csdf -o ascii", "ce_stage_dc.vlt.ascii.dc", read_ascii, 5, "c",
         ce_stage, 1e-9, false},
        {"ce_stage_level1_dc.vlt", "-o csdf -o ascii", "ce_stage_level1_dc.vlt.ascii.dc",
         read_ascii, 5, "c", ce_stage_level1, 1e-9, false},
        // The Mextram transistor's collector voltage along its base voltage, 0.6 to 0.7 V.
        {"mextram_stage_dc.vlt", "-o ascii", "mextram_stage_dc.vlt.ascii.dc", read_ascii, 5, "c",
         mextram_stage, 1e-6, false},
        // The transistor's drain voltage along its gate voltage, 1 to 2 V.
        {"cs_stage_dc.vlt", "-o csdf -o ascii", "cs_stage_dc.vlt.csd", read_csdf, 5, "d", cs_stage,
         1e-9, false},
        {"cs_stage_dc.vlt", "-o csdf -o ascii", "cs_stage_dc.vlt.ascii.dc", read_ascii, 5, "d",
         cs_stage, 1e-9, false},
        // The level-3 diode's current along its voltage, 0.5 to 0.7 V.
        // MOS levels 2 and 3 below saturation along the gate voltage, 1.5 to 2.5 V (currents
        // near 1e-5 A: the tolerance is 1e-10 of them).
        {"mos2_linear_dc.vlt", "-o csdf", "mos2_linear_dc.vlt.csd", read_csdf, 5, "i(vd,p)",
         mos2_linear_current, 1e-15, false},
        {"mos3_linear_dc.vlt", "-o csdf", "mos3_linear_dc.vlt.csd", read_csdf, 5, "i(vd,p)",
         mos3_linear_current, 1e-15, false},
        {"diode3_dc.vlt", "-o csdf -o ascii", "diode3_dc.vlt.csd", read_csdf, 5, "i(v1,p)",
         diode3_source_current, 1e-11, false},
        {"diode3_dc.vlt", "-o csdf -o ascii", "diode3_dc.vlt.ascii.dc", read_ascii, 5, "iv1,p",
         diode3_source_current, 1e-11, false},
        // The default level's steps stop at tmax = RC / 4; Gear's second order misses the
        // closed form there by 5.8e-3 where the curve bends most.
        {"rc_pulse.vlt", "-o csdf -o ascii", "rc_pulse.vlt.csd", read_csdf, 0, "out", rc_step,
         6.5e-3, false},
        {"rc_pulse.vlt", "-o csdf -o ascii", "rc_pulse.vlt.ascii.transient", read_ascii, 0, "out",
         rc_step, 6.5e-3, false},
        // A run without -o writes the binary punch file of what the netlist punches.
        {"rc_pulse.vlt", "", "rc_pulse.vlt.pch", read_punch, 0, "out", rc_step, 6.5e-3, false},
        {"divider_dc.vlt", "", "divider_dc.vlt.pch", read_punch, 11, "out", divider, 1e-12},
        // The JFET's drain voltage along its gate voltage, -2 to 0 V.
        {"jfet_stage_dc.vlt", "-o ascii", "jfet_stage_dc.vlt.ascii.dc", read_ascii, 5, "d",
         jfet_stage, 1e-9, false},
        // The BSIM3 stage's drain voltage against ngspice's (the figure is in the netlist's
        // title line); the two programs' band gaps keep a few 1e-6 apart.
        {"digital_chain_dc.vlt", "-o ascii", "digital_chain_dc.vlt.ascii.dc", read_ascii, 20,
         "aout", digital_chain, 1e-12, false},
        {"bsim3_cs_op.vlt", "-o ascii", "bsim3_cs_op.vlt.ascii.op", read_ascii, 1, "d",
         [](double) { return 2.9724713762; }, 1e-5},
        // The hysteresis block's output through its loop (the source is exact at every point,
        // the block's output a function of it).
        {"hyst_loop.vlt", "-o ascii", "hyst_loop.vlt.ascii.transient", read_ascii, 0, "out",
         hysteresis_loop, 1e-9, false},
        // The same circuit in the PSpice dialect (.pspice files are read as PSpice), its .PROBE
        // saving V(out) for the transient, in the PSpice flavour of CSDF.
        {"rc_pulse.pspice", "-o csdfpspice", "rc_pulse.pspice.csd", read_csdf, 0, "out", rc_step,
         6.5e-3, false},
        // The divider as a Spectre subcircuit (.scs files are read as Spectre), swept by a native
        // block.
        {"divider.scs", "-o ascii", "divider.scs.ascii.dc", read_ascii, 11, "out", divider, 1e-12},
        // And in the IsSpice dialect: the resistance written as R= with "^" as the power, V(out)
        // saved by a *#SAVE comment directive, in the IsSpice flavour of CSDF.
        {"rc_pulse.isspice", "-o csdfisspice", "rc_pulse.isspice.csd", read_csdf, 0, "out", rc_step,
         6.5e-3, false},
    };
    return table;
}

} // namespace

TEST(examples, closed_forms) {
    for (auto const& e : examples()) {
        SCOPED_TRACE(std::string(e.netlist) + " " + e.options + ": " + e.file + " " + e.signal);
        fs::path const dir =
            fs::temp_directory_path() / ("voltaic_examples_" + std::to_string(::getpid()));
        fs::create_directories(dir / "tmp");
        fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "examples" / e.netlist, dir / e.netlist,
                      fs::copy_options::overwrite_existing);
        // The data file an n-port example reads lies beside it.
        if (std::string const data = std::string(e.netlist).substr(0, 8) + ".s1p";
            fs::exists(fs::path(OSPREY_SOURCE_ROOT) / "examples" / data)) {
            fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "examples" / data, dir / data,
                          fs::copy_options::overwrite_existing);
        }
        std::string const cmd = "cd '" + dir.string() + "' && TMP='" + (dir / "tmp").string() +
                                "' " OSPREY_BUILD_ROOT "/bin/osprey --plugin voltaic " + e.netlist +
                                " " + e.options + " >run.log 2>&1 </dev/null";
        int const status = std::system(cmd.c_str());
        std::ifstream log(dir / "run.log");
        std::string const transcript((std::istreambuf_iterator<char>(log)),
                                     std::istreambuf_iterator<char>());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << transcript;
        EXPECT_NE(transcript.find("\nSimulation: PASS\n\n"), std::string::npos) << transcript;
        ASSERT_TRUE(fs::exists(dir / e.file)) << transcript;
        auto const points = e.read(dir / e.file);
        if (e.points == 0) {
            ASSERT_GE(points.size(), 20U) << transcript;
            EXPECT_NEAR(points.back().x, csRcStop, 1e-12);
        } else {
            ASSERT_EQ(points.size(), e.points) << transcript;
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            double v = 0;
            ASSERT_TRUE(find_value(points[i], e.signal, v)) << "point " << i;
            // A sweep runs V1 = 0, 1, ... 10; the expected value is exact there.
            bool const counted = e.points > 1 && e.counted_sweep;
            double const want = e.closed_form(counted ? static_cast<double>(i) : points[i].x);
            if (counted) {
                EXPECT_NEAR(points[i].x, static_cast<double>(i), 1e-12);
            }
            EXPECT_NEAR(v, want, e.tolerance * std::max(1.0, std::abs(want))) << "point " << i;
        }
        fs::remove_all(dir);
    }
}

// mtline_matched.vlt, loaded as "osprey --plugin devpack_mtline --plugin voltaic ...": the
// coupled-line device with one lossless conductor (50 ohm, 5 ns) between 50 ohm ends beside the
// lossless line T. The matched line delays the source's half by td = l sqrt(LC) = 5 ns, with
// the loss e^(-1e-7) the line engine specifies for a lossless RLGC line; T's far end is the
// same without that loss. The netlist names its RLGC file from the top directory, as the
// README runs it.
TEST(examples, matched_line_beside_the_lossless_line) {
    fs::path const dir =
        fs::temp_directory_path() / ("voltaic_examples_mtline_" + std::to_string(::getpid()));
    fs::create_directories(dir / "tmp");
    fs::create_directories(dir / "examples");
    for (char const* file : {"mtline_matched.vlt", "mtline_matched.rlgc"}) {
        fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "examples" / file, dir / "examples" / file,
                      fs::copy_options::overwrite_existing);
    }
    std::string const cmd = "cd '" + dir.string() + "' && TMP='" + (dir / "tmp").string() +
                            "' " OSPREY_BUILD_ROOT "/bin/osprey --plugin devpack_mtline --plugin "
                            "voltaic examples/mtline_matched.vlt -o ascii >run.log 2>&1 </dev/null";
    int const status = std::system(cmd.c_str());
    std::ifstream log(dir / "run.log");
    std::string const transcript((std::istreambuf_iterator<char>(log)),
                                 std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << transcript;
    fs::path const file = dir / "examples" / "mtline_matched.vlt.ascii.transient";
    ASSERT_TRUE(fs::exists(file)) << transcript;
    auto const points = read_ascii(file);
    ASSERT_EQ(points.size(), 401U) << transcript;
    double const loss = std::exp(-1e-7);
    auto ramp = [](double t) { return std::clamp((t - 1e-9) / 1e-9, 0.0, 1.0); };
    for (std::size_t i = 0; i < points.size(); ++i) {
        double b = 0;
        double d = 0;
        ASSERT_TRUE(find_value(points[i], "b", b)) << "point " << i;
        ASSERT_TRUE(find_value(points[i], "d", d)) << "point " << i;
        EXPECT_NEAR(b, 0.5 * loss * ramp(points[i].x - 5e-9), 1e-9) << "point " << i;
        EXPECT_NEAR(b, loss * d, 1e-9) << "point " << i;
    }
    fs::remove_all(dir);
}

// "osprey --plugin granite_netlist -i divider.vlt -o divider.rpt": the report's devices, their
// nets and values give the divider's closed form, V(out) = 10 V * 3k / (1k + 3k).
TEST(examples, divider_through_the_netlist_tool) {
    fs::path const dir =
        fs::temp_directory_path() / ("granite_netlist_examples_" + std::to_string(::getpid()));
    // Removed however the test ends: a failed assertion leaves the function early.
    struct removal {
        fs::path const& dir;
        ~removal() { fs::remove_all(dir); }
    } const cleanup{dir};
    fs::create_directories(dir / "tmp");
    fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "examples" / "divider.vlt", dir / "divider.vlt",
                  fs::copy_options::overwrite_existing);
    std::string const cmd = "cd '" + dir.string() + "' && TMP='" + (dir / "tmp").string() +
                            "' " OSPREY_BUILD_ROOT
                            "/bin/osprey --plugin granite_netlist -i divider.vlt "
                            "-o divider.rpt >run.log 2>&1 </dev/null";
    int const status = std::system(cmd.c_str());
    std::ifstream log(dir / "run.log");
    std::string const transcript((std::istreambuf_iterator<char>(log)),
                                 std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << transcript;
    std::ifstream in(dir / "divider.rpt");
    std::string const report((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());

    // "<name> fallback - <kind>  {params[<parameter>=<value>" in the device list, then
    // "<name> .b(0) .n(<net>) .p(<net>)" in the device connections (a net's line of the net
    // list has the same form: only devices' lines count).
    std::map<std::string, double> value;
    std::map<std::string, std::pair<std::string, std::string>> nets;
    std::regex const device(R"(^(\w+) fallback - \w+  \{params\[\w+=([0-9.e+-]+)\])");
    std::regex const pins(R"(^(\w+)(?: \.b\(\w+\))? \.n\((\w+)\) \.p\((\w+)\)$)");
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, device)) {
            value[m[1]] = std::stod(m[2]);
        } else if (std::regex_match(line, m, pins) && value.count(m[1]) != 0) {
            nets[m[1]] = {m[3], m[2]};
        }
    }
    ASSERT_EQ(value.size(), 3U) << report;
    ASSERT_EQ(nets.size(), 3U) << report;
    EXPECT_EQ(nets["v1"], (std::pair<std::string, std::string>{"in", "0"}));
    EXPECT_EQ(nets["r1"], (std::pair<std::string, std::string>{"in", "out"}));
    EXPECT_EQ(nets["r2"], (std::pair<std::string, std::string>{"out", "0"}));
    EXPECT_NEAR(value["v1"] * value["r2"] / (value["r1"] + value["r2"]), divider(10), 1e-12);
}
