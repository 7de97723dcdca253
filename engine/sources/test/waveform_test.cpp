// Pulse, sine, exponential, SFFM and AM waveforms against their closed forms: values, exact
// slopes, breakpoints, completed defaults and the refused degenerate parameters.
#include "source_fixture.h"

#include "voltaic/sources/function_am.h"
#include "voltaic/sources/function_exp.h"
#include "voltaic/sources/function_pulse.h"
#include "voltaic/sources/function_sffm.h"
#include "voltaic/sources/function_sin.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace sources_test;
using voltaic::devices::function;
using voltaic::devices::function_am;
using voltaic::devices::function_exp;
using voltaic::devices::function_pulse;
using voltaic::devices::function_sffm;
using voltaic::devices::function_sin;

namespace {

// Each test builds one source function from a parameter list, then compares its values, slopes,
// breakpoints, step bounds and reported messages with numbers worked out by hand. Parameters left
// out at creation are completed when get_breakpoints receives the transient settings, so tests of
// completed defaults call it before reading the fields. A failed creation still gives an object,
// which carries the failure in its status, while a bad but complete parameter set is refused later
// by check_error. A message capture has to be alive before the call whose messages it checks.
constexpr double n = 1e-9;
constexpr double two_pi = 6.283185307179586;
// One default-constructed circuit serves every creation, as these functions are built from their
// parameter record alone.
granite::circuit::flattened no_circuit;

// The caller owns the result. Tests go on to read its status after a failed creation, so a refused
// parameter list does not show up as a null pointer.
template <typename F>
std::unique_ptr<F> make(char const* name,
                        std::vector<std::pair<std::string, double>> const& values) {
    // The downcast is unchecked: F has to be the very type whose create_function is called, which
    // naming F on both sides guarantees.
    return std::unique_ptr<F>(
        static_cast<F*>(F::create_function(record(name, values), no_circuit)));
}

// Splits a listing into one-time and repeating breakpoints. The listing's order is kept, which
// matters because expect_times compares by position.
std::vector<double> times(std::vector<listed> const& l, bool periodic) {
    std::vector<double> out;
    for (auto const& b : l)
        if (b.periodic == periodic)
            out.push_back(b.time);
    return out;
}

void expect_times(std::vector<double> const& got, std::vector<double> const& want, double tol) {
    // The size check comes first because the loop indexes got by want's length. A fatal failure
    // here leaves only this helper, so the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol) << i;
}

// The exact slope of f against a central difference of its values.
void expect_slope_matches_values(function& f, std::vector<double> const& at, double h, double rel) {
    // Points must lie further than h from any corner, or the difference would straddle two pieces
    // of the waveform and match neither slope.
    for (double t : at) {
        double const numeric = (f.eval(t + h) - f.eval(t - h)) / (2 * h);
        double const exact = f.get_dvdt(t, 0.0);
        // The relative part dominates for steep waveforms: a slope of 1e6 with rel 1e-6 allows an
        // error of 1. The 1e-9 floor keeps the allowance usable where the slope is almost zero.
        EXPECT_NEAR(exact, numeric, rel * (std::fabs(numeric) + 1e-300) + 1e-9) << "t = " << t;
    }
}

// The dialect given to check_error decides whether missing pulse ramps and width are an error or
// are completed later.
auto const native = granite::language::evIdVoltaic3;
auto const pspice = granite::language::evIdPspice;

} // namespace

// ---- pulse ----------------------------------------------------------------------------------

TEST(pulse, trapezoid_values_and_corners) {
    // The corners follow by adding up: the rise runs from 1 to 2 ns, the top lasts 5 ns to 7 ns,
    // the fall ends at 8 ns, and the shape repeats every 20 ns.
    auto p = make<function_pulse>("pulse", {{"v1", 0},
                                            {"v2", 1},
                                            {"td", 1 * n},
                                            {"tr", 1 * n},
                                            {"tf", 1 * n},
                                            {"pw", 5 * n},
                                            {"per", 20 * n}});
    EXPECT_EQ(p->type, function::evPulse);
    // Equality rather than a mask test, so any further flag, evCreateFailed included, fails the
    // test.
    EXPECT_EQ(p->status, function::evSkipSlopeCheck | function::evRuntimeValue);
    EXPECT_FALSE(p->check_error("v1", native));
    struct row {
        double t, v;
        char const* why;
    };
    // Later periods fold back onto the first: 21.5 ns less the 1 ns delay is 20.5 ns, which folds
    // to 0.5 ns, half way up the rise. In the same way 101.5 ns folds by five periods to the same
    // spot.
    row const rows[] = {
        {0.0, 0.0, "before the delay"},
        {1 * n, 0.0, "at the delay"},
        {1.5 * n, 0.5, "mid rise"},
        {2 * n, 1.0, "top starts"},
        {7 * n, 1.0, "top ends"},
        {7.5 * n, 0.5, "mid fall"},
        {8 * n, 0.0, "fall ends"},
        {15 * n, 0.0, "rest of the period"},
        {21 * n, 0.0, "x equal to per is not folded"},
        {21.5 * n, 0.5, "second period, mid rise"},
        {101.5 * n, 0.5, "sixth period"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_NEAR(p->eval(r.t), r.v, 1e-9);
    }
    // The second argument is the width of the difference. The rise is 1 over 1 ns, a slope of 1e9,
    // and the tolerance allows a thousandth of that.
    EXPECT_NEAR(p->get_dvdt(1.5 * n, 1e-15), 1.0 / n, 1e-3 / n) << "forward difference on the rise";
    EXPECT_EQ(p->get_max(), 1.0);

    voltaic::analysis::breakpoints list;
    p->get_breakpoints(list, tran(100 * n), owner());
    auto const l = listing(list);
    expect_times(times(l, false), {1 * n}, 1e-21);
    // The delay corner at 1 ns is listed once only. Its repeat, 1 + 20 = 21 ns, stands in the
    // periodic set and closes the first cycle.
    expect_times(times(l, true), {2 * n, 7 * n, 8 * n, 21 * n}, 1e-21);
    EXPECT_EQ(p->scheduler.period, 20 * n);
    EXPECT_EQ(list.get_next_breakpoint().source, owner());
    EXPECT_FALSE(list.source_error);
}

TEST(pulse, native_statements_need_ramps_and_width) {
    voltaic_test::message_capture seen;
    // tr and tf are absent and pw is negative, so three parameters fail at once. The capture
    // already runs during creation, so the exact list also shows that creation itself reported
    // nothing.
    auto p = make<function_pulse>("pulse", {{"v1", 0}, {"v2", 1}, {"pw", -1e-9}});
    EXPECT_TRUE(p->check_error("v9", native));
    EXPECT_EQ(seen.lines(), (std::vector<std::string>{"vlt/error FUNCTION-15 TR|PULSE|v9",
                                                      "vlt/error FUNCTION-15 TF|PULSE|v9",
                                                      "vlt/error FUNCTION-15 PW|PULSE|v9"}));
    // The capture accumulates, so the earlier three messages must go before the next exact
    // comparison.
    seen.seen.clear();
    // A missing v1 is reported during creation, before any instance name is known, so this message
    // carries the parameter and the function kind only.
    auto missing = make<function_pulse>("pulse", {{"v2", 1}});
    EXPECT_EQ(seen.lines(), (std::vector<std::string>{"vlt/error FUNCTION-14 V1|PULSE"}));
    EXPECT_TRUE(missing->status & function::evCreateFailed);
}

TEST(pulse, spice_dialects_complete_from_the_transient) {
    voltaic_test::message_capture seen;
    auto p = make<function_pulse>("pulse", {{"v1", 0}, {"v2", 2}});
    EXPECT_FALSE(p->check_error("v1", pspice));
    // Still 0 here: the period is completed only by the get_breakpoints call below.
    EXPECT_EQ(p->get_period(), 0.0);
    voltaic::analysis::breakpoints list;
    // The arguments are the stop time and the time step. The step becomes both ramps and the stop
    // time becomes the width.
    p->get_breakpoints(list, tran(1e-6, 2e-9), owner());
    EXPECT_EQ(p->tr, 2e-9);
    EXPECT_EQ(p->tf, 2e-9);
    EXPECT_EQ(p->pw, 1e-6);
    // The largest double stands for a pulse that does not repeat, since no run reaches a second
    // period.
    EXPECT_EQ(p->get_period(), std::numeric_limits<double>::max());
    EXPECT_TRUE(seen.seen.empty()) << "the period rule is not applied to SPICE defaults";
    EXPECT_FALSE(list.entries.empty());
    // 1 ns is half way up the completed 2 ns ramp from 0 to 2, hence 1.0. This holds only after
    // get_breakpoints has filled in tr.
    EXPECT_NEAR(p->eval(1e-9), 1.0, 1e-12);
}

TEST(pulse, inconsistent_pulses_give_no_breakpoints_and_flag_the_list) {
    struct row {
        std::vector<std::pair<std::string, double>> params;
        double tmin;
        std::vector<std::string> messages;
        char const* why;
    };
    // The first pulse needs 1 + 4 + 1 = 6 ns but has a period of 5 ns. In the second, tr is 0.5 fs
    // against a minimum step of 1 fs.
    row const rows[] = {
        {{{"v1", 0}, {"v2", 1}, {"tr", 1 * n}, {"tf", 1 * n}, {"pw", 4 * n}, {"per", 5 * n}},
         1e-15,
         {"vlt/error FUNCTION-12 v1"},
         "period shorter than the pulse"},
        {{{"v1", 0}, {"v2", 1}, {"tr", 0.5e-15}, {"tf", 1 * n}, {"pw", 4 * n}},
         1e-15,
         {"vlt/error FUNCTION-13 v1|TR|5e-16|1e-15"},
         "rise below the minimum step"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto p = make<function_pulse>("pulse", r.params);
        // Both expected messages carry this name.
        p->owner_name = "v1";
        // Both parameter sets pass check_error, so the refusal below comes from get_breakpoints.
        // The capture starts after this call for the same reason.
        ASSERT_FALSE(p->check_error("v1", native));
        voltaic_test::message_capture seen;
        voltaic::analysis::breakpoints list;
        p->get_breakpoints(list, tran(100 * n, 1 * n, r.tmin), owner());
        EXPECT_EQ(seen.lines(), r.messages);
        EXPECT_TRUE(list.entries.empty());
        EXPECT_TRUE(list.source_error);
    }
}

TEST(pulse, quiet_pulses_add_nothing_and_keep_their_defaults) {
    // One pulse starts at 2 us, after the 1 us run has ended; the other has equal levels and so no
    // edges at all.
    auto late = make<function_pulse>("pulse", {{"v1", 0}, {"v2", 1}, {"td", 2e-6}});
    auto flat = make<function_pulse>("pulse", {{"v1", 1}, {"v2", 1}});
    for (auto* p : {late.get(), flat.get()}) {
        voltaic::analysis::breakpoints list;
        p->get_breakpoints(list, tran(1e-6), owner());
        EXPECT_TRUE(list.entries.empty());
        // -1 is the mark of a parameter not given. It is still there afterwards, so the defaults
        // are not completed when a pulse adds no breakpoints.
        EXPECT_EQ(p->tr, -1.0);
        EXPECT_EQ(p->pw, -1.0);
        EXPECT_EQ(p->eval(3e-6), p->v1) << "without ramps the value is v1 everywhere";
    }
}

TEST(pulse, breakpoints_are_in_analysis_time_under_a_time_shift) {
    auto p = make<function_pulse>("pulse", {{"v1", 0},
                                            {"v2", 1},
                                            {"td", 1 * n},
                                            {"tr", 1 * n},
                                            {"tf", 1 * n},
                                            {"pw", 5 * n},
                                            {"per", 20 * n}});
    voltaic::analysis::breakpoints list;
    // The fourth argument is the shift: waveform time is analysis time plus 3 ns. The corner at 2
    // ns falls at -1 ns and so appears as -1 + 20 = 19 ns, last in the sorted list.
    p->get_breakpoints(list, tran(100 * n, 1 * n, 1e-15, 3 * n), owner());
    auto const l = listing(list);
    EXPECT_TRUE(times(l, false).empty()) << "the delay lies before the run";
    // Waveform corners 2n, 7n, 8n, 21n less the shift; the rise that lies before the run comes
    // one period later.
    expect_times(times(l, true), {4 * n, 5 * n, 18 * n, 19 * n}, 1e-21);
    for (auto const& b : l) {
        double const waveform_time = b.time + 3 * n;
        // Either the values or the slopes on the two sides must differ. The left slope is taken
        // 2e-13 s before the corner with a 1e-15 s difference, so it does not reach across it.
        EXPECT_TRUE(std::fabs(p->eval(waveform_time + 1e-12) - p->eval(waveform_time - 1e-12)) >
                        0 ||
                    std::fabs(p->get_dvdt(waveform_time + 1e-13, 1e-15) -
                              p->get_dvdt(waveform_time - 2e-13, 1e-15)) > 0)
            << "a corner of the shifted waveform at " << b.time;
    }
}

// ---- sine -----------------------------------------------------------------------------------

TEST(sine, values_and_exact_slope) {
    auto s = make<function_sin>("sin", {{"vo", 0}, {"va", 1}, {"freq", 1e3}});
    EXPECT_NEAR(s->eval(0.0), 0.0, 1e-15);
    EXPECT_NEAR(s->eval(0.25e-3), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(s->get_period(), 1e-3);

    // The phase is in degrees: 90 turns the sine into a cosine, which starts at its peak and
    // crosses zero falling a quarter period later.
    auto c = make<function_sin>("sin", {{"vo", 0}, {"va", 1}, {"freq", 1e3}, {"phase", 90}});
    EXPECT_NEAR(c->eval(0.0), 1.0, 1e-15);
    EXPECT_NEAR(c->eval(-1.0), 1.0, 1e-15) << "before the delay the phase holds";
    EXPECT_NEAR(c->eval(0.25e-3), 0.0, 1e-12);
    EXPECT_NEAR(c->get_dvdt(0.25e-3, 0.0), -two_pi * 1000, 1e-6);

    auto damped = make<function_sin>("sin", {{"vo", 0.5},
                                             {"va", 2},
                                             {"freq", 1e6},
                                             {"td", 1e-7},
                                             {"theta", 2e5},
                                             {"phase", 30},
                                             {"vo2", 0.1},
                                             {"va2", 0.3},
                                             {"freq2", 3e6},
                                             {"td2", 2e-7},
                                             {"theta2", 1e5}});
    double const t = 0.77e-6;
    double const x = t - 1e-7, x2 = t - 2e-7;
    // Each tone has its own offset, delay and damping, and the two are added. The 30 degree phase
    // becomes pi/6 in the first tone only, as no second phase is given.
    double const closed = 0.5 + 2 * std::exp(-2e5 * x) * std::sin(two_pi * 1e6 * x + M_PI / 6) +
                          0.1 + 0.3 * std::exp(-1e5 * x2) * std::sin(two_pi * 3e6 * x2);
    EXPECT_NEAR(damped->eval(t), closed, 1e-12);
    // All three times lie past both delays, 0.1 and 0.2 us, where the waveform is smooth.
    expect_slope_matches_values(*damped, {0.3e-6, 0.77e-6, 1.9e-6}, 1e-12, 1e-6);
    // dfdx is the derivative of the slope: compare with a difference of slopes.
    for (double at : {0.35e-6, 1.2e-6}) {
        double const numeric = (damped->fx(at + 1e-13) - damped->fx(at - 1e-13)) / 2e-13;
        EXPECT_NEAR(damped->dfdx(at), numeric, 1e-5 * std::fabs(numeric));
    }
}

TEST(sine, second_tone_half_given) {
    voltaic_test::message_capture seen;
    // The two halves of a second tone are not treated alike: an amplitude without its offset fails
    // creation, while an offset without an amplitude gives a warning and is still added.
    auto bad = make<function_sin>("sin", {{"vo", 0}, {"va", 1}, {"va2", 1}});
    EXPECT_EQ(seen.lines(), (std::vector<std::string>{"vlt/error FUNCTION-14 VO2|SIN"}));
    EXPECT_TRUE(bad->status & function::evCreateFailed);

    seen.seen.clear();
    auto offset = make<function_sin>("sin", {{"vo", 0}, {"va", 1}, {"freq", 1e3}, {"vo2", 0.25}});
    EXPECT_EQ(seen.lines(), (std::vector<std::string>{"vlt/warning FUNCTION-14 VA2|SIN"}));
    EXPECT_FALSE(offset->status & function::evCreateFailed);
    EXPECT_NEAR(offset->eval(0.25e-3), 1.25, 1e-12) << "first tone plus the offset vo2";
}

TEST(sine, frequency_must_be_positive) {
    for (double f : {0.0, -1e3}) {
        SCOPED_TRACE(f);
        voltaic_test::message_capture seen;
        auto s = make<function_sin>("sin", {{"vo", 0}, {"va", 1}, {"freq", f}});
        EXPECT_TRUE(s->check_error("v3", native));
        // Fatal on a wrong count because the lines below index the first message.
        ASSERT_EQ(seen.seen.size(), 1U);
        EXPECT_EQ(seen.seen[0].id, "FUNCTION-31");
        EXPECT_EQ(seen.seen[0].args[0], "v3");
        EXPECT_EQ(seen.seen[0].args[1], "FREQ");
    }
    auto s = make<function_sin>("sin", {{"vo", 0}, {"va", 1}});
    EXPECT_FALSE(s->check_error("v3", native)) << "an absent frequency comes from the stop time";
    voltaic::analysis::breakpoints list;
    s->get_breakpoints(list, tran(2e-3), owner());
    // One full period fits the run: 1 / 2 ms = 500 Hz.
    EXPECT_DOUBLE_EQ(s->freq, 500.0);
}

TEST(sine, breakpoints_per_period_and_at_crossings) {
    auto s = make<function_sin>("sin", {{"vo", 0}, {"va", 1}, {"freq", 1e6}, {"td", 1e-7}});
    double const p = 1e-6, d = 1e-7;
    {
        voltaic::analysis::breakpoints list;
        auto in = tran(1e-5);
        in.periodic_brk = 8;
        s->get_breakpoints(list, in, owner());
        auto const l = listing(list);
        expect_times(times(l, false), {d}, 1e-20);
        std::vector<double> want;
        // Eight points 125 ns apart, starting at the delay. The point at d + p is left out because
        // it is the first one repeated by the scheduler's period.
        for (int k = 0; k < 8; ++k)
            want.push_back(d + k * p / 8);
        expect_times(times(l, true), want, 1e-20);
        EXPECT_DOUBLE_EQ(s->scheduler.period, p);
    }
    {
        voltaic::analysis::breakpoints list;
        auto in = tran(1e-5);
        in.periodic_brk = 8;
        // With both options set, the crossings replace the eight even points: the zeros and
        // extrema at quarter periods, this time with the end of the period included.
        in.periodic_cross = true;
        s->get_breakpoints(list, in, owner());
        expect_times(times(listing(list), true), {d, d + p / 4, d + p / 2, d + 3 * p / 4, d + p},
                     1e-20);
    }
    {
        voltaic::analysis::breakpoints list;
        s->get_breakpoints(list, tran(1e-5), owner());
        EXPECT_TRUE(times(listing(list), true).empty()) << "neither option: the delay only";
    }
}

TEST(sine, step_bound_per_period_and_before_an_extremum) {
    auto s = make<function_sin>("sin", {{"vo", 0}, {"va", 1}, {"freq", 1e6}, {"td", 1e-7}});
    auto in = tran(1e-5);
    in.time = 0.5e-7;
    EXPECT_FALSE(s->get_boundstep(in).first) << "before the delay";
    in.time = 3e-7;
    auto const [bounded, h] = s->get_boundstep(in);
    EXPECT_TRUE(bounded);
    // The default is sixteen steps per period, 62.5 ns. The next peak is only 50 ns ahead (0.2 us
    // into the period, peak at 0.25 us), so a single tone's step is not cut at its extremum.
    EXPECT_DOUBLE_EQ(h, 1e-6 / 16);

    // Two tones: the step follows the faster one and stops at the extremum ahead.
    auto two = make<function_sin>(
        "sin", {{"vo", 0}, {"va", 1}, {"freq", 1e6}, {"vo2", 0}, {"va2", 0.5}, {"freq2", 4e6}});
    in.periodic_bnd = 4;
    // Four steps per period of the faster tone, 4 MHz, give 62.5 ns. The slower tone alone would
    // allow 250 ns.
    double const uniform = 0.25e-6 / 4;
    double t = -1.0;
    // Looks for a start time whose slope changes sign within one uniform step, so that an extremum
    // lies inside it. Moving on by a seventh of a step keeps the scan from jumping over such a
    // place.
    for (double u = 1e-9; u < 1e-6; u += uniform / 7) {
        if (two->get_dvdt(u, 0) * two->get_dvdt(u + uniform, 0) < 0) {
            t = u;
            break;
        }
    }
    ASSERT_GT(t, 0.0) << "the two tones have an extremum within a uniform step somewhere";
    in.time = t;
    auto const [b2, h2] = two->get_boundstep(in);
    EXPECT_TRUE(b2);
    EXPECT_LT(h2, uniform);
    // The slopes of these tones reach about 1.9e7, so 1e-3 means the step lands on the extremum
    // almost exactly.
    EXPECT_NEAR(two->get_dvdt(t + h2, 0), 0.0, 1e-3) << "the step ends on the extremum";
}

// ---- exponential ----------------------------------------------------------------------------

TEST(exponential, rise_then_fall_and_the_two_corners) {
    auto e = make<function_exp>(
        "exp",
        {{"v1", 0}, {"v2", 1}, {"td1", 1 * n}, {"tau1", 1 * n}, {"td2", 3 * n}, {"tau2", 1 * n}});
    EXPECT_NEAR(e->eval(1 * n), 0.0, 1e-15);
    EXPECT_NEAR(e->eval(2 * n), 1 - std::exp(-1.0), 1e-12);
    EXPECT_NEAR(e->eval(3 * n), 1 - std::exp(-2.0), 1e-12);
    double const t = 4.5 * n;
    // From td2 on a second exponential is subtracted while the first goes on. At 4.5 ns they have
    // run for 3.5 and 1.5 time constants.
    EXPECT_NEAR(e->eval(t), (1 - std::exp(-3.5)) - (1 - std::exp(-1.5)), 1e-12);
    expect_slope_matches_values(*e, {1.5 * n, 2.5 * n, 4.5 * n}, 1e-15, 1e-6);
    voltaic::analysis::breakpoints list;
    e->get_breakpoints(list, tran(10 * n), owner());
    expect_times(times(listing(list), false), {1 * n, 3 * n}, 1e-21);
    EXPECT_TRUE(times(listing(list), true).empty());
    EXPECT_EQ(e->get_period(), 10 * n) << "tper completed from the stop time";
}

TEST(exponential, currents_defaults_and_repetition) {
    // i1 and i2 are accepted in place of v1 and v2 and end up in the same fields.
    auto e = make<function_exp>("exp", {{"i1", 1}, {"i2", 3}, {"td1", 1 * n}, {"tper", 4 * n}});
    EXPECT_FALSE(e->status & function::evCreateFailed);
    EXPECT_EQ(e->v1, 1.0);
    EXPECT_EQ(e->v2, 3.0);
    voltaic::analysis::breakpoints list;
    e->get_breakpoints(list, tran(10 * n, 0.5 * n), owner());
    EXPECT_EQ(e->tau1, 0.5 * n);
    // td1 plus the 0.5 ns step that also became tau1.
    EXPECT_EQ(e->td2, 1.5 * n);
    // Repeats are written out as one-time entries, unlike those of the pulse: 1 and 1.5 ns, then
    // the same pair 4 and 8 ns later, within the 10 ns run.
    expect_times(times(listing(list), false), {1 * n, 1.5 * n, 5 * n, 5.5 * n, 9 * n, 9.5 * n},
                 1e-21);
    EXPECT_NEAR(e->eval(1.2 * n + 4 * n), e->eval(1.2 * n), 1e-12)
        << "folded into the first period";

    voltaic_test::message_capture seen;
    auto missing = make<function_exp>("exp", {{"v1", 0}});
    EXPECT_EQ(seen.lines(), (std::vector<std::string>{"vlt/error FUNCTION-14 V2|EXP"}));
    EXPECT_TRUE(missing->status & function::evCreateFailed);
}

TEST(exponential, a_period_at_or_below_zero_is_refused) {
    // check_error refuses these because the period is given explicitly. An absent tper is
    // completed from the stop time instead.
    for (double tper : {0.0, -1e-9}) {
        voltaic_test::message_capture seen;
        auto e = make<function_exp>("exp", {{"v1", 0}, {"v2", 1}, {"tper", tper}});
        EXPECT_TRUE(e->check_error("i2", native)) << tper;
        ASSERT_EQ(seen.seen.size(), 1U);
        EXPECT_EQ(seen.seen[0].id, "FUNCTION-31");
    }
    // Without a stop time the period is 0 too: the first pair only, never an endless list.
    auto e = make<function_exp>("exp", {{"v1", 0}, {"v2", 1}});
    voltaic::analysis::breakpoints list;
    e->get_breakpoints(list, tran(0.0), owner());
    EXPECT_LE(list.entries.size(), 2U);
}

// ---- SFFM and AM ----------------------------------------------------------------------------

TEST(sffm, value_slope_and_completed_frequencies) {
    auto f = make<function_sffm>(
        "sffm", {{"vo", 0.5}, {"va", 2}, {"fc", 1e6}, {"mdi", 3}, {"fs", 1e5}, {"td", 1e-7}});
    double const x = 0.63e-6 - 1e-7;
    EXPECT_NEAR(f->eval(0.63e-6),
                0.5 + 2 * std::sin(two_pi * 1e6 * x + 3 * std::sin(two_pi * 1e5 * x)), 1e-12);
    // Before the delay the value rests at the offset vo.
    EXPECT_EQ(f->eval(0.0), 0.5);
    expect_slope_matches_values(*f, {0.3e-6, 0.63e-6, 2.1e-6}, 1e-12, 1e-6);
    EXPECT_EQ(f->get_max(), 5.5);

    auto d = make<function_sffm>("sffm", {{"io", 0}, {"ia", 1}});
    EXPECT_FALSE(d->status & function::evCreateFailed);
    voltaic::analysis::breakpoints list;
    d->get_breakpoints(list, tran(1e-3), owner());
    // Both frequencies default to one period per run, 1 / 1 ms = 1 kHz, and the largest step is a
    // sixteenth of that period.
    EXPECT_DOUBLE_EQ(d->fc, 1e3);
    EXPECT_DOUBLE_EQ(d->fs, 1e3);
    EXPECT_DOUBLE_EQ(d->max_step, 1e-3 / 16);
    auto in = tran(1e-3);
    in.time = 1e-4;
    auto const [bounded, h] = d->get_boundstep(in);
    EXPECT_TRUE(bounded);
    // Only an upper limit, since the bound may be shorter than max_step.
    EXPECT_LE(h, 1e-3 / 16);
}

TEST(am, value_and_slope_at_half_a_carrier_period) {
    double const fc = 1e6, sa = 2.0;
    auto a = make<function_am>("am", {{"sa", sa}, {"oc", 1}, {"fm", fc}, {"fc", fc}});
    // With fm equal to fc, both sines are zero at half a period. The value vanishes and only the
    // carrier's own slope is left: sa * oc * 2 pi fc * cos(pi) = -2 pi fc * sa.
    double const x = 1 / (2 * fc);
    EXPECT_NEAR(a->eval(x), 0.0, 1e-12);
    EXPECT_NEAR(a->get_dvdt(x, 0.0), -two_pi * fc * sa, 1e-6 * two_pi * fc * sa);
    expect_slope_matches_values(*a, {0.1e-6, 0.33e-6}, 1e-13, 1e-6);
    // The peak of the envelope: sa * (oc + 1) = 2 * 2.
    EXPECT_EQ(a->get_max(), 4.0);

    auto slow = make<function_am>("am", {{"sa", 1}, {"fc", 1e6}, {"td", 1e-7}});
    voltaic::analysis::breakpoints list;
    slow->get_breakpoints(list, tran(1e-3), owner());
    // Only the modulation frequency has a default, 1 / 1 ms. The carrier has to be given, as the
    // failing creation below shows.
    EXPECT_DOUBLE_EQ(slow->fm, 1e3);
    EXPECT_DOUBLE_EQ(slow->modulation.period, 1e-3);
    EXPECT_DOUBLE_EQ(slow->carrier.period, 1e-6);
    // These appear without periodic_brk being set, whereas a sine adds only its delay in that
    // case.
    EXPECT_EQ(times(listing(list), true).size(), 8U);
    auto in = tran(1e-3);
    in.time = 2e-7;
    // The faster carrier sets the bound: a sixteenth of its 1 us period, 62.5 ns.
    EXPECT_DOUBLE_EQ(slow->get_boundstep(in).second, 1 / 16e6);

    voltaic_test::message_capture seen;
    auto missing = make<function_am>("am", {{"sa", 1}});
    EXPECT_EQ(seen.lines(), (std::vector<std::string>{"vlt/error FUNCTION-14 FC|AM"}));
    seen.seen.clear();
    // A carrier of zero counts as given, so creation says nothing about it and check_error is what
    // refuses it.
    auto zero = make<function_am>("am", {{"sa", 1}, {"fc", 0}});
    EXPECT_TRUE(zero->check_error("v5", native));
    EXPECT_EQ(seen.seen.at(0).id, "FUNCTION-31");
}
