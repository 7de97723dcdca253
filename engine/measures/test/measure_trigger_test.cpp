// Measure triggers and the window control: crossing times against closed forms of sampled
// waveforms, event counts, hysteresis, delays, glitch periods, the statement parameters that
// build them and the control's windows with recurrence.
#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measure_func.h"
#include "voltaic/measures/measure_trigger.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output_control/collection.h"

#include "voltaic_test/capture.h"

#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace vo = voltaic::output;
using trig = vo::measure_trigger;

namespace {

constexpr double pi = std::numbers::pi;

vo::sweep_point point_at(double x, bool time) {
    vo::sweep_point p(vo::output_id(), 2);
    p.values[0].value = 99.0; // an outer sweep value triggers do not read
    p.values[1].value = x;
    p.is_time_point = time;
    return p;
}

// The signals a trigger reads, named "s" and "v" in its expressions; they are bound here to
// plain numbers, as the store binds node and measure cells.
struct signals {
    double s = 0.0;
    double v = 0.0;
};

// Binds what the store would bind: the two signals, and every expression to its cell.
void bind(trig& t, signals& in) {
    t.determine_trigger_type();
    auto bind_one = [&](granite::expression& e, granite::expression_value& cell) {
        e.set_variable_ptr("s", &in.s);
        e.set_variable_ptr("v", &in.v);
        e.set_result_ptr(&cell, 0);
    };
    if (t.is_given(trig::csSig))
        bind_one(t.sig_expression, t.sig_cell);
    if (t.is_given(trig::csVal))
        bind_one(t.val_expression, t.val_cell);
    if ((t.expression_parameters & trig::csGp) != 0)
        bind_one(t.gp_expression, t.gp_cell);
    if ((t.expression_parameters & trig::csSigH) != 0)
        bind_one(t.sig_h_expression, t.sig_h_cell);
    if ((t.expression_parameters & trig::csSigL) != 0)
        bind_one(t.sig_l_expression, t.sig_l_cell);
    if ((t.expression_parameters & trig::csTd) != 0)
        bind_one(t.td_expression, t.td_cell);
    if ((t.expression_parameters & trig::csAt) != 0)
        bind_one(t.at_expression, t.time_cell);
}

// A start trigger built from statement parameters (prefix "trigger_on") by a function measure.
std::unique_ptr<trig> trigger_from(granite::scope const& parameters) {
    vo::measure_func m("m");
    return m.create_trigger("trigger_on", vo::measure_scope(vo::measure_scope::evTop, ""),
                            parameters);
}

using waveform = std::function<void(double, signals&)>;

// Runs the trigger over the points until it fires; the time of firing, or -1 when it never
// fires. The point's signals are set before the trigger sees the point.
double run(trig& t, signals& in, waveform const& w, std::vector<double> const& xs, bool time) {
    for (double x : xs) {
        w(x, in);
        t.evaluate_trigger(point_at(x, time));
        if (t.is_active())
            return t.get_time();
    }
    return -1.0;
}

// 0 to end with steps alternating between two sizes, so that no sample hits a crossing.
std::vector<double> grid(double end, double h1, double h2) {
    std::vector<double> xs;
    double x = 0.0;
    for (int k = 0; x <= end; ++k) {
        xs.push_back(x);
        x += (k % 2 == 0) ? h1 : h2;
    }
    return xs;
}

} // namespace

// A 1 kHz sine sampled at steps of 0.7 and 1.3 us: a linear interpolation between samples misses
// the true crossing by at most h^2/8 |s''| / |s'|, under 3e-9 s at the levels below.
TEST(measure_trigger, crossing_times_of_a_sampled_sine) {
    double const f = 1e3;
    double const w = 2 * pi * f;
    auto const sine = [w](double t, signals& in) { in.s = std::sin(w * t); };
    double const tol = 5e-9;
    double const rise05 = std::asin(0.5) / w;        // 83.33 us
    double const fall05 = (pi - std::asin(0.5)) / w; // 416.67 us
    struct row {
        char const* event;
        double high;
        double low;
        int count;
        double td; // < 0: not given
        double expected;
        char const* why;
    };
    row const rows[] = {
        {"rise", 0.5, 0.5, 0, -1, rise05, "the first rise through the level"},
        {"fall", 0.5, 0.5, 0, -1, fall05, "the first fall"},
        {"cross", 0.5, 0.5, 0, -1, rise05, "cross: either direction, the first is a rise"},
        {"rise", 0.5, 0.5, 2, -1, 1e-3 + rise05, "count 2: the rise of the second period"},
        {"cross", 0.5, 0.5, 3, -1, 1e-3 + rise05, "count 3 crosses: rise, fall, rise"},
        {"fall", 0.5, 0.5, 3, -1, 2e-3 + fall05, "count 3 falls: rises do not count"},
        {"rise", 0.5, 0.5, 0, 2e-4, 1e-3 + rise05,
         "a delay past the first rise: the first evaluated point only sets the state"},
        {"fall", 0.5, 0.5, 0, 2e-4, fall05, "the delay keeps the first fall"},
        {"rise", 0.8, -0.8, 0, -1, 1e-3 + std::asin(0.8) / w,
         "hysteresis: starting inside the band, reaching the high level first sets the state high "
         "without an event; the next rise comes after a fall below the low level"},
        {"fall", 0.8, -0.8, 0, -1, (pi + std::asin(0.8)) / w, "a fall crosses the low level"},
        {"rise", -0.9, -0.9, 0, -1, (2 * pi - std::asin(0.9)) / w,
         "a level below the start: the first point is high, the first rise comes after the fall"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        granite::scope p;
        p.set_param("trigger_on_sig", "s", false);
        p.set_param("trigger_on_event", r.event, false);
        p.set_param("trigger_on_sig_h", r.high, false);
        p.set_param("trigger_on_sig_l", r.low, false);
        if (r.count > 0)
            p.set_param("trigger_on_count", static_cast<double>(r.count), false);
        if (r.td >= 0)
            p.set_param("trigger_on_td", r.td, false);
        auto t = trigger_from(p);
        ASSERT_NE(t, nullptr);
        signals in;
        bind(*t, in);
        EXPECT_EQ(t->trigger_type, trig::evSigEvent);
        double const fired = run(*t, in, sine, grid(3e-3, 0.7e-6, 1.3e-6), true);
        EXPECT_NEAR(fired, r.expected, tol);
        EXPECT_TRUE(t->fired);
        EXPECT_EQ(t->event_count, r.count > 0 ? r.count : 0) << "counted only with a target";
    }
}

TEST(measure_trigger, a_ramp_interpolates_exactly_and_a_sweep_below_zero_needs_no_delay) {
    // Two points (0 s, 0 V), (1 s, 2 V), rising through 1 V: 0.5 s.
    granite::scope p;
    p.set_param("trigger_on_sig", "s", false);
    p.set_param("trigger_on_event", "rise", false);
    p.set_param("trigger_on_sig_h", 1.0, false);
    auto t = trigger_from(p);
    signals in;
    bind(*t, in);
    auto const ramp = [](double x, signals& s) { s.s = 2 * x; };
    EXPECT_EQ(run(*t, in, ramp, {0.0, 1.0}, true), 0.5);

    // A swept value from -5 to 5 read as the signal, rising through -1: without a delay the
    // trigger watches from the first point; with a delay of 0 it starts at 0, above the level.
    auto const swept = [](double x, signals& s) { s.s = x; };
    std::vector<double> xs;
    for (int k = 0; k <= 100; ++k)
        xs.push_back(-5.0 + 0.1 * k);
    granite::scope q;
    q.set_param("trigger_on_sig", "s", false);
    q.set_param("trigger_on_event", "rise", false);
    q.set_param("trigger_on_sig_h", -1.0, false);
    auto dc = trigger_from(q);
    bind(*dc, in);
    EXPECT_NEAR(run(*dc, in, swept, xs, false), -1.0, 1e-12);
    q.set_param("trigger_on_td", 0.0, false);
    auto delayed = trigger_from(q);
    bind(*delayed, in);
    EXPECT_EQ(run(*delayed, in, swept, xs, false), -1.0) << "never fires";
    EXPECT_EQ(delayed->event_state, trig::evHigh);
}

TEST(measure_trigger, sig_to_val_crosses_where_the_two_interpolated_lines_meet) {
    // sin and cos of 1 kHz meet at 125 us (both rising through cos falling).
    double const w = 2 * pi * 1e3;
    auto const pair = [w](double t, signals& in) {
        in.s = std::sin(w * t);
        in.v = std::cos(w * t);
    };
    granite::scope p;
    p.set_param("trigger_on_sig", "s", false);
    p.set_param("trigger_on_val", "v", false);
    p.set_param("trigger_on_sig_h", 100.0, false); // thresholds have no effect with "_val"
    auto t = trigger_from(p);
    signals in;
    bind(*t, in);
    EXPECT_EQ(t->trigger_type, trig::evSigToValEvent);
    EXPECT_EQ(t->event_type, trig::evCross) << "crossing is the default with a second signal";
    double const fired = run(*t, in, pair, grid(1e-3, 7e-6, 13e-6), true);
    EXPECT_NEAR(fired, 0.125e-3, 5e-8);

    // A signal and a second signal that are equal at both points: parallel lines; the
    // transition takes the current point and divides by nothing.
    auto const same = [](double x, signals& s) {
        s.s = x;
        s.v = x;
    };
    auto u = trigger_from(p);
    bind(*u, in);
    EXPECT_EQ(run(*u, in, same, {0.0, 1.0, 2.0}, true), 1.0);

    // Against a ramp the level interpolation would give another time than the intersection.
    EXPECT_DOUBLE_EQ(trig::calculate_intersect_time(0.0, 1.0, 0.0, 1.0, 0.5, 0.0), 1.0 / 3.0);
    EXPECT_EQ(trig::calculate_intersect_time(0.0, 1.0, 0.0, 1.0, 1.0, 2.0), 1.0) << "parallel";
    EXPECT_EQ(trig::interpolate_double_value(2.0, 10.0, 2.0, 20.0, 4.0), 10.0);
    EXPECT_EQ(trig::interpolate_double_value(4.0, 10.0, 2.0, 20.0, 4.0), 20.0);
    EXPECT_EQ(trig::interpolate_double_value(3.0, 10.0, 2.0, 20.0, 2.0), 20.0) << "x0 = x1";
    EXPECT_EQ(trig::interpolate_double_value(3.0, 10.0, 2.0, 20.0, 4.0), 15.0);
}

TEST(measure_trigger, glitches_shorter_than_the_period_are_no_events) {
    // A pulse to 1 V between 100 us and 100 us + width, sampled every 10 us; rise at 0.5 with a
    // glitch period of 50 us.
    auto pulse = [](double width) {
        return [width](double t, signals& in) {
            in.s = (t > 100e-6 + 1e-9 && t < 100e-6 + width - 1e-9) ? 1.0 : 0.0;
        };
    };
    std::vector<double> xs;
    for (int k = 0; k <= 60; ++k)
        xs.push_back(10e-6 * k);
    granite::scope p;
    p.set_param("trigger_on_sig", "s", false);
    p.set_param("trigger_on_event", "rise", false);
    p.set_param("trigger_on_sig_h", 0.5, false);
    p.set_param("trigger_on_gp", 50e-6, false);
    signals in;

    auto shortp = trigger_from(p);
    bind(*shortp, in);
    EXPECT_EQ(run(*shortp, in, pulse(30e-6), xs, true), -1.0);
    EXPECT_EQ(shortp->time_cell.get_double(), -1.0) << "a glitch clears the time";
    EXPECT_EQ(shortp->trigger_state, trig::evNotActive);

    // A pulse longer than the period fires with its first crossing time (105 us: the samples
    // 100 us at 0 and 110 us at 1), not the time the period ran out.
    auto longp = trigger_from(p);
    bind(*longp, in);
    EXPECT_NEAR(run(*longp, in, pulse(200e-6), xs, true), 105e-6, 1e-15);

    // Outside a time sweep the period does not apply.
    auto dc = trigger_from(p);
    bind(*dc, in);
    EXPECT_NEAR(run(*dc, in, pulse(30e-6), xs, false), 105e-6, 1e-15);

    // A condition trigger waits out the period from when it became true.
    granite::scope c;
    c.set_param("trigger_on_sig", "s > 0.5", false);
    c.set_param("trigger_on_gp", "25e-6*2", false); // an expression text, evaluated once
    auto cond = trigger_from(c);
    bind(*cond, in);
    EXPECT_EQ(cond->trigger_type, trig::evSigEvalToTrue);
    EXPECT_EQ(run(*cond, in, pulse(30e-6), xs, true), -1.0);
    EXPECT_DOUBLE_EQ(cond->gp_cell.get_double(), 50e-6);
    auto cond2 = trigger_from(c);
    bind(*cond2, in);
    EXPECT_NEAR(run(*cond2, in, pulse(200e-6), xs, true), 110e-6, 1e-15)
        << "the time it became true: a condition is not interpolated";
}

TEST(measure_trigger, fixed_values_thresholds_and_the_first_point) {
    signals in;
    auto const none = [](double, signals&) {};
    granite::scope at;
    at.set_param("trigger_on_at", 3e-4, false);
    auto t = trigger_from(at);
    bind(*t, in);
    EXPECT_EQ(t->trigger_type, trig::evFixedSweepVal);
    EXPECT_EQ(t->trigger_state, trig::evNotActive);
    EXPECT_EQ(run(*t, in, none, {0.0, 2e-4, 3.5e-4}, true), 3e-4) << "the at value, not x";

    // Other sweeps hit the value exactly or not at all.
    auto dc = trigger_from(at);
    bind(*dc, in);
    EXPECT_EQ(run(*dc, in, none, {0.0, 2e-4, 3.5e-4}, false), -1.0);
    auto hit = trigger_from(at);
    bind(*hit, in);
    EXPECT_EQ(run(*hit, in, none, {0.0, 3e-4, 4e-4}, false), 3e-4);

    // "final": the trigger waits for the end of the analysis and never changes.
    granite::scope fin;
    fin.set_param("trigger_on_at", "final", false);
    auto f = trigger_from(fin);
    bind(*f, in);
    EXPECT_TRUE(f->at_final);
    EXPECT_EQ(f->expression_parameters, 0U);
    EXPECT_EQ(run(*f, in, none, {0.0, 1.0}, true), -1.0);
    EXPECT_EQ(f->trigger_state, trig::evNotActive);

    // Default thresholds 2.5: a first point at exactly 2.5 is low, so 2.5 -> 3 is a rise.
    granite::scope d;
    d.set_param("trigger_on_sig", "s", false);
    d.set_param("trigger_on_event", "rise", false);
    auto two = trigger_from(d);
    bind(*two, in);
    auto const step = [](double x, signals& s) { s.s = x == 0.0 ? 2.5 : 3.0; };
    EXPECT_EQ(run(*two, in, step, {0.0, 1.0}, true), 0.0) << "crossing at the point at the level";

    // One given threshold stands for both: sig_h alone, a signal from 0 up to 1 and back.
    granite::scope h;
    h.set_param("trigger_on_sig", "s", false);
    h.set_param("trigger_on_event", "fall", false);
    h.set_param("trigger_on_sig_h", 0.5, false);
    auto only_h = trigger_from(h);
    bind(*only_h, in);
    auto const tri = [](double x, signals& s) { s.s = x <= 1.0 ? x : 2.0 - x; };
    EXPECT_NEAR(run(*only_h, in, tri, {0.0, 0.25, 0.75, 1.25, 1.75, 2.0}, true), 1.5, 1e-15)
        << "the low level follows the high one instead of staying at 2.5";

    // An event text the trigger does not know: a condition trigger on the signal.
    granite::scope odd;
    odd.set_param("trigger_on_sig", "s", false);
    odd.set_param("trigger_on_event", "sideways", false);
    auto o = trigger_from(odd);
    bind(*o, in);
    EXPECT_EQ(o->trigger_type, trig::evSigEvalToTrue);
    EXPECT_FALSE(o->is_given(trig::csEvent));

    // Neither "_sig" nor "_at": a trigger that never fires.
    granite::scope gp;
    gp.set_param("trigger_on_gp", 1.0, false);
    auto never = trigger_from(gp);
    ASSERT_NE(never, nullptr);
    bind(*never, in);
    EXPECT_EQ(run(*never, in, none, {0.0, 1.0}, true), -1.0);
    EXPECT_EQ(never->trigger_state, trig::evNotActive);
    EXPECT_EQ(trigger_from(granite::scope()), nullptr) << "no parameter: no trigger";
}

TEST(measure_trigger, statement_parameters_and_text_form) {
    granite::scope p;
    p.set_param("trigger_on_sig", "s", false);
    p.set_param("trigger_on_event", "fall", false);
    p.set_param("trigger_on_count", 3.9, false);
    p.set_param("trigger_on_td", "1m", false);
    p.set_param("trigger_on_sig_l", 0.25, false);
    auto t = trigger_from(p);
    EXPECT_EQ(t->name, "m:trigger_on");
    EXPECT_EQ(t->count_target, 3) << "truncated";
    EXPECT_EQ(t->given_parameters,
              trig::csSig | trig::csEvent | trig::csCount | trig::csTd | trig::csSigL);
    EXPECT_EQ(t->expression_parameters, trig::csTd) << "a text is an expression to evaluate";
    EXPECT_EQ(t->sig_l_cell.get_double(), 0.25);
    std::ostringstream os;
    os << *t;
    EXPECT_EQ(os.str(), "measure_trigger(m:trigger_on,evFall,evUnsetEventState,"
                        "evWaitingForTimeDelay,evUnsetTriggerType)");
    EXPECT_GT(t->get_mem_usage(), sizeof(trig));
}

TEST(measure_trigger, resolving_through_the_store) {
    vo::collection owner; // no circuit: no node can be read
    vo::measurements& store = owner.measurements;
    // A constant condition is evaluated once and latched: true fires at the first point.
    granite::scope c;
    c.set_param("trigger_on_sig", "1 > 0", false);
    auto t = trigger_from(c);
    t->resolve_trigger_storage(store, "m");
    EXPECT_EQ(t->sig_state, trig::evSigConstant);
    t->evaluate_trigger(point_at(0.5, true));
    EXPECT_TRUE(t->is_active());
    EXPECT_EQ(t->get_time(), 0.5);
    EXPECT_EQ(t->sig_state, trig::evSigTrue);

    // A node the circuit does not have.
    granite::scope bad;
    bad.set_param("trigger_on_sig", "v(nonode)", false);
    auto b = trigger_from(bad);
    voltaic_test::message_capture messages;
    EXPECT_THROW(b->resolve_trigger_storage(store, "m"), vo::invalid_measure_expression_var);
    ASSERT_FALSE(messages.lines().empty());
    EXPECT_EQ(messages.lines()[0].rfind("vlt/error MEASUREMENT-1 ", 0), 0U) << messages.lines()[0];
}

namespace {

// Windows a control opens over a square wave of period 1 (high in [0.5, 1)), triggers on
// its rises and falls; the list holds (open, close) points.
struct window_log {
    std::vector<std::pair<double, double>> windows;
};

window_log run_control(vo::measure_control& c, signals& in, std::vector<double> const& xs) {
    window_log log;
    bool open = c.in_window;
    double opened = open ? xs.front() : 0.0;
    for (double x : xs) {
        double const phase = x - std::floor(x);
        in.s = phase >= 0.5 ? 1.0 : 0.0;
        c.evaluate_state(point_at(x, true));
        if (c.in_window && !open)
            opened = x;
        if (!c.in_window && open)
            log.windows.emplace_back(opened, x);
        open = c.in_window;
    }
    return log;
}

std::shared_ptr<vo::measure_control> control_from(granite::scope const& p, signals& in) {
    vo::measure_func m("m");
    auto c = m.create_measure_control(vo::measure_scope(vo::measure_scope::evTop, ""), p);
    if (c->start_trigger)
        bind(*c->start_trigger, in);
    if (c->end_trigger)
        bind(*c->end_trigger, in);
    return c;
}

std::vector<double> quarters(int n) {
    std::vector<double> xs;
    for (int k = 0; k <= n; ++k)
        xs.push_back(0.25 * k + 0.125);
    return xs;
}

} // namespace

TEST(measure_control, windows_from_triggers_and_recurrence) {
    granite::scope both;
    both.set_param("trigger_on_sig", "s", false);
    both.set_param("trigger_on_event", "rise", false);
    both.set_param("trigger_on_sig_h", 0.5, false);
    both.set_param("trigger_off_sig", "s", false);
    both.set_param("trigger_off_event", "fall", false);
    both.set_param("trigger_off_sig_h", 0.5, false);
    signals in;

    auto once = control_from(both, in);
    EXPECT_EQ(once->state, vo::measure_control::evWaiting);
    EXPECT_FALSE(once->in_window);
    auto const one = run_control(*once, in, quarters(24));
    // Rises between 0.375 and 0.625 are seen at 0.625, falls at 1.125.
    EXPECT_EQ(one.windows, (std::vector<std::pair<double, double>>{{0.625, 1.125}}));
    EXPECT_EQ(once->state, vo::measure_control::evClosed);
    EXPECT_NEAR(once->start_trigger->get_time(), 0.5, 1e-15);
    EXPECT_NEAR(once->end_trigger->get_time(), 1.0, 1e-15);

    // Recurrence 2: three windows, then closed for good.
    both.set_param("trigger_recurrence_count", 2.0, false);
    auto rec = control_from(both, in);
    EXPECT_TRUE(rec->recurring);
    EXPECT_EQ(rec->counting_state, vo::measure_control::csCounting);
    auto const three = run_control(*rec, in, quarters(40));
    EXPECT_EQ(three.windows, (std::vector<std::pair<double, double>>{
                                 {0.625, 1.125}, {1.625, 2.125}, {2.625, 3.125}}));
    EXPECT_EQ(rec->state, vo::measure_control::evClosed);
    EXPECT_EQ(rec->window_count, 2);
    EXPECT_FALSE(rec->recurring);

    // Not counting (as kinds that average over every window set it): windows without limit.
    auto open_ended = control_from(both, in);
    open_ended->counting_state = vo::measure_control::csNotCounting;
    EXPECT_EQ(run_control(*open_ended, in, quarters(40)).windows.size(), 10U);

    // Only an end trigger: open from the first point to it.
    granite::scope off;
    off.set_param("trigger_off_sig", "s", false);
    off.set_param("trigger_off_event", "rise", false);
    off.set_param("trigger_off_sig_h", 0.5, false);
    auto end_only = control_from(off, in);
    EXPECT_EQ(end_only->state, vo::measure_control::evOpenToEnd);
    EXPECT_TRUE(end_only->in_window);
    EXPECT_EQ(run_control(*end_only, in, quarters(8)).windows,
              (std::vector<std::pair<double, double>>{{0.125, 0.625}}));

    // Only a start trigger: open from it to the end.
    granite::scope on;
    on.set_param("trigger_on_sig", "s", false);
    on.set_param("trigger_on_event", "rise", false);
    on.set_param("trigger_on_sig_h", 0.5, false);
    auto start_only = control_from(on, in);
    EXPECT_TRUE(run_control(*start_only, in, quarters(8)).windows.empty());
    EXPECT_EQ(start_only->state, vo::measure_control::evOpen);
    EXPECT_TRUE(start_only->in_window);

    // Neither: open throughout.
    auto neither = control_from(granite::scope(), in);
    EXPECT_EQ(neither->start_trigger, nullptr);
    EXPECT_EQ(neither->state, vo::measure_control::evOpen);
}

TEST(measure_control, a_re_armed_counting_trigger_fires_at_its_next_counted_event) {
    // Start at the second rise, end at the next fall; with recurrence the start trigger keeps
    // its count, so the next window opens at the very next rise.
    granite::scope p;
    p.set_param("trigger_on_sig", "s", false);
    p.set_param("trigger_on_event", "rise", false);
    p.set_param("trigger_on_sig_h", 0.5, false);
    p.set_param("trigger_on_count", 2.0, false);
    p.set_param("trigger_off_sig", "s", false);
    p.set_param("trigger_off_event", "fall", false);
    p.set_param("trigger_off_sig_h", 0.5, false);
    p.set_param("trigger_recurrence_count", 1.0, false);
    signals in;
    auto c = control_from(p, in);
    EXPECT_EQ(run_control(*c, in, quarters(40)).windows,
              (std::vector<std::pair<double, double>>{{1.625, 2.125}, {2.625, 3.125}}));
}
