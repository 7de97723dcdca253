// The AC analysis end to end: small circuits whose responses have closed forms, solved
// through the native dialect's .AC statement at every frequency of the sweep.
#include "small_signal_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace {

using small_signal_test::job;

constexpr double nsPi = std::numbers::pi;

double degrees(std::complex<double> v) { return std::arg(v) * 180.0 / nsPi; }

// 1 kΩ and 1 µF: the pole at fc = 1/(2π·1e-3 s) = 159.15494309189535 Hz.
std::string const nsRcLowPass = "rc low-pass\nv1 in 0 ac 1\nr1 in out 1k\nc1 out 0 1u\n";

TEST(ac_run, rc_low_pass_follows_its_closed_form_at_the_listed_frequencies)
{
    job j;
    ASSERT_EQ(j.run(nsRcLowPass + ".ac points 4 10 159.15494309189535 1000 10000\n.punch ac v(out) v(in)\n.end\n"), 0)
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
        EXPECT_NEAR(std::abs(out[k]), 1.0 / std::sqrt(1.0 + wrc * wrc), 1e-9 / std::sqrt(1.0 + wrc * wrc)) << f;
        EXPECT_NEAR(degrees(out[k]), -std::atan(wrc) * 180.0 / nsPi, 1e-9) << f;
        EXPECT_NEAR(std::abs(out[k]), rows[k].magnitude, 5e-7 * rows[k].magnitude) << f;
        EXPECT_NEAR(degrees(out[k]), rows[k].phase, 5e-5) << f;
        // The source node carries the excitation exactly.
        EXPECT_EQ(j.record.nodes["in"][k], std::complex<double>(1.0, 0.0)) << f;
    }
}

TEST(ac_run, a_decade_sweep_solves_one_operating_point_and_prints_its_banner)
{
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

TEST(ac_run, without_an_ac_source_the_analysis_fails_with_no_points)
{
    job j;
    EXPECT_EQ(j.run("no ac source\nv1 in 0 1\nr1 in out 1k\nc1 out 0 1u\n.ac dec 10 1 10k\n.punch ac v(out)\n.end\n"), 24);
    EXPECT_TRUE(j.record.nodes["out"].empty());
    ASSERT_EQ(j.messages.with_id("AC-3").size(), 1U);
    EXPECT_EQ(j.messages.with_id("AC-3")[0].channel, "vlt/error");
}

TEST(ac_run, several_ac_sources_are_named_in_order_and_superpose)
{
    job j;
    // Two unit sources through equal resistors: the midpoint is their mean.
    ASSERT_EQ(j.run("two sources\nvb b 0 ac 1\nva a 0 ac 1 90\nr1 a out 1k\nr2 b out 1k\n.ac points 1 1k\n"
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

} // namespace
