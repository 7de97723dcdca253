// The AC analysis end to end: small circuits whose responses have closed forms, solved
// through the native dialect's .AC statement at every frequency of the sweep.
#include "small_signal_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string>

namespace {

using small_signal_test::job;

constexpr double nsPi = std::numbers::pi;

double degrees(std::complex<double> v) {
    return std::arg(v) * 180.0 / nsPi;
}

// A number as the netlist takes it back unchanged.
std::string exact(double v) {
    std::ostringstream s;
    s << std::setprecision(17) << v;
    return s.str();
}

// 1 kΩ and 1 µF: the pole at fc = 1/(2π·1e-3 s) = 159.15494309189535 Hz.
std::string const nsRcLowPass = "rc low-pass\nv1 in 0 ac 1\nr1 in out 1k\nc1 out 0 1u\n";

TEST(ac_run, rc_low_pass_follows_its_closed_form_at_the_listed_frequencies) {
    job j;
    ASSERT_EQ(
        j.run(nsRcLowPass +
              ".ac points 4 10 159.15494309189535 1000 10000\n.punch ac v(out) v(in)\n.end\n"),
        0)
        << testing::PrintToString(j.messages.lines());
    struct row {
        double f;
        double magnitude;
        double phase;
    };
    row const rows[] = {{10.0, 0.9980319, -3.59527},
                        {159.15494309189535, 0.7071068, -45.0},
                        {1000.0, 0.1571767, -80.95694},
                        {10000.0, 0.01591348, -89.08819}};
    auto const& out = j.record.nodes["out"];
    ASSERT_EQ(out.size(), 4U);
    ASSERT_EQ(j.record.points.size(), 4U);
    for (std::size_t k = 0; k < 4; ++k) {
        double const f = rows[k].f;
        double const wrc = 2.0 * nsPi * f * 1e-3;
        EXPECT_DOUBLE_EQ(j.record.points[k].back(), f);
        // The closed form to 1e-9, and the rounded figures to their printed digits.
        EXPECT_NEAR(std::abs(out[k]), 1.0 / std::sqrt(1.0 + wrc * wrc),
                    1e-9 / std::sqrt(1.0 + wrc * wrc))
            << f;
        EXPECT_NEAR(degrees(out[k]), -std::atan(wrc) * 180.0 / nsPi, 1e-9) << f;
        EXPECT_NEAR(std::abs(out[k]), rows[k].magnitude, 5e-7 * rows[k].magnitude) << f;
        EXPECT_NEAR(degrees(out[k]), rows[k].phase, 5e-5) << f;
        // The source node carries the excitation exactly.
        EXPECT_EQ(j.record.nodes["in"][k], std::complex<double>(1.0, 0.0)) << f;
    }
}

TEST(ac_run, a_decade_sweep_solves_one_operating_point_and_prints_its_banner) {
    job j;
    ASSERT_EQ(j.run(nsRcLowPass + ".ac dec 10 1 10k\n.punch ac v(out)\n.end\n"), 0)
        << testing::PrintToString(j.messages.lines());
    EXPECT_EQ(j.record.nodes["out"].size(), 41U);
    EXPECT_EQ(j.record.done_with_inits, 1U);
    EXPECT_EQ(j.record.analysis_begins, 1U);
    EXPECT_EQ(j.record.analysis_ends, 1U);
    EXPECT_NE(j.printed().find("*****************************************\n"
                               "**    AC sweep simulation completed    **\n"
                               "*****************************************\n"),
              std::string::npos)
        << j.printed();
}

TEST(ac_run, without_an_ac_source_the_analysis_fails_with_no_points) {
    job j;
    EXPECT_EQ(j.run("no ac source\nv1 in 0 1\nr1 in out 1k\nc1 out 0 1u\n.ac dec 10 1 10k\n.punch "
                    "ac v(out)\n.end\n"),
              24);
    EXPECT_TRUE(j.record.nodes["out"].empty());
    ASSERT_EQ(j.messages.with_id("AC-3").size(), 1U);
    EXPECT_EQ(j.messages.with_id("AC-3")[0].channel, "vlt/error");
}

TEST(ac_run, several_ac_sources_are_named_in_order_and_superpose) {
    job j;
    // Two unit sources through equal resistors: the midpoint is their mean.
    ASSERT_EQ(
        j.run(
            "two sources\nvb b 0 ac 1\nva a 0 ac 1 90\nr1 a out 1k\nr2 b out 1k\n.ac points 1 1k\n"
            ".punch ac v(out)\n.end\n"),
        0);
    auto const warnings = j.messages.with_id("AC-4");
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].channel, "vlt/warning");
    ASSERT_EQ(warnings[0].args.size(), 1U);
    EXPECT_EQ(warnings[0].args[0], "va, vb");
    ASSERT_EQ(j.record.nodes["out"].size(), 1U);
    EXPECT_NEAR(j.record.nodes["out"][0].real(), 0.5, 1e-12);
    EXPECT_NEAR(j.record.nodes["out"][0].imag(), 0.5, 1e-12);
}

// 1 A into L 1 mH ‖ C 1 µF ‖ R 1 kΩ: V = 1/(1/R + 1/(jωL) + jωC), R alone at the resonance.
TEST(ac_run, parallel_tank_is_resistive_at_resonance) {
    double const f0 = 1.0 / (2.0 * nsPi * std::sqrt(1e-3 * 1e-6));
    EXPECT_NEAR(f0, 5032.9212, 1e-4);
    job j;
    std::string const freqs = exact(f0 / 10.0) + " " + exact(f0) + " " + exact(10.0 * f0);
    ASSERT_EQ(j.run("tank\ni1 0 out ac 1\nl1 out 0 1m\nc1 out 0 1u\nr1 out 0 1k\n.ac points 3 " +
                    freqs + "\n.punch ac v(out)\n.end\n"),
              0)
        << testing::PrintToString(j.messages.lines());
    auto const& out = j.record.nodes["out"];
    ASSERT_EQ(out.size(), 3U);
    for (std::size_t k = 0; k < 3; ++k) {
        double const f = j.record.points[k].back();
        double const w = 2.0 * nsPi * f;
        std::complex<double> const z =
            1.0 / std::complex<double>(1e-3, w * 1e-6 - 1.0 / (w * 1e-3));
        EXPECT_NEAR(std::abs(out[k] - z), 0.0, 1e-9 * std::abs(z)) << f;
    }
    // At the resonance the tank is R with no phase.
    EXPECT_NEAR(std::abs(out[1]), 1000.0, 1e-6 * 1000.0);
    EXPECT_NEAR(degrees(out[1]), 0.0, 1e-6);
}

TEST(ac_run, a_parameter_sweep_runs_one_child_task_per_value_like_fixed_runs) {
    double const f = 79.57747154594767; // fc of 2 kΩ and 1 µF
    std::string const circuit =
        "swept rc\n.param rv=1k\nv1 in 0 ac 1\nr1 in out {rv}\nc1 out 0 1u\n";
    job swept;
    ASSERT_EQ(swept.run(circuit + ".ac points 2 1k 2k param rv freq=" + exact(f) +
                        "\n.punch ac v(out)\n.end\n"),
              0)
        << testing::PrintToString(swept.messages.lines());
    EXPECT_EQ(swept.record.nested_sweeps, 2U);
    auto const& out = swept.record.nodes["out"];
    ASSERT_EQ(out.size(), 2U);
    for (std::size_t k = 0; k < 2; ++k) {
        double const r = 1e3 * static_cast<double>(k + 1);
        std::complex<double> const h = 1.0 / std::complex<double>(1.0, 2.0 * nsPi * f * r * 1e-6);
        EXPECT_NEAR(std::abs(out[k] - h), 0.0, 1e-9) << r;
    }
    EXPECT_NEAR(std::abs(out[1]), std::sqrt(0.5), 1e-6) << "the 2 kΩ point sits at its corner";
    for (std::size_t k = 0; k < 2; ++k) {
        job fixed;
        std::string netlist = circuit;
        netlist.replace(netlist.find("rv=1k"), 5, k == 0 ? "rv=1k" : "rv=2k");
        ASSERT_EQ(fixed.run(netlist + ".ac points 1 " + exact(f) + "\n.punch ac v(out)\n.end\n"),
                  0);
        ASSERT_EQ(fixed.record.nodes["out"].size(), 1U);
        EXPECT_NEAR(std::abs(fixed.record.nodes["out"][0] - out[k]), 0.0, 1e-12) << k;
    }
}

// The complex matrix keeps the pivot order chosen at 0 Hz. In this circuit the second pivot
// of that order, ((1 + j w)(-1 + j w) + 2) / (1 + j w), is 1 at 0 Hz and exactly 0 at
// w = 1 rad/s, while the matrix [1 + j w, 1, 0; -2, -1 + j w, -1; 0, -1, 2] stays regular
// (determinant -(1 + j w) there): the solve at 1/(2 pi) Hz meets the zero pivot, orders the
// matrix anew and must still give the closed form, and so must the point after it on the new
// order.
TEST(ac_run, a_zero_pivot_at_one_frequency_is_ordered_around) {
    job j;
    ASSERT_EQ(j.run("zero pivot\ni1 0 a ac 1\nr1 a 0 1\nc1 a 0 1\nc2 b 0 1\nr3 b c 1\nr4 c 0 1\n"
                    "gb b 0 b 0 -2\ng1 a 0 b 0 1\ng2 b 0 a 0 -2\n"
                    ".ac points 3 0.1 0.15915494309189535 1\n.punch ac v(a) v(b) v(c)\n.end\n"),
              0)
        << testing::PrintToString(j.messages.lines());
    EXPECT_TRUE(j.messages.lines().empty()) << testing::PrintToString(j.messages.lines());
    using cplx = std::complex<double>;
    // M x = (1, 0, 0) by Cramer's rule.
    auto solve = [](double w) {
        cplx const a(1.0, w);
        cplx const b(-1.0, w);
        cplx const det = 2.0 * (a * b + 2.0) - a;
        return std::array<cplx, 3>{(2.0 * b - 1.0) / det, 4.0 / det, 2.0 / det};
    };
    auto const& va = j.record.nodes["a"];
    auto const& vb = j.record.nodes["b"];
    auto const& vc = j.record.nodes["c"];
    ASSERT_EQ(va.size(), 3U);
    ASSERT_EQ(vb.size(), 3U);
    ASSERT_EQ(vc.size(), 3U);
    double const omegas[] = {2.0 * nsPi * 0.1, 1.0, 2.0 * nsPi};
    for (std::size_t k = 0; k < 3; ++k) {
        auto const x = solve(omegas[k]);
        EXPECT_NEAR(std::abs(va[k] - x[0]), 0.0, 1e-12 * std::abs(x[0])) << k;
        EXPECT_NEAR(std::abs(vb[k] - x[1]), 0.0, 1e-12 * std::abs(x[1])) << k;
        EXPECT_NEAR(std::abs(vc[k] - x[2]), 0.0, 1e-12 * std::abs(x[2])) << k;
    }
    EXPECT_NEAR(std::abs(va[1] - cplx(0.5, -2.5)), 0.0, 1e-12);
}

TEST(ac_run, a_point_whose_solution_overflows_is_reported_and_skipped) {
    // A high-pass before a gain of 10 on a source of 1e308: finite at 1 Hz and 10 Hz, beyond
    // the largest double at 1 GHz.
    job j;
    ASSERT_EQ(
        j.run("overflow\nv1 in 0 ac 1e308\nc1 in a 1u\nr1 a 0 1k\ne1 out 0 a 0 10\nrl out 0 1k\n"
              ".ac points 3 1 1g 10\n.punch ac v(out)\n.end\n"),
        0)
        << testing::PrintToString(j.messages.lines());
    auto const warnings = j.messages.with_id("AC-6");
    ASSERT_EQ(warnings.size(), 1U) << testing::PrintToString(j.messages.lines());
    EXPECT_EQ(warnings[0].channel, "vlt/warning");
    EXPECT_EQ(std::stod(warnings[0].args.at(0)), 1e9);
    auto const& out = j.record.nodes["out"];
    ASSERT_EQ(out.size(), 2U);
    for (auto const& v : out)
        EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
    EXPECT_EQ(j.record.points.size(), 2U);
    EXPECT_DOUBLE_EQ(j.record.points[1].back(), 10.0);
}

TEST(ac_run, netlist_node_sets_are_taken_once) {
    // A node set on a node the circuit lacks is reported each time the sets are filled.
    job j;
    ASSERT_EQ(
        j.run(nsRcLowPass + ".nodeset v(nosuch)=1\n.ac points 2 10 100\n.punch ac v(out)\n.end\n"),
        0)
        << testing::PrintToString(j.messages.lines());
    EXPECT_EQ(j.messages.with_id("IC-1").size(), 1U) << testing::PrintToString(j.messages.lines());
}

// A divider biased at 2 V (1 V at out) with 1 kOhm, 1 kOhm and 1 uF: H = 1 / (2 + j w R C).
// Over a long sweep the operating point is solved once and kept for every frequency; in a
// parameter sweep of the bias it is solved again at every point. Both give the closed form
// at every point, and the bias plays no part in it.
TEST(ac_run, a_biased_divider_follows_its_closed_form_at_a_fixed_and_at_a_varying_operating_point) {
    std::string const circuit =
        "biased divider\n.param vb=2\nv1 in 0 dc {vb} ac 1\nr1 in out 1k\nc1 out 0 1u\n"
        "r2 out 0 1k\n";
    auto const closed_form = [](double f) {
        return 1.0 / std::complex<double>(2.0, 2.0 * nsPi * f * 1e-3);
    };
    job fixed;
    ASSERT_EQ(fixed.run(circuit + ".ac dec 10 1 10k\n.punch ac v(out)\n.end\n"), 0)
        << testing::PrintToString(fixed.messages.lines());
    auto const& out = fixed.record.nodes["out"];
    ASSERT_EQ(out.size(), 41U);
    ASSERT_EQ(fixed.record.points.size(), 41U);
    for (std::size_t k = 0; k < out.size(); ++k) {
        double const f = fixed.record.points[k].back();
        EXPECT_NEAR(f, std::pow(10.0, static_cast<double>(k) / 10.0), 1e-9 * f) << k;
        EXPECT_NEAR(std::abs(out[k] - closed_form(f)), 0.0, 1e-12) << f;
    }
    EXPECT_EQ(fixed.record.done_with_inits, 1U);
    job varying;
    ASSERT_EQ(
        varying.run(circuit + ".ac points 3 1 2 3 param vb freq=100\n.punch ac v(out)\n.end\n"), 0)
        << testing::PrintToString(varying.messages.lines());
    ASSERT_EQ(varying.record.nodes["out"].size(), 3U);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(std::abs(varying.record.nodes["out"][k] - closed_form(100.0)), 0.0, 1e-12) << k;
}

} // namespace
