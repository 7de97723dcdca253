// The result-event table: every name with its argument count, typed subscription and firing on
// the global transmitter, and what a subscriber of another argument count hears.
#include "voltaic/output/events.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/sweep_point.h"

#include <osprey/event/tracker.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ev = voltaic::output::events;
using voltaic::output::output_id;

namespace {

// One line of the comparison: an event's registered text and its argument count, kept together so
// that a mismatch in either is pinned to the same index.
struct table_row {
    std::string name;
    // Counts everything passed to fire, the run's identifier included: sim_begin is fired with
    // that identifier alone and has 1, sweep_point_end adds the output_id and has 2.
    std::size_t arity;
};

// A template because events with different argument lists are different types; E is deduced from
// the event passed in, so members of the operating-point kinds go through the same helper as the
// free-standing events.
template <class E> table_row row(E const& e) {
    // The name comes from the object, but the count is a constant of its type. Changing an event's
    // argument list therefore changes its row here without anything being fired.
    return {e.name(), E::arity};
}

} // namespace

TEST(result_events, the_table_names_every_event_with_its_argument_count) {
    // Rows are matched with the expected list by position, so a new event must be inserted at the
    // same place in both lists. The four operating-point kinds contribute one member each, a
    // different member every time; the next test goes through the names of all their members.
    std::vector<table_row> const got{row(ev::nsSimBegin),
                                     row(ev::nsSimEnd),
                                     row(ev::nsFinishOutput),
                                     row(ev::nsTaskBegin),
                                     row(ev::nsTaskEnd),
                                     row(ev::nsNestedSweepBegin),
                                     row(ev::nsNestedSweepEnd),
                                     row(ev::nsMonteCarloBegin),
                                     row(ev::nsMonteCarloRegisterRun),
                                     row(ev::nsMonteCarloRunBegin),
                                     row(ev::nsMonteCarloRunInputs),
                                     row(ev::nsMonteCarloRunEnd),
                                     row(ev::nsMonteCarloChildBegin),
                                     row(ev::nsMonteCarloChildEnd),
                                     row(ev::nsMonteCarloEnd),
                                     row(ev::nsMonteCarloRunOutput),
                                     row(ev::nsAnalysisBegin),
                                     row(ev::nsOpPointHeaders),
                                     row(ev::nsHeaders),
                                     row(ev::nsAnalysisResult),
                                     row(ev::nsSweepPointBegin),
                                     row(ev::nsAnalysisResults),
                                     row(ev::nsNodeResults),
                                     row(ev::nsDeviceResults),
                                     row(ev::nsSweepPointEnd),
                                     row(ev::nsStbMarginResults),
                                     row(ev::nsPoleZeroResults),
                                     row(ev::nsDoneWithInits),
                                     row(ev::nsPartialOutput),
                                     row(ev::nsAnalysisEnd),
                                     row(ev::nsInit.results_begin),
                                     row(ev::nsFinal.node_values),
                                     row(ev::nsForce.device_values),
                                     row(ev::nsTpunch.results_end),
                                     row(ev::nsMeasureResult),
                                     row(ev::nsMeasureResults),
                                     row(ev::nsMeasureFourierResults),
                                     row(ev::nsMeasureFinalResults),
                                     row(ev::nsVavoResults),
                                     row(ev::nsAssertData),
                                     row(ev::nsReportData),
                                     row(ev::nsSaveRestart),
                                     row(ev::nsRestoreRestart),
                                     row(ev::nsDeviceParameters),
                                     row(ev::nsModelParameters),
                                     row(ev::nsSubcktParameters),
                                     row(ev::nsNodeTable),
                                     row(ev::nsNodeCapacitance),
                                     row(ev::nsNodeResistance),
                                     row(ev::nsPunchMemUsage),
                                     row(ev::nsResdbMemUsage),
                                     row(ev::nsReportMemUsage),
                                     row(ev::nsParamMemUsage),
                                     row(ev::nsAsciiMemUsage),
                                     row(ev::nsAssertMemUsage),
                                     row(ev::nsVavoMemUsage)};
    // The names are spelled out instead of being built from the C++ identifiers, because a
    // subscriber may connect by text alone, as one does further down with
    // "output::sweep_point_end". Renaming an event would cut off such a subscriber without a
    // compile error. The text may differ from the member's name: nsFinal.node_values is
    // "output::final_node_results".
    std::vector<table_row> const want{{"output::sim_begin", 1},
                                      {"output::sim_end", 1},
                                      {"output::finish_output", 1},
                                      {"output::task_begin", 4},
                                      {"output::task_end", 1},
                                      {"output::nested_sweep_begin", 2},
                                      {"output::nested_sweep_end", 1},
                                      {"output::monte_carlo_begin", 1},
                                      {"output::monte_carlo_register_run", 2},
                                      {"output::monte_carlo_run_begin", 3},
                                      {"output::monte_carlo_run_inputs", 3},
                                      {"output::monte_carlo_run_end", 1},
                                      {"output::monte_carlo_child_begin", 1},
                                      {"output::monte_carlo_child_end", 1},
                                      {"output::monte_carlo_end", 1},
                                      {"output::monte_carlo_run_output", 3},
                                      {"output::analysis_begin", 2},
                                      {"output::op_point_headers", 3},
                                      {"output::headers", 3},
                                      {"output::analysis_result", 4},
                                      {"output::sweep_point_begin", 3},
                                      {"output::analysis_results", 3},
                                      {"output::node_results", 3},
                                      {"output::device_results", 3},
                                      {"output::sweep_point_end", 2},
                                      {"output::stb_margin_results", 3},
                                      {"output::pole_zero_results", 3},
                                      {"output::done_with_inits", 2},
                                      {"output::partial_output", 2},
                                      {"output::analysis_end", 2},
                                      {"output::init_results_begin", 4},
                                      {"output::final_node_results", 4},
                                      {"output::force_device_results", 3},
                                      {"output::tpunch_results_end", 2},
                                      {"output::measure_result", 3},
                                      {"output::measure_results", 3},
                                      {"output::measure_fourier_results", 3},
                                      {"output::measure_final_results", 2},
                                      {"output::vavo_results", 3},
                                      {"output::assert_data", 3},
                                      {"output::report_data", 3},
                                      {"output::save_restart", 4},
                                      {"output::restore_restart", 4},
                                      {"output::device_parameters", 3},
                                      {"output::model_parameters", 3},
                                      {"output::subckt_parameters", 3},
                                      {"output::node_table", 3},
                                      {"output::node_capacitance", 3},
                                      {"output::node_resistance", 1},
                                      {"output::punch_mem_usage", 1},
                                      {"output::resdb_mem_usage", 1},
                                      {"output::report_mem_usage", 1},
                                      {"output::param_mem_usage", 1},
                                      {"output::ascii_mem_usage", 1},
                                      {"output::assert_mem_usage", 1},
                                      {"output::vavo_mem_usage", 1}};
    // This has to stop the test on a mismatch: the loop runs to want.size() and indexes got with
    // the same i, so a shorter got would be read past its end.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name);
        // The expected name is added to the message because two bare counts, such as 3 against 4,
        // would not tell which event is wrong. The checks in the loop do not abort, so one run
        // lists each differing row.
        EXPECT_EQ(got[i].arity, want[i].arity) << want[i].name;
    }
}

TEST(result_events, each_operating_point_kind_names_its_events) {
    // The kinds are visited through pointers to the global objects, so the events checked are the
    // ones that publishers fire and not copies of them.
    for (auto const* k : {&ev::nsInit, &ev::nsFinal, &ev::nsForce, &ev::nsTpunch}) {
        EXPECT_EQ(k->results_begin.name(), "output::" + k->kind + "_results_begin");
        // The member is called node_values but its text ends in "_node_results"; device_values
        // follows the same pattern. For the kind "force" the next line expects
        // "output::force_device_results", which is also the text in the table above.
        EXPECT_EQ(k->node_values.name(), "output::" + k->kind + "_node_results");
        EXPECT_EQ(k->device_values.name(), "output::" + k->kind + "_device_results");
        EXPECT_EQ(k->results_end.name(), "output::" + k->kind + "_results_end");
        // The table above has no row for results_cut, so this is the check that holds its text in
        // place.
        EXPECT_EQ(k->results_cut.name(), "output::" + k->kind + "_results_cut");
    }
}

// The controller and the device extraction publish a kind named by its text: a text mapped to
// another kind's events would send its values to the wrong writer.
TEST(result_events, an_operating_point_kind_is_found_by_its_text) {
    // One lookup case. A null events pointer means that the text must not be recognised.
    struct case_row {
        char const* text;
        voltaic::output::op_point_events const* events;
    };
    case_row const rows[] = {
        {"init", &ev::nsInit},     {"final", &ev::nsFinal}, {"force", &ev::nsForce},
        {"tpunch", &ev::nsTpunch}, {"", nullptr}, // no kind
        {"Init", nullptr},                        // the texts are compared exactly
        {"sweep", nullptr},                       // not an operating-point kind
    };
    for (case_row const& r : rows) {
        // The text is attached to the failure message, since the comparison itself would print
        // only two addresses.
        SCOPED_TRACE(r.text);
        // Addresses are compared, so of_kind has to return the global object itself; an equal copy
        // would fail. An unknown text gives a null pointer and no exception, which a caller must
        // check before using the result.
        EXPECT_EQ(voltaic::output::op_point_events::of_kind(r.text), r.events);
    }
}

TEST(result_events, a_typed_subscriber_receives_the_arguments_in_order) {
    // The events are global and outlive the test. The tracker ends the subscriptions when it is
    // destroyed, so the handlers, which hold references to this test's locals, are not called by a
    // later test that fires the same events.
    osprey::event::tracker t;
    osprey::id const run("outp_events_run");
    // The printed form joins the serial, the analysis name and the title with colons, giving
    // "7:transient:t"; the analysis kind passed last does not appear in it.
    output_id const oid(7, "transient", "t", voltaic::anal_id::evTran);
    std::vector<std::string> heard;
    // A typed handler declares the event's own argument types and needs no casts, unlike a handler
    // connected by text, which receives boost::any values.
    t.track(
        ev::nsAnalysisResult.connect([&](osprey::id r, output_id const& o, std::string const& name,
                                         voltaic::output::result_id const& id) {
            EXPECT_EQ(r, run);
            // For the firing below this builds "7:transient:t" + " " + "onoise" + " " + "3" + "."
            // + "1". Two arguments swapped or lost on the way would change the text.
            heard.push_back(o.to_string() + " " + name + " " + std::to_string(id.serial) + "." +
                            std::to_string(id.sub));
        }));
    voltaic::output::sweep_point point(oid, 1);
    point.values[0] = {"time", "seconds", "", 1e-6};
    // The handler takes the record as a pointer to const, so it can read the point but not alter
    // it for the publisher or for other subscribers.
    t.track(ev::nsSweepPointBegin.connect(
        [&](osprey::id, output_id const&, voltaic::output::sweep_point const* p) {
            EXPECT_EQ(p, &point); // the record travels by pointer, uncopied
            heard.push_back(p->values[0].name);
        }));
    EXPECT_TRUE(ev::nsAnalysisResult.has_subscribers());
    ev::nsAnalysisResult.fire(run, oid, "onoise", voltaic::output::result_id(3, 1));
    ev::nsSweepPointBegin.fire(run, oid, &point);
    // Checking directly after the two calls relies on fire running its handlers before it returns.
    // The order of the entries is the order of the firings.
    EXPECT_EQ(heard, (std::vector<std::string>{"7:transient:t onoise 3.1", "time"}));
}

TEST(result_events, a_handler_of_another_argument_count_hears_nothing) {
    osprey::event::tracker t;
    int three = 0, two = 0;
    // Connecting by text accepts a handler with three arguments although the event carries two.
    // The mismatch is not reported here; it shows only in the handler never being called.
    t.track(osprey::event::connect("output::sweep_point_end",
                                   [&](boost::any&, boost::any&, boost::any&) { ++three; }));
    // Only handlers with the event's own argument count are counted. A publisher that asks this
    // first gets false even though something is connected under the name.
    EXPECT_FALSE(ev::nsSweepPointEnd.has_subscribers());
    // Firing with nothing but a mismatched handler connected is not an error; the call simply
    // reaches nobody.
    ev::nsSweepPointEnd.fire(osprey::id("outp_events_run"), output_id());
    EXPECT_EQ(three, 0);
    t.track(ev::nsSweepPointEnd.connect([&](osprey::id, output_id const&) { ++two; }));
    // Both handlers are now connected under the same name. The second firing must reach the
    // matching one exactly once and still pass over the other, so two becomes 1 and three stays 0.
    ev::nsSweepPointEnd.fire(osprey::id("outp_events_run"), output_id());
    EXPECT_EQ(two, 1);
    EXPECT_EQ(three, 0);
}

TEST(result_events, a_restart_subscriber_may_clear_the_shared_flag_while_others_still_run) {
    osprey::event::tracker t;
    int calls = 0;
    // The flag travels as a pointer to the publisher's own variable, so a handler reports failure
    // by writing through it. This one clears it and returns normally, which must not end the
    // firing.
    t.track(ev::nsSaveRestart.connect(
        [&](osprey::id, output_id const&, voltaic::save_restore*, bool* ok) {
            ++calls;
            *ok = false;
        }));
    // This handler counts but leaves the flag alone. The expected results, false and 2 calls,
    // therefore do not depend on which of the two handlers runs first.
    t.track(ev::nsSaveRestart.connect(
        [&](osprey::id, output_id const&, voltaic::save_restore*, bool*) { ++calls; }));
    // The flag has to start as true: handlers only clear it, so a false found after the firing can
    // only have come from one of them.
    bool ok = true;
    // The save_restore pointer can be null here because neither handler looks at it.
    ev::nsSaveRestart.fire(osprey::id("outp_events_run"), output_id(), nullptr, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(calls, 2);
}

TEST(result_events, a_destroyed_tracker_drops_its_handlers) {
    // Declared outside the inner block because the handler refers to it and it is read again after
    // the tracker is gone.
    int calls = 0;
    {
        osprey::event::tracker t;
        t.track(ev::nsSimBegin.connect([&](osprey::id) { ++calls; }));
        // Fired once while the tracker lives, to prove that the handler was connected. Without
        // this, a subscription that never worked would look the same as one that was dropped.
        ev::nsSimBegin.fire(osprey::id("outp_sim"));
    }
    ev::nsSimBegin.fire(osprey::id("outp_sim"));
    // The first firing counts, the second does not. A handler that survived its tracker would make
    // this 2.
    EXPECT_EQ(calls, 1);
}
