// The stability analysis end to end: a single-pole negative-feedback loop of gain 1000 broken
// at a zero-volt probe source. The loop gain the analysis reports carries the feedback's sign,
// -1000 / (1 + j f / 1 kHz), so its phase at the 0 dB crossing, 1 kHz sqrt(1000^2 - 1) =
// 999999.5 Hz, is the phase margin itself, 180 - atan(999.9995) degrees; and the refusals.
#include "small_signal_run.h"

#include "voltaic/smallsignal/stb_margin_results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace {

using small_signal_test::job;
namespace ev = voltaic::output::events;

class margin_record {
public:
    margin_record()
        : connection_(ev::nsStbMarginResults.connect(
              [this](osprey::id, voltaic::output::output_id,
                     voltaic::output::stb_margin_results const* r) { records.push_back(*r); })) {}
    margin_record(margin_record const&) = delete;
    margin_record& operator=(margin_record const&) = delete;
    ~margin_record() { connection_.disconnect(); }
    std::vector<voltaic::output::stb_margin_results> records;

private:
    boost::signals2::connection connection_;
};

// E1 drives a with -1000 V(b); R1 C1 put the pole at 1 kHz; the probe closes the loop from c
// back to b.
std::string const csLoop =
    "loop\ne1 a 0 0 b 1000\nr1 a c 1k\nc1 c 0 159.15494309189535n\nvp c b 0\n";

bool has_message(job const& j, std::string const& id) {
    for (auto const& m : j.messages.seen)
        if (m.id == id)
            return true;
    return false;
}

double margin_frequency(std::string const& printed) {
    auto const at = printed.find(" Deg @ freq = ");
    if (at == std::string::npos)
        return 0.0;
    return std::stod(printed.substr(at + 14));
}

TEST(stb_run,
     the_single_pole_loop_has_its_phase_margin_at_the_zero_db_crossing_and_no_gain_margin) {
    job j;
    margin_record margins;
    ASSERT_EQ(j.run(csLoop + ".stb dec 20 1 100meg probe=vp\n.end\n"), 0)
        << testing::PrintToString(j.messages.lines());
    std::string const printed = j.printed();
    double const crossing = 1e3 * std::sqrt(1e6 - 1.0);
    EXPECT_NE(printed.find("Phase margin = "), std::string::npos) << printed;
    EXPECT_NEAR(margin_frequency(printed), crossing, 1e-3 * crossing) << printed;
    EXPECT_EQ(printed.find("Gain margin = "), std::string::npos)
        << "the phase never crosses 0 degrees";
    EXPECT_NE(printed.find("**    STB sweep simulation completed    **\n"), std::string::npos);
    EXPECT_NE(printed.find("******************************************\n"), std::string::npos)
        << "42 asterisks";

    ASSERT_EQ(margins.records.size(), 1U);
    auto const& m = margins.records[0];
    EXPECT_NEAR(m.phase_margin_freq, crossing, 1e-3 * crossing);
    EXPECT_EQ(m.gain_margin_freq, 0.0);
    EXPECT_EQ(m.gain_margin, 0.0);
    EXPECT_EQ(m.gain_margin_unit, "dB");
    EXPECT_EQ(m.phase_margin_unit, "Deg");
    EXPECT_EQ(m.freq_unit, "Hz");
    EXPECT_NEAR(m.phase_margin, 180.0 - std::atan(crossing / 1e3) * 180.0 / std::numbers::pi, 1e-3);

    auto const declared = j.record.declared();
    ASSERT_EQ(declared.size(), 1U);
    EXPECT_EQ(declared[0], (std::pair<std::string, std::string>("loopgain", "volts")));
    auto const& g = j.record.complexes["loopgain"];
    ASSERT_EQ(g.size(), 161U);
    // The loop gain follows -1000 / (1 + j f / 1 kHz) at every point.
    for (std::size_t k = 0; k < g.size(); k += 20) {
        double const f = std::pow(10.0, static_cast<double>(k) / 20.0);
        std::complex<double> const expected = -1000.0 / std::complex<double>(1.0, f / 1e3);
        EXPECT_NEAR(std::abs(g[k] - expected), 0.0, 1e-6 * std::abs(expected)) << f;
    }
    EXPECT_EQ(j.record.done_with_inits, 1U);
}

// A bias resistor from the loop's node c to ground takes its AC value (10 Ohm; 1 GOhm in the
// operating point) in the loop gain, -1000 rb / (r1 + rb) / (1 + j w C (r1 || rb)), with a
// fixed operating point and with one solved again at every point of a parameter sweep.
TEST(stb_run, a_bias_resistor_takes_its_ac_value_in_the_loop_gain) {
    double const c = 159.15494309189535e-9;
    double const rb = 10.0;
    auto loop_gain = [&](double r1, double f) {
        return -1000.0 * rb / (r1 + rb) /
               std::complex<double>(1.0, 2.0 * std::numbers::pi * f * c * r1 * rb / (r1 + rb));
    };
    std::string const loop =
        "loop\n.param rv=1k\ne1 a 0 0 b 1000\nr1 a c {rv}\n"
        "rb c 0 bias(op=1g dc=1g ac=10 intr=1g tr=1g)\nc1 c 0 159.15494309189535n\nvp c b 0\n";
    {
        job j;
        margin_record margins;
        ASSERT_EQ(j.run(loop + ".stb dec 20 1 100meg probe=vp\n.end\n"), 0)
            << testing::PrintToString(j.messages.lines());
        // |G| = 1 at w C (r1 || rb) = sqrt(G0^2 - 1), G0 = 1000 rb / (r1 + rb).
        double const g0 = 1000.0 * rb / (1e3 + rb);
        double const crossing =
            std::sqrt(g0 * g0 - 1.0) / (2.0 * std::numbers::pi * c * 1e3 * rb / (1e3 + rb));
        EXPECT_NEAR(margin_frequency(j.printed()), crossing, 1e-3 * crossing) << j.printed();
        auto const& g = j.record.complexes["loopgain"];
        ASSERT_EQ(g.size(), 161U);
        EXPECT_NEAR(std::abs(g[120] - loop_gain(1e3, 1e6)), 0.0,
                    1e-6 * std::abs(loop_gain(1e3, 1e6)));
    }
    {
        job j;
        ASSERT_EQ(j.run(loop + ".stb points 2 1k 2k param rv freq=1meg probe=vp\n.end\n"), 0)
            << testing::PrintToString(j.messages.lines());
        auto const& g = j.record.complexes["loopgain"];
        ASSERT_EQ(g.size(), 2U);
        for (std::size_t k = 0; k < 2; ++k) {
            std::complex<double> const expected = loop_gain(1e3 * static_cast<double>(k + 1), 1e6);
            EXPECT_NEAR(std::abs(g[k] - expected), 0.0, 1e-6 * std::abs(expected))
                << "rv " << k + 1 << "k";
        }
    }
}

TEST(stb_run, an_unknown_probe_stops_the_analysis_without_a_margin_event) {
    job j;
    margin_record margins;
    EXPECT_EQ(j.run(csLoop + ".stb dec 20 1 100meg probe=nosuch\n.end\n"), 24);
    EXPECT_TRUE(has_message(j, "STB-1")) << testing::PrintToString(j.messages.lines());
    EXPECT_NE(testing::PrintToString(j.messages.lines()).find("nosuch"), std::string::npos);
    EXPECT_TRUE(margins.records.empty());
}

TEST(stb_run, a_margin_search_that_cannot_meet_its_tolerance_stops_after_100_steps) {
    job j;
    margin_record margins;
    ASSERT_EQ(j.run(csLoop + ".stb dec 20 1 100meg probe=vp reltol=0\n.end\n"), 0)
        << testing::PrintToString(j.messages.lines());
    EXPECT_TRUE(has_message(j, "STB-2")) << testing::PrintToString(j.messages.lines());
    ASSERT_EQ(margins.records.size(), 1U);
    double const crossing = 1e3 * std::sqrt(1e6 - 1.0);
    EXPECT_NEAR(margins.records[0].phase_margin_freq, crossing, 1e-3 * crossing);
}

TEST(stb_run, a_sweep_from_zero_hertz_is_refused_before_any_search) {
    // Regula falsi runs on log frequency: 0 Hz cannot bracket a crossing. The statement's
    // sweep is refused when the job is checked, so the analysis never starts.
    job j;
    margin_record margins;
    EXPECT_EQ(j.run(csLoop + ".stb lin 3 0 100meg probe=vp\n.end\n"), 24);
    EXPECT_TRUE(has_message(j, "SWEEP-10")) << testing::PrintToString(j.messages.lines());
    EXPECT_EQ(j.printed().find("Phase margin = "), std::string::npos);
    EXPECT_TRUE(margins.records.empty());
    EXPECT_TRUE(j.record.complexes["loopgain"].empty());
}

} // namespace
