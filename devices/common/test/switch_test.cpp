// The two switches: the smooth law against its closed form, the model checks, the threshold
// law's hysteresis, ramps and step bounds, multiplicity, the crossing report, the restart
// record (round trip and damaged records), the controlling-source checks, and switches solved
// in a divider by the operating-point Newton solver.
#include "source_fixture.h"

#include "voltaic/devpack_common/iswitch.h"
#include "voltaic/devpack_common/vswitch.h"

#include <voltaic/circuit/save_restore.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/sources/breakpoints.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/topology/check.h>

#include <cmath>
#include <sstream>

using namespace source_test;
using voltaic::plugin::device::iswitch;
using voltaic::plugin::device::switch_element;
using voltaic::plugin::device::vswitch;
namespace vd = voltaic::devices;

namespace {

// The static local runs the registration once per process, on the first call; later calls, one
// from each test's set-up, find it done and return at once.
void register_switches() {
    static bool const done = [] {
        iswitch::init_device();
        vswitch::init_device();
        return true;
    }();
    static_cast<void>(done);
}

// Common fixture of the switch tests. It has two ways of working: a single switch driven by hand
// with a made-up solution vector, or a whole netlist solved through set_up_all() and solve() of
// the base.
class switches : public solved_circuit {
protected:
    void SetUp() override {
        // The switch kinds are registered before the base set-up, which registers the passive and
        // source kinds and then opens an empty circuit.
        register_switches();
        solved_circuit::SetUp();
    }
    // A vswitch p-n controlled from cp-cn with a model card of the values.
    vswitch* make_vswitch(std::string const& name, params const& card,
                          params const& instance = {}) {
        // The card takes its name from the device (s1 gets ms1), so several switches in one test
        // can carry different cards.
        make_model("m" + name, "vswitch", card);
        granite::circuit::expansion::full_device d(name, "");
        d.master = "vswitch";
        d.model = "m" + name;
        // Both n and cn sit on ground, so V(a) alone is the voltage across the switch and V(c)
        // alone is its control voltage.
        for (auto const& [net, pin] : std::vector<std::pair<std::string, std::string>>{
                 {"a", "p"}, {"0", "n"}, {"c", "cp"}, {"0", "cn"}}) {
            d.pins.emplace_back(net, pin);
        }
        for (auto const& [key, value] : instance) {
            d.parameters.set_param(key, value, false);
        }
        return create<vswitch>(d);
    }
    // x with V(a) = v and V(c) = c, in the switch's node indices.
    static std::vector<double> solution_for(vswitch const& s, double v, double c) {
        // Entries that are not written stay 0, ground included. Switches from make_vswitch share
        // the nets a and c, so a vector built for one also serves another in the same circuit. The
        // node indices must stay below 8.
        std::vector<double> x(8, 0.0);
        x[s.node(0)] = v;
        x[s.node(2)] = c;
        return x;
    }
    // The input of one evaluation, by default a running transient at time t. The print step of 0.1
    // µs matters to the threshold law: it is the length of the resistance ramp after a state
    // change.
    static vd::device_input at(double t, std::int32_t kind = vd::device_input::evTran,
                               std::int32_t phase = vd::device_input::evRunning) {
        vd::device_input input;
        input.analysis_kind = kind;
        input.phase = phase;
        input.time = t;
        input.print_step = 1e-7;
        return input;
    }
};

TEST_F(switches, the_smooth_law_follows_its_closed_form) {
    auto* s = make_vswitch("s1", {{"ron", 1.0}, {"roff", 1e6}, {"von", 1.0}, {"voff", 0.0}});
    ASSERT_TRUE(set_up(*s));
    struct row {
        double c;
        double r;
        bool gain;
    };
    // With voff 0 and von 1, a control of 0.5 gives the geometric mean of the two levels, sqrt(1 ·
    // 1e6) = 1000 Ω. At or beyond either end the resistance stays at its level and the gain is
    // exactly 0.
    for (row const r : {row{0.0, 1e6, false}, row{0.5, 1000.0, true}, row{1.0, 1.0, false},
                        row{2.0, 1.0, false}, row{-1.0, 1e6, false}}) {
        SCOPED_TRACE(r.c);
        auto x = solution_for(*s, 2.0, r.c);
        // conductance(), current() and gain() take no voltages: they report what the last
        // evaluate_dc left in the device, so the evaluation has to come first.
        s->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
        EXPECT_NEAR(1.0 / s->conductance(), r.r, 1e-9 * r.r);
        EXPECT_NEAR(s->current(), 2.0 * s->conductance(), 1e-15);
        EXPECT_EQ(s->gain() != 0.0, r.gain);
    }
    // The slope at the midpoint against a central difference of I = v/R.
    double dr = 0.0;
    // The error of a central difference shrinks with h², so this step is small enough for the
    // relative tolerance of 1e-6 while R still changes well above rounding.
    double const h = 1e-6;
    double up = 0.0;
    double down = 0.0;
    double const r0 = s->get_transition_resist(0.5, dr);
    double const r_up = s->get_transition_resist(0.5 + h, up);
    double const r_down = s->get_transition_resist(0.5 - h, down);
    EXPECT_NEAR(dr, (r_up - r_down) / (2.0 * h), 1e-6 * std::fabs(dr));
    auto x = solution_for(*s, 2.0, 0.5);
    s->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
    // From I = v/R follows dI/dc = -v · R'/R², here with v = 2 V and R = 1000 Ω. R falls as the
    // control rises, so dr is negative and the gain positive.
    EXPECT_NEAR(s->gain(), -2.0 * dr / (r0 * r0), 1e-12 * std::fabs(s->gain()));
}

TEST_F(switches, an_inverted_or_degenerate_ramp_keeps_its_ends) {
    struct row {
        char const* why;
        double von;
        double voff;
        double c;
        double r;
    };
    // With von below voff the switch is closed at low control and open at high control. Equal
    // thresholds act like that ramp shrunk to zero width: 0.5 still gives ron, 0.6 already gives
    // roff.
    row const rows[] = {
        {"inverted, below von", 0.0, 1.0, -0.5, 1.0},
        {"inverted, above voff", 0.0, 1.0, 1.5, 1e6},
        {"inverted midpoint", 0.0, 1.0, 0.5, 1000.0},
        {"von = voff at the value closes", 0.5, 0.5, 0.5, 1.0},
        {"von = voff above", 0.5, 0.5, 0.6, 1e6},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // Each row needs its own card, hence a new device; the counter keeps device and card names
        // distinct within the one circuit.
        auto* s = make_vswitch("s" + std::to_string(++k),
                               {{"ron", 1.0}, {"roff", 1e6}, {"von", r.von}, {"voff", r.voff}});
        ASSERT_TRUE(set_up(*s));
        auto x = solution_for(*s, 1.0, r.c);
        s->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
        EXPECT_NEAR(1.0 / s->conductance(), r.r, 1e-9 * r.r);
        // With von = voff the ramp has no width, and a slope taken over that width would be
        // infinite or NaN. One such entry would spoil a whole Newton solve.
        EXPECT_TRUE(std::isfinite(s->gain()));
    }
}

TEST_F(switches, model_checks) {
    struct row {
        char const* why;
        char const* kind;
        params card;
        bool ok;
        std::vector<std::string> messages;
        double roff;
    };
    // The expected messages contain the card name, and that is numbered by row position (mv1, mv5,
    // mv6, mv7), so inserting or moving a row means renumbering them. The vh row shows that vh
    // without vt is already enough for the 1e12 default of roff.
    row const rows[] = {
        {"vt with von",
         "vswitch",
         {{"vt", 1.0}, {"von", 2.0}},
         false,
         {"vlt/error SWITCH-1 mv1|VSWITCH|VT|VOFF|VON"},
         1e12},
        {"vt alone opens roff to 1e12", "vswitch", {{"vt", 1.0}}, true, {}, 1e12},
        {"a given roff stays", "vswitch", {{"vt", 1.0}, {"roff", 1e5}}, true, {}, 1e5},
        {"smooth keeps 1e6", "vswitch", {{"von", 2.0}}, true, {}, 1e6},
        {"negative vh warns",
         "vswitch",
         {{"vh", -1.0}},
         true,
         {"vlt/warning SWITCH-3 VH|VSWITCH|mv5"},
         1e12},
        {"it with ioff",
         "iswitch",
         {{"it", 1e-3}, {"ioff", 0.0}},
         false,
         {"vlt/error SWITCH-1 mv6|ISWITCH|IT|IOFF|ION"},
         1e12},
        {"ron of 0", "vswitch", {{"ron", 0.0}}, false, {"vlt/error SWITCH-4 mv7|RON|0"}, 1e6},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The capture is made before the card, since the checks report while make_model runs.
        // Being local to the loop, it holds the messages of one row only.
        voltaic_test::message_capture messages;
        bool accepted = true;
        auto* card = make_model("mv" + std::to_string(++k), r.kind, r.card, &accepted);
        EXPECT_EQ(accepted, r.ok);
        EXPECT_EQ(messages.lines(), r.messages);
        // Read for refused cards too: the card object exists after a failed check, and the first
        // row shows that its roff default has been set by then.
        EXPECT_EQ(card->get_double_parameter(voltaic::plugin::device::evSwRoff), r.roff);
    }
}

TEST_F(switches, the_threshold_law_switches_with_hysteresis_at_accepted_points) {
    // Thresholds are vt ± vh: the switch closes at 1.25 V and opens below 0.75 V. In between it
    // keeps its state.
    auto* s = make_vswitch("s1", {{"vt", 1.0}, {"vh", 0.25}, {"ron", 1.0}, {"roff", 1e6}});
    ASSERT_TRUE(set_up(*s));
    struct row {
        double c;
        bool on_after;
    };
    // Off: 1.24 is short of 1.25; on: 0.75 holds, 0.74 opens.
    row const rows[] = {{1.24, false}, {1.25, true}, {0.75, true}, {0.74, false}};
    // The operating point at 0 V control gives the law its open starting state before the first
    // accepted point.
    auto x0 = solution_for(*s, 1.0, 0.0);
    s->evaluate_dc(x0.data(), at(0.0, vd::device_input::evOp));
    double t = 0.0;
    vd::device_input input = at(0.0);
    voltaic::analysis::breakpoints none;
    // The rows are one sequence, not separate cases: each starts in the state the row before left.
    // 0.75 V counts as on only because 1.25 V closed the switch just before.
    for (row const& r : rows) {
        SCOPED_TRACE(r.c);
        t += 1e-3;
        auto x = solution_for(*s, 1.0, r.c);
        // Time has to move forward between accepted points. A step of 1 ms also leaves each ramp
        // of 0.1 µs far behind before the next change.
        input.time = t;
        s->accept_timepoint(x.data(), input, none);
        EXPECT_EQ(s->law().is_on, r.on_after);
    }
}

TEST_F(switches, a_state_change_ramps_after_the_delay_and_bounds_the_step) {
    auto* s = make_vswitch("s1", {{"vt", 1.0}, {"ron", 1.0}, {"roff", 1001.0}, {"td", 1e-6}});
    ASSERT_TRUE(set_up(*s));
    auto x_off = solution_for(*s, 1.0, 0.0);
    s->evaluate_dc(x_off.data(), at(0.0, vd::device_input::evOp));
    EXPECT_NEAR(1.0 / s->conductance(), 1001.0, 1e-9);
    voltaic::analysis::breakpoints none;
    auto x_on = solution_for(*s, 1.0, 2.0);
    // The state changes only in accept_timepoint; evaluate_dc then reads the resistance from the
    // history that this call wrote.
    s->accept_timepoint(x_on.data(), at(1e-3), none);
    ASSERT_TRUE(s->law().is_on);
    auto const& points = s->law().transition.points;
    // The level held so far, the start of the ramp and its end. The start is 1 ms + td = 1.001 ms,
    // still at 1001 Ω; the end comes one print step of 0.1 µs later, 1.0011 ms, at 1 Ω.
    ASSERT_EQ(points.size(), 3U);
    EXPECT_NEAR(points[1].first, 1.001e-3, 1e-15);
    EXPECT_EQ(points[1].second, 1001.0);
    EXPECT_NEAR(points[2].first, 1.0011e-3, 1e-15);
    EXPECT_EQ(points[2].second, 1.0);
    // Half way along the ramp. The law interpolates the resistance linearly, (1001 + 1) / 2 = 501
    // Ω; the geometric mean of the smooth law would give about 31.6 Ω.
    s->evaluate_dc(x_on.data(), at(1.00105e-3));
    EXPECT_NEAR(1.0 / s->conductance(), 501.0, 1e-6) << "the mean of the two levels";
    // The bound is the time left to the next corner of the ramp: 0.5 µs from 1.0005 ms to the
    // start at 1.001 ms, and further down 0.05 µs from the middle to the end. A longer step could
    // jump over the ramp.
    EXPECT_NEAR(s->get_boundstep(at(1.0005e-3)).step, 5e-7, 1e-15);
    EXPECT_TRUE(s->get_boundstep(at(1.0005e-3)).bounded);
    EXPECT_NEAR(s->get_boundstep(at(1.00105e-3)).step, 5e-8, 1e-15);
    EXPECT_FALSE(s->get_boundstep(at(2e-3)).bounded) << "after the ramp";

    // An operating point beyond the threshold closes it at the first accepted point, with no
    // ramp: the history holds ron already.
    auto* t = make_vswitch("s2", {{"vt", 1.0}, {"ron", 1.0}, {"roff", 1001.0}});
    ASSERT_TRUE(set_up(*t));
    t->evaluate_dc(x_on.data(), at(0.0, vd::device_input::evOp));
    EXPECT_NEAR(1.0 / t->conductance(), 1.0, 1e-12);
    // The operating point already conducts at ron, but the on flag follows only with the first
    // accepted point.
    EXPECT_FALSE(t->law().is_on);
    t->accept_timepoint(x_on.data(), at(1e-6), none);
    EXPECT_TRUE(t->law().is_on);
    EXPECT_EQ(t->law().transition.points.size(), 1U);

    // No history at all (reset, no operating point): answered as at the operating point.
    t->reset_state();
    t->evaluate_dc(x_on.data(), at(5e-6));
    EXPECT_NEAR(1.0 / t->conductance(), 1.0, 1e-12);
}

TEST_F(switches, multiplicity_scales_the_evaluated_slots_not_gmin) {
    auto* s = make_vswitch("s1", {{"ron", 1.0}, {"roff", 1e6}, {"von", 1.0}, {"voff", 0.0}},
                           {{"m", 2.0}});
    ASSERT_TRUE(set_up(*s));
    auto x = solution_for(*s, 2.0, 0.5);
    s->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
    // One instance has 1 mS at the midpoint, so m = 2 gives 2 mS and, with 2 V across, 4 mA.
    EXPECT_NEAR(s->conductance(), 2e-3, 1e-12);
    EXPECT_NEAR(s->current(), 4e-3, 1e-12);
    double dr = 0.0;
    double const r = s->get_transition_resist(0.5, dr);
    // get_transition_resist gives the resistance of a single instance, so the factor m = 2 is
    // applied here by hand.
    EXPECT_NEAR(s->gain(), 2.0 * (-2.0 * dr / (r * r)), 1e-12);
    ASSERT_EQ(s->linear_stamps.size(), 1U);
    EXPECT_EQ(*s->linear_stamps[0]->value, 1e-12) << "gmin once";
    // The same evaluation again: if the scaling were applied to the stored value instead of a
    // fresh one, the conductance would grow to 4 mS.
    s->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
    EXPECT_NEAR(s->conductance(), 2e-3, 1e-12) << "each evaluation starts from one instance";
}

TEST_F(switches, the_earlier_overshot_crossing_is_reported) {
    auto* s = make_vswitch("s1", {{"vt", 1.0}});
    ASSERT_TRUE(set_up(*s));
    struct row {
        char const* why;
        double on_time;
        double off_time;
        bool on_counts;
        bool off_counts;
        double expected;
    };
    // A crossing counts only if its step_back flag is set, and the earliest of those wins. In the
    // second row the off time of 1 ns is earlier but not flagged, so 2 ns is reported.
    row const rows[] = {
        {"both", 2e-9, 1e-9, true, true, 1e-9},
        {"only on", 2e-9, 1e-9, true, false, 2e-9},
        {"none", 2e-9, 1e-9, false, false, 0.0},
        {"a time of 0 is no crossing", 0.0, 0.0, true, false, 0.0},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The detectors are set directly, without any evaluation. Each row writes all four fields,
        // so nothing carries over from the row before.
        s->law().on_detector.raw_cross = r.on_time;
        s->law().on_detector.step_back = r.on_counts;
        s->law().off_detector.raw_cross = r.off_time;
        s->law().off_detector.step_back = r.off_counts;
        vd::device_output out;
        s->update_status(out);
        // Without a crossing, update_status must leave the time as a new output has it, so the
        // comparison is with a default-constructed one.
        EXPECT_EQ(out.crossing_time,
                  r.expected > 0.0 ? r.expected : vd::device_output().crossing_time);
        EXPECT_EQ(out.crossing_type, r.expected > 0.0 ? vd::device_output::evCrossTransition
                                                      : vd::device_output::evCrossNone);
    }
}

TEST_F(switches, the_restart_record_round_trips_and_damaged_records_are_refused) {
    // s and t have equal cards, so the record of one fits the other; the smooth switch keeps no
    // history and serves as the case with nothing to save.
    auto* s = make_vswitch("s1", {{"vt", 1.0}, {"td", 1e-6}});
    auto* smooth = make_vswitch("s2", {{"von", 1.0}});
    auto* t = make_vswitch("s3", {{"vt", 1.0}, {"td", 1e-6}});
    for (vswitch* d : {s, smooth, t}) {
        ASSERT_TRUE(set_up(*d));
    }
    voltaic::analysis::breakpoints none;
    auto x_off = solution_for(*s, 1.0, 0.0);
    auto x_on = solution_for(*s, 1.0, 2.0);
    s->evaluate_dc(x_off.data(), at(0.0, vd::device_input::evOp));
    // Closing the switch here leaves three points in the history, which gives the record a
    // variable part to carry.
    s->accept_timepoint(x_on.data(), at(1e-3), none);

    auto const saved = s->save_restart_data();
    ASSERT_TRUE(saved.ok);
    ASSERT_EQ(saved.data.size(), 1U);
    std::string const& record = saved.data.at(s->get_id());
    // 43 fixed words of 8 bytes plus a time and a value for each of the three points: 49 words,
    // 392 bytes.
    EXPECT_EQ(record.size(), (43U + 2U * 3U) * 8U);
    auto const none_saved = smooth->save_restart_data();
    EXPECT_TRUE(none_saved.ok);
    EXPECT_TRUE(none_saved.data.empty());

    voltaic::save_restore restart;
    // Records are found by device id, so filing the one from s under the id of t makes t take over
    // its state.
    restart.circuit_data[t->get_id()] = record;
    t->law().transition.points.emplace_back(5.0, 5.0); // cleared by the restore
    ASSERT_TRUE(t->restore_restart_data(restart));
    EXPECT_TRUE(t->law().is_on);
    EXPECT_EQ(t->law().transition.points, s->law().transition.points);
    EXPECT_EQ(t->law().transition.delay, 1e-6);
    EXPECT_EQ(t->law().on_detector.accept1.value, s->law().on_detector.accept1.value);
    EXPECT_TRUE(smooth->restore_restart_data(restart)) << "nothing to read";

    // Overwrites the fifth word of the record, at byte 32, and keeps the rest, so only the stated
    // count disagrees with the data that follows.
    auto const with_count = [&](std::uint64_t n) {
        std::string damaged = record;
        std::ostringstream word;
        voltaic::save_restore::write_word(word, n);
        damaged.replace(4 * 8, 8, word.str());
        return damaged;
    };
    struct row {
        char const* why;
        std::string bytes;
    };
    // The intact record has 392 bytes: the truncated one has 384, the last one 393. The damaged
    // count claims 2147483647 points where three are stored.
    row const rows[] = {
        {"empty", ""},
        {"truncated", record.substr(0, record.size() - 8)},
        {"a count far beyond the record", with_count(0x7fffffffU)},
        {"not whole words", record + "x"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // This must be a copy. A reference would follow a restore that failed half way, and the
        // check below would compare the history with itself.
        auto const before = t->law().transition.points;
        restart.circuit_data[t->get_id()] = r.bytes;
        voltaic_test::message_capture messages;
        EXPECT_FALSE(t->restore_restart_data(restart));
        EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/error RESTART-4 s3"});
        EXPECT_EQ(t->law().transition.points, before) << "nothing changed";
    }
}

TEST_F(switches, solved_in_a_divider) {
    // 1 V through the switch (1 kΩ at the control's midpoint) and 1 kΩ to ground: 0.5 V.
    make_model("ms", "vswitch", {{"ron", 1.0}, {"roff", 1e6}, {"von", 1.0}, {"voff", 0.0}});
    two("v1", "vsource", "in", "0", {{"dc", 1.0}});
    two("vc", "vsource", "c", "0", {{"dc", 0.5}});
    granite::circuit::expansion::full_device d("s1", "");
    d.master = "vswitch";
    d.model = "ms";
    // Here n goes to the net out rather than to ground, so make_vswitch with its fixed nets cannot
    // be used.
    for (auto const& [net, pin] : std::vector<std::pair<std::string, std::string>>{
             {"in", "p"}, {"out", "n"}, {"c", "cp"}, {"0", "cn"}}) {
        d.pins.emplace_back(net, pin);
    }
    ASSERT_NE(create<vswitch>(d), nullptr);
    two("r1", "resistor", "out", "0", {{"r", 1000.0}});
    // set_up_all() has to come before solve(), which sizes the solution memory by the equation
    // count found during set-up.
    ASSERT_TRUE(set_up_all());
    ASSERT_TRUE(solve());
    EXPECT_NEAR(v("out"), 0.5, 1e-9);
    // Set-up compacts the devices, so the switch is looked up again by name afterwards instead of
    // keeping the pointer from create.
    auto& s1 = device<vswitch>("s1");
    EXPECT_NEAR(vswitch::output_funcs::get_resistance(s1, solution()), 1000.0, 1e-6);
    EXPECT_NEAR(vswitch::output_funcs::get_current(s1, solution()), 0.5e-3, 1e-12);
    EXPECT_NEAR(vswitch::output_funcs::get_control_voltage(s1, solution()), 0.5, 1e-12);
}

TEST_F(switches, a_current_switch_follows_its_source_and_checks_it) {
    // 1 mA through vsense (the midpoint of ion 2 mA, ioff 0) closes the switch to 1 kΩ.
    make_model("mi", "iswitch", {{"ron", 1.0}, {"roff", 1e6}, {"ion", 2e-3}, {"ioff", 0.0}});
    // The current flows from ground into s and returns through vsense, a source of 0 V that serves
    // as an ammeter and makes its branch current an unknown of the system.
    two("i1", "isource", "0", "s", {{"dc", 1e-3}});
    two("vsense", "vsource", "s", "0", {{"dc", 0.0}});
    two("v1", "vsource", "in", "0", {{"dc", 1.0}});
    granite::circuit::expansion::full_device d("w1", "");
    d.master = "iswitch";
    d.model = "mi";
    d.pins.emplace_back("in", "p");
    d.pins.emplace_back("out", "n");
    // The switch itself has only the pins p and n; its control is the branch current of the source
    // named here.
    d.parameters.set_param("vctrl", std::string("vsense"), false);
    auto* w = create<iswitch>(d);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->is_given_str(0));
    two("r1", "resistor", "out", "0", {{"r", 1000.0}});
    ASSERT_TRUE(set_up_all());
    ASSERT_TRUE(solve());
    EXPECT_NEAR(v("out"), 0.5, 1e-9);
    auto& w1 = device<iswitch>("w1");
    // The third node is the branch-current unknown of the controlling source, not a net of the
    // switch.
    EXPECT_EQ(w1.node_name(2), "vsense.p");
    EXPECT_NEAR(iswitch::output_funcs::get_control_current(w1, solution()), 1e-3, 1e-12);
}

TEST_F(switches, a_current_switch_without_a_usable_control_makes_no_stamps) {
    make_model("mi", "iswitch", {});
    // An existing device that cannot serve as control: the lookup by name succeeds for it, and the
    // refusal comes from the missing branch current.
    two("r9", "resistor", "x", "0", {{"r", 1.0}});
    struct row {
        char const* why;
        char const* control;
        std::string expected;
    };
    row const rows[] = {
        {"naming nothing", "nothing", "vlt/error CCS-4 nothing|ISWITCH|w"},
        {"a resistor has no branch current", "r9", "vlt/error DEVICE-33 r9|w"},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const name = "w" + std::to_string(++k);
        granite::circuit::expansion::full_device d(name, "");
        d.master = "iswitch";
        d.model = "mi";
        d.pins.emplace_back("a", "p");
        d.pins.emplace_back("0", "n");
        d.parameters.set_param("vctrl", std::string(r.control), false);
        auto* w = create<iswitch>(d);
        ASSERT_NE(w, nullptr);
        // Both rows pass preprocessing; the unusable control makes get_stamp fail further down.
        ASSERT_TRUE(w->preprocess(300.15, circuit.get()).all_true);
        w->create_internal_nodes(circuit.get());
        // Started only now, so that the lines compared below come from get_stamp alone.
        voltaic_test::message_capture messages;
        EXPECT_FALSE(w->get_stamp(store, circuit.get()).all_true);
        // The expected text stops at the w of the device name; the row number completes it to w1
        // or w2.
        EXPECT_EQ(messages.lines(), std::vector<std::string>{r.expected + std::to_string(k)});
        EXPECT_TRUE(w->lists().nl_static_stamps.empty());
    }
}

} // namespace

namespace {

// m = 2 is two m = 1 copies in parallel: the same node voltages at the operating point.
class multiplicity : public switches {
protected:
    // The divider in → (switch or source) → out → 1 kΩ, with `copies` devices of multiplicity m.
    double out_voltage(std::string const& kind, int copies, double m) {
        // Starts over with an empty circuit, so one test can call this repeatedly and reuse all
        // names. Devices obtained earlier are gone after it.
        begin();
        make_model("ms", "vswitch", {{"ron", 1.0}, {"roff", 1e6}, {"von", 1.0}, {"voff", 0.0}});
        make_model("mi", "iswitch", {{"ron", 1.0}, {"roff", 1e6}, {"ion", 2e-3}, {"ioff", 0.0}});
        // The sources and the load are built for every kind, needed or not. For the isource case
        // nothing joins in and out, so v1 has no effect on the result.
        two("v1", "vsource", "in", "0", {{"dc", 1.0}});
        two("vc", "vsource", "c", "0", {{"dc", 0.5}});
        two("isense", "isource", "0", "s", {{"dc", 1e-3}});
        two("vsense", "vsource", "s", "0", {{"dc", 0.0}});
        two("r1", "resistor", "out", "0", {{"r", 1000.0}});
        for (int k = 0; k < copies; ++k) {
            std::string const name = "x" + std::to_string(k);
            if (kind == "isource") {
                // The current source feeds out from ground, not from in, so the voltage there is
                // simply its total current times 1 kΩ.
                two(name, "isource", "0", "out", {{"dc", 1e-3}, {"m", m}});
                continue;
            }
            granite::circuit::expansion::full_device d(name, "");
            d.master = kind;
            d.model = kind == "vswitch" ? "ms" : "mi";
            d.pins.emplace_back("in", "p");
            d.pins.emplace_back("out", "n");
            if (kind == "vswitch") {
                d.pins.emplace_back("c", "cp");
                d.pins.emplace_back("0", "cn");
            } else {
                d.parameters.set_param("vctrl", std::string("vsense"), false);
            }
            d.parameters.set_param("m", m, false);
            granite::status status;
            EXPECT_NE(circuit->create_device(d, status), nullptr);
        }
        EXPECT_TRUE(set_up_all());
        EXPECT_TRUE(solve());
        return v("out");
    }
};

TEST_F(multiplicity, two_instances_equal_two_copies) {
    struct row {
        char const* kind;
        double expected; // closed form with two in parallel
    };
    // Two 1 kΩ switches in parallel: 500 Ω over 1 kΩ; two 1 mA sources into 1 kΩ: 2 V.
    for (row const r :
         {row{"vswitch", 2.0 / 3.0}, row{"iswitch", 2.0 / 3.0}, row{"isource", 2.0}}) {
        SCOPED_TRACE(r.kind);
        // One device with m = 2 against two devices with m = 1. The first check ties the result to
        // the closed form, 1000 / (1000 + 500) for the switches; the second holds both circuits
        // together much more tightly.
        double const doubled = out_voltage(r.kind, 1, 2.0);
        double const copies = out_voltage(r.kind, 2, 1.0);
        EXPECT_NEAR(doubled, r.expected, 1e-9);
        EXPECT_NEAR(copies, doubled, 1e-12);
    }
}

TEST_F(multiplicity, below_one_is_refused_by_the_table) {
    for (char const* kind : {"vsource", "isource"}) {
        SCOPED_TRACE(kind);
        granite::circuit::expansion::full_device d(std::string(kind) + "_half", "");
        d.master = kind;
        d.pins.emplace_back("a", "p");
        d.pins.emplace_back("0", "n");
        // The only fault of this device: kind and pins are valid, so the refusal and its single
        // message must come from m.
        d.parameters.set_param("m", 0.5, false);
        voltaic_test::message_capture messages;
        granite::status status;
        // The returned pointer is dropped on purpose; the refusal is read from the status.
        static_cast<void>(circuit->create_device(d, status));
        EXPECT_NE(status.state, granite::status::evOk);
        EXPECT_EQ(passive_test::ids(messages), std::vector<std::string>{"DEVICE-20.2"});
    }
}

} // namespace

namespace {

// Adds nothing to the switch fixture; it gives the report tests a suite name of their own.
class switch_reports : public switches {};

TEST_F(switch_reports, control_nodes_in_the_parameter_report_and_the_unstamped_node_warnings) {
    auto* s = make_vswitch("s1", {{"von", 1.0}});
    vd::device::parameter_map report;
    // Set before the call to show that the report fills in missing keys without replacing present
    // ones; nc+ is missing and receives the net of cp.
    report["nc-"] = std::string("kept");
    s->get_additional_device_parameters(report);
    EXPECT_EQ(boost::any_cast<std::string>(report.at("nc+")), "c");
    EXPECT_EQ(boost::any_cast<std::string>(report.at("nc-")), "kept") << "present keys stay";

    make_model("mi", "iswitch", {});
    granite::circuit::expansion::full_device d("w1", "");
    d.master = "iswitch";
    d.model = "mi";
    d.pins.emplace_back("a", "p");
    d.pins.emplace_back("b", "n");
    // No device called vsense exists in this circuit. The control node is still obtained, under
    // the name vsense.p.
    d.parameters.set_param("vctrl", std::string("vsense"), false);
    auto* w = create<iswitch>(d);
    ASSERT_NE(w, nullptr);
    w->create_internal_nodes(circuit.get());
    EXPECT_EQ(w->node_name(2), "vsense.p") << "found or made by name";
    voltaic_test::message_capture messages;
    // Both nodes are passed as unstamped, but the switch warns only about b, the net on its own
    // pin; the control node belongs to the source.
    w->print_node_without_stamp({{w->node(1), "b"}, {w->node(2), "vsense.p"}});
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/warning DEVICE-36 b|w1"});
    // A fixed part plus the storage of the control's name. It counts capacity, not length, as the
    // string may reserve more than it uses.
    EXPECT_EQ(w->get_dev_mem_usage(),
              560 + static_cast<std::int64_t>(w->controlling_source().capacity()));
}

} // namespace

namespace {

// Adds nothing to the switch fixture; it names the suite of the crossing test.
class switch_events : public switches {};

// The transient's side of the threshold law, played by hand: trial steps of 30 µs over a
// 0 → 2 → 0 V triangle of 2 ms, each checked for a crossing; a reported crossing earlier than
// the trial point becomes the accepted point instead, as the transient's step control does.
TEST_F(switch_events, a_triangle_switches_on_and_off_at_its_thresholds) {
    auto* s = make_vswitch("s1", {{"vt", 1.0}, {"vh", 0.25}, {"ron", 1.0}, {"roff", 1001.0}});
    ASSERT_TRUE(set_up(*s));
    // Rises by 2 V per ms up to 1 ms and falls at the same rate. It passes 1.25 V going up at
    // 0.625 ms and 0.75 V going down at 2 - 0.375 = 1.625 ms.
    auto const triangle = [](double t) {
        return t <= 1e-3 ? 2.0 * t / 1e-3 : 2.0 * (2e-3 - t) / 1e-3;
    };
    vd::device_input input = at(0.0, vd::device_input::evOp);
    // Makes each ramp 10 µs long, against trial steps of 30 µs.
    input.print_step = 1e-5;
    input.min_step = 1e-12;
    auto x = solution_for(*s, 1.0, triangle(0.0));
    s->evaluate_dc(x.data(), input);
    voltaic::analysis::breakpoints none;
    input.analysis_kind = vd::device_input::evTran;
    input.phase = vd::device_input::evRunning;
    s->accept_timepoint(x.data(), input, none);
    std::vector<double> changes;
    std::vector<double> halfway; // R half a ramp after each change
    std::vector<double> settled; // R two ramps after it
    int cut_steps = 0;
    double t = 0.0;
    // The margin keeps rounding in the summed steps from causing one more, vanishingly short step
    // at the end.
    while (t < 2e-3 - 1e-12) {
        double trial = std::min(t + 3e-5, 2e-3);
        input.time = trial;
        x = solution_for(*s, 1.0, triangle(trial));
        // Looks for a crossing at the trial point without accepting it; update_status then hands
        // the finding over. The order matters, as the output only reflects what check_event found.
        s->check_event(x.data(), input);
        vd::device_output out;
        s->update_status(out);
        if (out.crossing_type == vd::device_output::evCrossTransition && out.crossing_time > t &&
            out.crossing_time < trial) {
            trial = out.crossing_time;
            ++cut_steps;
        }
        // After a cut both the time and the voltages belong to a point that was not taken, so they
        // are formed anew before the point is accepted.
        input.time = trial;
        x = solution_for(*s, 1.0, triangle(trial));
        bool const was_on = s->law().is_on;
        s->accept_timepoint(x.data(), input, none);
        if (s->law().is_on != was_on) {
            changes.push_back(trial);
            // Looks ahead 5 µs and 20 µs, to the middle and past the end of the 10 µs ramp. Only a
            // copy of the input is moved and nothing is accepted, so the walk goes on from the
            // change itself.
            for (auto [after, into] : {std::pair{0.5e-5, &halfway}, std::pair{2e-5, &settled}}) {
                vd::device_input later = input;
                later.time = trial + after;
                s->evaluate_dc(x.data(), later);
                into->push_back(1.0 / s->conductance());
            }
        }
        t = trial;
    }
    ASSERT_EQ(changes.size(), 2U);
    // A trial point within tstep after the crossing is accepted as it is (0.63 ms for the
    // first); one further on is cut back to the crossing (the second, from 1.65 ms).
    EXPECT_EQ(cut_steps, 1);
    // The change is found at the trial point 0.63 ms, up to one tstep late, hence the wide
    // tolerance; the next check rules out a change before the crossing. The second change was cut
    // back, so 1 ns is enough for it.
    EXPECT_NEAR(changes[0], 0.625e-3, 1e-5) << "on at vt + vh = 1.25 V";
    EXPECT_GE(changes[0], 0.625e-3);
    EXPECT_NEAR(changes[1], 1.625e-3, 1e-9) << "off at vt - vh = 0.75 V";
    ASSERT_EQ(halfway.size(), 2U);
    for (double r : halfway) {
        EXPECT_NEAR(r, 501.0, 1e-9) << "half way along each tstep ramp";
    }
    // Compared exactly: past its end the ramp returns the level itself, first ron, then roff.
    EXPECT_EQ(settled, (std::vector<double>{1.0, 1001.0}));
}

} // namespace

namespace {

// Adds nothing to the switch fixture; it names the suite of the output functions.
class switch_outputs : public switches {};

TEST_F(switch_outputs, currents_power_and_resistance_from_the_last_conductance) {
    // Conductance 1e-6 (the smooth law at voff) with 2 V across: 2 µA, 4 µW, 1 MΩ.
    auto* s = make_vswitch("s1", {{"ron", 1.0}, {"roff", 1e6}, {"von", 1.0}, {"voff", 0.0}});
    ASSERT_TRUE(set_up(*s));
    voltaic::solver::results r(1, 1);
    // The size is set before the memory is allocated from it. Sixteen entries leave room for the
    // phasors below, which take two per node.
    r.size = 16;
    r.allocate_solution_mem();
    double* x = r.solutions[0];
    x[s->node(0)] = 2.0;
    // A control of -1 V lies below voff, so the switch is fully open at 1 MΩ.
    x[s->node(2)] = -1.0;
    s->evaluate_dc(x, at(0.0, vd::device_input::evOp));
    using out = vswitch::output_funcs;
    // The output functions combine the voltages in r with the conductance kept from the last
    // evaluate_dc, which therefore had to run first.
    EXPECT_NEAR(out::get_current(*s, r), 2e-6, 1e-18);
    EXPECT_NEAR(out::get_reverse_current(*s, r), -2e-6, 1e-18);
    EXPECT_NEAR(out::get_power(*s, r), 4e-6, 1e-18);
    EXPECT_NEAR(out::get_resistance(*s, r), 1e6, 1e-6);
    EXPECT_EQ(out::get_voltage(*s, r), 2.0);
    EXPECT_EQ(out::get_control_voltage(*s, r), -1.0);
    EXPECT_EQ(out::controlling_node(*s, r), 0.0);
    // The small-signal forms: the same conductance on the phasors, power without conjugate.
    x[2 * s->node(0)] = 0.0;
    // A phasor has its real part at 2n and its imaginary part at 2n + 1. These writes reuse the
    // array of the real solution, so the real-valued checks have to stay above.
    x[2 * s->node(0) + 1] = 2.0; // 2j V
    x[2 * s->node(1)] = 0.0;
    x[2 * s->node(1) + 1] = 0.0;
    EXPECT_NEAR(std::abs(out::get_complex_current(*s, r) - std::complex<double>(0.0, 2e-6)), 0.0,
                1e-18);
    // (2j)² · 1e-6 = -4e-6. With a conjugated current the result would be +4e-6, so the sign tells
    // the two definitions apart.
    EXPECT_NEAR(std::abs(out::get_complex_power(*s, r) - std::complex<double>(-4e-6, 0.0)), 0.0,
                1e-18)
        << "(2j)·(2j)·g";
    auto const& table = granite::circuit::device_info::manifest::lookup("vswitch").complex_outputs;
    EXPECT_EQ(table.parameters.count("r"), 0U) << "no complex resistance";
    // The real table does have r, which shows that the key is spelled correctly and the zero count
    // above is a true absence.
    EXPECT_EQ(
        granite::circuit::device_info::manifest::lookup("vswitch").real_outputs.parameters.count(
            "r"),
        1U);
}

} // namespace
