// Transient runs of sources, multiplicity, lines and transformers through the program, each
// checked point by point against the circuit's closed form (or against the circuit it must
// equal), with the tolerances stated beside each check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;
using result_files::value;

namespace {

class transient_netlist : public program {
protected:
    result run_netlist(std::string const& body) {
        fs::remove(dir / "t.vlt.ascii.transient");
        std::ofstream(dir / "t.vlt") << "transient netlist\n" << body << ".END\n";
        return run("t.vlt -o ascii");
    }
    std::vector<point> points() const {
        return result_files::read_ascii(dir / "t.vlt.ascii.transient");
    }
    // Runs both netlists on one constant step grid and expects the signal equal at every point.
    void expect_same_run(std::string const& one, std::string const& other,
                         std::string const& signal, std::size_t n_points) {
        auto r = run_netlist(one);
        ASSERT_EQ(r.code, 0) << r.all();
        auto const first = points();
        r = run_netlist(other);
        ASSERT_EQ(r.code, 0) << r.all();
        auto const second = points();
        ASSERT_EQ(first.size(), n_points);
        ASSERT_EQ(second.size(), n_points);
        double largest = 0.0;
        for (std::size_t i = 0; i < n_points; ++i) {
            EXPECT_EQ(first[i].x, second[i].x) << i;
            double const want = value(second[i], signal);
            largest = std::max(largest, std::abs(want));
            EXPECT_NEAR(value(first[i], signal), want, 1e-9 * std::max(1e-3, std::abs(want)))
                << "t = " << first[i].x;
        }
        EXPECT_GT(largest, 1e-3) << "the signal never moved";
    }
};

} // namespace

// The RC low-pass behind a 1 V step: V(out) = 1 - exp(-t/RC), RC = 1 ms, under the default
// step control; 0.632121 at 1 ms and 0.993262 at 5 ms within 5e-3 (the default accuracy).
TEST_F(transient_netlist, rc_pulse_follows_its_exponential) {
    auto r = run_netlist("V1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n.TRAN 10u "
                         "5m\n.PUNCH TRAN V(out)\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const pts = points();
    ASSERT_GE(pts.size(), 10u);
    // The step control puts no point on 1 ms: the parabola through the three points around
    // it (at spacings up to 0.3 ms each its own error stays below 1e-3 on this curve).
    auto after = std::find_if(pts.begin(), pts.end(), [](point const& p) { return p.x >= 1e-3; });
    ASSERT_TRUE(after != pts.end() && after - pts.begin() >= 2);
    if (after + 1 != pts.end())
        ++after;
    point const& p0 = *(after - 2);
    point const& p1 = *(after - 1);
    point const& p2 = *after;
    ASSERT_LE(p2.x - p0.x, 6e-4);
    double const t = 1e-3;
    double const at_1ms =
        value(p0, "out") * (t - p1.x) * (t - p2.x) / ((p0.x - p1.x) * (p0.x - p2.x)) +
        value(p1, "out") * (t - p0.x) * (t - p2.x) / ((p1.x - p0.x) * (p1.x - p2.x)) +
        value(p2, "out") * (t - p0.x) * (t - p1.x) / ((p2.x - p0.x) * (p2.x - p1.x));
    EXPECT_NEAR(at_1ms, 0.632121, 5e-3);
    EXPECT_NEAR(pts.back().x, 5e-3, 1e-15);
    EXPECT_NEAR(value(pts.back(), "out"), 0.993262, 5e-3);
}

// A sine with no offset, delay or phase starts at 0 V and follows sin(2 pi f t) (1e-9 V).
TEST_F(transient_netlist, sine_starts_at_zero_and_follows_its_closed_form) {
    auto r = run_netlist("V1 in 0 SIN(0 1 1k)\nR1 in 0 1k\n.TRAN 10u 2m\n.PUNCH TRAN V(in)\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const pts = points();
    ASSERT_GE(pts.size(), 20u);
    EXPECT_EQ(pts.front().x, 0.0);
    EXPECT_NEAR(value(pts.front(), "in"), 0.0, 1e-12);
    for (point const& p : pts)
        EXPECT_NEAR(value(p, "in"), std::sin(2.0 * std::numbers::pi * 1e3 * p.x), 1e-9)
            << "t = " << p.x;
}

// m = 2 is two devices in parallel: the same node voltage at every point of a transient, for
// each kind where parallel copies are legal (an RC node driven by a sine keeps it moving).
TEST_F(transient_netlist, multiplicity_equals_parallel_copies) {
    std::string const base = "V1 c 0 SIN(0 1 1k)\nR1 c a 1k\nC1 a 0 0.1u\n";
    std::string const tran = ".TRAN 10u 2m stepctrl=const\n.PUNCH TRAN V(a)\n";
    struct row {
        char const* kind;
        char const* with_m;
        char const* copies;
    };
    row const rows[] = {
        {"resistor", "R2 a 0 2k m=2\n", "R2 a 0 2k\nR3 a 0 2k\n"},
        {"capacitor", "C2 a 0 0.2u m=2\n", "C2 a 0 0.2u\nC3 a 0 0.2u\n"},
        {"isource", "I1 0 a m=2 SIN(0 0.2m 500)\n",
         "I1 0 a SIN(0 0.2m 500)\nI2 0 a SIN(0 0.2m 500)\n"},
        {"vccs", "G1 a 0 c 0 0.2m m=2\n", "G1 a 0 c 0 0.2m\nG2 a 0 c 0 0.2m\n"},
        {"cccs", "F1 a 0 v1 0.3 m=2\n", "F1 a 0 v1 0.3\nF2 a 0 v1 0.3\n"},
        {"nonlinear vccs", "G1 a 0 c 0 1m max=0.2m min=-0.2m m=2\n",
         "G1 a 0 c 0 1m max=0.2m min=-0.2m\nG2 a 0 c 0 1m max=0.2m min=-0.2m\n"},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.kind);
        expect_same_run(base + w.with_m + tran, base + w.copies + tran, "a", 201);
    }
}

namespace {

// A line of Z0 50 Ohm and 10 ns between 50 Ohm ends, behind a 1 V edge that rises in 1 ns.
char const* const matched_line = "V1 s 0 PWL(0 0 1n 1)\nRS s a 50\nT1 a 0 b 0 z0=50 td=10n\n";

// The incident wave at the near end: half the source through the matched source resistor.
double incident(double t) {
    return 0.5 * std::clamp(t / 1e-9, 0.0, 1.0);
}

} // namespace

// Matched at both ends, the far end sees the near end's edge 10 ns later and nothing comes
// back (1 mV); open at the far end, the edge arrives doubled: 1.0 V from 12 ns on (1 mV),
// and the reflection is absorbed by the matched source.
TEST_F(transient_netlist, line_delays_an_edge_and_an_open_end_doubles_it) {
    std::string const tran = ".TRAN 0.1n 40n stepctrl=const\n.PUNCH TRAN V(a) V(b)\n";
    auto r = run_netlist(std::string(matched_line) + "RL b 0 50\n" + tran);
    ASSERT_EQ(r.code, 0) << r.all();
    auto pts = points();
    ASSERT_EQ(pts.size(), 401u);
    for (point const& p : pts) {
        EXPECT_NEAR(value(p, "a"), incident(p.x), 1e-3) << "t = " << p.x;
        EXPECT_NEAR(value(p, "b"), incident(p.x - 10e-9), 1e-3) << "t = " << p.x;
    }
    r = run_netlist(std::string(matched_line) + tran);
    ASSERT_EQ(r.code, 0) << r.all();
    pts = points();
    ASSERT_EQ(pts.size(), 401u);
    std::size_t checked = 0;
    for (point const& p : pts) {
        EXPECT_NEAR(value(p, "b"), 2.0 * incident(p.x - 10e-9), 1e-3) << "t = " << p.x;
        if (p.x >= 12e-9 - 1e-15) {
            EXPECT_NEAR(value(p, "b"), 1.0, 1e-3) << "t = " << p.x;
            ++checked;
        }
    }
    EXPECT_GE(checked, 280u);
}

// A 10 MHz sine into the line with an open far end, over 100 periods: the matched source lets
// no wave build up, so the far end never exceeds the 1 V amplitude by more than 1 %.
TEST_F(transient_netlist, sine_into_an_open_line_does_not_build_up) {
    auto r = run_netlist("V1 s 0 SIN(0 1 10MEG)\nRS s a 50\nT1 a 0 b 0 z0=50 td=10n\n"
                         ".TRAN 2.5n 10u stepctrl=const\n.PUNCH TRAN V(b)\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const pts = points();
    ASSERT_EQ(pts.size(), 4001u);
    double peak = 0.0;
    for (point const& p : pts)
        peak = std::max(peak, std::abs(value(p, "b")));
    EXPECT_LE(peak, 1.01);
    // The grid hits the sine's peaks (a quarter period is 10 steps), so the wave is there.
    EXPECT_GE(peak, 0.99);
}

// Two lines in parallel are one line of each m = 2: the same far-end voltage at every point.
TEST_F(transient_netlist, line_multiplicity_equals_parallel_copies) {
    std::string const ends = "V1 s 0 PWL(0 0 1n 1)\nRS s a 50\nRL b 0 50\n";
    std::string const tran = ".TRAN 0.1n 40n stepctrl=const\n.PUNCH TRAN V(b)\n";
    expect_same_run(ends + "T1 a 0 b 0 z0=50 td=10n m=2\n" + tran,
                    ends + "T1 a 0 b 0 z0=50 td=10n\nT2 a 0 b 0 z0=50 td=10n\n" + tran, "b", 401);
}

// The 1:2 transformer into 100 Ohm: V(t2) = 2 V(x) at every point of a sine (1e-9 V).
TEST_F(transient_netlist, transformer_doubles_its_winding_voltage_at_every_point) {
    for (char const* m : {"", " m=2"}) {
        SCOPED_TRACE(m);
        auto r = run_netlist(
            std::string("VS x 0 SIN(0 1 1k)\nR2 t2 0 100\nE1 t2 0 transformer x 0 n1=1 n2=2") + m +
            "\n.TRAN 10u 2m\n.PUNCH TRAN V(x) V(t2)\n");
        ASSERT_EQ(r.code, 0) << r.all();
        auto const pts = points();
        ASSERT_GE(pts.size(), 20u);
        double peak = 0.0;
        for (point const& p : pts) {
            double const x = value(p, "x");
            peak = std::max(peak, std::abs(x));
            EXPECT_NEAR(value(p, "t2"), 2.0 * x, 1e-9) << "t = " << p.x;
        }
        EXPECT_GT(peak, 0.9);
    }
}
