// Laplace sources: the choice of form, the state-space realisation against closed forms in DC,
// small-signal and backward-Euler steps, and the convolution form's step responses against
// 1 - exp(-t/tau).
#include "voltaic/sources/function_fft_convolution.h"
#include "voltaic/sources/function_laplace.h"

#include "controlled_fixture.h"
#include "source_fixture.h"
#include "voltaic_test/capture.h"

#include <osprey/options.h>

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/params/expression.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

using voltaic::devices::function;
using voltaic::devices::function_laplace;
using voltaic::devices::function_laplace_convolution;
using voltaic::devices::function_laplace_statespace;

namespace {

constexpr double two_pi = 6.283185307179586;

// num and den are listed by rising power of s and become n0, n1, ... and d0, d1, ... with their
// counts in dim_num and dim_den. So {1} over {1, 1e-3} gives n0 = 1, d0 = 1, d1 = 1e-3, that is
// 1/(1 + 1e-3 s).
granite::circuit::expansion::function coefficient_record(std::vector<double> const& num,
                                                         std::vector<double> const& den,
                                                         std::string const& ctrlp = "a",
                                                         std::string const& ctrln = "") {
    granite::circuit::expansion::function r;
    r.name = "laplace";
    auto& s = r.parameters;
    s.set_param("dim_num", static_cast<double>(num.size()), false);
    s.set_param("dim_den", static_cast<double>(den.size()), false);
    for (std::size_t k = 0; k < num.size(); ++k)
        s.set_param("n" + std::to_string(k), num[k], false);
    for (std::size_t k = 0; k < den.size(); ++k)
        s.set_param("d" + std::to_string(k), den[k], false);
    s.set_param("ctrlp", ctrlp, false);
    if (!ctrln.empty())
        s.set_param("ctrln", ctrln, false);
    return r;
}

granite::circuit::expansion::function expression_record(std::string const& h,
                                                        std::string const& control = "v(a)") {
    granite::circuit::expansion::function r;
    r.name = "laplace";
    r.parameters.set_param("rhs", granite::expression(h), false);
    r.parameters.set_param("lhs", granite::expression(control), false);
    return r;
}

// Sets the option "laplace" for one test.
class laplace_option {
public:
    // The order matters: options must be registered before one can be read, and the old value must
    // be saved before the new one replaces it.
    explicit laplace_option(std::string const& value) {
        voltaic::register_options(osprey::options::instance());
        saved_ = osprey::options::instance().get_option_as<std::string>("laplace");
        osprey::options::instance().set_option_as<std::string>("laplace", value);
    }
    ~laplace_option() { osprey::options::instance().set_option_as<std::string>("laplace", saved_); }
    // A copy would restore the saved value a second time when destroyed, perhaps in the middle of
    // another test's setting.
    laplace_option(laplace_option const&) = delete;
    laplace_option& operator=(laplace_option const&) = delete;

private:
    std::string saved_;
};

TEST(laplace, creator_chooses_the_form) {
    granite::circuit::flattened circuit;
    voltaic_test::message_capture seen;
    struct row {
        granite::circuit::expansion::function record;
        char const* option;
        char const* form; // "statespace", "convolution" or null for no function
        char const* warning;
        char const* why;
    } const rows[] = {
        {coefficient_record({1}, {1, 1e-3}), "fft", "statespace", nullptr,
         "coefficients win over the option"},
        {expression_record("1/(1+s)"), "convolution", "convolution", nullptr, "asked for"},
        {expression_record("1/(1+s)"), "Convolution", "convolution", nullptr, "any other word"},
        {expression_record("1/(1+s)"), "fitting", "convolution", "FUNCTION-32",
         "no fitting program here"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        laplace_option opt(r.option);
        seen.seen.clear();
        std::unique_ptr<function> f(function_laplace::create_function(r.record, circuit));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type, function::evLaplace);
        EXPECT_NE(f->status & function::evOwnAc, 0U);
        bool const is_state = dynamic_cast<function_laplace_statespace*>(f.get()) != nullptr;
        // Only the state-space class is tested for by type; the convolution rows are recognised by
        // not being it.
        EXPECT_EQ(is_state, std::string(r.form) == "statespace");
        if (r.warning != nullptr) {
            ASSERT_EQ(seen.seen.size(), 1U);
            EXPECT_EQ(seen.seen[0].channel, "vlt/warning");
            EXPECT_EQ(seen.seen[0].id, r.warning);
        } else {
            EXPECT_TRUE(seen.seen.empty());
        }
    }
    {
        laplace_option opt("fft");
        seen.seen.clear();
        std::unique_ptr<function> f(
            function_laplace::create_function(expression_record("1/(1+s)"), circuit));
        ASSERT_NE(dynamic_cast<voltaic::devices::function_fft_convolution*>(f.get()), nullptr);
        EXPECT_EQ(f->type, function::evFftConv);
        // Masking with both flags and comparing with both demands that each is set; a plain
        // non-zero test would pass with one.
        EXPECT_EQ(f->status & (function::evOwnAc | function::evNeedCross),
                  function::evOwnAc | function::evNeedCross);
        EXPECT_TRUE(seen.seen.empty());
    }
    granite::circuit::expansion::function none;
    EXPECT_EQ(function_laplace::create_function(none, circuit), nullptr);
    granite::circuit::expansion::function number;
    // Here rhs is a plain number, not an expression, and the creator returns null just as for a
    // record without parameters.
    number.parameters.set_param("rhs", 2.0, false);
    EXPECT_EQ(function_laplace::create_function(number, circuit), nullptr);
}

TEST(laplace_statespace, first_order_low_pass) {
    double const tau = 1e-3;
    function_laplace_statespace f(coefficient_record({1}, {1, tau}));
    ASSERT_EQ(f.status & function::evCreateFailed, 0U);
    sources_test::controlled_source src(f);
    src.setup();
    ASSERT_EQ(src.voltage_names, std::vector<std::string>{"a"});
    // The frequencies cover DC, 10 Hz well below the corner, the corner at 1/(2 pi tau) = 159.15
    // Hz where the magnitude is 0.707, and 1e4 Hz where omega tau is about 63.
    for (double hz : {0.0, 10.0, 159.15, 1e4}) {
        SCOPED_TRACE(hz);
        std::complex<double> const expected = 1.0 / std::complex<double>(1.0, two_pi * hz * tau);
        auto const h = f.eval_laplace_ac({0.0, two_pi * hz});
        EXPECT_NEAR(std::abs(h - expected), 0.0, 1e-12);
    }
    // The operating point: y = u.
    src.input.time = 0.0;
    EXPECT_NEAR(src.evaluate({0.0}), 0.0, 1e-15);
    src.accept(0.0);
    // Backward Euler steps of a unit step: y_k = (h u + tau y_k-1) / (h + tau).
    double const h = 1e-4;
    // The derivative becomes (x_k - x_k-1)/h. The array is local, so it must stay in scope as long
    // as src evaluates with it.
    double const coeffs[3] = {1 / h, -1 / h, 0.0};
    src.input.integration_coeffs = coeffs;
    double y = 0.0;
    for (int k = 1; k <= 20; ++k) {
        double const t = k * h;
        double const got = src.evaluate({1.0}, t);
        // The first steps give y = 1e-4/1.1e-3 = 0.0909 and then (1e-4 + 1e-3 * 0.0909)/1.1e-3 =
        // 0.1736.
        y = (h * 1.0 + tau * y) / (h + tau);
        EXPECT_NEAR(got, y, 1e-12) << k;
        EXPECT_NEAR(src.deriv(0), h / (h + tau), 1e-12);
        // Without accepting, the next evaluation would start from the same past state again and y
        // would not move on.
        src.accept(t);
    }
}

TEST(laplace_statespace, improper_and_cancelling_forms) {
    // (s^2 + 3s + 2)/(s + 1) = s + 2 at every frequency.
    function_laplace_statespace g(coefficient_record({2, 3, 1}, {1, 1}));
    sources_test::controlled_source sg(g);
    sg.setup();
    for (double w : {0.0, 0.5, 3.0, 1e3}) {
        auto const v = g.eval_laplace_ac({0.0, w});
        EXPECT_NEAR(std::abs(v - std::complex<double>(2.0, w)), 0.0, 1e-9 * (1 + w)) << w;
    }
    // H = 2 + 3s held at a constant input gives 2u at every step.
    function_laplace_statespace d(coefficient_record({2, 3}, {1}));
    sources_test::controlled_source sd(d);
    sd.setup();
    EXPECT_DOUBLE_EQ(sd.evaluate({0.5}, 0.0), 1.0);
    sd.accept(0.0);
    double const coeffs[3] = {1e6, -1e6, 0.0};
    sd.input.integration_coeffs = coeffs;
    for (int k = 1; k <= 5; ++k) {
        // The 3s part adds 3 * (0.5 - 0.5) * 1e6 = 0. That holds only because the value at time 0
        // was accepted: against a past input of 0 the first step would add 1.5e6.
        EXPECT_NEAR(sd.evaluate({0.5}, k * 1e-6), 1.0, 1e-9) << k;
        sd.accept(k * 1e-6);
    }
    // Zero top coefficients give the realisation of the shortened lists.
    function_laplace_statespace z(coefficient_record({1, 2, 0}, {1, 1, 0}));
    function_laplace_statespace s(coefficient_record({1, 2}, {1, 1}));
    EXPECT_EQ(z.A, s.A);
    EXPECT_EQ(z.B, s.B);
}

TEST(laplace_statespace, control_texts_and_small_signal_signs) {
    struct row {
        char const* p;
        char const* n;
        char const* lhs;
    } const rows[] = {
        {"vin", "", "i(vin)"}, {"out", "", "v(out)"}, {"a", "b", "v(a,b)"}, {"Vin", "", "v(Vin)"}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.lhs);
        // The record's names are turned into a control text: a leading lower-case v makes a
        // current, other names a node voltage, and two names a difference. Case counts, so "Vin"
        // is a node.
        function_laplace_statespace f(coefficient_record({1}, {1, 1}, r.p, r.n));
        EXPECT_EQ(f.parameters.get_expression("lhs").get_text(), r.lhs);
    }
    function_laplace_statespace f(coefficient_record({1}, {1, 1e-3}, "a", "b"));
    sources_test::controlled_source src(f);
    src.setup();
    ASSERT_EQ(src.voltage_names, (std::vector<std::string>{"a", "b"}));
    EXPECT_DOUBLE_EQ(src.evaluate({3.0, 1.0}), 2.0); // follows v(a) - v(b)
    EXPECT_DOUBLE_EQ(src.deriv(0), 1.0);
    EXPECT_DOUBLE_EQ(src.deriv(1), -1.0);
    // H = 1/(1 + i) = 0.5 - 0.5i here. The second control enters with the opposite sign, so its
    // entries are -0.5 + 0.5i.
    src.input.frequency = 1000.0 / two_pi; // omega tau = 1
    function::deriv_array re(new granite::expression_value[2]);
    function::deriv_array im(new granite::expression_value[2]);
    f.evaluate_ac(src.input, re, im);
    EXPECT_NEAR(re[0].get_double(), 0.5, 1e-12);
    EXPECT_NEAR(im[0].get_double(), -0.5, 1e-12);
    EXPECT_NEAR(re[1].get_double(), -0.5, 1e-12);
    EXPECT_NEAR(im[1].get_double(), 0.5, 1e-12);

    voltaic_test::message_capture seen;
    auto missing = coefficient_record({1}, {1, 1});
    // dim_den now promises d0 to d2 but the record has only d0 and d1, and construction fails on
    // the missing coefficient.
    missing.parameters.set_param("dim_den", 3.0, false);
    function_laplace_statespace bad(missing);
    EXPECT_NE(bad.status & function::evCreateFailed, 0U);
}

// The response to a unit step of the control at (almost) 0, against 1 - exp(-t/tau).
double step_response(char const* tau, double t) {
    laplace_option opt("convolution");
    function_laplace_convolution f(expression_record(std::string("1/(1+s*") + tau + ")"));
    sources_test::controlled_source src(f);
    src.setup();
    src.evaluate({0.0}, 0.0);
    src.accept(0.0);
    // set changes the control without evaluating, and accept then stores it at 1e-18 s. The
    // history thus has a ramp from 0 to 1 so short beside tau that it acts as a step, yet its
    // slope stays finite.
    src.set({1.0});
    src.accept(1e-18);
    return src.evaluate({1.0}, t);
}

TEST(laplace_convolution, step_responses_of_first_order_low_passes) {
    // Each tolerance is 1 percent of the expected value: 0.632 at t = tau, 0.993 at 5 tau and
    // 0.393 at half tau.
    EXPECT_NEAR(step_response("1e-9", 1e-9), 1 - std::exp(-1.0), 0.01 * 0.632);
    EXPECT_NEAR(step_response("1e-6", 5e-6), 1 - std::exp(-5.0), 0.01 * 0.993);
    EXPECT_NEAR(step_response("1e-6", 0.5e-6), 1 - std::exp(-0.5), 0.01 * 0.393);
}

TEST(laplace_convolution, constant_input_and_high_frequency_constant) {
    laplace_option opt("convolution");
    // (s + 1)/(s + 2): H(0) = 0.5, and H tends to 1 at high frequency.
    function_laplace_convolution f(expression_record("(s+1)/(s+2)"));
    sources_test::controlled_source src(f);
    src.setup();
    EXPECT_DOUBLE_EQ(src.evaluate({2.0}, 0.0), 1.0);
    src.accept(0.0);
    // H = 1 - 1/(s + 2), so for the constant 2 the direct part gives 2 and the rest gives -2 * 0.5
    // = -1, together 1.0 as at time 0.
    EXPECT_NEAR(src.evaluate({2.0}, 0.1), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(f.high_frequency, 1.0);
    // After the first transient evaluation small-signal values leave out D.
    EXPECT_NEAR(f.eval_laplace_ac({0.0, 0.0}).real(), -0.5, 1e-12);

    function_laplace_convolution g(expression_record("1/(s+1e6)"));
    sources_test::controlled_source sg(g);
    sg.setup();
    sg.evaluate({1.0}, 0.0);
    sg.accept(0.0);
    sg.evaluate({1.0}, 1e-6);
    EXPECT_DOUBLE_EQ(g.high_frequency, 0.0);
}

TEST(laplace_convolution, collinear_history_points_are_merged) {
    laplace_option opt("convolution");
    function_laplace_convolution f(expression_record("1/(1+s*1e-6)"));
    sources_test::controlled_source src(f);
    src.setup();
    for (int k = 0; k < 5; ++k) {
        // The points lie on one line, 2 per microsecond, from 0 to 8, so the inner ones carry no
        // information. Five accepted points leave three entries, the last at the newest time.
        src.set({2.0 * k});
        src.accept(k * 1e-6);
    }
    EXPECT_EQ(f.history_count, 3U);
    EXPECT_DOUBLE_EQ(f.history_times[2], 4e-6);
    // Going from 8 to 100 in one step leaves that line, so this point cannot be merged and the
    // count rises by one.
    src.set({100.0});
    src.accept(5e-6);
    EXPECT_EQ(f.history_count, 4U);
}

} // namespace
