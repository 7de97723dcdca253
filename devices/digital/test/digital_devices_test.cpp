// The digital kinds driven by hand as the engine drives them: node voltages in a solution
// vector, the device input of each analysis and time, the accepted points in order. The
// results are checked against the logic tables and the delays worked out by hand.
#include "voltaic/devpack_digital/digital_a2d.h"
#include "voltaic/devpack_digital/digital_d2a.h"
#include "voltaic/devpack_digital/digital_ff.h"
#include "voltaic/devpack_digital/digital_gate.h"
#include "voltaic/devpack_digital/digital_vco.h"

#include "voltaic_test/capture.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/simulation/option_table.h>
#include <voltaic/sources/breakpoints.h>

#include <osprey/options.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace vd = voltaic::devices;
namespace vp = voltaic::plugin::device;
using vd::digital::et_logic;
using vd::digital::logic_high;
using vd::digital::logic_low;
using vd::digital::logic_x;

class digital_devices : public ::testing::Test {
protected:
    void SetUp() override { voltaic::register_options(osprey::options::instance()); }

    // The device input of an analysis at a time (phase running, event resolution 0.1 ns).
    static vd::device_input at(double t, std::int32_t kind = vd::device_input::evTran,
                               std::int32_t phase = vd::device_input::evRunning,
                               double resolution = 1e-10) {
        vd::device_input in;
        in.analysis_kind = kind;
        in.phase = phase;
        in.time = t;
        in.tres = resolution;
        return in;
    }

    // Pin k of the device on node k + 1 of a solution vector of `nodes` entries.
    static void wire(vd::device& d, std::uint64_t pins) {
        d.allocate_nodes();
        for (std::uint64_t k = 0; k < pins; ++k) {
            d.node_indices.set(k, k + 1);
        }
    }

    voltaic::analysis::breakpoints none;
};

// A gate of a type over n inputs on nodes 3 ... n + 2 (out on 1, nout on 2), delays 1 ns.
std::unique_ptr<vp::digital_gate> make_gate(std::string const& type, std::int32_t n) {
    auto g = std::make_unique<vp::digital_gate>();
    g->allocate_nodes();
    for (std::uint64_t k = 0; k < vp::digital_gate::csPins; ++k) {
        g->node_indices.set(k, k + 1);
    }
    g->set_value(0, 1e-9, false);
    g->set_value(1, 1e-9, false);
    g->set_value(0, n, true);
    g->set_value(0, type, true);
    vp::digital_gate::gate_map_init();
    return g;
}

TEST_F(digital_devices, three_valued_operations_follow_their_tables) {
    using g = vp::digital_gate;
    et_logic const l = logic_low;
    et_logic const x = logic_x;
    et_logic const h = logic_high;
    et_logic const v[3] = {l, x, h};
    et_logic const and_table[3][3] = {{l, l, l}, {l, x, x}, {l, x, h}};
    et_logic const or_table[3][3] = {{l, x, h}, {x, x, h}, {h, h, h}};
    et_logic const xor_table[3][3] = {{l, x, h}, {x, x, x}, {h, x, l}};
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(g::logic_op(g::op_not, v[a], l), v[2 - a]);
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(g::logic_op(g::op_and, v[a], v[b]), and_table[a][b]) << a << b;
            EXPECT_EQ(g::logic_op(g::op_or, v[a], v[b]), or_table[a][b]) << a << b;
            EXPECT_EQ(g::logic_op(g::op_xor, v[a], v[b]), xor_table[a][b]) << a << b;
        }
    }
    EXPECT_EQ(g::logic_op(7, h, h), x);
}

TEST_F(digital_devices, gates_compute_their_logic_in_an_operating_point) {
    struct row {
        char const* type;
        std::vector<double> inputs; // volts on in1 ...
        double out;
    };
    for (row const& r : {
             row{"buffer", {2.0}, 2.0},
             row{"inv", {2.0}, 0.0},
             row{"inv", {1.0}, 1.0},
             row{"and", {2.0, 1.0}, 1.0},
             row{"and", {0.0, 1.0}, 0.0},
             row{"and", {2.0}, 2.0},
             row{"nand", {2.0, 2.0}, 0.0},
             row{"nand", {2.0, 1.0}, 1.0},
             row{"or", {2.0, 1.0}, 2.0},
             row{"or", {0.0, 1.0}, 1.0},
             row{"nor", {0.0, 0.0}, 2.0},
             row{"xor", {2.0, 1.0}, 1.0},
             row{"xor", {2.0, 2.0, 2.0}, 2.0},
             row{"xnor", {2.0, 0.0}, 0.0},
             row{"xnor", {1.0, 0.0}, 1.0},
             row{"pullup", {0.0}, 2.0},
             row{"pulldown", {2.0}, 0.0},
         }) {
        auto g = make_gate(r.type, static_cast<std::int32_t>(r.inputs.size()));
        ASSERT_TRUE(g->error_check()) << r.type;
        ASSERT_TRUE(g->preprocess(300.0, nullptr).all_true);
        std::vector<double> x(16, 0.0);
        for (std::size_t i = 0; i < r.inputs.size(); ++i) {
            x[3 + i] = r.inputs[i];
        }
        g->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp, vd::device_input::evNoPhase));
        EXPECT_EQ(g->out_value, r.out) << r.type;
        EXPECT_EQ(g->nout_value, 2.0 - r.out) << r.type;
        // A DC sweep point sees the same logic at once.
        x[3] = x[3] == 2.0 ? 0.0 : 2.0;
        g->evaluate_dc(x.data(), at(1.0, vd::device_input::evDc));
        auto h = make_gate(r.type, static_cast<std::int32_t>(r.inputs.size()));
        ASSERT_TRUE(h->error_check());
        ASSERT_TRUE(h->preprocess(300.0, nullptr).all_true);
        h->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
        EXPECT_EQ(g->out_value, h->out_value) << r.type << " in a DC sweep";
    }
}

TEST_F(digital_devices, gate_inputs_read_truncated_levels_and_their_inversions) {
    auto g = make_gate("buffer", 1);
    ASSERT_TRUE(g->error_check());
    ASSERT_TRUE(g->preprocess(300.0, nullptr).all_true);
    std::vector<double> x(16, 0.0);
    struct row {
        double v;
        double out;
    };
    for (row const& r :
         {row{2.7, 2.0}, row{2.0, 2.0}, row{1.999, 1.0}, row{0.999, 0.0}, row{-0.5, 0.0}}) {
        x[3] = r.v;
        g->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
        EXPECT_EQ(g->out_value, r.out) << r.v;
    }
    // pin2_inv inverts only the second input; pin5_inv on a three-input gate does nothing.
    auto a = make_gate("and", 3);
    a->set_value(2, 1, true);
    a->set_value(5, 1, true);
    ASSERT_TRUE(a->error_check());
    ASSERT_TRUE(a->preprocess(300.0, nullptr).all_true);
    x[3] = 2.0;
    x[4] = 0.0;
    x[5] = 2.0;
    a->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
    EXPECT_EQ(a->out_value, 2.0);
    x[4] = 2.0;
    a->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
    EXPECT_EQ(a->out_value, 0.0);
}

TEST_F(digital_devices, gate_types_and_input_counts_are_checked) {
    struct row {
        char const* type;
        std::int32_t n;
        char const* message; // empty: accepted
    };
    for (row const& r :
         {row{"AND", 2, "vlt/error DIGITAL-1 AND"},
          row{"unknown", 1, "vlt/error DIGITAL-1 unknown"},
          row{"buffer", 2, "vlt/error DIGITAL-2 |2"}, row{"inv", 0, "vlt/error DIGITAL-2 |0"},
          row{"and", 0, "vlt/error DIGITAL-2 |0"}, row{"pullup", 0, ""}, row{"and", 1, ""}}) {
        voltaic_test::message_capture messages;
        auto g = make_gate(r.type, r.n);
        bool const ok = g->error_check();
        EXPECT_EQ(ok, *r.message == '\0') << r.type << " " << r.n;
        if (*r.message != '\0') {
            ASSERT_EQ(messages.lines().size(), 1U) << r.type;
            EXPECT_NE(messages.lines()[0].find(r.message), std::string::npos)
                << messages.lines()[0];
        }
    }
    // A pull-up without inputs drives high and reads nothing.
    auto p = make_gate("pullup", 0);
    ASSERT_TRUE(p->error_check());
    ASSERT_TRUE(p->preprocess(300.0, nullptr).all_true);
    std::vector<double> x(16, 0.0);
    p->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
    EXPECT_EQ(p->out_value, 2.0);
    EXPECT_EQ(p->nout_value, 0.0);
    EXPECT_THROW(p->is_given(3), std::out_of_range);
    EXPECT_THROW(p->set_value(9, 1, true), std::out_of_range);
}

// A buffer with rise 5 ns and fall 1 ns: a 3 ns input pulse never shows, a 10 ns one shows
// from t + 5 ns to t + 11 ns.
TEST_F(digital_devices, a_short_fall_delay_swallows_a_narrow_pulse) {
    for (double width : {3e-9, 10e-9}) {
        auto g = make_gate("buffer", 1);
        g->set_value(0, 5e-9, true);
        ASSERT_TRUE(g->error_check());
        ASSERT_TRUE(g->preprocess(300.0, nullptr).all_true);
        std::vector<double> x(16, 0.0);
        g->accept_timepoint(x.data(), at(0.0), none);
        x[3] = 2.0;
        g->accept_timepoint(x.data(), at(1e-9), none);
        EXPECT_NEAR(g->next_event, 5e-9, 1e-14);
        auto const bound = g->get_boundstep(at(1e-9));
        EXPECT_TRUE(bound.bounded);
        EXPECT_NEAR(bound.step, 5e-9 - 1e-10, 1e-14);
        // The engine evaluates forward in time only: before the low record, up to it, then on.
        auto expect = [&](double from, double to) {
            for (double t = from; t < to; t += 0.25e-9) {
                g->evaluate_dc(x.data(), at(t));
                bool const high = width > 5e-9 && t > 6e-9 + 1e-15 && t <= 12e-9 + 1e-15;
                EXPECT_EQ(g->out_value, high ? 2.0 : 0.0) << "width " << width << " at " << t;
                EXPECT_EQ(g->nout_value, 2.0 - g->out_value);
            }
        };
        expect(1.1e-9, 1e-9 + width);
        x[3] = 0.0;
        g->accept_timepoint(x.data(), at(1e-9 + width), none);
        expect(1e-9 + width + 0.1e-9, 30e-9);
    }
}

TEST_F(digital_devices, gate_outputs_follow_the_queue_in_a_transient) {
    auto g = make_gate("inv", 1);
    ASSERT_TRUE(g->error_check());
    ASSERT_TRUE(g->preprocess(300.0, nullptr).all_true);
    std::vector<double> x(16, 0.0);
    // Before the first accepted point: low on out, high on nout.
    g->evaluate_dc(x.data(), at(1e-12));
    EXPECT_EQ(g->out_value, 0.0);
    EXPECT_EQ(g->nout_value, 2.0);
    x[1] = 2.0; // out as the operating point left it
    g->accept_timepoint(x.data(), at(0.0), none);
    g->evaluate_dc(x.data(), at(1e-12));
    EXPECT_EQ(g->out_value, 2.0);
    // X on out bounds nothing.
    x[1] = 1.0;
    g->accept_timepoint(x.data(), at(1e-9), none);
    EXPECT_EQ(g->next_event, -1.0);
    EXPECT_FALSE(g->get_boundstep(at(1e-9)).bounded);
}

// The bridge's sources never scale with source stepping: 2 V at a ratio of 0.5 would read X.
TEST_F(digital_devices, digital_levels_do_not_scale_with_source_stepping) {
    auto g = make_gate("inv", 1);
    ASSERT_TRUE(g->error_check());
    ASSERT_TRUE(g->preprocess(300.0, nullptr).all_true);
    std::vector<double> x(16, 0.0);
    vd::device_input in = at(0.0, vd::device_input::evOp);
    in.mode_flags |= vd::device_input::evSourceScale;
    in.source_scale_ratio = 0.5;
    g->evaluate_dc(x.data(), in);
    EXPECT_EQ(g->out_value, 2.0);
    vp::digital_a2d a;
    wire(a, 16);
    a.set_value(0, 0.1, false);
    a.set_value(1, 0.9, false);
    a.set_value(2, 1e-9, false);
    a.set_value(3, 1e-9, false);
    a.set_value(0, 1, false);
    ASSERT_TRUE(a.preprocess(300.0, nullptr).all_true);
    x[1] = 1.0;
    a.evaluate_dc(x.data(), in);
    EXPECT_EQ(a.out_values[0], 2.0);
}

// An a2d with the default thresholds and delays fed by a ramp of 1 V/ns from 0 (crossing
// 0.9 V at 0.9 ns).
class a2d_ramp : public digital_devices {
protected:
    void SetUp() override {
        digital_devices::SetUp();
        wire(a, 16);
        a.set_value(0, 0.1, false);
        a.set_value(1, 0.9, false);
        a.set_value(2, 1e-9, false);
        a.set_value(3, 1e-9, false);
        a.set_value(4, 1e-8, false);
        a.set_value(0, 1, false);
        ASSERT_TRUE(a.preprocess(300.0, nullptr).all_true);
        ASSERT_EQ(a.channel_count(), 1U);
    }
    void set_input(double v) { x[1] = v; }
    vp::digital_a2d a;
    std::vector<double> x = std::vector<double>(20, 0.0);
};

TEST_F(a2d_ramp, thresholds_tolerances_and_the_operating_point_level) {
    EXPECT_DOUBLE_EQ(a.channels[0].high_handler.time_tol, 1e-10);
    EXPECT_DOUBLE_EQ(a.channels[0].high_handler.value_band, 0.08);
    for (auto [v, out] : {std::pair{0.05, 0.0}, std::pair{0.5, 1.0}, std::pair{0.95, 2.0}}) {
        set_input(v);
        a.evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
        EXPECT_EQ(a.out_values[0], out) << v;
    }
    // After time 0 with an empty queue: low.
    set_input(0.95);
    a.evaluate_dc(x.data(), at(1e-9));
    EXPECT_EQ(a.out_values[0], 0.0);
}

// With an event resolution of 1 ns: a trial 3 ns past the crossing of 0.9 V reports it (more
// than the 0.1 ns tolerance past it), a trial 0.5 ns past it reports nothing (less than one
// resolution before the trial).
TEST_F(a2d_ramp, an_overshot_crossing_is_reported_and_a_near_one_is_not) {
    for (double trial : {3.9e-9, 1.4e-9}) {
        SCOPED_TRACE(trial);
        ASSERT_TRUE(a.preprocess(300.0, nullptr).all_true);
        set_input(0.0);
        a.accept_timepoint(x.data(), at(0.0), none);
        set_input(0.5);
        a.accept_timepoint(x.data(), at(0.5e-9), none);
        set_input(trial * 1e9); // the ramp of 1 V/ns
        a.check_event(x.data(),
                      at(trial, vd::device_input::evTran, vd::device_input::evRunning, 1e-9));
        vd::device_output out;
        a.update_status(out);
        bool const far = trial > 2e-9;
        EXPECT_EQ((out.flags & vd::device_output::evCrossViolation) != 0, far);
        if (far) {
            EXPECT_NEAR(out.crossing_time, 0.9e-9, 1e-14);
        }
    }
}

TEST_F(a2d_ramp, the_level_takes_effect_after_its_delay_and_bounds_the_step) {
    set_input(0.0);
    a.accept_timepoint(x.data(), at(0.0), none);
    set_input(0.95);
    a.accept_timepoint(x.data(), at(2e-9), none);
    // Recorded high at 2 ns: 2 V from 3 ns + 1e-15 on; the step is bounded to land there.
    EXPECT_NEAR(a.next_event, 1e-9 + 1e-15, 1e-18);
    EXPECT_NEAR(a.get_boundstep(at(2e-9)).step, 0.9e-9, 1e-14);
    for (auto [t, out] : {std::pair{2.5e-9, 0.0}, std::pair{3e-9, 0.0}, std::pair{3.001e-9, 2.0}}) {
        a.evaluate_dc(x.data(), at(t));
        EXPECT_EQ(a.out_values[0], out) << t;
    }
    // A level between the thresholds keeps the last value without digital_allowx.
    set_input(0.5);
    a.accept_timepoint(x.data(), at(4e-9), none);
    a.evaluate_dc(x.data(), at(9e-9));
    EXPECT_EQ(a.out_values[0], 2.0);
}

TEST_F(digital_devices, a_d2a_drives_its_levels_and_ramps_between_them) {
    vp::digital_d2a d;
    wire(d, 16);
    d.set_value(0, 0.0, false);
    d.set_value(1, 5.0, true);
    d.set_value(3, 1e-12, false);
    d.set_value(4, 1e-9, false);
    d.set_value(5, 1e-9, false);
    d.set_value(0, 1, false);
    ASSERT_TRUE(d.preprocess(300.0, nullptr).all_true);
    EXPECT_DOUBLE_EQ(d.get_value(2), 2.5); // out_undef between the levels when not given
    std::vector<double> x(20, 0.0);
    struct row {
        double in;
        double out;
    };
    for (row const& r :
         {row{2.0, 5.0}, row{2.7, 5.0}, row{1.9, 2.5}, row{-0.5, 0.0}, row{3.0, 2.5}}) {
        x[1] = r.in;
        d.evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
        EXPECT_EQ(d.out_values[0], r.out) << r.in;
    }
    x[1] = 0.0;
    d.accept_timepoint(x.data(), at(0.0), none);
    EXPECT_FALSE(d.get_boundstep(at(0.0)).bounded);
    x[1] = 2.0;
    d.accept_timepoint(x.data(), at(10e-9), none);
    EXPECT_NEAR(d.next_event, 1e-9, 1e-18);
    EXPECT_NEAR(d.get_boundstep(at(10e-9)).step, 1e-9, 1e-18);
    for (auto [t, v] : {std::pair{10.2e-9, 1.0}, std::pair{10.5e-9, 2.5}, std::pair{12e-9, 5.0}}) {
        d.evaluate_dc(x.data(), at(t));
        EXPECT_NEAR(d.out_values[0], v, 1e-9) << t;
    }
}

// A flip-flop of a kind with in1 on node 6 and in2 on node 7 (clock 3, set 4, reset 5); the
// input and output delays 1 ns, and the inputs sampled at accepted points 2 ns apart.
class ff_bench : public digital_devices {
protected:
    std::unique_ptr<vp::digital_ff> make(std::string const& kind, std::int32_t ic) {
        auto f = std::make_unique<vp::digital_ff>();
        wire(*f, vp::digital_ff::csPins);
        for (std::uint64_t id = 0; id < 8; ++id) {
            f->set_value(id, 1e-9, false);
        }
        f->set_value(0, ic, true);
        f->set_value(0, kind, true);
        vp::digital_ff::ff_map_init();
        EXPECT_TRUE(f->error_check());
        EXPECT_TRUE(f->preprocess(300.0, nullptr).all_true);
        return f;
    }
    // Accepts a point with the input levels (clock, set, reset, in1, in2) and returns the
    // state; the points lie 2 ns apart, so every level is current at the next point.
    et_logic step(vp::digital_ff& f, std::vector<double> const& levels) {
        std::vector<double> x(10, 0.0);
        x[1] = f.state;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            x[3 + i] = levels[i];
        }
        f.accept_timepoint(x.data(), at(time), none);
        time += 2e-9;
        return f.state;
    }
    double time = 0.0;
};

TEST_F(ff_bench, edge_kinds_act_on_rising_clock_edges) {
    // jkff with J = K = high toggles on each rising edge.
    auto jk = make("jkff", 0);
    std::vector<et_logic> states;
    for (double clock : {0.0, 0.0, 2.0, 0.0, 2.0, 0.0, 2.0}) {
        states.push_back(step(*jk, {clock, 0.0, 0.0, 2.0, 2.0}));
    }
    // A level read at one point is current at the next: the edges act one point late.
    std::vector<et_logic> const toggled = {logic_low,  logic_low, logic_low, logic_high,
                                           logic_high, logic_low, logic_low};
    EXPECT_EQ(states, toggled);
    // srff with S = R = high goes to X.
    time = 0.0;
    auto sr = make("srff", 0);
    for (double clock : {0.0, 2.0, 0.0}) {
        step(*sr, {clock, 0.0, 0.0, 2.0, 2.0});
    }
    EXPECT_EQ(sr->state, logic_x);
    // A dff does not follow D while the clock stays high.
    time = 0.0;
    auto d = make("dff", 0);
    step(*d, {0.0, 0.0, 0.0, 2.0});
    step(*d, {2.0, 0.0, 0.0, 2.0});
    EXPECT_EQ(step(*d, {2.0, 0.0, 0.0, 0.0}), logic_high);
    EXPECT_EQ(step(*d, {2.0, 0.0, 0.0, 0.0}), logic_high);
    EXPECT_EQ(step(*d, {2.0, 0.0, 0.0, 0.0}), logic_high);
    EXPECT_EQ(d->get_value(5), 0.0); // in1_delay of an edge kind reads 0
}

TEST_F(ff_bench, a_dlatch_follows_while_the_clock_is_high) {
    auto l = make("dlatch", 0);
    step(*l, {2.0, 0.0, 0.0, 2.0});
    step(*l, {2.0, 0.0, 0.0, 2.0});
    EXPECT_EQ(step(*l, {2.0, 0.0, 0.0, 0.0}), logic_high);
    EXPECT_EQ(step(*l, {0.0, 0.0, 0.0, 0.0}), logic_low); // the low D became current
    EXPECT_EQ(step(*l, {0.0, 0.0, 0.0, 2.0}), logic_low); // clock low now: holds
    EXPECT_EQ(step(*l, {0.0, 0.0, 0.0, 2.0}), logic_low);
    EXPECT_DOUBLE_EQ(l->get_value(5), 1e-9); // a latch keeps its in1_delay
}

TEST_F(ff_bench, set_and_reset_act_at_their_own_rising_edges) {
    // Set rising with reset low forces high against a clock edge with D low.
    auto d = make("dff", 0);
    step(*d, {0.0, 0.0, 0.0, 0.0});
    step(*d, {2.0, 2.0, 0.0, 0.0});
    EXPECT_EQ(step(*d, {2.0, 2.0, 0.0, 0.0}), logic_high);
    // Set held high does not stop a later clock edge from loading D.
    step(*d, {0.0, 2.0, 0.0, 0.0});
    step(*d, {2.0, 2.0, 0.0, 0.0});
    EXPECT_EQ(step(*d, {2.0, 2.0, 0.0, 0.0}), logic_low);
    // Set and reset rising together leave Q unchanged.
    time = 0.0;
    auto e = make("dff", 0);
    step(*e, {0.0, 0.0, 0.0, 0.0});
    step(*e, {0.0, 2.0, 2.0, 0.0});
    EXPECT_EQ(step(*e, {0.0, 2.0, 2.0, 0.0}), logic_low);
}

TEST_F(ff_bench, outputs_hold_in_an_operating_point_and_follow_the_queue_after) {
    auto f = make("dff", 2);
    std::vector<double> x(10, 0.0);
    f->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
    EXPECT_EQ(f->out_value, 2.0);
    EXPECT_EQ(f->nout_value, 0.0);
    auto u = make("dff", 1); // ic absent: X on both
    u->evaluate_dc(x.data(), at(0.0, vd::device_input::evOp));
    EXPECT_EQ(u->out_value, 1.0);
    EXPECT_EQ(u->nout_value, 1.0);
    // Outside an operating point an empty queue drives low and high.
    f->evaluate_dc(x.data(), at(1e-9));
    EXPECT_EQ(f->out_value, 0.0);
    EXPECT_EQ(f->nout_value, 2.0);
    voltaic_test::message_capture messages;
    auto bad = std::make_unique<vp::digital_ff>();
    bad->set_value(0, std::string("DFF"), true);
    EXPECT_FALSE(bad->error_check());
    ASSERT_EQ(messages.lines().size(), 1U);
    EXPECT_NE(messages.lines()[0].find("DIGITAL-1 DFF"), std::string::npos);
}

// The VCO at 1 V with the defaults: 1 Hz, the first rising window at 0.5 s, the first period
// ending at 1 s; the points land on every zone boundary.
TEST_F(digital_devices, a_vco_walks_its_zones_on_the_step_bounds) {
    vp::digital_vco v;
    wire(v, 2);
    double const defaults[] = {0.5, 0.0, 1.0, 1e-10, 1e-10, 1e-10, 1e-10};
    for (std::uint64_t id = 0; id < 7; ++id) {
        v.set_value(id, defaults[id], false);
    }
    ASSERT_TRUE(v.preprocess(300.0, nullptr).all_true);
    std::vector<double> x(4, 0.0);
    x[1] = 1.0;
    v.evaluate_dc(x.data(), at(0.0, vd::device_input::evTran, vd::device_input::evInitOp));
    EXPECT_EQ(v.zone, 0);
    double t = 0.0;
    std::vector<std::pair<double, double>> seen; // (point, output just after it)
    for (int i = 0; i < 9; ++i) {
        v.accept_timepoint(x.data(), at(t), none);
        v.evaluate_dc(x.data(), at(t + 1e-13));
        seen.emplace_back(t, v.out_value);
        auto const b = v.get_boundstep(at(t));
        ASSERT_TRUE(b.bounded) << t;
        ASSERT_GT(b.step, 0.0);
        t += b.step;
    }
    // The rising window opens at 0.5 s and closes 0.1 ns later, where high is recorded; it
    // shows after the rise delay; likewise at 1 s; the next period starts where this ends.
    std::vector<std::pair<double, double>> const expected = {
        {0.0, 0.0},         {0.5, 0.0},         {0.5 + 1e-10, 0.0}, {0.5 + 2e-10, 2.0}, {1.0, 2.0},
        {1.0 + 1e-10, 2.0}, {1.0 + 2e-10, 0.0}, {1.5, 0.0},         {1.5 + 1e-10, 0.0}};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_NEAR(seen[i].first, expected[i].first, 1e-12) << i;
        EXPECT_EQ(seen[i].second, expected[i].second) << i;
    }
    EXPECT_NEAR(v.t_fall_edge, 2.0, 1e-12);
}

TEST_F(digital_devices, copies_own_their_arrays) {
    vp::digital_a2d a;
    wire(a, 16);
    a.set_value(0, 3, false);
    a.set_value(2, 1e-9, false);
    a.set_value(3, 1e-9, false);
    ASSERT_TRUE(a.preprocess(300.0, nullptr).all_true);
    a.out_values = {0.0, 1.0, 2.0};
    {
        vp::digital_a2d copy(a);
        EXPECT_NE(copy.out_values.data(), a.out_values.data());
        copy.out_values[1] = 2.0;
    }
    EXPECT_EQ(a.out_values, (std::vector<double>{0.0, 1.0, 2.0}));
    auto g = make_gate("and", 2);
    ASSERT_TRUE(g->error_check());
    ASSERT_TRUE(g->preprocess(300.0, nullptr).all_true);
    vp::digital_gate h;
    h = *g;
    EXPECT_EQ(h.din.size(), 2U);
    EXPECT_NE(h.din.data(), g->din.data());
}

// The channel count sizes the value array the stamps point into: free to change before the
// stamps, refused after them; a stamped device is never copied.
TEST_F(digital_devices, a_channel_count_is_fixed_once_stamped) {
    vp::digital_d2a d;
    wire(d, 16);
    d.set_value(4, 1e-9, false);
    d.set_value(5, 1e-9, false);
    d.set_value(0, 3, false);
    ASSERT_TRUE(d.preprocess(300.0, nullptr).all_true);
    EXPECT_EQ(d.out_values.size(), 3U);
    d.set_value(0, 2, true);
    ASSERT_TRUE(d.preprocess(300.0, nullptr).all_true);
    EXPECT_EQ(d.out_values.size(), 2U);
    EXPECT_EQ(d.channels.size(), 2U);
    d.node_indices.resize(18, 0); // the branch nodes br1, br2 on nodes 17 and 18
    d.node_indices.set(16, 17);
    d.node_indices.set(17, 18);
    voltaic::solver::stamps store;
    ASSERT_TRUE(d.get_stamp(store, nullptr).all_true);
    EXPECT_THROW(vp::digital_d2a copy(d), vd::device_copied_after_stamping);
    d.set_value(0, 4, true);
    voltaic_test::message_capture messages;
    EXPECT_FALSE(d.preprocess(300.0, nullptr).all_true);
    EXPECT_EQ(d.out_values.size(), 2U);
    ASSERT_EQ(messages.lines().size(), 1U);
    EXPECT_NE(messages.lines()[0].find("DIGITAL-2 |4"), std::string::npos) << messages.lines()[0];
    // The same count again is a plain preprocess.
    d.set_value(0, 2, true);
    EXPECT_TRUE(d.preprocess(300.0, nullptr).all_true);
}

// With digital_allowx a level between the thresholds becomes X one rise delay later.
TEST_F(a2d_ramp, digital_allowx_lets_x_through) {
    osprey::options::instance().set_option_as<bool>("digital_allowx", true);
    ASSERT_TRUE(a.preprocess(300.0, nullptr).all_true);
    osprey::options::instance().set_option_as<bool>("digital_allowx", false);
    set_input(0.0);
    a.accept_timepoint(x.data(), at(0.0), none);
    set_input(0.5);
    a.accept_timepoint(x.data(), at(1e-9), none);
    a.evaluate_dc(x.data(), at(1.5e-9));
    EXPECT_EQ(a.out_values[0], 0.0);
    a.evaluate_dc(x.data(), at(2.1e-9));
    EXPECT_EQ(a.out_values[0], 1.0);
}

} // namespace
