// Spectre netlists as users run them: a Spectre subcircuit included from a native netlist, a
// Spectre netlist carrying its analysis in a native block (as a .scs file and as
// "spectre://"), their operating points against the divider's closed form, Spectre pulse and
// sine sources against their closed forms, and the exit code of the netlists that must fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;

namespace {

class spectre_netlist : public program {
protected:
    void write(std::string const& name, std::string const& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // V(mid) of the operating point that the run of `netlist` wrote with "-o ascii".
    double mid(std::string const& netlist) const {
        point op;
        (void)result_files::read_ascii_and_op(dir / (netlist + ".ascii.op"), op);
        return result_files::value(op, "mid");
    }
};

std::string const divider = "subckt rdiv (a b m)\nR1 (a m) resistor r=1k\nR2 (m b) resistor "
                            "r=3k\nends rdiv\n";

// 10 V over 1k and 3k: V(mid) = 10 * 3k / (1k + 3k) = 7.5 V.
TEST_F(spectre_netlist, a_spectre_subcircuit_gives_the_divider) {
    write("rdiv.scs", divider);
    write("top.vlt", "top\nV1 in 0 dc 10\nX1 in 0 mid rdiv\n.INCLUDE \"rdiv.scs\"\n.OP\n.END\n");
    auto const included = run("top.vlt -o ascii");
    ASSERT_EQ(included.code, 0) << included.all();
    EXPECT_NEAR(mid("top.vlt"), 7.5, 1e-9);

    std::string const spectre_top = "top\n" + divider +
                                    "simulator lang=spice\nV1 in 0 dc 10\nX1 in 0 mid rdiv\n"
                                    ".OP\nsimulator lang=spectre\n";
    write("top.scs", spectre_top);
    auto const by_extension = run("top.scs -o ascii");
    ASSERT_EQ(by_extension.code, 0) << by_extension.all();
    EXPECT_NEAR(mid("top.scs"), 7.5, 1e-9);

    write("top.net", spectre_top);
    auto const by_prefix = run("spectre://top.net -o ascii");
    ASSERT_EQ(by_prefix.code, 0) << by_prefix.all();
    EXPECT_NEAR(mid("top.net"), 7.5, 1e-9);
}

// The signal at time t, linear between the two points around it (NaN outside the run).
double at(std::vector<point> const& pts, double t, std::string const& name) {
    for (std::size_t i = 1; i < pts.size(); ++i) {
        if (pts[i].x < t)
            continue;
        double const v0 = result_files::value(pts[i - 1], name);
        double const v1 = result_files::value(pts[i], name);
        double const w = (t - pts[i - 1].x) / (pts[i].x - pts[i - 1].x);
        return v0 + w * (v1 - v0);
    }
    return std::nan("");
}

// A Spectre pulse source (0 to 1 V, rising in 1 ns) through 1 kOhm into 1 uF: V(out) =
// 1 - e^(-t/RC), RC = 1 ms (ngspice-39: 0.6321194 at 1 ms, 0.9932623 at 5 ms), and the same
// steps and values as the native netlist of the circuit.
TEST_F(spectre_netlist, a_pulse_source_charges_the_rc) {
    write("rc.scs", "RC low-pass\nv1 (in 0) vsource type=pulse val0=0 val1=1 delay=0 rise=1n "
                    "fall=1n width=1 period=2\nR1 (in out) resistor r=1k\n"
                    "C1 (out 0) capacitor c=1u\nsimulator lang=spice\n.TRAN 10u 5m\n"
                    ".PUNCH TRAN V(out)\nsimulator lang=spectre\n");
    write("rc.vlt", "RC low-pass\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                    ".TRAN 10u 5m\n.PUNCH TRAN V(out)\n.END\n");
    auto const spectre = run("rc.scs -o ascii");
    ASSERT_EQ(spectre.code, 0) << spectre.all();
    auto const native = run("rc.vlt -o ascii");
    ASSERT_EQ(native.code, 0) << native.all();
    auto const ours = result_files::read_ascii(dir / "rc.scs.ascii.transient");
    auto const theirs = result_files::read_ascii(dir / "rc.vlt.ascii.transient");
    ASSERT_GE(ours.size(), 20U) << spectre.all();
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NEAR(ours[i].x, theirs[i].x, 1e-15) << i;
        double const want = result_files::value(theirs[i], "out");
        EXPECT_NEAR(result_files::value(ours[i], "out"), want, 1e-9 * std::max(1.0, want)) << i;
    }
    EXPECT_NEAR(at(ours, 1e-3, "out"), 1.0 - std::exp(-1.0), 5e-3 * 0.632121);
    EXPECT_NEAR(at(ours, 5e-3, "out"), 1.0 - std::exp(-5.0), 5e-3 * 0.993262);
}

// A Spectre sine source of 1 V at 1 kHz: +1 at 0.25 ms and -1 at 0.75 ms, and no message
// about a second tone.
TEST_F(spectre_netlist, a_sine_source) {
    write("sine.scs", "sine\nv1 (a 0) vsource type=sine ampl=1 freq=1k\nR1 (a 0) resistor r=1k\n"
                      "simulator lang=spice\n.TRAN 1u 1m 0 1u\n.PUNCH TRAN V(a)\n"
                      "simulator lang=spectre\n");
    auto const r = run("sine.scs -o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(r.all().find("FUNCTION-14"), std::string::npos) << r.all();
    auto const pts = result_files::read_ascii(dir / "sine.scs.ascii.transient");
    ASSERT_GE(pts.size(), 20U) << r.all();
    EXPECT_NEAR(at(pts, 0.25e-3, "a"), 1.0, 1e-3);
    EXPECT_NEAR(at(pts, 0.75e-3, "a"), -1.0, 1e-3);
}

// V(a) = 2 V from a Spectre dc source; a vcvs of gain 2 gives 4 V, a pvcvs of coefficients
// [0 1 0.5] 4 V, a vccs of 1 mS driving 2 kOhm 4 V, also from inside a subcircuit.
TEST_F(spectre_netlist, controlled_sources) {
    write("ctl.scs", "controlled\nv1 (a 0) vsource type=dc dc=2\ne1 (o1 0 a 0) vcvs gain=2\n"
                     "e2 (o2 0 a 0) pvcvs coeffs=[0 1 0.5]\n"
                     "g1 (0 o3 a 0) vccs gm=1m\nR3 (o3 0) resistor r=2k\n"
                     "subckt gm (in out)\ng2 (0 out in 0) vccs gm=1m\nR4 (out 0) resistor r=2k\n"
                     "ends gm\nx1 (a o4) gm\nsimulator lang=spice\n.OP\n"
                     "simulator lang=spectre\n");
    auto const r = run("ctl.scs -o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    point op;
    (void)result_files::read_ascii_and_op(dir / "ctl.scs.ascii.op", op);
    EXPECT_NEAR(result_files::value(op, "a"), 2.0, 1e-9);
    EXPECT_NEAR(result_files::value(op, "o1"), 4.0, 4e-9);
    EXPECT_NEAR(result_files::value(op, "o2"), 4.0, 4e-9) << "0 + 2 + 0.5 * 2^2";
    EXPECT_NEAR(result_files::value(op, "o3"), 4.0, 4e-9);
    EXPECT_NEAR(result_files::value(op, "o4"), 4.0, 4e-9);
}

// Netlists that cannot be read end with the parser's exit code and their message, never with
// the scanner ending the process.
TEST_F(spectre_netlist, bad_input_ends_with_21) {
    struct row {
        std::string text;
        char const* message;
        char const* why;
    } const rows[] = {
        {"t\nR1 (a b resistor\n", "(PARSER-2)", "an unclosed pin list"},
        {"t\n]\n", "(PARSER-2)", "a stray closing bracket"},
        {"t\ninclude \"missing.scs\"\n", ".include path is invalid: ", "a missing include"},
        {"t\nR1 (a b) resistor r=" + std::string(2 << 20, 'x') + "\n", "(PARSER-30)",
         "a line of 2 MiB"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        write("bad.scs", row.text);
        auto const r = run("bad.scs -o none");
        EXPECT_EQ(r.code, 21) << r.all();
        EXPECT_NE(r.all().find(row.message), std::string::npos) << r.all();
    }
}

} // namespace
