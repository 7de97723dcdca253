// The clients that listen to the circuit and to the measures: source slew on the first step,
// the sources' step limits, the devices' bound steps, the crossing search, the backup onto a
// discontinuity, and the measures' maximum steps and time windows (fake measures in a real
// output collection).
#include "voltaic/transient/timestep_event_clients.h"

#include "voltaic/circuit/results.h"
#include "voltaic/measures/measure.h"
#include "voltaic/output_control/controller.h"
#include "voltaic/transient/timestep_server.h"

#include "step_fixture.h"
#include "voltaic_test/capture.h"

#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace ti = voltaic::analysis::analysis_tran_impl;
namespace vo = voltaic::output;
using ti::timepoint;
using ti::timepoint_result;
using ti::timestep;
using ti::timestep_input;
using voltaic::analysis::timestep_server;
using voltaic::devices::device_output;

namespace {

// In the measures tests this value stands for no limit on the step and for no further boundary.
constexpr double largest = std::numeric_limits<double>::max();

// The name texts are defined above the ids that use them, since objects at this level of a file
// are initialised in the order of their definition.
granite::circuit::owned_name_text const v1_name("v1");
granite::circuit::owned_name_text const d1_name("d1");
granite::circuit::id const v1{v1_name.get(), granite::circuit::id::evDevice};
granite::circuit::id const d1{d1_name.get(), granite::circuit::id::evDevice};

// The circuit gives the answers a test stores in it (slew rate, source step, bound step) and
// records the calls, so a test can check both what a client proposes and what it asked.
struct events_fixture : ::testing::Test {
    transient_test::step_circuit circuit;
    timestep_server server{circuit};
    transient_test::scripted_client other;
    voltaic::solver::results results{4, 1};

    events_fixture() {
        server.register_static_client("other", other);
        results.size = 3;
        results.allocate_solution_mem();
    }
    timestep foreign(double step) const { return other.make(step); }
    // The tests write crossings and discontinuities here in the place of devices, and the clients
    // read them from the same object.
    device_output& events() { return circuit.get_device_output(); }
};

} // namespace

// The limit is the step in which the fastest source moves by the tolerance: 1e-3 V at 1e6 V/s
// gives 1e-9 s. A proposal whose change stays within the tolerance is left alone.
TEST_F(events_fixture, a_fast_source_shortens_the_first_step) {
    ti::timestep_client_dvdt dvdt(circuit, results);
    server.register_static_client("dvdt", dvdt);
    // The tolerance is set after the client was built, so the client has to read it from the
    // circuit at the time of the check.
    circuit.get_device_input().tvs_abstol = 1e-3; // V
    circuit.dvdt.value = 1e6;                     // V/s
    circuit.dvdt.ids = {v1};

    timestep const slow = dvdt.check_first_step(foreign(1e-8)); // 1e6 V/s over 1e-8 s: 1e-2 V
    EXPECT_TRUE(slow.valid);
    EXPECT_DOUBLE_EQ(slow.step, 1e-9);
    EXPECT_EQ(slow.device_ids.count(v1), 1U);
    EXPECT_EQ(circuit.dvdt_solutions.back(), results.solutions[0]) << "the current solution";
    EXPECT_FALSE(dvdt.check_first_step(foreign(1e-10)).valid)
        << "1e-4 V over 1e-10 s: within tolerance";
    // A rate of 0 V/s gives a change of 0 V, which is below the tolerance, so there is no step to
    // work out.
    circuit.dvdt.value = 0.0;
    EXPECT_FALSE(dvdt.check_first_step(foreign(1e-8)).valid) << "no slew, no limit";

    // Through the server: the first step becomes the slew-limited one.
    circuit.dvdt.value = 1e6;
    other.first = [](transient_test::scripted_client& self) { return self.make(1e-8); };
    timestep const first = server.get_first_step();
    EXPECT_DOUBLE_EQ(first.step, 1e-9);
    EXPECT_EQ(first.get_source_ids_as_string(), "dvdt");
}

// The devices of a rate of 0 are named only when such a rate limits the step (a tolerance
// below 0); above 0 the rate's own devices, as evaluate_dvdt gives them.
TEST_F(events_fixture, the_first_step_names_the_devices_that_limit_it) {
    ti::timestep_client_dvdt dvdt(circuit, results);
    server.register_static_client("dvdt", dvdt);
    circuit.dvdt.ids = {v1};
    struct row {
        double tol, rate;
        bool limited;
    };
    // The third row limits the step because a change of 0 V is still more than a tolerance of
    // -1e-3 V. In the second row the same change is within 1e-3 V.
    for (row const r : {row{1e-3, 1e6, true}, row{1e-3, 0.0, false}, row{-1e-3, 0.0, true}}) {
        circuit.get_device_input().tvs_abstol = r.tol;
        circuit.dvdt.value = r.rate;
        timestep const first = dvdt.check_first_step(foreign(1e-8));
        EXPECT_EQ(first.valid, r.limited) << r.tol << " " << r.rate;
        if (r.limited) {
            EXPECT_EQ(first.device_ids.count(v1), 1U) << r.tol << " " << r.rate;
        }
    }
}

// The client passes the time of the last point and the proposed step to the sources and objects
// when their limit is shorter than the proposal.
TEST_F(events_fixture, the_sources_limit_a_forward_step_unless_it_is_optimal) {
    ti::timestep_client_dvdt dvdt(circuit, results);
    server.register_static_client("dvdt", dvdt);
    circuit.src_step.step = 2e-10;
    circuit.src_step.ids = {v1};
    timestep_input in;
    in.lastp = 3e-6;
    timestep const limited = dvdt.check_forward_step(in, foreign(1e-9));
    EXPECT_EQ(limited.step, 2e-10);
    EXPECT_EQ(limited.device_ids.count(v1), 1U);
    ASSERT_FALSE(circuit.src_step_args.empty());
    EXPECT_EQ(circuit.src_step_args.back(), (std::pair<double, double>{3e-6, 1e-9}));
    EXPECT_FALSE(dvdt.check_forward_step(in, foreign(1e-10)).valid)
        << "already below the sources' limit";

    // The check is skipped when two flags agree: the run uses optimal stepping and the step itself
    // is marked optimal. The lines below drop the first flag and the limit applies again.
    in.optstp = true;
    timestep optimal = foreign(1e-9);
    optimal.optimal = true;
    // The number of recorded calls is kept, since an invalid answer alone would not show whether
    // the sources were asked.
    std::size_t const asked = circuit.src_step_args.size();
    EXPECT_FALSE(dvdt.check_forward_step(in, optimal).valid);
    EXPECT_EQ(circuit.src_step_args.size(), asked)
        << "an optimal step in optimal stepping skips the source check";
    in.optstp = false;
    EXPECT_TRUE(dvdt.check_forward_step(in, optimal).valid)
        << "without optimal stepping the flag alone is not enough";
}

// The devices have to be asked for the first step and for each forward step, because a bound may
// appear at any point, as it does here after two empty answers.
TEST_F(events_fixture, bound_steps_are_proposed_only_when_a_device_gives_one) {
    ti::timestep_client_boundstep b(circuit);
    server.register_static_client("boundstep", b);
    EXPECT_FALSE(b.get_first_step().valid);
    EXPECT_FALSE(b.get_forward_step({}).valid);
    EXPECT_EQ(circuit.boundstep_calls, 2) << "the devices were asked each time";
    circuit.boundstep.bounded = true;
    circuit.boundstep.step = 5e-11;
    circuit.boundstep.ids = {d1};
    timestep const s = b.get_forward_step({});
    EXPECT_EQ(s.step, 5e-11);
    EXPECT_EQ(s.device_ids.count(d1), 1U);
}

// The search has two stages. The first backup aims at the reported crossing; if that point is
// rejected too, the second takes half of the step and gives up the search, so it cannot go on
// without end.
TEST_F(events_fixture, a_missed_crossing_is_searched_by_backing_up) {
    ti::timestep_client_devices dev(circuit);
    server.register_static_client("devices", dev);
    // The accepted point at 0.9e-6 is the origin of the distances below.
    dev.accept_timepoint({0.9e-6}, foreign(1e-7), {});

    events().reset_status();
    events().set_cross_time(1.00000001e-6, device_output::evCrossContinuous, d1);
    // The step ends at 1.1e-6, past the crossing, so the solved point is rejected in order to
    // search for it.
    timestep const solved = foreign(2e-7);
    auto const answer = server.get_backup({}, solved, solved);
    EXPECT_TRUE(answer.search);
    EXPECT_EQ(answer.source_ids.count(dev.id), 1U);

    timestep const to_event = server.get_backup_step(solved, solved, timepoint_result());
    // The distance from 0.9e-6 to 1.00000001e-6 is 1.0000001e-7, and the step names the device
    // that reported the crossing.
    EXPECT_NEAR(to_event.step, 1.0000001e-7, 1e-20);
    EXPECT_EQ(to_event.device_ids.count(d1), 1U);
    EXPECT_TRUE(dev.pending);

    // The point at the event step fails as well: half of it, and the search ends.
    timestep const half = server.get_backup_step(to_event, to_event, timepoint_result());
    EXPECT_NEAR(half.step, 5.0000005e-8, 1e-20);
    EXPECT_FALSE(dev.pending);
    EXPECT_FALSE(dev.get_backup_step(half, half, timepoint_result()).valid);

    // A step that lands on the crossing within 1e-14 of the time is kept.
    timestep on = foreign(dev.event_step * 2.0);
    // This step is the distance to the crossing itself, so backing up could not bring the point
    // any closer.
    on.step = 1.00000001e-6 - 0.9e-6;
    EXPECT_FALSE(server.get_backup({}, on, on).search);
    // A step pinned at the minimum is never rejected for a crossing.
    timestep pinned = foreign(1e-15);
    // A step at the minimum cannot be made shorter, so rejecting it would repeat the same point.
    pinned.at_min = true;
    EXPECT_FALSE(server.get_backup({}, pinned, pinned).search);
    events().reset_status();
    EXPECT_FALSE(server.get_backup({}, solved, solved).search) << "no crossing reported";
}

// The client works in two parts: it backs up to a discontinuity that a step has jumped over, and
// once a point lies on it, it makes the run go on with a small step.
TEST_F(events_fixture, a_discontinuity_is_backed_up_to_and_restarted_with_tres) {
    ti::timestep_client_discontinuity disc(circuit, results);
    server.register_static_client("discontinuity", disc);
    disc.accept_timepoint({1e-6}, foreign(1e-7), {});
    events().reset_status();
    events().set_discontinuity_time(1.25e-6, v1);

    voltaic::analysis::analysis_tran_impl::backup_input in;
    // From 1e-6 a step of 5e-7 ends at 1.5e-6, beyond the event at 1.25e-6. The backup step is
    // therefore 2.5e-7.
    auto const answer = server.get_backup(in, foreign(5e-7), foreign(5e-7));
    EXPECT_TRUE(answer.discon);
    EXPECT_FALSE(answer.search);
    EXPECT_EQ(answer.source_ids.count(disc.id), 1U) << "the rejection names its client";
    timestep const back = server.get_backup_step(foreign(5e-7), foreign(5e-7), timepoint_result());
    EXPECT_NEAR(back.step, 2.5e-7, 1e-20);
    EXPECT_EQ(back.device_ids.count(v1), 1U);

    // With this flag set the point must not be rejected again, or the run would back up to the
    // same time over and over. No backup step is proposed afterwards either.
    in.discon = true; // the point already is the discontinuity
    EXPECT_FALSE(server.get_backup(in, foreign(5e-7), foreign(5e-7)).discon);
    EXPECT_FALSE(disc.get_backup_step(foreign(1e-7), foreign(1e-7), timepoint_result()).valid);

    timestep_input next;
    // The restart step is taken from tres, and only for the step that follows a discontinuity;
    // without the flag the client makes no proposal.
    next.tres = 1e-12;
    next.discon = true;
    EXPECT_EQ(disc.get_forward_step(next).step, 1e-12);
    next.discon = false;
    EXPECT_FALSE(disc.get_forward_step(next).valid);
}

namespace {

// A measure that asks for the requirements the test gives it.
class wish : public vo::measure {
public:
    explicit wish(std::string n) : measure(std::move(n)) {}
    vo::measure* copy() const override { return new wish(*this); }
    vo::measure_requirements get_static_measure_requirements() const override { return static_req; }
    vo::measure_requirements get_dynamic_measure_requirements() const override {
        return dynamic_req;
    }
    bool asks_dynamic_steps() const override { return true; }
    vo::measure_requirements static_req;
    vo::measure_requirements dynamic_req;
};

struct measures_fixture : ::testing::Test {
    transient_test::step_circuit circuit;
    timestep_server server{circuit};
    transient_test::scripted_client other;
    vo::controller ctl;
    granite::scope scope;
    osprey::id const task{"tran_measures"};
    // The output id is made from the controller, the task and the scope, and the client below
    // takes all of it, so the order of these members matters.
    vo::output_id oid =
        ctl.register_analysis(task, "transient", "", voltaic::anal_id::evTran, &scope);
    ti::timestep_client_measures client{ctl, task, oid};

    measures_fixture() {
        server.register_static_client("other", other);
        server.register_static_client("measures", client);
        client.tstop = 1e-6;
    }
    // The tests go on writing through the returned pointer, so the collection must hold this very
    // object and not a copy of it.
    wish* add(std::string const& name) {
        auto* w = new wish(name);
        ctl.get_collection(task, oid)->measurements.save_measure(w);
        return w;
    }
    // The arguments are the maximum step, the start and the stop. By default both times are
    // counted from 0; a stop with evFromEnd is counted back from tstop, and evUnset leaves that
    // side without a time.
    static vo::measure_requirements
    window(double m, double s, double e,
           vo::measure_requirements::et_anchor sa = vo::measure_requirements::evAt,
           vo::measure_requirements::et_anchor ea = vo::measure_requirements::evAt) {
        vo::measure_requirements r;
        r.maxstep = m;
        r.has_maxstep = true;
        r.start = s;
        r.stop = e;
        r.start_anchor = sa;
        r.stop_anchor = ea;
        return r;
    }
    // The dependencies are built before the requirements are read, and tstop must be set by then,
    // as times counted from the end need it. The function returns void because a failed ASSERT
    // leaves it without a value.
    void build() {
        ASSERT_FALSE(
            ctl.get_collection(task, oid)->measurements.build_measure_dependencies().failed());
        client.extract_measure_requirements();
    }
    timestep foreign(double step) const { return other.make(step); }
};

} // namespace

// An empty answer mask lets the server leave the client out for the run. This is right only after
// extraction has found no measures; before that nothing is known about them.
TEST_F(measures_fixture, without_measures_the_client_asks_for_nothing) {
    EXPECT_FALSE(client.get_first_step().valid) << "before the requirements are extracted";
    EXPECT_NE(client.answers(), 0U) << "until then it must be asked";
    build();
    EXPECT_FALSE(client.get_first_step().valid);
    EXPECT_FALSE(client.get_forward_step({}).valid);
    EXPECT_EQ(client.approach.next, largest);
    // Nothing can change that for the run: the server need not ask it at all.
    EXPECT_EQ(client.answers(), 0U);
}

TEST_F(measures_fixture, any_measure_keeps_the_client_asked) {
    // A measure without a static window may still ask for a dynamic limit at any point.
    wish* dynamic = add("dynamic");
    build();
    EXPECT_NE(client.answers() & voltaic::analysis::timestep_client::evForwardStep, 0U);
    EXPECT_NE(client.answers() & voltaic::analysis::timestep_client::evCheckForwardStep, 0U);
    EXPECT_NE(client.answers() & voltaic::analysis::timestep_client::evAccept, 0U);
    // The extraction took place after the client was registered, so the server is told to read
    // again what the client answers.
    server.refresh_answers();
    // The limit is set after the extraction and must still hold for the next step, which is why
    // the client has to be asked at every point.
    dynamic->dynamic_req.maxstep = 5e-10;
    dynamic->dynamic_req.has_maxstep = true;
    timestep const step = server.get_forward_step({});
    EXPECT_EQ(step.step, 5e-10);
    EXPECT_TRUE(step.carries(client.id));
}

TEST_F(measures_fixture, a_window_and_a_dynamic_limit_steer_the_step) {
    client.tstop = 1e-5;
    add("window")->static_req = window(1e-9, 1e-6, 2e-6);
    wish* dynamic = add("dynamic");
    dynamic->dynamic_req.maxstep = 5e-10;
    dynamic->dynamic_req.has_maxstep = true;
    build();
    // Each entry holds the maximum step from its time up to the next entry: no limit from 0, 1e-9
    // from the start of the window, and no limit again from its end.
    ASSERT_EQ(client.windows.limits,
              (std::map<double, double>{{0.0, largest}, {1e-6, 1e-9}, {2e-6, largest}}));
    EXPECT_EQ(client.approach.next, 1e-6);

    // Before the window the dynamic limit is the smaller one.
    timestep const first = client.get_first_step();
    EXPECT_EQ(first.step, 5e-10);
    EXPECT_TRUE(first.carries(client.id));

    // Close to the window's start the step is cut to end on it, and the boundary is reached.
    client.accept_timepoint({1e-6 - 3e-10}, foreign(5e-10), {});
    timestep const to_start = client.get_forward_step({});
    EXPECT_NEAR(to_start.step, 3e-10, 1e-22);
    // The client objects here: 2.5e-10 would leave 5e-11, less than a third of itself.
    EXPECT_TRUE(client.check_forward_step({}, foreign(2.5e-10)).valid)
        << "2.5e-10 would leave a sliver";
    client.accept_timepoint({1e-6}, to_start, {});
    EXPECT_EQ(client.approach.next, 2e-6) << "the next boundary is the window's end";
    // Entries before the one in force are dropped, so the first entry of the map is the limit that
    // applies now.
    EXPECT_EQ(client.windows.limits.begin()->first, 1e-6);

    // Inside the window its own 1e-9 is looser than the dynamic 5e-10.
    dynamic->dynamic_req.maxstep = 2e-9;
    // With the dynamic limit raised to 2e-9, the window's 1e-9 is the smaller of the two and
    // decides.
    EXPECT_EQ(client.get_forward_step({}).step, 1e-9);

    // Past the window only the dynamic limit is left; a boundary passed by another client's
    // step is left behind too.
    client.accept_timepoint({2.1e-6}, foreign(1e-9), {});
    EXPECT_EQ(client.approach.next, largest);
    EXPECT_EQ(client.windows.limits, (std::map<double, double>{{2e-6, largest}}));
    EXPECT_EQ(client.get_forward_step({}).step, 2e-9);
    dynamic->dynamic_req.has_maxstep = false;
    EXPECT_FALSE(client.get_forward_step({}).valid);
}

// Four windows are merged into one map. The unanchored one adds nothing, or its 1e-9 would show up
// at 1e-7. The one open at the start applies from 0 to 5e-8, and the one open at the end from
// 9.5e-7 on, with no closing entry.
TEST_F(measures_fixture, window_anchors_are_read_from_the_start_and_from_the_end) {
    using req = vo::measure_requirements;
    client.tstop = 1e-6;
    add("unanchored")->static_req = window(1e-9, 1e-7, 2e-7, req::evUnset, req::evUnset);
    add("from_end")->static_req = window(2e-9, 1e-7, 1e-7, req::evAt, req::evFromEnd);
    add("open_start")->static_req = window(4e-9, 0.0, 5e-8, req::evUnset, req::evAt);
    add("open_end")->static_req = window(8e-9, 9.5e-7, 0.0, req::evAt, req::evUnset);
    client.debug_level = 3;
    // The capture must begin before the requirements are extracted, because the trace is printed
    // during the extraction.
    voltaic_test::stdout_capture out;
    build();
    // The map is compared exactly, so 1e-6 minus 1e-7 has to give the same double as the literal
    // 9e-7.
    EXPECT_EQ(client.windows.limits,
              (std::map<double, double>{
                  {0.0, 4e-9}, {5e-8, largest}, {1e-7, 2e-9}, {9e-7, largest}, {9.5e-7, 8e-9}}))
        << "no window without anchors; a stop counted from the end of 1e-6 s ends at 9e-7";
    EXPECT_NE(out.text().find(
                  "extract_measure_requirements() - lpReq = measure_requirements(maxstep=2e-09,"
                  "start=1e-07@[evAt],stop=1e-07@[evFromEnd])\n"
                  "extract_measure_requirements() - has data!\n"),
              std::string::npos)
        << out.text();
    // The first boundary after time 0 is the end of the window without a start, 5e-8 away.
    EXPECT_NE(
        out.text().find("extract_measure_requirements() - obApproach = approach(5e-08,0,5e-08)"),
        std::string::npos);
}
