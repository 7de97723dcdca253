// The output controller driven by fixture analyses: identifiers and working collections, the
// start and stop of an analysis' output with its events and device lists, reports, the active
// assertion listing, restart relays and clean-up.
#include "output_fixture.h"
#include "voltaic/assertions/assert_factory.h"
#include "voltaic/assertions/assertions.h"
#include "voltaic/assertions/report.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/selector.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/output_control/controller.h"

#include <voltaic/circuit/results.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic_test/capture.h>

#include <granite/params/expression.h>
#include <osprey/event/tracker.h>
#include <osprey/mem_info.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using output_test::circuit_fixture;

namespace {

class controller_fixture : public circuit_fixture {
protected:
    void SetUp() override {
        circuit_fixture::SetUp();
        ctl.task_circuits[task] = circuit.get();
        ctl.task_scopes[task] = &scope;
    }

    // The names of the analysis events, in firing order.
    void record_events() {
        auto note = [this](char const* name) {
            return [this, name](osprey::id const&, vo::output_id const&) { seen.push_back(name); };
        };
        tracker.track(vo::events::nsAnalysisBegin.connect(note("analysis_begin")));
        tracker.track(vo::events::nsAnalysisEnd.connect(note("analysis_end")));
    }

    // Somebody takes operating-point device values: the analyses build their extractors.
    void take_op_device_values() {
        tracker.track(vo::events::nsInit.device_values.connect(
            [](osprey::id const&, vo::output_id const&, vo::device_results*) {}));
    }

    // A transient whose collection takes every node voltage, started.
    vo::output_id start_transient_of_all_voltages() {
        ctl.create_analysis("transient")
            ->create_collection("")
            ->node_selectors.emplace(0, &all_voltages);
        vo::output_id const tran =
            ctl.register_analysis(task, "transient", "", voltaic::anal_id::evTran, &scope);
        ctl.start_analysis(task, tran, registry);
        return tran;
    }

    // That transient with its five voltage sources pointed at entries 1 to 5 of the solution:
    // one run, as a circuit numbered in the list's order has them (this one is not).
    vo::collection* start_transient_read_in_one_run(vo::output_id& tran) {
        tran = start_transient_of_all_voltages();
        vo::collection* c = ctl.get_collection(task, tran);
        EXPECT_EQ(c->voltages_run, vo::collection::run_of(c->requested_voltages))
            << "the start finds the list's run";
        for (std::size_t k = 0; k < c->requested_voltages.size(); ++k) {
            c->requested_voltages[k].index = 1 + k;
        }
        c->voltages_run = vo::collection::run_of(c->requested_voltages);
        return c;
    }

    osprey::id const task{"base"};
    vo::node_selector all_voltages{new vo::selector_all, vo::node_selector::csVoltage};
    vo::controller ctl;
    osprey::event::tracker tracker;
    std::vector<std::string> seen;
};

} // namespace

TEST_F(controller_fixture, identifiers_and_table_types_by_analysis_name) {
    struct row {
        char const* name;
        std::int32_t table_type;
        bool complex_results;
    };
    row const rows[] = {{"op", 0, false},
                        {"ac", 1, true},
                        {"xf", 1, true},
                        {"noise", 1, false},
                        {"transient", 0, false}};
    std::uint64_t serial = 0;
    for (row const& r : rows) {
        vo::output_id const oid =
            ctl.register_analysis(task, r.name, "", voltaic::anal_id::evNone, &scope);
        EXPECT_EQ(oid.serial, serial++) << r.name;
        vo::collection const* c = ctl.get_collection(task, oid);
        EXPECT_EQ(c->output_table_type, r.table_type) << r.name;
        EXPECT_EQ(c->complex_results, r.complex_results) << r.name;
        EXPECT_EQ(c->measurements.analysis_scope, &scope);
        EXPECT_EQ(c->measurements.circuit, circuit.get());
    }
    // The same serial with other texts is the same working collection.
    vo::output_id const retitled{1, "ac", "another", 0};
    EXPECT_EQ(ctl.get_collection(task, retitled), ctl.get_collection(task, {1, "ac", "", 0}));
    ctl.clear();
    EXPECT_EQ(ctl.register_analysis(task, "op", "", voltaic::anal_id::evNone, &scope).serial, 0U);
}

TEST_F(controller_fixture, titled_requests_join_the_general_ones) {
    vo::analysis* dc = ctl.create_analysis("dc");
    EXPECT_EQ(ctl.create_analysis("dc"), dc);
    dc->create_collection("")->analysis_output_requests.insert("general");
    dc->create_collection("t1")->analysis_output_requests.insert("titled");
    EXPECT_THROW(static_cast<void>(dc->get_collection("t2")), vo::invalid_collection);

    vo::collection const untitled = ctl.build_collection(task, {0, "dc", "", 1});
    vo::collection const titled = ctl.build_collection(task, {1, "dc", "t1", 1});
    EXPECT_EQ(untitled.analysis_output_requests, (std::set<std::string>{"general"}));
    EXPECT_EQ(titled.analysis_output_requests, (std::set<std::string>{"general", "titled"}));
}

// Requests filed under "all" (a PSpice .PROBE) serve every analysis, ahead of the analysis'
// own requests; before, only the analysis' name was looked up and such requests reached none.
TEST_F(controller_fixture, requests_for_all_analyses_come_first_in_every_analysis) {
    vo::variable_selector volts;
    volts.parameters = {"v"};
    vo::selector_match r1("r1");
    vo::selector_match r2("r2");
    vo::selector_match r3("r3");
    vo::device_selector everywhere(&r1, &volts);
    vo::device_selector titled_everywhere(&r3, &volts);
    vo::device_selector transient_only(&r2, &volts);
    vo::analysis* all = ctl.create_analysis(vo::controller::csAllAnalyses);
    all->create_collection("")->device_selectors.push_back(&everywhere);
    all->create_collection("t1")->device_selectors.push_back(&titled_everywhere);
    ctl.create_analysis("transient")
        ->create_collection("")
        ->device_selectors.push_back(&transient_only);

    using selectors = std::vector<vo::device_selector*>;
    EXPECT_EQ(ctl.build_collection(task, {0, "op", "", 4}).device_selectors,
              selectors{&everywhere});
    EXPECT_EQ(ctl.build_collection(task, {1, "transient", "", 7}).device_selectors,
              (selectors{&everywhere, &transient_only}));
    EXPECT_EQ(ctl.build_collection(task, {2, "transient", "t1", 7}).device_selectors,
              (selectors{&everywhere, &titled_everywhere, &transient_only}));
}

TEST_F(controller_fixture, a_second_report_must_have_the_same_settings) {
    granite::scope settings;
    settings.set_param("units", std::string("W"), false);
    voltaic_test::message_capture messages;
    EXPECT_TRUE(ctl.create_report("power", settings));
    EXPECT_TRUE(ctl.create_report("power", settings));
    EXPECT_EQ(ctl.status.state, 0);
    EXPECT_FALSE(ctl.create_report("power", granite::scope()));
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error OUTPUT-9 power"}));
    EXPECT_EQ(ctl.status.state, 3);
    EXPECT_EQ(ctl.status.code, 37);
    ASSERT_EQ(ctl.reports.size(), 1U);
    EXPECT_TRUE(ctl.reports.at("power")->scope == settings);
    // Every working collection gets its copy.
    vo::collection const* c = ctl.get_collection(task, {0, "op", "", 0});
    ASSERT_EQ(c->reports.count("power"), 1U);
    EXPECT_NE(c->reports.at("power"), ctl.reports.at("power"));
}

TEST_F(controller_fixture, start_and_stop_an_analysis) {
    record_events();
    take_op_device_values();
    vo::analysis* op = ctl.create_analysis("op");
    vo::variable_selector volts;
    volts.parameters = {"v"};
    vo::selector_match r1("r1");
    vo::device_selector request(&r1, &volts);
    op->create_collection("")->device_selectors.push_back(&request);

    vo::output_id const oid = ctl.register_analysis(task, "op", "", voltaic::anal_id::evOp, &scope);
    ctl.start_analysis(task, oid, registry);
    EXPECT_EQ(ctl.status.state, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"analysis_begin"}));
    EXPECT_EQ(ctl.output_devices, (std::vector<voltaic::devices::device*>{device("r1")}));
    EXPECT_EQ(ctl.init_output_devices.size(), 3U);
    EXPECT_TRUE(std::is_sorted(ctl.init_output_devices.begin(), ctl.init_output_devices.end()));
    vo::collection const* c = ctl.get_collection(task, oid);
    EXPECT_NE(c->measure_callbacks, nullptr);
    EXPECT_EQ(c->device_array.size(), 1U); // optimized

    ctl.stop_analysis(task, oid);
    EXPECT_EQ(seen, (std::vector<std::string>{"analysis_begin", "analysis_end"}));
    EXPECT_EQ(c->measure_callbacks, nullptr);
    // The extractors of the output are gone from every device.
    EXPECT_TRUE(device("r1")->extractors().get_extractors().empty());
    EXPECT_TRUE(device("r2")->init_extractors().get_extractors().empty());

    ctl.end_task(task);
    EXPECT_EQ(ctl.collections.count(task), 0U);
    EXPECT_EQ(ctl.task_circuits.count(task), 0U);
}

// The process's last task: its working collections stop following the output and close
// their reports as at any end of a task, but are handed back with their requests and measures
// instead of being freed.
TEST_F(controller_fixture, the_last_task_closes_its_outputs_and_hands_its_collections_back) {
    granite::scope settings;
    settings.set_param("units", std::string("W"), false);
    ASSERT_TRUE(ctl.create_report("power", settings));
    vo::output_id const tran = start_transient_of_all_voltages();
    vo::collection* c = ctl.get_collection(task, tran);
    ASSERT_NE(c->measure_callbacks, nullptr);
    ASSERT_EQ(c->reports.count("power"), 1U);

    std::shared_ptr<void> const kept = ctl.end_last_task(task);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(ctl.collections.count(task), 0U);
    EXPECT_EQ(ctl.task_circuits.count(task), 0U);
    EXPECT_EQ(ctl.task_scopes.count(task), 0U);
    auto const& held = *static_cast<vo::controller::collection_map const*>(kept.get());
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(&held.begin()->second, c) << "the collection itself, not a copy";
    EXPECT_EQ(c->measure_callbacks, nullptr);
    EXPECT_TRUE(c->reports.empty());
    EXPECT_EQ(c->age_report, nullptr);
    EXPECT_EQ(c->node_selectors.size(), 1U) << "the requests stay";
    EXPECT_EQ(ctl.reports.count("power"), 1U) << "the controller's own report stays";
    EXPECT_EQ(ctl.end_last_task(task), nullptr) << "a task without collections";
}

TEST_F(controller_fixture, a_failed_status_suppresses_the_output_start) {
    record_events();
    take_op_device_values();
    ctl.status = granite::status(2, 37);
    vo::output_id const oid = ctl.register_analysis(task, "dc", "", voltaic::anal_id::evDc, &scope);
    ctl.start_analysis(task, oid, registry);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(ctl.init_output_devices.size(), 3U); // the device lists are still prepared

    // A request that selects nothing ends the start too (state 2 with "punch_select" "error").
    vo::controller fresh;
    fresh.task_circuits[task] = circuit.get();
    vo::node_selector none(new vo::selector_match("nowhere"), vo::node_selector::csVoltage);
    fresh.create_analysis("dc")->create_collection("")->node_selectors.emplace(
        none.select->order_key(), &none);
    voltaic_test::message_capture messages;
    vo::output_id const second =
        fresh.register_analysis(task, "dc", "", voltaic::anal_id::evDc, &scope);
    fresh.start_analysis(task, second, registry);
    EXPECT_EQ(fresh.status.state, 2);
    EXPECT_TRUE(seen.empty());
}

TEST_F(controller_fixture, the_active_assertion_listing) {
    std::filesystem::path const path = std::filesystem::temp_directory_path() / "outp2_asserts.txt";
    std::filesystem::remove(path);
    osprey::options::instance().set_option_as<std::string>("cml::asserts_path", path.string());
    vo::output_id const oid =
        ctl.register_analysis(task, "tran", "t", voltaic::anal_id::evTran, &scope);
    ctl.start_analysis(task, oid, registry);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string const rule(79, '-');
    EXPECT_EQ(text.str(), rule + "\n Active Asserts for base - 0:tran:t\n" + rule + "\n\n");
    std::filesystem::remove(path);
}

// The statements' assertions are listed in name order when the listing is asked for, and a
// debug request selects them by name; without either the extraction makes the same assertions.
TEST_F(controller_fixture, the_active_assertion_listing_names_the_assertions_made) {
    vo::collection* c = ctl.create_analysis("tran")->create_collection("");
    for (char const* name : {"b2", "a1"}) {
        auto f = std::make_shared<vo::assert_factory>(name);
        f->statement_scope.set_param("expr", granite::expression("v(out)>2"), false);
        f->statement_scope.set_param("trigger_message", std::string("high"), false);
        c->assert_factories.push_back(f);
        registry.assert_names.insert(name);
    }
    registry.prepare_for_runtime();
    std::filesystem::path const path =
        std::filesystem::temp_directory_path() / "outp2_asserts_named.txt";
    std::string const rule(79, '-');
    struct row {
        bool listed;
        char const* debugged; // the debug request's name, or none
        std::set<std::string> flagged;
    };
    for (row const& r : std::vector<row>{{true, nullptr, {}},
                                         {false, nullptr, {}},
                                         {false, "A1", {"a1"}},
                                         {true, "b2", {"b2"}}}) {
        SCOPED_TRACE(std::string(r.listed ? "listed" : "not listed") + " " +
                     (r.debugged != nullptr ? r.debugged : "-"));
        std::filesystem::remove(path);
        osprey::options::instance().set_option_as<std::string>("cml::asserts_path",
                                                               r.listed ? path.string() : "");
        vo::controller fresh;
        fresh.task_circuits[task] = circuit.get();
        fresh.task_scopes[task] = &scope;
        vo::collection* requests = fresh.create_analysis("tran")->create_collection("");
        requests->merge(*c);
        std::unique_ptr<vo::measure_debug_selector> debug;
        if (r.debugged != nullptr) {
            debug =
                std::make_unique<vo::measure_debug_selector>(new vo::selector_match(r.debugged));
            requests->assert_debug_selectors.emplace(0, debug.get());
        }
        vo::output_id const oid =
            fresh.register_analysis(task, "tran", "t", voltaic::anal_id::evTran, &scope);
        fresh.start_analysis(task, oid, registry);
        EXPECT_EQ(fresh.status.state, 0);
        std::set<std::string> made;
        std::set<std::string> flagged;
        for (auto const& level : fresh.get_collection(task, oid)->measurements.get_levels()) {
            for (vo::measure const* m : level) {
                made.insert(m->get_name());
                if (m->debug_flag)
                    flagged.insert(m->get_name());
            }
        }
        EXPECT_EQ(made, (std::set<std::string>{"a1", "b2"}));
        EXPECT_EQ(flagged, r.flagged);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), r.listed ? rule + "\n Active Asserts for base - 0:tran:t\n" + rule +
                                             "\n  a1\n  b2\n\n"
                                       : "");
    }
    std::filesystem::remove(path);
}

TEST_F(controller_fixture, restart_data_goes_through_the_subscribers) {
    vo::output_id const oid =
        ctl.register_analysis(task, "tran", "", voltaic::anal_id::evTran, &scope);
    voltaic::save_restore store;
    EXPECT_TRUE(ctl.save_output_restart(task, oid, store));
    int others = 0;
    tracker.track(
        vo::events::nsSaveRestart.connect([](osprey::id const&, vo::output_id const&,
                                             voltaic::save_restore*, bool* ok) { *ok = false; }));
    tracker.track(
        vo::events::nsSaveRestart.connect([&others](osprey::id const&, vo::output_id const&,
                                                    voltaic::save_restore*, bool*) { ++others; }));
    EXPECT_FALSE(ctl.save_output_restart(task, oid, store));
    EXPECT_EQ(others, 1); // the others still run
    EXPECT_TRUE(ctl.restore_output_restart(task, oid, store));

    osprey::mem_info report;
    ctl.extract_mem_usage(report);
    EXPECT_GT(report.get_member("collection").size, 0U);
    EXPECT_GT(report.size, sizeof(vo::controller));
}

namespace {

// Every result event of one output, by name, in firing order (device events from workers are
// counted under a lock).
class event_log : public osprey::event::tracker {
public:
    event_log() {
        namespace ev = vo::events;
        auto two = [this](vo::event<osprey::id, vo::output_id> const& e) {
            std::string const n = e.name();
            track(e.connect([this, n](osprey::id const&, vo::output_id const&) { note(n); }));
        };
        two(ev::nsAnalysisBegin);
        two(ev::nsAnalysisEnd);
        two(ev::nsSweepPointEnd);
        two(ev::nsInit.results_end);
        track(ev::nsOpPointHeaders.connect(
            [this](osprey::id const&, vo::output_id const&, vo::header* h) {
                note("output::op_point_headers");
                op_columns = h->results.size();
                op_headers = h->results;
            }));
        track(ev::nsHeaders.connect([this](osprey::id const&, vo::output_id const&, vo::header* h) {
            note("output::headers");
            columns = h->results;
        }));
        track(ev::nsSweepPointBegin.connect(
            [this](osprey::id const&, vo::output_id const&, vo::sweep_point const*) {
                note("output::sweep_point_begin");
            }));
        track(ev::nsInit.results_begin.connect([this](osprey::id const&, vo::output_id const&,
                                                      vo::sweep_point const*,
                                                      std::string const& file) {
            note("output::init_results_begin");
            file_names.push_back(file);
        }));
        track(ev::nsTpunch.results_begin.connect(
            [this](osprey::id const&, vo::output_id const&, vo::sweep_point const*,
                   std::string const& file) { file_names.push_back(file); }));
        track(ev::nsInit.node_values.connect([this](osprey::id const&, vo::output_id const&,
                                                    vo::sweep_point const*, vo::node_results* r) {
            note("output::init_node_results");
            init_voltages = r->voltages;
            init_voltage_room = r->voltages.capacity();
        }));
        track(ev::nsInit.device_values.connect(
            [this](osprey::id const&, vo::output_id const&, vo::device_results*) {
                note("output::init_device_results");
            }));
        track(ev::nsNodeResults.connect(
            [this](osprey::id const&, vo::output_id const&, vo::node_results* r) {
                note("output::node_results");
                voltages = r->voltages;
                voltage_run = r->voltage_run;
                complex_voltages = r->complex_voltages;
                layouts.push_back(r->layout);
            }));
        track(ev::nsDeviceResults.connect(
            [this](osprey::id const&, vo::output_id const&, vo::device_results*) {
                note("output::device_results");
            }));
    }

    void note(std::string const& name) {
        std::lock_guard<std::mutex> lock(mutex);
        if (names.empty() || names.back() != name ||
            name.find("device_results") == std::string::npos) {
            names.push_back(name);
        }
        ++counts[name];
    }

    std::mutex mutex;
    std::vector<std::string> names;     // repeated device events folded into one entry
    std::vector<std::uint64_t> layouts; // the node records' layout stamps, in firing order
    std::map<std::string, int> counts;
    std::vector<vo::result_header> columns;
    std::size_t op_columns = 0;
    std::vector<vo::result_header> op_headers;
    std::vector<std::pair<vo::result_id, double>> voltages;
    double const* voltage_run = nullptr;
    std::vector<std::pair<vo::result_id, std::complex<double>>> complex_voltages;
    std::vector<std::pair<vo::result_id, double>> init_voltages;
    std::size_t init_voltage_room = 0; // the capacity the controller gave the values
    std::vector<std::string> file_names;
};

// A one-level solution with each node's voltage equal to its index plus one half.
voltaic::solver::results solution_of(gc::flattened const& circuit, std::uint64_t width = 1) {
    voltaic::solver::results r(1, width);
    r.size = circuit.get_nodes().get_num_nodes();
    r.allocate_solution_mem();
    for (std::uint64_t k = 0; k < r.size * width; ++k) {
        r.solutions[0][k] = static_cast<double>(k / width) + 0.5;
    }
    return r;
}

// One "op" output from start to end: its header, one point with the initial results (written
// to `file`) of solution_of(circuit) and, when `with_results`, the point's own results.
vo::output_id run_op_point(vo::controller& ctl, osprey::id const& task, vo::assertions& registry,
                           granite::scope& scope, gc::flattened const& circuit,
                           std::string const& file, bool with_results) {
    vo::output_id const oid = ctl.register_analysis(task, "op", "", voltaic::anal_id::evOp, &scope);
    ctl.start_analysis(task, oid, registry);
    vo::header h;
    h.id = oid;
    ctl.send_header(task, oid, h);
    voltaic::solver::results const r = solution_of(circuit);
    vo::sweep_point const point(oid, 0);
    ctl.start_sweep_point(task, oid, point);
    ctl.send_init_results(task, oid, point, r, file);
    if (with_results) {
        ctl.send_results(task, oid, point, r);
    }
    ctl.stop_sweep_point(task, oid);
    ctl.stop_analysis(task, oid);
    return oid;
}

} // namespace

TEST_F(controller_fixture, an_operating_point_fires_its_events_in_order) {
    vo::analysis* op = ctl.create_analysis("op");
    vo::variable_selector volts;
    volts.parameters = {"v"};
    vo::selector_all any;
    vo::device_selector request(&any, &volts);
    vo::node_selector out(new vo::selector_match("out"), vo::node_selector::csVoltage);
    op->create_collection("")->device_selectors.push_back(&request);
    op->create_collection("")->node_selectors.emplace(out.select->order_key(), &out);

    event_log log;
    vo::output_id const oid =
        run_op_point(ctl, task, registry, scope, *circuit, "divider.ic", true);

    EXPECT_EQ(log.names,
              (std::vector<std::string>{"output::analysis_begin", "output::op_point_headers",
                                        "output::headers", "output::sweep_point_begin",
                                        "output::init_results_begin", "output::init_node_results",
                                        "output::init_device_results", "output::init_results_end",
                                        "output::node_results", "output::device_results",
                                        "output::sweep_point_end", "output::analysis_end"}));
    EXPECT_EQ(log.counts["output::init_device_results"], 3); // one per device with "temp"
    EXPECT_EQ(log.counts["output::device_results"], 3);
    EXPECT_EQ(log.file_names, (std::vector<std::string>{"divider.ic"}));
    // Columns: the node, then per device its parameter.
    ASSERT_EQ(log.columns.size(), 4U);
    EXPECT_EQ(log.columns[0].name, "out");
    EXPECT_EQ(log.columns[0].units, "volts");
    EXPECT_EQ(log.columns[0].value_type, vo::evReal);
    std::set<std::string> instances;
    for (std::size_t k = 1; k < log.columns.size(); ++k) {
        EXPECT_EQ(log.columns[k].kind, vo::evDeviceParameter);
        EXPECT_EQ(log.columns[k].name, "v");
        instances.insert(log.columns[k].instance);
    }
    EXPECT_EQ(instances, (std::set<std::string>{"r1", "r2", "x1.r3"}));
    EXPECT_EQ(log.op_columns, circuit->get_nodes().get_num_nodes() - 1 + 3);
    std::uint64_t const out_index = circuit->get_nodes().find_node(id("out"))->get_index();
    ASSERT_EQ(log.voltages.size(), 1U);
    EXPECT_EQ(log.voltages[0].second, static_cast<double>(out_index) + 0.5);
    EXPECT_EQ(log.init_voltages.size(), circuit->get_nodes().get_num_nodes() - 1);
    EXPECT_EQ(ctl.last_point.id, oid);
}

TEST_F(controller_fixture, operating_point_nodes_are_listed_and_numbered_in_name_order) {
    // Nets made in an order other than their names' (their identity order follows where the
    // names were stored, which changes from run to run): the node-voltage files and the
    // writers' operating-point columns must not.
    add("r8", {{"zz", "a"}, {"0", "b"}, {"c9", "c"}});
    add("r9", {{"m2", "a"}, {"0", "b"}, {"b1", "c"}});
    static_cast<void>(circuit->get_devices().optimize_devices());
    circuit->get_devices().update_device_groups();

    event_log log;
    ctl.create_analysis("op")->create_collection("");
    run_op_point(ctl, task, registry, scope, *circuit, "names.ic", false);

    std::vector<std::string> names;
    for (vo::result_header const& column : log.op_headers) {
        if (column.kind == vo::evNodeVoltage) {
            names.push_back(column.name);
        }
    }
    // Every node but the ground, the devices' own among them, bytewise by name.
    EXPECT_EQ(names.size(), circuit->get_nodes().get_num_nodes() - 1);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << testing::PrintToString(names);
    for (char const* made_late : {"b1", "c9", "m2", "zz"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), made_late), names.end()) << made_late;
    }
    ASSERT_EQ(log.init_voltages.size(), names.size());
    // One block of the nodes' count, not one grown by doubling (whose last copies are the
    // large arrays of a big circuit's operating point).
    EXPECT_EQ(log.init_voltage_room, names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        // The values come in the columns' order, numbered in it.
        vo::result_id const& column = log.op_headers[k];
        EXPECT_EQ(log.init_voltages[k].first, column) << names[k];
        if (k > 0) {
            EXPECT_LT(static_cast<vo::result_id const&>(log.op_headers[k - 1]), column) << names[k];
        }
        std::uint64_t const index = circuit->get_nodes().find_node(id(names[k]))->get_index();
        EXPECT_EQ(log.init_voltages[k].second, static_cast<double>(index) + 0.5) << names[k];
    }
}

TEST_F(controller_fixture, without_a_listener_no_operating_point_device_values_are_extracted) {
    // The same analysis twice, once with somebody taking operating-point device values and
    // once without: the second builds no operating-point extractor and sends only node
    // columns in that header, but every column of the analysis keeps its serial.
    vo::variable_selector volts;
    volts.parameters = {"v"};
    vo::selector_all any;
    vo::device_selector request(&any, &volts);
    vo::node_selector out(new vo::selector_match("out"), vo::node_selector::csVoltage);
    struct observed {
        std::vector<vo::result_header> columns;
        std::vector<vo::result_header> op_columns;
        bool op_extractor = false;
    };
    auto run_op = [&](vo::controller& c, bool listen) {
        c.task_circuits[task] = circuit.get();
        c.task_scopes[task] = &scope;
        vo::collection* requests = c.create_analysis("op")->create_collection("");
        requests->device_selectors.push_back(&request);
        requests->node_selectors.emplace(out.select->order_key(), &out);
        observed got;
        osprey::event::tracker headers;
        headers.track(
            vo::events::nsHeaders.connect([&got](osprey::id const&, vo::output_id const&,
                                                 vo::header* h) { got.columns = h->results; }));
        headers.track(vo::events::nsOpPointHeaders.connect(
            [&got](osprey::id const&, vo::output_id const&, vo::header* h) {
                got.op_columns = h->results;
            }));
        if (listen) {
            headers.track(vo::events::nsInit.device_values.connect(
                [](osprey::id const&, vo::output_id const&, vo::device_results*) {}));
        }
        vo::output_id const oid =
            c.register_analysis(task, "op", "", voltaic::anal_id::evOp, &scope);
        c.start_analysis(task, oid, registry);
        vo::header h;
        h.id = oid;
        c.send_header(task, oid, h);
        got.op_extractor = device("r1")->init_extractors().cache_extractor(oid) != nullptr;
        c.stop_analysis(task, oid);
        return got;
    };
    observed const with = run_op(ctl, true);
    vo::controller quiet;
    observed const without = run_op(quiet, false);

    EXPECT_TRUE(with.op_extractor);
    EXPECT_FALSE(without.op_extractor);
    std::size_t const nodes = circuit->get_nodes().get_num_nodes() - 1;
    EXPECT_EQ(with.op_columns.size(), nodes + 3);
    ASSERT_EQ(without.op_columns.size(), nodes);
    for (std::size_t k = 0; k < nodes; ++k) {
        EXPECT_EQ(without.op_columns[k].kind, vo::evNodeVoltage);
        EXPECT_EQ(without.op_columns[k].serial, with.op_columns[k].serial) << k;
    }
    ASSERT_EQ(with.columns.size(), 4U);
    ASSERT_EQ(without.columns.size(), with.columns.size());
    for (std::size_t k = 0; k < with.columns.size(); ++k) {
        SCOPED_TRACE(with.columns[k].name + " of " + with.columns[k].instance);
        EXPECT_EQ(without.columns[k].serial, with.columns[k].serial);
        EXPECT_EQ(without.columns[k].sub, with.columns[k].sub);
        EXPECT_EQ(without.columns[k].instance, with.columns[k].instance);
    }
}

TEST_F(controller_fixture, without_a_listener_no_operating_point_node_records_are_kept) {
    // The operating-point node records serve only the operating-point header and node values:
    // whoever listens to either keeps them; without anybody the nodes take their serials but
    // no record, and the analysis' own columns keep their serials.
    vo::node_selector out(new vo::selector_match("out"), vo::node_selector::csVoltage);
    enum class listener { none, op_header, init_values, tpunch_values };
    struct observed {
        std::size_t records = 0;
        std::vector<vo::result_header> columns;
    };
    auto run_op = [&](listener who) {
        vo::controller c;
        c.task_circuits[task] = circuit.get();
        c.task_scopes[task] = &scope;
        c.create_analysis("op")->create_collection("")->node_selectors.emplace(
            out.select->order_key(), &out);
        observed got;
        osprey::event::tracker listening;
        listening.track(
            vo::events::nsHeaders.connect([&got](osprey::id const&, vo::output_id const&,
                                                 vo::header* h) { got.columns = h->results; }));
        auto const values = [](osprey::id const&, vo::output_id const&, vo::sweep_point const*,
                               vo::node_results*) {};
        if (who == listener::op_header) {
            listening.track(vo::events::nsOpPointHeaders.connect(
                [](osprey::id const&, vo::output_id const&, vo::header*) {}));
        } else if (who == listener::init_values) {
            listening.track(vo::events::nsInit.node_values.connect(values));
        } else if (who == listener::tpunch_values) {
            listening.track(vo::events::nsTpunch.node_values.connect(values));
        }
        vo::output_id const oid =
            c.register_analysis(task, "op", "", voltaic::anal_id::evOp, &scope);
        c.start_analysis(task, oid, registry);
        got.records = c.get_collection(task, oid)->init_voltage_node_array.size();
        vo::header h;
        h.id = oid;
        c.send_header(task, oid, h);
        c.stop_analysis(task, oid);
        return got;
    };
    std::size_t const nodes = circuit->get_nodes().get_num_nodes() - 1;
    observed const kept = run_op(listener::op_header);
    ASSERT_EQ(kept.columns.size(), 1U);
    struct row {
        listener who;
        std::size_t records;
    };
    for (row const r : {row{listener::op_header, nodes}, row{listener::init_values, nodes},
                        row{listener::tpunch_values, nodes}, row{listener::none, 0}}) {
        SCOPED_TRACE(static_cast<int>(r.who));
        observed const got = run_op(r.who);
        EXPECT_EQ(got.records, r.records);
        ASSERT_EQ(got.columns.size(), kept.columns.size());
        EXPECT_EQ(got.columns[0].serial, kept.columns[0].serial);
        EXPECT_EQ(got.columns[0].serial, nodes + 1)
            << "the node voltage follows the operating-point serials";
    }
}

// Device names interned against their name order ("b2" before "a1") order the devices the
// other way by identity, as allocation may from one run to the next: both headers still list
// them by name, the order their result serials are numbered in.
TEST_F(controller_fixture, headers_list_devices_in_name_order_whatever_their_identity_order) {
    circuit = std::make_unique<gc::flattened>();
    circuit->add_subcircuit("", gc::subcircuit());
    add("b2", {{"mid", "a"}, {"0", "b"}, {"out", "c"}});
    add("a1", {{"a", "a"}, {"b", "b"}, {"mid", "c"}});
    static_cast<void>(circuit->get_devices().optimize_devices());
    circuit->get_devices().update_device_groups();
    ctl.task_circuits[task] = circuit.get();
    ASSERT_TRUE(device_id("b2") < device_id("a1"))
        << "the case needs identity order against name order";

    take_op_device_values();
    vo::variable_selector volts;
    volts.parameters = {"v"};
    vo::selector_all any;
    vo::device_selector request(&any, &volts);
    ctl.create_analysis("op")->create_collection("")->device_selectors.push_back(&request);
    auto instances = [](vo::header const& h) {
        std::vector<std::string> names;
        for (vo::result_header const& r : h.results) {
            if (!r.instance.empty() && (names.empty() || names.back() != r.instance)) {
                names.push_back(r.instance);
            }
        }
        return names;
    };
    std::vector<std::string> columns;
    std::vector<std::string> op_columns;
    tracker.track(vo::events::nsHeaders.connect(
        [&](osprey::id const&, vo::output_id const&, vo::header* h) { columns = instances(*h); }));
    tracker.track(
        vo::events::nsOpPointHeaders.connect([&](osprey::id const&, vo::output_id const&,
                                                 vo::header* h) { op_columns = instances(*h); }));
    vo::output_id const oid = ctl.register_analysis(task, "op", "", voltaic::anal_id::evOp, &scope);
    ctl.start_analysis(task, oid, registry);
    vo::header h;
    h.id = oid;
    ctl.send_header(task, oid, h);
    ctl.stop_analysis(task, oid);

    std::vector<std::string> const by_name{"a1", "b2"};
    EXPECT_EQ(columns, by_name);
    EXPECT_EQ(op_columns, by_name);
}

TEST_F(controller_fixture, small_signal_values_are_complex_and_projections_come_first) {
    vo::node_selector all(new vo::selector_all,
                          vo::node_selector::csVoltage | vo::node_selector::csProjection);
    ctl.create_analysis("ac")->create_collection("")->node_selectors.emplace(0, &all);
    ctl.create_analysis("transient")->create_collection("")->node_selectors.emplace(0, &all);

    event_log log;
    vo::output_id const ac = ctl.register_analysis(task, "ac", "", voltaic::anal_id::evAc, &scope);
    ctl.start_analysis(task, ac, registry);
    voltaic::solver::results const complex_solution = solution_of(*circuit, 2);
    ctl.send_projection_results(task, ac, vo::sweep_point(ac, 1), complex_solution);
    EXPECT_EQ(log.counts["output::node_results"], 0);
    ctl.send_results(task, ac, vo::sweep_point(ac, 1), complex_solution);
    EXPECT_TRUE(log.voltages.empty());
    ASSERT_EQ(log.complex_voltages.size(), 5U);
    EXPECT_EQ(log.complex_voltages[0].second.real(), log.complex_voltages[0].second.imag());
    ctl.stop_analysis(task, ac);

    vo::output_id const tran =
        ctl.register_analysis(task, "transient", "", voltaic::anal_id::evTran, &scope);
    ctl.start_analysis(task, tran, registry);
    voltaic::solver::results real_solution = solution_of(*circuit);
    std::vector<double> projected(real_solution.size, -1.0);
    ctl.projection_values = projected.data();
    vo::sweep_point point(tran, 1);
    point.is_time_point = true;
    log.counts.clear();
    auto const ids_of = [](auto const& values) {
        std::vector<vo::result_id> ids;
        for (auto const& [id, value] : values) {
            ids.push_back(id);
        }
        return ids;
    };
    ctl.send_projection_results(task, tran, point, real_solution);
    ASSERT_EQ(log.voltages.size(), 5U);
    EXPECT_EQ(log.voltages[0].second, -1.0);
    std::vector<vo::result_id> const projection_ids = ids_of(log.voltages);
    ctl.send_results(task, tran, point, real_solution);
    EXPECT_EQ(log.counts["output::node_results"], 2);
    // The record of the node values is reused from event to event: each carries its own
    // point's values, never the projections or the values of the point before.
    ASSERT_EQ(log.voltages.size(), 5U);
    std::vector<vo::result_id> const first_ids = ids_of(log.voltages);
    EXPECT_NE(first_ids, projection_ids) << "the nodes' own results, not the projections'";
    std::vector<double> first_values;
    for (auto const& [id, value] : log.voltages) {
        EXPECT_EQ(value - std::floor(value), 0.5) << "a solution value, not a projection";
        first_values.push_back(value);
    }
    for (std::uint64_t k = 0; k < real_solution.size; ++k) {
        real_solution.solutions[0][k] *= -2.0;
    }
    ctl.send_results(task, tran, point, real_solution);
    EXPECT_EQ(ids_of(log.voltages), first_ids);
    for (std::size_t k = 0; k < log.voltages.size(); ++k) {
        EXPECT_EQ(log.voltages[k].second, -2.0 * first_values[k]);
    }
    // Layout stamps (ac values, transient projections, two transient points): the two points
    // share one; the complex values and the projections, in the same record, carry others.
    ASSERT_EQ(log.layouts.size(), 4U);
    EXPECT_NE(log.layouts[0], 0U);
    EXPECT_NE(log.layouts[1], 0U);
    EXPECT_NE(log.layouts[1], log.layouts[0]);
    EXPECT_NE(log.layouts[2], log.layouts[1]);
    EXPECT_EQ(log.layouts[3], log.layouts[2]);
    // Back to the projections after two points: their stamp, identifiers and values again.
    ctl.send_projection_results(task, tran, point, real_solution);
    EXPECT_EQ(log.layouts.back(), log.layouts[1]);
    EXPECT_EQ(ids_of(log.voltages), projection_ids);
    EXPECT_EQ(log.voltages[0].second, -1.0);
    ctl.send_results(task, tran, point, real_solution);
    EXPECT_EQ(log.layouts.back(), log.layouts[2]);
    EXPECT_EQ(ids_of(log.voltages), first_ids);
    ctl.send_tpunch_results(task, tran, point, real_solution);
    EXPECT_EQ(log.file_names.back(), "/dev/null");
    ctl.stop_analysis(task, tran);
}

// A measure reading a node takes each point's value from the controller itself, not from the
// result event: with nobody listening, its cell follows the solution (also at projected
// points, which carry the nodes' own solution for the measures) while no node value is
// gathered.
TEST_F(controller_fixture, a_measure_reading_a_node_takes_each_point_without_a_listener) {
    ctl.create_analysis("transient")->create_collection("");
    vo::output_id const tran =
        ctl.register_analysis(task, "transient", "", voltaic::anal_id::evTran, &scope);
    vo::collection* c = ctl.get_collection(task, tran);
    c->measurements.circuit = circuit.get();
    granite::expression_value* out = c->measurements.get_node_voltage_storage("out");
    ASSERT_NE(out, nullptr);
    ctl.start_analysis(task, tran, registry);
    ASSERT_EQ(ctl.get_collection(task, tran), c);
    EXPECT_FALSE(vo::events::nsNodeResults.has_subscribers());
    voltaic::solver::results r = solution_of(*circuit);
    std::uint64_t const index = circuit->get_nodes().find_node(id("out"))->get_index();
    vo::sweep_point point(tran, 1);
    point.is_time_point = true;
    for (double const v : {2.5, -1.25, 0.0}) {
        r.solutions[0][index] = v;
        ctl.send_results(task, tran, point, r);
        EXPECT_EQ(out->get_double(), v);
        EXPECT_TRUE(c->point_nodes.voltages.empty()) << "nothing gathered";
    }
    std::vector<double> projected(r.size, -1.0);
    ctl.projection_values = projected.data();
    r.solutions[0][index] = 7.5;
    ctl.send_projection_results(task, tran, point, r);
    EXPECT_EQ(out->get_double(), 7.5);
    ctl.projection_values = nullptr;
    ctl.stop_analysis(task, tran);
}

// A list of sources is one run when source k reads index first + k; anything else (a gap, a
// step back, a repeated index, no source) is none.
TEST(collection_runs, only_consecutive_indices_make_a_run) {
    auto of = [](std::vector<std::uint64_t> const& indices) {
        std::vector<vo::collection::value_source> sources;
        for (std::uint64_t i : indices) {
            sources.push_back({vo::result_id(i + 1, 1), i});
        }
        return vo::collection::run_of(sources);
    };
    EXPECT_EQ(of({}), -1);
    EXPECT_EQ(of({0}), 0);
    EXPECT_EQ(of({7}), 7);
    EXPECT_EQ(of({1, 2, 3, 4}), 1);
    EXPECT_EQ(of({1, 2, 4}), -1);
    EXPECT_EQ(of({2, 1}), -1);
    EXPECT_EQ(of({3, 3}), -1);
    EXPECT_EQ(of({0, 1, 2, 3, 5}), -1);
}

// A point's node values read in one run are those read source by source, bit for bit and under
// the same identifiers, and each is the solution entry of its source; the record shows where
// the run lies in the solution. A list that is no run reads source by source and shows none.
TEST_F(controller_fixture, node_values_in_one_run_equal_those_by_source) {
    voltaic::solver::results r = solution_of(*circuit);
    ASSERT_GE(r.size, 6U);
    vo::output_id tran;
    vo::collection* c = start_transient_read_in_one_run(tran);
    ASSERT_EQ(c->requested_voltages.size(), 5U);
    ASSERT_EQ(c->voltages_run, 1);
    vo::sweep_point point(tran, 1);
    point.is_time_point = true;
    for (std::uint64_t k = 0; k < r.size; ++k) {
        // Values no arithmetic makes twice: -0, a subnormal, not-a-number bits.
        double const values[] = {1.0 / 3.0, -0.0, 4.9e-324,
                                 std::bit_cast<double>(0x7ff8dead0000beefULL), -2.5e300};
        r.solutions[0][k] = values[k % 5] * (k < 5 ? 1.0 : -1.0);
    }
    // The values, and where the record says they lie in the solution as one run.
    double const* run_in_solution = nullptr;
    auto send = [&] {
        event_log log;
        ctl.send_results(task, tran, point, r);
        run_in_solution = log.voltage_run;
        return log.voltages;
    };
    // The first point writes the identifiers too; the points after it only the values.
    send();
    auto const in_run = send();
    EXPECT_EQ(run_in_solution, r.solutions[0] + 1);
    std::int64_t const run = c->voltages_run;
    c->voltages_run = -1;
    auto const by_source = send();
    EXPECT_EQ(run_in_solution, nullptr);
    c->voltages_run = run;
    ASSERT_EQ(in_run.size(), 5U);
    ASSERT_EQ(by_source.size(), 5U);
    for (std::size_t k = 0; k < in_run.size(); ++k) {
        vo::collection::value_source const& s = c->requested_voltages[k];
        EXPECT_EQ(s.index, static_cast<std::uint64_t>(run) + k);
        EXPECT_EQ(in_run[k].first, s.id);
        EXPECT_EQ(by_source[k].first, s.id);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(in_run[k].second),
                  std::bit_cast<std::uint64_t>(r.solutions[0][s.index]));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(in_run[k].second),
                  std::bit_cast<std::uint64_t>(by_source[k].second));
    }
    // Sources in another order are no run: each value is still its source's entry.
    std::swap(c->requested_voltages[0].index, c->requested_voltages[3].index);
    c->voltages_run = vo::collection::run_of(c->requested_voltages);
    ASSERT_EQ(c->voltages_run, -1);
    auto const swapped = send();
    EXPECT_EQ(run_in_solution, nullptr);
    ASSERT_EQ(swapped.size(), 5U);
    for (std::size_t k = 0; k < swapped.size(); ++k) {
        vo::collection::value_source const& s = c->requested_voltages[k];
        EXPECT_EQ(swapped[k].first, s.id);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(swapped[k].second),
                  std::bit_cast<std::uint64_t>(r.solutions[0][s.index]));
    }
    ctl.stop_analysis(task, tran);
}

namespace {

// A listener that reads a point's real values through voltage(k) and declares so while
// connected, as the repository output does; it also keeps what the pairs hold.
class run_reading_log : public osprey::event::tracker {
public:
    run_reading_log() {
        track(vo::events::nsNodeResults.connect(
            [this](osprey::id const&, vo::output_id const&, vo::node_results* r) {
                pairs = r->voltages;
                read.clear();
                for (std::size_t k = 0; k < r->voltages.size(); ++k) {
                    read.push_back(r->voltage(k));
                }
            }));
        reader.emplace();
    }
    run_reading_log(run_reading_log const&) = delete;
    run_reading_log& operator=(run_reading_log const&) = delete;
    ~run_reading_log() override {
        reader.reset();
        disconnect_all();
    }

    std::optional<vo::node_results::run_reader> reader;
    std::vector<std::pair<vo::result_id, double>> pairs;
    std::vector<double> read;
};

} // namespace

// While every listener reads the values through the run, the pairs keep their identifiers and
// skip the values; each listener still reads every value of its point bit for bit. A listener
// of the pairs connected later (or a reader that withdraws its declaration) gets them filled.
TEST_F(controller_fixture, node_pairs_are_filled_for_every_listener_that_reads_them) {
    vo::output_id tran;
    vo::collection* c = start_transient_read_in_one_run(tran);
    ASSERT_EQ(c->requested_voltages.size(), 5U);
    ASSERT_EQ(c->voltages_run, 1);
    voltaic::solver::results r = solution_of(*circuit);
    ASSERT_GE(r.size, 6U);
    vo::sweep_point point(tran, 1);
    point.is_time_point = true;
    auto const fill = [&r](double shift) {
        for (std::uint64_t k = 0; k < r.size; ++k) {
            r.solutions[0][k] = -7.0 * static_cast<double>(k + 1) - shift;
        }
    };
    auto const expect_point = [&](std::vector<double> const& read) {
        ASSERT_EQ(read.size(), 5U);
        for (std::size_t k = 0; k < read.size(); ++k) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(read[k]),
                      std::bit_cast<std::uint64_t>(r.solutions[0][1 + k]));
        }
    };
    auto const expect_pairs = [&](std::vector<std::pair<vo::result_id, double>> const& pairs,
                                  bool with_values) {
        ASSERT_EQ(pairs.size(), 5U);
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            EXPECT_EQ(pairs[k].first, c->requested_voltages[k].id);
            if (with_values) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(pairs[k].second),
                          std::bit_cast<std::uint64_t>(r.solutions[0][1 + k]));
            }
        }
    };
    run_reading_log runs;
    fill(0.0);
    ctl.send_results(task, tran, point, r); // the first point writes identifiers and values
    expect_point(runs.read);
    expect_pairs(runs.pairs, true);
    fill(1.0);
    ctl.send_results(task, tran, point, r);
    expect_point(runs.read);
    expect_pairs(runs.pairs, false);
    EXPECT_EQ(runs.pairs[0].second, -7.0 * 2.0) << "the pairs kept the first point's values";
    {
        event_log pairs_log; // connected later, reads the pairs
        fill(2.0);
        ctl.send_results(task, tran, point, r);
        expect_pairs(pairs_log.voltages, true);
        expect_point(runs.read);
    }
    fill(3.0);
    ctl.send_results(task, tran, point, r);
    expect_point(runs.read);
    EXPECT_EQ(runs.pairs[0].second, -7.0 * 2.0 - 2.0) << "skipped again when it left";
    // Without its declaration the listener counts as one that reads the pairs.
    runs.reader.reset();
    fill(4.0);
    ctl.send_results(task, tran, point, r);
    expect_point(runs.read);
    expect_pairs(runs.pairs, true);
    ctl.stop_analysis(task, tran);
}

// With nobody listening to the node results (and no measure reading a node), a point gathers
// none of its node values, while the point record still carries the point's results: the vavo
// table reads the solution there. A listener connected later gets every value of its point
// under its identifier, also after points that gathered nothing in between.
TEST_F(controller_fixture, node_values_are_gathered_only_for_a_listener) {
    vo::output_id const tran = start_transient_of_all_voltages();
    ASSERT_FALSE(vo::events::nsNodeResults.has_subscribers()) << "no measure reads a node";
    vo::collection const* c = ctl.get_collection(task, tran);
    ASSERT_EQ(c->requested_voltages.size(), 5U);
    voltaic::solver::results r = solution_of(*circuit);
    vo::sweep_point point(tran, 1);
    point.is_time_point = true;
    auto const fill = [&r](double shift) {
        for (std::uint64_t k = 0; k < r.size; ++k) {
            r.solutions[0][k] = -3.0 * static_cast<double>(k + 1) - shift;
        }
    };
    ctl.send_results(task, tran, point, r);
    EXPECT_EQ(c->point_nodes.results, &r);
    EXPECT_TRUE(c->point_nodes.voltages.empty()) << "nothing gathered";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            event_log log;
            fill(round);
            ctl.send_results(task, tran, point, r);
            ASSERT_EQ(log.voltages.size(), 5U);
            for (std::size_t k = 0; k < log.voltages.size(); ++k) {
                vo::collection::value_source const& s = c->requested_voltages[k];
                EXPECT_EQ(log.voltages[k].first, s.id);
                EXPECT_EQ(log.voltages[k].second, -3.0 * static_cast<double>(s.index + 1) - round);
            }
        }
        // The listener is gone: a point in between gathers nothing and sends nothing.
        fill(100.0);
        ctl.send_results(task, tran, point, r);
        EXPECT_EQ(c->point_nodes.results, &r);
    }
    ctl.stop_analysis(task, tran);
}
