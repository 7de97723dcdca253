// The FFT engine against a plain DFT and closed forms; the convolution engine against sums
// worked by hand.
#include "voltaic/devices/conv_engine.h"
#include "voltaic/sources/fft_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>

using voltaic::devices::conv_engine;
using voltaic::devices::fft_engine;
using voltaic::devices::invalid_fft_length;
using cvalues = std::valarray<std::complex<double>>;

namespace {

// Direct sum over all pairs, slow but simple enough to trust as the reference. It fixes the
// convention the engine must follow: a negative exponent in the forward direction and no scaling.
cvalues plain_dft(cvalues const& x) {
    std::size_t const n = x.size();
    cvalues out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum;
        for (std::size_t j = 0; j < n; ++j) {
            // The product k * j is formed in integers and stays exact. For 64 points it reaches at
            // most 63 * 63 = 3969.
            double const a =
                -2.0 * std::numbers::pi * static_cast<double>(k * j) / static_cast<double>(n);
            sum += x[j] * std::complex<double>(std::cos(a), std::sin(a));
        }
        out[k] = sum;
    }
    return out;
}

TEST(fft_engine, closed_forms) {
    struct row {
        std::vector<std::complex<double>> in;
        std::vector<std::complex<double>> out;
        char const* why;
    };
    // In the delay row the factor for bin k is exp(-i * pi * k / 2), which runs through 1, -i, -1,
    // i. A transform with the opposite sign would swap the second and fourth values.
    row const rows[] = {
        {{1, 0, 0, 0}, {1, 1, 1, 1}, "an impulse has a flat spectrum"},
        {{1, 1, 1, 1}, {4, 0, 0, 0}, "a constant has only a DC term"},
        {{0, 1, 0, 0}, {1, {0, -1}, -1, {0, 1}}, "a delay of one sample turns the phase"},
        {{3}, {3}, "one value is its own transform"},
    };
    fft_engine const fft;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // valarray takes the pointer first and the count second. It copies the row's values, which
        // matters because the transform works in place.
        cvalues x(r.in.data(), r.in.size());
        fft.fft_compute(x);
        for (std::size_t i = 0; i < r.out.size(); ++i) {
            EXPECT_NEAR(x[i].real(), r.out[i].real(), 1e-15);
            EXPECT_NEAR(x[i].imag(), r.out[i].imag(), 1e-15);
        }
    }
}

TEST(fft_engine, agrees_with_a_plain_dft_and_inverts) {
    // The fixed seed starts the generator from the same state on every run.
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0.0, 1.0);
    for (std::size_t n : {8U, 64U}) {
        cvalues x(n);
        for (auto& v : x) {
            v = {g(rng), g(rng)};
        }
        // Kept because fft_compute overwrites x, and the inverse is compared with these values.
        cvalues const original = x;
        cvalues const expected = plain_dft(x);
        fft_engine const fft;
        fft.fft_compute(x);
        for (std::size_t k = 0; k < n; ++k) {
            // The allowance is wider than for the round trip below, as the plain sum's own
            // rounding is part of this difference.
            EXPECT_NEAR(std::abs(x[k] - expected[k]), 0.0, 1e-12) << "n " << n << " k " << k;
        }
        // The inverse must divide by n. Without that, the round trip would return n times the
        // original.
        fft.ifft_compute(x);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(std::abs(x[k] - original[k]), 0.0, 1e-13);
        }
    }
}

TEST(fft_engine, real_signals_pad_cut_append_and_replace) {
    fft_engine const fft;
    // One value is placed beforehand to show that do_fft appends. A caller that reuses a vector
    // has to clear it first, as is done further down.
    std::vector<std::complex<double>> spectrum{{9, 9}};
    fft.do_fft({1.0, 2.0, 3.0}, spectrum, 4);
    ASSERT_EQ(spectrum.size(), 5U) << "four values appended behind the one there";
    EXPECT_EQ(spectrum[0], std::complex<double>(9, 9));
    EXPECT_NEAR(spectrum[1].real(), 6.0, 1e-15);                                 // 1+2+3+0
    EXPECT_NEAR(std::abs(spectrum[2] - std::complex<double>(-2, -2)), 0, 1e-15); // 1-2i-3
    std::vector<double> back{7.0, 7.0, 7.0, 7.0, 7.0, 7.0};
    // Skips the value that was there before the transform, so exactly the four spectrum values go
    // back. The output starts with six entries to show that the old contents do not survive.
    fft.do_ifft(std::vector<std::complex<double>>(spectrum.begin() + 1, spectrum.end()), back, 4);
    ASSERT_EQ(back.size(), 4U) << "the output is replaced";
    EXPECT_NEAR(back[0], 1.0, 1e-15);
    EXPECT_NEAR(back[2], 3.0, 1e-15);
    EXPECT_NEAR(back[3], 0.0, 1e-15);
    spectrum.clear();
    // With length 2 only 1 + 2 enter the DC term. All five samples would give 15.
    fft.do_fft({1.0, 2.0, 3.0, 4.0, 5.0}, spectrum, 2);
    EXPECT_NEAR(spectrum[0].real(), 3.0, 1e-15) << "cut to the first two samples";
}

TEST(fft_engine, lengths_it_cannot_transform_are_refused) {
    fft_engine const fft;
    // Six is not a power of two, so neither direction accepts it.
    cvalues six(6);
    EXPECT_THROW(fft.fft_compute(six), invalid_fft_length);
    EXPECT_THROW(fft.ifft_compute(six), invalid_fft_length);
    std::vector<std::complex<double>> spectrum;
    // The requested length decides, not the signal's: one sample would be a valid length by
    // itself, but 3 is not.
    EXPECT_THROW(fft.do_fft({1.0}, spectrum, 3), invalid_fft_length);
    std::vector<double> out;
    // A spectrum of three values is not padded to the requested four, whereas do_fft pads a short
    // signal with zeros.
    EXPECT_THROW(fft.do_ifft(std::vector<std::complex<double>>(3), out, 4), invalid_fft_length);
    cvalues none(0);
    // An empty array is accepted and left alone, so dividing by the length never comes up.
    EXPECT_NO_THROW(fft.ifft_compute(none));
}

// The ramp makes interpolation exact, so the input at any time within the history equals that time
// and the expected sums can be written down directly.
class conv : public ::testing::Test {
protected:
    // x(t) = t on [0, 3].
    std::vector<double> times{0.0, 1.0, 2.0, 3.0};
    std::vector<double> values{0.0, 1.0, 2.0, 3.0};
    conv_engine engine;
};

TEST_F(conv, impulse_values) {
    std::vector<double> const h{1.0, 3.0, 5.0};
    struct row {
        double tau;
        double expected;
        char const* why;
    };
    // With dt 0.5 the samples lie at 0, 0.5 and 1. Delay 0.25 is halfway between 1 and 3, giving
    // 2. Delay 0.8 exceeds the duration 0.6 and is held at index floor(0.6 / 0.5) = 1, so the
    // third sample, 5, is never reached.
    row const rows[] = {{-0.1, 0.0, "before 0"},
                        {0.0, 1.0, "at a sample"},
                        {0.25, 2.0, "between two samples"},
                        {0.5, 3.0, "at a later sample"},
                        {0.8, 3.0, "beyond the duration: the sample at floor(duration/dt)"}};
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_DOUBLE_EQ(engine.calculate_impulse(h, 0.5, 0.6, r.tau), r.expected);
    }
}

TEST_F(conv, full_convolution_of_a_ramp) {
    // h = (1, 0.5, 0, ...) at dt 0.5: y(t) = x(t) + 0.5 x(t - 0.5).
    std::vector<double> const h{1.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    EXPECT_DOUBLE_EQ(engine.do_conv(times, values, h, 0.5, 3.5, 2.0), 2.0 + 0.5 * 1.5);
    // newest_weight tells how much the result changes per unit of the last history value. The
    // delayed times here are 2.0 and 1.5, and 2.0 itself belongs to the interval before.
    EXPECT_DOUBLE_EQ(engine.newest_weight, 0.0) << "no delayed time falls in (2, 3]";
    EXPECT_DOUBLE_EQ(engine.do_conv(times, values, h, 0.5, 3.5, 2.75), 2.75 + 0.5 * 2.25);
    // Delayed times in the last interval: 2.75 (weight 1, three quarters in) and 2.25 (weight
    // 0.5, a quarter in).
    EXPECT_DOUBLE_EQ(engine.newest_weight, 0.75 + 0.5 * 0.25);
    // The undelayed time 3.25 lies past the last sample and adds nothing, so only the tap at 2.75
    // remains: 0.5 * 2.75 = 1.375.
    EXPECT_DOUBLE_EQ(engine.do_conv(times, values, h, 0.5, 3.5, 3.25), 0.5 * 2.75);
    EXPECT_DOUBLE_EQ(engine.newest_weight, 0.0) << "t after the history";
    // A zero step gives no spacing for the impulse samples and is refused.
    EXPECT_THROW(static_cast<void>(engine.do_conv(times, values, h, 0.0, 3.5, 1.0)),
                 std::invalid_argument);
}

TEST_F(conv, sparse_convolution_and_lookups) {
    std::vector<double> const h{1.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 4.0};
    // Only the listed taps are summed, so an empty list gives zero whatever h holds.
    EXPECT_EQ(engine.do_fast_conv(times, values, h, {}, 0.5, 2.0), 0.0);
    // Taps 0 and 2 at dt 0.5: x(2.5) + 2 x(1.5); tap 7 (delay 3.5) lies after the history.
    EXPECT_DOUBLE_EQ(engine.do_fast_conv(times, values, h, {0, 2, 7}, 0.5, 2.5), 2.5 + 2.0 * 1.5);
    // At t = 3.5 tap 0 looks after the history and contributes nothing.
    EXPECT_DOUBLE_EQ(engine.do_fast_conv(times, values, h, {0, 2}, 0.5, 3.5), 2.0 * 2.5);
    engine.calculate_xinput(times, values, 3.0);
    // last_fraction is the position within the last interval only. Time 3 is at its end, giving 1,
    // while time 1 lies in an earlier interval and gives 0.
    EXPECT_DOUBLE_EQ(engine.last_fraction, 1.0);
    engine.calculate_xinput(times, values, 1.0);
    EXPECT_DOUBLE_EQ(engine.last_fraction, 0.0);
    // The result is the index of the interval's left sample. A time that falls on a sample belongs
    // to the interval it ends, so 2.0 gives 1. The first time has no interval before it and gives
    // 0.
    EXPECT_EQ(engine.search_time(times, 0.0), 0);
    EXPECT_EQ(engine.search_time(times, 2.5), 2);
    EXPECT_EQ(engine.search_time(times, 2.0), 1);
    // One sample forms no interval to interpolate in, so the lookup throws.
    std::vector<double> const single{0.0};
    EXPECT_THROW(static_cast<void>(engine.do_fast_conv(single, single, h, {0}, 0.5, 0.0)),
                 std::out_of_range);
}

} // namespace
