// The FTSX interface running real analyses: a netlist of the basic elements loaded from a
// file, then AC, noise and transient runs, their signals read back and checked against the
// circuits' closed forms.
#include "voltaic/simulation/ftsx/interface.h"

#include "small_signal_run.h"

#include "ast2hco_testing/conversion.h"
#include "osprey/options.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr double csPi = std::numbers::pi;
constexpr double csRc = 1e-3;                // 1 kOhm times 1 uF, s
constexpr double csBoltzmann = 1.380649e-23; // J/K

class ftsx_run : public testing::Test {
protected:
    void SetUp() override {
        small_signal_test::register_elements();
        ast2hco_testing::load_native_dialect();
        dir = fs::temp_directory_path() / ("voltaic_ftsx_run_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        osprey::options::instance().set_option_as<std::string>("cml::init_dir", dir.string());
    }
    void TearDown() override { fs::remove_all(dir); }

    // Loads the netlist (title line first) into the interface; its output statements choose the
    // signals the interface can give back.
    void load(std::string const& body) {
        fs::path const file = dir / "ftsx.vlt";
        std::ofstream(file) << "ftsx netlist\n" << body << ".END\n";
        auto const [text, ok] = ftsx.load_netlist(file.string());
        ASSERT_TRUE(ok) << text;
    }

    voltaic_test::option_guard options;
    voltaic_test::stdout_capture quiet;
    voltaic::ftsx::interface ftsx { "ftsx", "lib" };
    fs::path dir;
};

// An RC low-pass behind a unit AC source: H(f) = 1 / (1 + j 2 pi f R C), at the listed
// frequencies in their order; the source node carries the excitation exactly.
TEST_F(ftsx_run, ac_follows_the_rc_closed_form) {
    load("V1 in 0 dc 0 ac 1\nR1 in out 1k\nC1 out 0 1u\n.PUNCH AC V(out) V(in)\n");
    std::vector<double> const f{10.0, 159.15494309189535, 1000.0, 10000.0};
    auto const [text, ok] = ftsx.run_ac(f);
    ASSERT_TRUE(ok) << text;
    std::vector<std::complex<double>> out, in;
    ASSERT_TRUE(ftsx.get_ac("v(out)", out).second);
    ASSERT_TRUE(ftsx.get_ac("v(in)", in).second);
    ASSERT_EQ(out.size(), f.size());
    for (std::size_t k = 0; k < f.size(); ++k) {
        std::complex<double> const h = 1.0 / std::complex<double>(1.0, 2.0 * csPi * f[k] * csRc);
        EXPECT_NEAR(std::abs(out[k] - h), 0.0, 1e-9 * std::abs(h)) << f[k];
        EXPECT_EQ(in[k], std::complex<double>(1.0, 0.0)) << f[k];
    }
}

// An extra resistance sweep on top of the frequencies: the values come back with the
// frequency slowest and each resistance's own pole.
TEST_F(ftsx_run, ac_with_an_extra_parameter_sweep_keeps_the_frequency_slowest) {
    load(".param rr=1k\nV1 in 0 dc 0 ac 1\nR1 in out rr\nC1 out 0 1u\n.PUNCH AC V(out)\n");
    ASSERT_TRUE(ftsx.add_ac_sweep("param", "rr", {1e3, 2e3}).second);
    std::vector<double> const f{100.0, 1000.0};
    auto const [text, ok] = ftsx.run_ac(f);
    ASSERT_TRUE(ok) << text;
    std::vector<std::complex<double>> out;
    ASSERT_TRUE(ftsx.get_ac("v(out)", out).second);
    ASSERT_EQ(out.size(), 4U);
    std::size_t k = 0;
    for (double freq : f)
        for (double r : {1e3, 2e3}) {
            std::complex<double> const h =
                1.0 / std::complex<double>(1.0, 2.0 * csPi * freq * r * 1e-6);
            EXPECT_NEAR(std::abs(out[k] - h), 0.0, 1e-9 * std::abs(h)) << freq << " " << r;
            ++k;
        }
}

// A resistor's thermal noise through the RC: output noise density sqrt(4kTR) / |1 + j w R C|
// at 27 C, referred to the input by the unit gain of the same path (within 1e-4: the resistor
// model's Boltzmann constant differs from the exact one in the sixth digit).
TEST_F(ftsx_run, noise_follows_the_thermal_noise_of_the_rc) {
    load("V1 in 0 dc 0 ac 1\nR1 in out 1k\nC1 out 0 1u\n.PUNCH NOISE onoise inoise\n");
    std::vector<double> const f{10.0, 1000.0};
    auto const [text, ok] = ftsx.run_noise("out", "0", "v1", f);
    ASSERT_TRUE(ok) << text;
    std::vector<double> onoise, inoise;
    auto const got = ftsx.get_noise("onoise", onoise);
    ASSERT_TRUE(got.second) << got.first;
    ASSERT_TRUE(ftsx.get_noise("inoise", inoise).second);
    ASSERT_EQ(onoise.size(), f.size());
    double const white = std::sqrt(4.0 * csBoltzmann * 300.15 * 1e3); // V/sqrt(Hz)
    for (std::size_t k = 0; k < f.size(); ++k) {
        double const w = 2.0 * csPi * f[k] * csRc;
        EXPECT_NEAR(onoise[k], white / std::sqrt(1.0 + w * w), 1e-4 * white) << f[k];
        EXPECT_NEAR(inoise[k], white, 1e-4 * white) << f[k];
    }
}

// An RC charged by a 1 V step: the times ascend from 0 to the stop time and V(out) follows
// 1 - exp(-t/RC) within the accuracy of the default step control.
TEST_F(ftsx_run, transient_follows_the_rc_charge) {
    load("V1 in 0 PULSE(0 1 0 1n 1n 10m 20m)\nR1 in out 1k\nC1 out 0 1u\n.PUNCH TRAN V(out)\n");
    auto const [text, ok] = ftsx.run_tran(0.0, 5e-3, 1e-5);
    ASSERT_TRUE(ok) << text;
    std::vector<double> times, values;
    ASSERT_TRUE(ftsx.get_tran("v(out)", times, values).second);
    ASSERT_EQ(times.size(), values.size());
    ASSERT_GT(times.size(), 10U);
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_NEAR(times.back(), 5e-3, 1e-15);
    for (std::size_t k = 0; k < times.size(); ++k) {
        if (k > 0) {
            EXPECT_GT(times[k], times[k - 1]) << k;
        }
        EXPECT_NEAR(values[k], 1.0 - std::exp(-times[k] / csRc), 1e-2) << times[k];
    }
    // A signal the run did not save.
    EXPECT_FALSE(ftsx.get_tran("v(nowhere)", times, values).second);
}

} // namespace
