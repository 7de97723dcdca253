// The noise and transfer-function analyses end to end on circuits with closed forms: the RC
// low-pass's resistor noise shaped by the capacitor, and the resistive divider's transfers.
#include "small_signal_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace {

using small_signal_test::job;

// The expected noise is computed from these constants, so they have to agree with the constant and
// the default temperature the simulator uses, within the tolerances of the tests below.
constexpr double nsBoltzmann = 1.380649e-23; // J/K
constexpr double nsKelvin = 300.15;          // 27 °C
constexpr double nsFc = 159.15494309189535;  // 1/(2π·1 kΩ·1 µF)

// The deck has no .end of its own: each test appends its analysis line, and nsPunch then asks for
// the results and closes the deck.
std::string const nsRc = "rc noise\nv1 in 0 dc 0 ac 1\nr1 in out 1k\nc1 out 0 1u\n";
std::string const nsPunch = ".punch noise onoise inoise gain total_noise\n.end\n";

TEST(noise_run, rc_low_pass_output_noise_is_the_resistor_noise_filtered_by_the_pole) {
    job j;
    ASSERT_EQ(j.run(nsRc + ".noise points np 4 1 100 159.15494309189535 1k outp=out insrc=v1\n" +
                    nsPunch),
              0)
        << testing::PrintToString(j.messages.lines());
    // Thermal noise density of the 1 kΩ resistor, sqrt(4 k T R), about 4.07 nV per root hertz. The
    // check that follows pins the formula to a literal, so a slip in a constant cannot shift
    // expectation and result together.
    double const white = std::sqrt(4.0 * nsBoltzmann * nsKelvin * 1e3);
    EXPECT_NEAR(white, 4.0713722e-9, 1e-15);
    double const fs[] = {1.0, 100.0, nsFc, 1000.0};
    auto const& onoise = j.record.reals["onoise"];
    auto const& inoise = j.record.reals["inoise"];
    auto const& gain = j.record.reals["gain"];
    ASSERT_EQ(onoise.size(), 4U);
    ASSERT_EQ(inoise.size(), 4U);
    ASSERT_EQ(gain.size(), 4U);
    for (std::size_t k = 0; k < 4; ++k) {
        // Magnitude of the single pole. At nsFc it is 1/sqrt(2), which brings the output noise
        // down to about 2.88 nV per root hertz.
        double const h = 1.0 / std::sqrt(1.0 + (fs[k] / nsFc) * (fs[k] / nsFc));
        EXPECT_NEAR(onoise[k], white * h, 1e-3 * white * h) << fs[k];
        EXPECT_NEAR(gain[k], h, 1e-9 * h) << fs[k];
        // Input noise is output noise divided by gain. Both carry the same factor h, so it cancels
        // and the value stays flat over frequency.
        EXPECT_NEAR(inoise[k], white, 1e-3 * white) << fs[k];
    }
    // The four results are declared in order, with their units.
    std::vector<std::pair<std::string, std::string>> const declared = {
        {"onoise", "Volts/Sqrt(Hz)"},
        {"inoise", "Volts/Sqrt(Hz)"},
        {"total_noise", "Volts(rms)"},
        {"gain", "Volts/Volts"}};
    // This order is not that of the .punch line, which names gain before total_noise.
    EXPECT_EQ(j.record.declared(), declared);
    EXPECT_NE(j.printed().find("**   NOISE sweep simulation completed  **\n"), std::string::npos);
}

// R drops out of the total: a larger resistor is noisier but narrows the band by the same factor,
// leaving sqrt(kT/C), about 64.4 nV.
TEST(noise_run, total_noise_over_the_band_is_kt_over_c_in_either_direction) {
    double const expected = std::sqrt(nsBoltzmann * nsKelvin / 1e-6);
    EXPECT_NEAR(expected, 6.4374e-8, 1e-12);
    for (std::string const sweep : {"start=1 stop=100meg", "start=100meg stop=1"}) {
        job j;
        ASSERT_EQ(j.run(nsRc + ".noise dec np=100 " + sweep + " outp=out insrc=v1\n" + nsPunch), 0)
            << testing::PrintToString(j.messages.lines());
        auto const& total = j.record.reals["total_noise"];
        // From 1 Hz to 100 MHz is 8 decades of 100 points, plus the starting point.
        ASSERT_EQ(total.size(), 801U) << sweep;
        for (double const t : total)
            ASSERT_TRUE(std::isfinite(t)) << sweep;
        // The last running total covers the whole band whichever way the sweep went. Starting at 1
        // Hz instead of 0 loses about 0.4 % of the power, or 0.2 % of the rms value, well within
        // the 1 % allowed.
        EXPECT_NEAR(total.back(), expected, 0.01 * expected) << sweep;
    }
}

TEST(noise_run, an_output_node_that_does_not_exist_stops_the_analysis) {
    job j;
    EXPECT_EQ(j.run(nsRc + ".noise dec np=10 start=1 stop=1k outp=nosuch insrc=v1\n" + nsPunch),
              24);
    auto const node = j.messages.with_id("ANAL-10");
    ASSERT_EQ(node.size(), 1U);
    EXPECT_EQ(node[0].args, (std::vector<std::string>{"nosuch", "noise"}));
    // The source is reported as well, although v1 is in the deck, so a bad output node brings both
    // messages.
    auto const source = j.messages.with_id("ANAL-11");
    ASSERT_EQ(source.size(), 1U);
    EXPECT_EQ(source[0].args, (std::vector<std::string>{"v1", "noise"}));
    EXPECT_TRUE(j.record.reals["onoise"].empty());
}

// r1 exists but is a resistor. Only the source message appears, as the output node is good.
TEST(noise_run, an_input_source_that_is_no_source_stops_the_analysis) {
    job j;
    EXPECT_EQ(j.run(nsRc + ".noise dec np=10 start=1 stop=1k outp=out insrc=r1\n" + nsPunch), 24);
    EXPECT_TRUE(j.messages.with_id("ANAL-10").empty());
    auto const source = j.messages.with_id("ANAL-11");
    ASSERT_EQ(source.size(), 1U);
    EXPECT_EQ(source[0].args, (std::vector<std::string>{"r1", "noise"}));
}

TEST(noise_run, without_an_input_source_only_the_output_noise_is_reported) {
    job j;
    ASSERT_EQ(j.run(nsRc + ".noise points np 1 100 outp=out\n" + nsPunch), 0)
        << testing::PrintToString(j.messages.lines());
    ASSERT_EQ(j.record.reals["onoise"].size(), 1U);
    EXPECT_GT(j.record.reals["onoise"][0], 0.0);
    // Gain and input noise are still recorded, as zeros. Dividing the output noise by that zero
    // gain would have given infinity instead.
    EXPECT_EQ(j.record.reals["gain"][0], 0.0);
    EXPECT_EQ(j.record.reals["inoise"][0], 0.0);
}

// 1 kΩ over 3 kΩ: V(out)/V1 = 0.75; a current into out sees 1k ‖ 3k = 750 Ω.
std::string const nsDivider = "divider\nv1 in 0 1\nr1 in out 1k\nr2 out 0 3k\n";

TEST(xf_run, divider_transfer_from_the_voltage_source) {
    job j;
    ASSERT_EQ(j.run(nsDivider + ".xf points 1 1k outp=out\n.end\n"), 0)
        << testing::PrintToString(j.messages.lines());
    // One value shows that the 1 after points is the count and 1k the only frequency.
    ASSERT_EQ(j.record.complexes["v1"].size(), 1U);
    EXPECT_NEAR(j.record.complexes["v1"][0].real(), 0.75, 1e-12);
    EXPECT_EQ(j.record.complexes["v1"][0].imag(), 0.0);
    EXPECT_EQ(j.record.declared(),
              (std::vector<std::pair<std::string, std::string>>{{"v1", "V/V"}}));
    EXPECT_NE(j.printed().find("**       XF simulation completed       **\n"), std::string::npos);
}

TEST(xf_run, a_current_source_gives_the_impedance_and_results_come_in_name_order) {
    job j;
    ASSERT_EQ(j.run(nsDivider + "i1 0 out 0\n.xf points 1 1k outp=out\n.end\n"), 0)
        << testing::PrintToString(j.messages.lines());
    ASSERT_EQ(j.record.complexes["i1"].size(), 1U);
    // Only the magnitude is compared, so the sign convention of the current source is left open
    // here.
    EXPECT_NEAR(std::abs(j.record.complexes["i1"][0]), 750.0, 1e-9);
    // Each source has its own transfer, so adding i1 leaves that of v1 at 0.75.
    EXPECT_NEAR(j.record.complexes["v1"][0].real(), 0.75, 1e-12);
    // i1 comes first although the deck lists v1 before it. The unit follows the kind of source:
    // V/A for a current, V/V for a voltage.
    EXPECT_EQ(j.record.declared(),
              (std::vector<std::pair<std::string, std::string>>{{"i1", "V/A"}, {"v1", "V/V"}}));
}

TEST(xf_run, an_output_node_that_does_not_exist_is_named) {
    job j;
    EXPECT_EQ(j.run(nsDivider + ".xf points 1 1k outp=nosuch\n.end\n"), 24);
    auto const node = j.messages.with_id("ANAL-10");
    ASSERT_EQ(node.size(), 1U);
    EXPECT_EQ(node[0].args, (std::vector<std::string>{"nosuch", "xf"}));
}

} // namespace
