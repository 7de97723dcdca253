// A whole transient run over a fixture device that uses the event paths of the transient
// together: the device watches its input for a rising crossing of a threshold, reports a trial
// point that overshot it (the devices client then places a point on the crossing), records
// at the accepted point at or after the crossing an event one delay later, bounds the steps
// so that a point lands on the event, and drives its output, an ideal source on a branch node
// of node type 15, from level 0 to level 2 at the event. The netlist is parsed and run by the
// simulation object in this process; the device logs every accepted point.
//
// Circuit: v1 in 0 pulse(0 1 10n 1n 1n 20n 50n): V(in) = (t - 10 ns) / 1 ns on the rising
// edge, so it crosses 0.37 V at 10.37 ns.
#include "small_signal_run.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/device.h>
#include <voltaic/devices/device_event_handler.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/sources/breakpoints.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/language/base_easy_init.h>
#include <granite/language/framework.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

constexpr double csThreshold = 0.37; // V
constexpr double csCrossing = 10.37e-9;
constexpr double csTolerance = 1e-11; // s, the crossing's time tolerance

struct accepted_point {
    double t = 0.0;
    double in = 0.0;
    double out = 0.0;
};

// What the fixture saw in the run (one fixture per run).
struct fixture_log {
    std::vector<accepted_point> points;
    std::uint64_t reported = 0; // trial points that reported the crossing
    double recorded_at = -1.0;  // s, the accepted point that recorded the event
    double event_time = -1.0;   // s
    bool report = true;         // report crossings (off: the engine never hears of them)
};
fixture_log glLog;

class event_fixture : public vd::device {
public:
    static constexpr char const* csType = "tran_event_fixture";

    static void init_device() {
        gc::devices::register_device<event_fixture>(csType);
        for (char const* group : {"nonlinear", "accept_timepoint", "event_source", "boundstep"}) {
            gc::devices::add_device_to_group(csType, group);
        }
        auto table = gc::devices::add_instance_parameters(csType);
        table("delay", 0).def(1e-9).range_lower('[', 1e-12).unit("sec");
        table.finish_parameter();
        gd::manifest& m = gd::manifest::lookup(csType);
        m.display_name = "TRAN_EVENT_FIXTURE";
        gd::pin_table_easy_init pins(m.pins);
        for (char const* name : {"in", "out"}) {
            pins(name);
            pins.pending().terminal = name;
        }
        pins.finish_pin();
        // Bound by pin name on an X line of any dialect.
        granite::language::base_easy_init(granite::language::framework::instance().core_language())(
            csType)
            .pins("in", "out");
    }

    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(event_fixture); }
    std::int32_t get_num_nodes() override { return 2; }
    void allocate_nodes() override {
        pin_nodes.insert(pin_nodes.end(), 3, nullptr);
        node_indices.insert(node_indices.end(), 3, 0);
    }
    [[nodiscard]] gc::parameter_table const* get_parameter_table() override {
        return &gc::devices::get_instance_parameter_table(csType);
    }
    using vd::device::set_value;
    double get_value(std::uint64_t /*id*/) override { return delay_; }
    bool is_given(std::uint64_t /*id*/) override { return delay_given_; }
    void set_value(std::uint64_t /*id*/, double value, bool given) override {
        delay_ = value;
        delay_given_ = delay_given_ || given;
    }

    void create_internal_nodes(gc::flattened* circuit) override {
        find_node("br", get_name(), 2, circuit, false);
        set_node_type(1, gc::node::evLastType);
        set_node_type(1, gc::node::evNonlinear);
        set_node_type(2, gc::node::evLastType);
        set_node_type(0, gc::node::evNonlinear);
    }

    vd::all_true_return get_stamp(voltaic::solver::stamps& store,
                                  gc::flattened* /*circuit*/) override {
        std::uint64_t const out = node(1);
        std::uint64_t const br = node(2);
        using voltaic::stamp_id::linear_static;
        for (voltaic::solver::stamp* s :
             {store.get_row_doublet(br, out, 0, &one_, linear_static),
              store.get_col_doublet(out, 0, br, &one_, linear_static),
              store.get_quartet(out, 0, out, 0, &load_, linear_static)}) {
            if (s != nullptr) {
                linear_stamps.push_back(s);
            }
        }
        static_cast<void>(store.get_rhs_single(br, &level_, voltaic::stamp_id::source));
        fix_stamps();
        flags |= evAlwaysEvaluate;
        return vd::all_true_return(true);
    }

    void evaluate_all(double* /*x*/, vd::device_input const& input) override {
        level_ = event_time_ >= 0.0 && input.time >= event_time_ ? 2.0 : 0.0;
    }
    void evaluate_rhs(double* x, vd::device_input const& input) override { evaluate_all(x, input); }

    void check_event(double* x, vd::device_input const& input) override {
        cross_ = -1.0;
        if (event_time_ >= 0.0) {
            return;
        }
        handler_.check_cross(input.time, x[node(0)] - csThreshold);
        if (handler_.crossed && handler_.step_back && glLog.report) {
            cross_ = handler_.raw_cross;
            ++glLog.reported;
        }
    }
    void update_status(vd::device_output& status) override {
        if (cross_ > 0.0) {
            status.set_cross_time(cross_, vd::device_output::evCrossDiscontinuous, get_id());
        }
    }

    void accept_timepoint(double* x, vd::device_input const& input,
                          voltaic::analysis::breakpoints& /*breakpoints*/) override {
        double const t = input.time;
        double const v = x[node(0)];
        if (t == 0.0) {
            event_time_ = -1.0;
            handler_ = vd::device_event_handler(1, csTolerance, 0.0, 1e-15);
        }
        if (event_time_ < 0.0 && v >= csThreshold) {
            event_time_ = t + delay_;
            glLog.recorded_at = t;
            glLog.event_time = event_time_;
        }
        handler_.accept_time(t, v - csThreshold);
        cross_ = -1.0;
        glLog.points.push_back({t, v, x[node(1)]});
    }

    vd::boundstep_return get_boundstep(vd::device_input const& input) override {
        vd::boundstep_return out;
        out.ids.insert(get_id());
        out.step = std::numeric_limits<double>::max();
        out.bounded = false;
        if (event_time_ > input.time) {
            out.step = event_time_ - input.time;
            out.bounded = true;
        }
        return out;
    }

private:
    double delay_ = 1e-9;
    bool delay_given_ = false;
    double level_ = 0.0;
    double one_ = 1.0;
    double load_ = 1e-3;
    double event_time_ = -1.0;
    double cross_ = -1.0;
    vd::device_event_handler handler_{1, csTolerance, 0.0, 1e-15};
};

class event_fixture_run : public ::testing::Test {
protected:
    void SetUp() override {
        static bool const registered = [] {
            event_fixture::init_device();
            return true;
        }();
        static_cast<void>(registered);
        glLog = fixture_log{};
    }

    // The run's exit code; its errors and warnings go to `messages`.
    std::int32_t run() {
        small_signal_test::job j;
        std::int32_t const code = j.run("event fixture\n"
                                        "v1 in 0 pulse(0 1 10n 1n 1n 20n 50n)\n"
                                        "x1 in out tran_event_fixture delay=1n\n"
                                        "r1 out 0 1k\n"
                                        ".tran 0.1n 20n\n"
                                        ".end\n");
        for (std::string const& line : j.messages.lines()) {
            messages += line + "\n";
        }
        return code;
    }

    std::string messages;
};

TEST_F(event_fixture_run, a_crossing_gets_a_point_and_the_level_jumps_at_the_event) {
    ASSERT_EQ(run(), 0) << messages;
    ASSERT_GT(glLog.points.size(), 10U);
    EXPECT_GE(glLog.reported, 1U) << "a trial point overshot the crossing";
    // The event is recorded at the point placed on the crossing.
    EXPECT_NEAR(glLog.recorded_at, csCrossing, 2.0 * csTolerance);
    EXPECT_NEAR(glLog.event_time, glLog.recorded_at + 1e-9, 1e-18);
    // The bounded step lands a point on the event.
    bool on_event = false;
    for (accepted_point const& p : glLog.points) {
        on_event = on_event || std::abs(p.t - glLog.event_time) < 1e-15;
        // The output is level 0 before the event and level 2 from it on, exactly.
        EXPECT_EQ(p.out, p.t >= glLog.event_time ? 2.0 : 0.0) << p.t;
    }
    EXPECT_TRUE(on_event);
    EXPECT_GT(glLog.points.back().t, glLog.event_time);
}

// Without the report the engine places no point on the crossing: the event is recorded at a
// later point, more than the tolerance past it (so the first test's figure is the report's).
TEST_F(event_fixture_run, without_the_report_the_crossing_is_passed_by) {
    glLog.report = false;
    ASSERT_EQ(run(), 0) << messages;
    EXPECT_EQ(glLog.reported, 0U);
    EXPECT_GT(glLog.recorded_at, csCrossing + 2.0 * csTolerance);
}

} // namespace
