// Small-signal analyses at transient punch points, as users run them: with the option
// "tpunch_small_signal" the small-signal analyses of the job run at each punch time on the
// transient's operating point there, instead of once at the DC operating point.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;
using result_files::value;
using result_files::value_at;

namespace {

constexpr double csTau = 1e-3; // 1 kOhm times 1 uF, s

// An RC low-pass charged by a 1 V step and a multiplier y = v(out) * v(a) whose second input a
// holds 0 V under a unit AC excitation. The small-signal gain from a to y is the bias of out:
// 0 at the DC operating point (the step starts at 0 V), 1 - exp(-t/tau) at a punch time t.
// The RC sees no AC excitation, so the gain is exactly that bias whatever the frequency.
char const* const csMultiplier = "V1 in 0 PULSE(0 1 0 1n 1n 10m 20m)\nR1 in out 1k\nC1 out 0 1u\n"
                                 "V2 a 0 dc 0 ac 1\nE1 y 0 value={v(out)*v(a)}\nR2 y 0 1k\n";

// What one output stream of a run holds.
struct listing {
    point op;                  // the operating point it published
    std::vector<point> points; // its frequencies
    std::size_t y_columns = 0; // header lines of V(y)
};

class punch_netlist : public program {
protected:
    result run_netlist(std::string const& body) {
        std::ofstream(dir / "t.vlt") << "punch-point netlist\n" << body << ".END\n";
        return run("t.vlt -o ascii");
    }
    // Every listing of the kind (AC unless named) by its analysis name ("ac0", "ac0_tp1ms", ...).
    std::map<std::string, listing> listings(std::string const& kind = "ac") const {
        std::map<std::string, listing> streams;
        for (auto const& entry : fs::directory_iterator(dir)) {
            std::string const file = entry.path().filename().string();
            if (file.rfind("t.vlt.ascii." + kind, 0) != 0)
                continue;
            std::string const text = read_file(entry.path());
            std::string const key = "Analysis_name     = ";
            auto const at = text.find(key);
            if (at == std::string::npos)
                continue;
            std::string const name =
                text.substr(at + key.size(), text.find('\n', at) - at - key.size());
            listing s;
            s.y_columns = count(text, "\nVy  (result_id=");
            s.points = result_files::read_ascii_and_op(entry.path(), s.op);
            streams[name] = s;
        }
        return streams;
    }
    std::vector<point> transient() const {
        return result_files::read_ascii(dir / "t.vlt.ascii.transient");
    }
};

} // namespace

// Two punch times: one AC stream per time, named after it, each linearised at the transient's
// own solution there (the gain equals the transient's V(out) at that time to 1e-9, and that
// follows the RC charge within the transient's accuracy); its operating point is that
// solution too. No AC runs at the DC operating point.
TEST_F(punch_netlist, ac_runs_at_each_punch_time_on_the_transient_bias) {
    auto r = run_netlist(
        std::string(csMultiplier) + ".options tpunch_small_signal=true\n" +
        ".TRAN 10u 5m TPUNCH 1m 3m\n.AC LIN 3 1 1MEG\n.PUNCH TRAN V(out)\n.PUNCH AC V(y)\n");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(count(r.out, "AC sweep simulation completed"), 2u) << r.out;
    auto const tran = transient();
    auto const streams = listings();
    ASSERT_EQ(streams.size(), 2u);
    struct row {
        char const* stream;
        double time;
    };
    for (row const& w : {row{"ac0_tp1ms", 1e-3}, row{"ac0_tp3ms", 3e-3}}) {
        SCOPED_TRACE(w.stream);
        auto const found = streams.find(w.stream);
        ASSERT_NE(found, streams.end());
        double const bias = value_at(tran, w.time, "out");
        ASSERT_FALSE(std::isnan(bias)) << "no transient point at the punch time";
        EXPECT_NEAR(bias, 1.0 - std::exp(-w.time / csTau), 1e-2);
        EXPECT_NEAR(value(found->second.op, "out"), bias, 1e-9 * bias);
        // V(y) once in the operating point's list and once in the analysis's, at every punch
        // point (not again for each earlier run).
        EXPECT_EQ(found->second.y_columns, 2u);
        ASSERT_EQ(found->second.points.size(), 3u);
        for (point const& p : found->second.points) {
            EXPECT_NEAR(value(p, "y"), bias, 1e-9 * bias) << p.x;
            EXPECT_NEAR(value(p, "im(vy)"), 0.0, 1e-12) << p.x;
        }
    }
}

// Without the option, or without punch times, the AC analysis runs once at the DC operating
// point, where out is at 0 V and so is the gain; the punch points change nothing in the
// transient itself (the same waveform as a run whose AC stays at the DC operating point).
TEST_F(punch_netlist, ac_stays_at_the_dc_operating_point_without_the_option_or_punch_times) {
    std::string const ac = ".AC LIN 3 1 1MEG\n.PUNCH TRAN V(out)\n.PUNCH AC V(y)\n";
    auto r = run_netlist(std::string(csMultiplier) + ".TRAN 10u 5m TPUNCH 1m 3m\n" + ac);
    ASSERT_EQ(r.code, 0) << r.all();
    auto const reference = transient();
    struct row {
        char const* statements;
        char const* why;
    };
    row const rows[] = {
        {".TRAN 10u 5m TPUNCH 1m 3m\n", "punch times without the option"},
        {".options tpunch_small_signal=true\n.TRAN 10u 5m\n", "the option without punch times"},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.why);
        r = run_netlist(std::string(csMultiplier) + w.statements + ac);
        ASSERT_EQ(r.code, 0) << r.all();
        auto const streams = listings();
        ASSERT_EQ(streams.size(), 1u);
        ASSERT_EQ(streams.begin()->first, "ac0");
        ASSERT_EQ(streams.begin()->second.points.size(), 3u);
        for (point const& p : streams.begin()->second.points)
            EXPECT_EQ(value(p, "y"), 0.0) << p.x;
    }
    // The same transient with the AC moved to the punch points.
    r = run_netlist(std::string(csMultiplier) +
                    ".options tpunch_small_signal=true\n.TRAN 10u 5m TPUNCH 1m 3m\n" + ac);
    ASSERT_EQ(r.code, 0) << r.all();
    auto const punched = transient();
    ASSERT_EQ(punched.size(), reference.size());
    for (std::size_t i = 0; i < punched.size(); ++i) {
        EXPECT_EQ(punched[i].x, reference[i].x) << i;
        EXPECT_NEAR(value(punched[i], "out"), value(reference[i], "out"), 1e-12) << i;
    }
}

// The loop finder at two punch times of a series RLC (10 ohm, 1 mH, 1 uF): one loops file per
// punch time, named after it, each with the RLC's loop at 5032.92 Hz and damping 0.158114;
// no file of a run at the DC operating point, and no operating point solved beyond the
// transient's own initial one.
TEST_F(punch_netlist, the_loop_finder_writes_one_loops_file_per_punch_time) {
    std::ofstream(dir / "t.vlt")
        << "series rlc\nV1 in 0 PULSE(0 1 0 1n 1n 10m 20m)\nR1 in a 10\nL1 a b 1m\nC1 b 0 1u\n"
        << ".options tpunch_small_signal=true\n.TRAN 10u 2m TPUNCH 1m 1.5m\n.LF\n.END\n";
    auto const r = run("t.vlt -o loops");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(count(r.out, "LF simulation completed"), 2u) << r.out;
    EXPECT_EQ(count(r.out, "DC algorithms converged"), 1u) << r.out;
    EXPECT_FALSE(fs::exists(dir / "t.vlt.loops"));
    for (char const* file : {"t.vlt_tp1ms.loops", "t.vlt_tp1.5ms.loops"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::exists(dir / file));
        EXPECT_NE(read_file(dir / file).find("\n        0.00503292 MHz     0.158114\n"),
                  std::string::npos);
    }
}

// An AC analysis that fails at the punch point (no source has an AC excitation: AC-3) fails
// the transient with TRAN-6, naming it and the time, and the exit code 38.
TEST_F(punch_netlist, a_failing_punch_point_analysis_ends_the_run_with_38) {
    auto const r =
        run_netlist("V1 in 0 PULSE(0 1 0 1n 1n 10m 20m)\nR1 in out 1k\nC1 out 0 1u\n"
                    ".options tpunch_small_signal=true\n.TRAN 10u 2m TPUNCH 1m\n.AC LIN 2 1 1k\n"
                    ".PUNCH AC V(out)\n");
    EXPECT_EQ(r.code, 38) << r.all();
    EXPECT_EQ(count(r.out, "(AC-3)"), 1u) << r.out;
    EXPECT_EQ(count(r.out, "(TRAN-6)"), 1u) << r.out;
    EXPECT_NE(r.out.find("transient0"), std::string::npos) << r.out;
}

// Noise at a punch point: the divider R3, R4 (1 kOhm each) feeds the multiplier's input a, so
// y carries the divider's thermal noise sqrt(4kT 500 Ohm) times the bias of out, and the gain
// from V2 is half that bias (both 0 at the DC operating point). Within 1e-4: the resistor
// model's Boltzmann constant differs from the exact one in the sixth digit.
TEST_F(punch_netlist, noise_at_a_punch_time_scales_with_the_transient_bias) {
    auto const r = run_netlist(
        "V1 in 0 PULSE(0 1 0 1n 1n 10m 20m)\nR1 in out 1k\nC1 out 0 1u\n"
        "V2 s 0 dc 0 ac 1\nR3 s a 1k\nR4 a 0 1k\nE1 y 0 value={v(out)*v(a)}\nR2 y 0 1k\n"
        ".options tpunch_small_signal=true\n.TRAN 10u 5m TPUNCH 1m\n"
        ".noise points np 2 10 1k outp=y insrc=v2\n.PUNCH TRAN V(out)\n.PUNCH NOISE onoise gain\n");
    ASSERT_EQ(r.code, 0) << r.all();
    double const bias = value_at(transient(), 1e-3, "out");
    ASSERT_FALSE(std::isnan(bias));
    auto const streams = listings("noise");
    ASSERT_EQ(streams.size(), 1u);
    ASSERT_EQ(streams.begin()->first, "noise0_tp1ms");
    double const divider = std::sqrt(4.0 * 1.380649e-23 * 300.15 * 500.0); // V/sqrt(Hz)
    ASSERT_EQ(streams.begin()->second.points.size(), 2u);
    for (point const& p : streams.begin()->second.points) {
        EXPECT_NEAR(value(p, "gain"), 0.5 * bias, 1e-9 * bias) << p.x;
        EXPECT_NEAR(value(p, "onoise"), divider * bias, 1e-4 * divider * bias) << p.x;
    }
}

// The transfer function at a punch time: from V2 to y the bias of out, from V1 nothing (the
// multiplier's other input is at 0 V); at the DC operating point both would be 0.
TEST_F(punch_netlist, the_transfer_function_at_a_punch_time_is_the_transient_bias) {
    auto const r =
        run_netlist(std::string(csMultiplier) + ".options tpunch_small_signal=true\n" +
                    ".TRAN 10u 5m TPUNCH 1m\n.xf points 1 1k outp=y\n.PUNCH TRAN V(out)\n");
    ASSERT_EQ(r.code, 0) << r.all();
    double const bias = value_at(transient(), 1e-3, "out");
    ASSERT_FALSE(std::isnan(bias));
    auto const streams = listings("xf");
    ASSERT_EQ(streams.size(), 1u);
    ASSERT_EQ(streams.begin()->first, "xf0_tp1ms");
    ASSERT_EQ(streams.begin()->second.points.size(), 1u);
    point const& p = streams.begin()->second.points.front();
    EXPECT_NEAR(value(p, "v2"), bias, 1e-9 * bias);
    EXPECT_EQ(value(p, "v1"), 0.0);
}
