// The FFT convolution form of Laplace sources: transform sizes, DC and small-signal values with
// their signs, step responses of first-order sections against their closed forms (also after
// the sampling step has grown), and the history handling of rejected steps and long runs.
#include "voltaic/sources/function_fft_convolution.h"

#include "controlled_fixture.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/expression.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

using voltaic::devices::function;
using voltaic::devices::function_fft_convolution;

namespace {

constexpr double two_pi = 6.283185307179586;

granite::circuit::expansion::function record(std::string const& h,
                                             std::string const& control = "v(a)") {
    granite::circuit::expansion::function r;
    r.name = "laplace";
    r.parameters.set_param("rhs", granite::expression(h), false);
    r.parameters.set_param("lhs", granite::expression(control), false);
    return r;
}

// The response of 1/(1 + s tau) to an input that ramps from 0 at time 0 to 1 at time a and then
// stays, at t >= a.
double ramp_step_response(double tau, double a, double t) {
    return 1.0 - tau / a * (std::exp(-(t - a) / tau) - std::exp(-t / tau));
}

// Sets the source up and accepts its operating point at time 0 with the control input u.
void start_at_zero(sources_test::controlled_source& src, double u) {
    src.setup();
    src.evaluate({u}, 0.0);
    src.accept(0.0);
}

// Runs a unit step (reached at the first time point) from an operating point at 0 through
// accepted points every h up to t_end; returns the value at t_end.
double run_step(function_fft_convolution& f, double h, int steps) {
    sources_test::controlled_source src(f);
    start_at_zero(src, 0.0);
    double y = 0.0;
    for (int k = 1; k <= steps; ++k) {
        y = src.evaluate({1.0}, k * h);
        src.accept(k * h);
    }
    return y;
}

TEST(fft_convolution, transform_sizes) {
    function_fft_convolution f(record("1/(1+s)"));
    EXPECT_EQ(f.transform_sizes, (std::vector<std::uint64_t>{8192, 16384, 32768}));
    struct row {
        std::uint64_t count;
        std::uint64_t size;
    } const rows[] = {{0, 8192},      {8190, 8192},   {8191, 16384},
                      {16382, 16384}, {16383, 32768}, {40000, 65536}};
    for (auto const& r : rows) {
        EXPECT_EQ(f.get_nfft_from_length(r.count), r.size) << r.count;
    }
    // The size in use is never given up.
    f.transform_size = 32768;
    EXPECT_EQ(f.get_nfft_from_length(10), 32768U);
}

TEST(fft_convolution, dc_and_small_signal_values) {
    // A node pair: the value follows v(a) - v(b) times H(0), the cells hold +H(0) and -H(0).
    function_fft_convolution f(record("2/(1+s*1e-9)", "v(a,b)"));
    sources_test::controlled_source src(f);
    src.setup();
    ASSERT_EQ(src.voltage_names, (std::vector<std::string>{"a", "b"}));
    EXPECT_DOUBLE_EQ(src.evaluate({3.0, 1.0}, 0.0), 4.0);
    EXPECT_DOUBLE_EQ(src.deriv(0), 2.0);
    EXPECT_DOUBLE_EQ(src.deriv(1), -2.0);
    src.input.analysis_kind = voltaic::devices::device_input::evNoAnalysis;
    EXPECT_DOUBLE_EQ(src.evaluate_rhs({5.0, 1.0}, 1e-3), 8.0);

    src.input.frequency = 1.0 / (two_pi * 1e-9); // omega tau = 1: H = 1 - j
    function::deriv_array re(new granite::expression_value[2]);
    function::deriv_array im(new granite::expression_value[2]);
    f.evaluate_ac(src.input, re, im);
    EXPECT_NEAR(re[0].get_double(), 1.0, 1e-12);
    EXPECT_NEAR(im[0].get_double(), -1.0, 1e-12);
    EXPECT_NEAR(re[1].get_double(), -1.0, 1e-12);
    EXPECT_NEAR(im[1].get_double(), 1.0, 1e-12);

    // A branch current.
    function_fft_convolution g(record("3", "i(vx)"));
    sources_test::controlled_source sg(g);
    sg.setup();
    ASSERT_EQ(sg.current_names, std::vector<std::string>{"vx"});
    EXPECT_DOUBLE_EQ(sg.evaluate({0.5}, 0.0), 1.5);
    EXPECT_DOUBLE_EQ(sg.deriv(0), 3.0);
}

TEST(fft_convolution, step_responses_of_first_order_sections) {
    {
        SCOPED_TRACE("tau 1 ns, 100 points of 10 ps");
        function_fft_convolution f(record("1/(1+s*1e-9)"));
        double const y = run_step(f, 1e-11, 100);
        EXPECT_NEAR(y, 1 - std::exp(-1.0), 0.01 * 0.632);
        EXPECT_NEAR(y, ramp_step_response(1e-9, 1e-11, 1e-9), 2e-3);
        EXPECT_DOUBLE_EQ(f.sampling_step, 1e-12); // 1000 samples: no growth
    }
    {
        SCOPED_TRACE("tau 1 us, 50 points of 100 ns");
        function_fft_convolution f(record("1/(1+s*1e-6)"));
        double const y = run_step(f, 1e-7, 50);
        EXPECT_NEAR(y, 1 - std::exp(-5.0), 0.01 * 0.993);
        EXPECT_NEAR(y, ramp_step_response(1e-6, 1e-7, 5e-6), 2e-3);
        EXPECT_GT(f.sampling_step, 1e-12);
        EXPECT_DOUBLE_EQ(f.sampling_frequency, 1.0 / f.sampling_step);
    }
    {
        // A direct term: (1 + s tau)/(2 + s tau) steps to 1 at once and settles at 1/2,
        // y = 1/2 + e^(-2 t / tau) / 2 for an ideal step.
        SCOPED_TRACE("direct term");
        function_fft_convolution f(record("(1+s*1e-9)/(2+s*1e-9)"));
        double const y = run_step(f, 1e-11, 100);
        EXPECT_NEAR(y, 0.5 + 0.5 * std::exp(-2.0), 0.01);
    }
}

TEST(fft_convolution, operating_point_is_held) {
    // An input that has sat at 2 since the operating point keeps the output at 2 H(0) = 2.
    function_fft_convolution f(record("1/(1+s*1e-9)"));
    sources_test::controlled_source src(f);
    src.setup();
    EXPECT_DOUBLE_EQ(src.evaluate({2.0}, 0.0), 2.0);
    src.accept(0.0);
    for (double t : {1e-10, 5e-10, 2e-9}) {
        EXPECT_NEAR(src.evaluate({2.0}, t), 2.0, 1e-9) << t;
        EXPECT_DOUBLE_EQ(src.deriv(0), 0.0); // the input did not change
        src.accept(t);
    }
}

TEST(fft_convolution, repeated_and_rejected_evaluations) {
    function_fft_convolution f(record("1/(1+s*1e-9)"));
    sources_test::controlled_source src(f);
    start_at_zero(src, 0.0);
    double const first = src.evaluate({1.0}, 50.5e-12);
    ASSERT_EQ(f.input_samples.size(), 52U);
    std::vector<double> const before = f.input_samples;
    // The same time and input: the stored value, no new transform.
    f.output_samples.clear();
    EXPECT_EQ(src.evaluate({1.0}, 50.5e-12), first);
    EXPECT_TRUE(f.output_samples.empty());
    // A rejected step: the tentative point is replaced, later samples go, earlier ones stay.
    src.evaluate({0.5}, 30.5e-12);
    ASSERT_EQ(f.history.size(), 2U);
    EXPECT_EQ(f.history.rbegin()->first, 30.5e-12);
    ASSERT_EQ(f.input_samples.size(), 32U);
    for (std::size_t i = 0; i <= 30; ++i)
        EXPECT_EQ(f.input_samples[i], before[i]) << i;
    EXPECT_NEAR(f.input_samples[31], 0.5 * 31.0 / 30.5, 1e-12);
}

TEST(fft_convolution, transform_grows_with_the_history) {
    function_fft_convolution f(record("1/(1+s*1e-9)"));
    sources_test::controlled_source src(f);
    start_at_zero(src, 0.0);
    src.evaluate({1.0}, 8188.5e-12); // 8190 samples
    EXPECT_EQ(f.transform_size, 8192U);
    EXPECT_FALSE(f.is_branch_changed());
    src.accept(8188.5e-12);
    src.evaluate({1.0}, 8189.5e-12); // 8191 samples
    EXPECT_EQ(f.input_samples.size(), 8191U);
    EXPECT_EQ(f.transform_size, 16384U);
    EXPECT_TRUE(f.is_branch_changed());
    voltaic::devices::cross_xdata x;
    f.eval_cross(x, nullptr, granite::expression_value());
    EXPECT_FALSE(x.same_branch);
    src.accept(8189.5e-12);
    EXPECT_FALSE(f.is_branch_changed());
}

TEST(fft_convolution, long_history_runs_on) {
    // 65536 steps of 1 ps and well beyond: the step grows by factors of 1.5 and the value stays
    // the settled step response.
    function_fft_convolution f(record("1/(1+s*1e-9)"));
    sources_test::controlled_source src(f);
    start_at_zero(src, 0.0);
    for (double t : {20e-9, 40e-9, 65536e-12, 70e-9, 1e-6}) {
        SCOPED_TRACE(t);
        double const y = src.evaluate({1.0}, t);
        EXPECT_NEAR(y, ramp_step_response(1e-9, 20e-9, t), 2e-3);
        // The present sample always lies inside the transform.
        EXPECT_LT(f.input_samples.size() + 1, f.transform_size);
        EXPECT_GE(static_cast<double>(f.largest_size / 2) * f.sampling_step, t);
        EXPECT_DOUBLE_EQ(f.sampling_frequency, 1.0 / f.sampling_step);
        src.accept(t);
    }
    EXPECT_GT(f.sampling_step, 1e-12);
}

} // namespace
