// Transmission lines, ports, mutual inductances and transformers as users write them (T, V
// with a port number, K, E with "transformer"): netlists through the program, operating points
// read back from the result files against the circuits' closed forms, and the netlists the
// checks refuse with their messages and exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;
using result_files::value;

namespace {

class lines_netlist : public program {
protected:
    result run_netlist(std::string const& body) {
        fs::remove(dir / "t.vlt.ascii.op");
        std::ofstream(dir / "t.vlt") << "lines netlist\n" << body << ".OP\n.END\n";
        return run("t.vlt -o ascii");
    }
    std::vector<point> op() const { return result_files::read_ascii(dir / "t.vlt.ascii.op"); }
};

} // namespace

TEST_F(lines_netlist, operating_points_against_their_closed_forms) {
    std::string const matched = "V1 s 0 dc 1\nRS s a 50\nT1 a 0 b 0 z0=50 td=10n\nRL b 0 50\n";
    std::string const step_up = "VS x 0 dc 1\nR2 t2 0 100\n";
    std::string const coupled = "VL c 0 1\nR1 c p 1k\nL1 p 0 1m\nL2 s 0 16m\nRL s 0 1e6\n";
    struct row {
        std::string body;
        char const* signal;
        double want;
    };
    row const rows[] = {
        // A lossless line is a pair of wires at DC.
        {matched, "a", 0.5},
        {matched, "b", 0.5},
        {matched, "t1,i1", 10e-3},
        {matched, "t1,i2", -10e-3},
        {matched, "t1,v12", 0.0},
        {"V1 s 0 dc 1\nRS s a 50\nT1 a 0 b 0 z0=50 td=10n m=2\nRL b 0 50\n", "t1,i1",
         5e-3}, // per line
        // 1:2 into 100 Ohm: 2 V, 20 mA out of t2, 40 mA into t1.
        {step_up + "E1 t2 0 transformer x 0 n1=1 n2=2\n", "t2", 2.0},
        {step_up + "E1 t2 0 transformer x 0 n1=1 n2=2\n", "e1,i2", -20e-3},
        {step_up + "E1 t2 0 transformer x 0 n1=1 n2=2\n", "e1,i1", 40e-3},
        {step_up + "E1 t2 0 transformer x 0 n1=1 n2=2\n", "vs,i", -40e-3},
        {step_up + "E1 t2 0 x 0 transformer n1=1 n2=2 m=2\n", "t2", 2.0},
        {step_up + "E1 t2 0 x 0 transformer n1=1 n2=2 m=2\n", "e1,i2", -10e-3},
        // A port of r 50 behind twice its dc: a matched load sees dc, an open port twice it.
        {"VP p 0 dc 1 num=1 r=50\nRP p 0 50\n", "p", 1.0},
        {"VP p 0 dc 1 num=1 r=50\nRP p 0 50\n", "vp,i", -20e-3},
        {"VP p 0 dc 1 num=1 r=50\nRP p 0 1e12\n", "p", 2.0},
        // A mutual inductance adds nothing at DC.
        {coupled + "K1 l1 l2 0.5\n", "l1,i", 1e-3},
        {coupled + "K1 l1 l2 k=-0.5\n", "l2,i", 0.0},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.body + w.signal);
        auto r = run_netlist(w.body);
        ASSERT_EQ(r.code, 0) << r.all();
        auto const points = op();
        ASSERT_EQ(points.size(), 1u);
        EXPECT_NEAR(value(points[0], w.signal), w.want, 1e-9 * std::max(1.0, std::abs(w.want)));
    }
}

// Small-signal responses at one frequency: magnitude and phase of a node against the closed
// form (the line's quarter-wave delay, the transformer's ratio, the coupled pair's ratio).
TEST_F(lines_netlist, small_signal_responses_against_their_closed_forms) {
    std::string const coupled = "VL c 0 dc 0 ac 1\nR1 c p 1k\nL1 p 0 1m\nL2 q 0 16m\nRL q 0 1e6\n";
    std::string const step_up =
        "VX x 0 dc 0 ac 1\nE1 t2 0 transformer x 0 n1=1 n2=2\nR2 t2 0 100\n";
    struct row {
        std::string body;
        char const* frequency;
        char const* node;
        double magnitude;
        double phase;                    // degrees
        char const* reference = nullptr; // the ratio to this node's voltage, when given
    };
    // 1.9999999886 - 1.50796e-4 j: the secondary of k 0.5, 1 mH and 16 mH into 1 MOhm at 1 kHz.
    double const ratio = std::abs(std::complex<double>(1.9999999886, -1.50796e-4));
    double const lag = std::arg(std::complex<double>(1.9999999886, -1.50796e-4)) * 180.0 / M_PI;
    row const rows[] = {
        {"V1 s 0 dc 0 ac 1\nRS s a 50\nT1 a 0 b 0 z0=50 td=10n\nRL b 0 50\n", "25MEG", "b", 0.5,
         -90.0},
        {"V1 s 0 dc 0 ac 1\nRS s a 50\nT1 a 0 b 0 z0=50 td=10n\nRL b 0 50\n", "25MEG", "a", 0.5,
         0.0},
        {step_up, "1k", "t2", 2.0, 0.0},
        {step_up, "1G", "t2", 2.0, 0.0},
        {coupled + "K1 l1 l2 0.5\n", "1k", "q", ratio, lag, "p"},
        {coupled + "K1 l1 l2 -0.5\n", "1k", "q", ratio, lag + 180.0, "p"},
        {"VP pp 0 dc 0 acmag=1 num=1 r=50\nRP pp 0 50\n", "1MEG", "pp", 1.0, 0.0},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.body + w.frequency);
        fs::remove(dir / "t.vlt.csd");
        std::ofstream(dir / "t.vlt")
            << "lines netlist\n"
            << w.body << ".AC LIN 1 " << w.frequency << " " << w.frequency << "\n.PUNCH AC V("
            << w.node << ")"
            << (w.reference != nullptr ? std::string(" V(") + w.reference + ")" : "") << "\n.END\n";
        auto r = run("t.vlt -o csdf");
        ASSERT_EQ(r.code, 0) << r.all();
        auto const points = result_files::read_csdf(dir / "t.vlt.csd");
        ASSERT_EQ(points.size(), 1u);
        std::string const signal = std::string("v(") + w.node + ")";
        double magnitude = value(points[0], "mag(" + signal + ")");
        double phase = value(points[0], "ph(" + signal + ")");
        if (w.reference != nullptr) {
            std::string const reference = std::string("v(") + w.reference + ")";
            magnitude /= value(points[0], "mag(" + reference + ")");
            phase -= value(points[0], "ph(" + reference + ")");
        }
        EXPECT_NEAR(magnitude, w.magnitude, 1e-6 * w.magnitude);
        // The phase within 1e-6 rad.
        EXPECT_NEAR(std::remainder(phase - w.phase, 360.0), 0.0, 6e-5);
    }
}

TEST_F(lines_netlist, refused_netlists_end_with_their_messages_and_codes) {
    struct row {
        std::string body;
        std::vector<char const*> ids;
        int code;
    };
    std::string const inductors = "VL a 0 1\nR1 a b 1k\nL1 b 0 1m\nL2 c 0 1m\nR2 c 0 1\n";
    std::string const source = "V1 s 0 1\nRS s a 50\nRL b 0 50\n";
    row const rows[] = {
        {"VX x 0 1\nE1 x 0 transformer x 0\nR2 x 0 100\n", {"(XFMR-1)"}, 23},
        {"VX x 0 1\nE1 t2 0 transformer x 0 n1=0\nR2 t2 0 100\n", {"(XFMR-2)"}, 23},
        {inductors + "K1 l1 lx 0.5\n", {"(MUTUAL-3)"}, 23},
        {inductors + "K1 l1 r1 0.5\n", {"(MUTUAL-3)"}, 23}, // a resistor is no inductor
        {inductors + "K1 la lb 0.5\n", {"(MUTUAL-2)", "(MUTUAL-3)"}, 23},
        {inductors + "K1 l1 l2 1.0000001\n", {"(DEVICE-20.2)"}, 22},
        {source + "T1 a 0 b 0 z0=50\n", {"(TLINE-3)"}, 23},
        {source + "T1 a 0 b 0 z0=0 td=1n\n", {"(TLINE-2)"}, 23},
        {source + "T1 a 0 b 0 z0=50 td=0\n", {"(TLINE-2)"}, 23},
        {"VP p 0 dc 1 num=1 r=1e-7\nRP p 0 50\n", {"(DEVICE-20)"}, 23},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.body);
        auto r = run_netlist(w.body);
        EXPECT_EQ(r.code, w.code) << r.all();
        for (char const* id : w.ids) {
            EXPECT_NE(r.out.find(id), std::string::npos) << id << r.out;
        }
        EXPECT_NE(r.out.find("\nSimulation: FAIL\n"), std::string::npos);
    }
    // Above voltmax a port only warns.
    auto r = run_netlist("VP p 0 dc 60 num=1\nRP p 0 50\n");
    EXPECT_NE(r.out.find("The dc value 60 of port vp is above voltmax (50). (PORT-1)"),
              std::string::npos)
        << r.out;
}
