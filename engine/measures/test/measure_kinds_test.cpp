// The basic measure kinds made by the factory from statement parameters and fed sampled
// signals: extrema, averages, integrals, window edges and evaluations, each against the
// closed form of its samples, with windows from fixed-time triggers.
#include "voltaic/measures/measure_factory.h"
#include "voltaic/measures/measure_func.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output_control/collection.h"

#include "kind_run.h"
#include "voltaic_test/capture.h"

#include <granite/params/expression_value.h>
#include <granite/params/scope.h>

#include <osprey/event/tracker.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace kinds_test;

namespace {

double ramp10(double x) {
    return 10 * x;
}

} // namespace

// One statement per row over the ramp y = 10 x at x = 0, 1, ..., 4: the window edges are
// interpolated on the straight segments, so every value is exact.
TEST(measure_kinds, results_over_a_ramp_with_and_without_windows) {
    struct row {
        char const* function;
        std::vector<std::pair<char const*, double>> numbers;
        double expected;
        char const* why;
    };
    std::vector<row> const rows{
        {"max", {}, 40, "the last point"},
        {"min", {}, 0, "the first point"},
        {"pp", {}, 40, "from 0 to 40"},
        {"absmax", {}, 40, "as max for a positive signal"},
        {"max", {{"trigger_off_at", 2.5}}, 25, "the end edge interpolated, later points out"},
        {"min", {{"trigger_on_at", 1.5}}, 15, "the start edge interpolated"},
        {"pp", {{"trigger_on_at", 0.5}, {"trigger_off_at", 3.5}}, 30, "35 - 5"},
        {"avg", {}, 20, "the mean of a ramp over [0, 4]"},
        {"avg", {{"trigger_on_at", 1}, {"trigger_off_at", 2}}, 15, "mean over [1, 2]"},
        {"avg", {{"trigger_on_at", 1.5}, {"trigger_off_at", 2.5}}, 20, "edges between points"},
        {"area", {}, 80, "integral of 10x over [0, 4]"},
        {"area", {{"trigger_on_at", 1.5}, {"trigger_off_at", 2.5}}, 20, "over [1.5, 2.5]"},
        {"duration", {{"trigger_on_at", 1}, {"trigger_off_at", 3}}, 2, "from 1 to 3"},
        {"duration", {{"trigger_on_at", 1}}, 3, "an open window ends at the last point"},
        {"duration", {}, 4, "no trigger: the whole sweep"},
        {"sweep_val", {{"trigger_on_at", 2.5}}, 2.5, "the start trigger's time"},
        {"slope", {{"trigger_on_at", 2.5}}, 10, "between the points around the start"},
        {"slope", {}, 0, "a window open at the first point"},
        {"eval", {{"trigger_on_at", 2.5}}, 25, "interpolated at the start"},
        {"eval", {{"trigger_on_at", 3}}, 30, "a start at a point takes its value"},
    };
    auto const ramp = samples(0, 4, 4, ramp10);
    for (row const& r : rows) {
        SCOPED_TRACE(std::string(r.function) + ": " + r.why);
        result_listener heard;
        kind_run k(r.function, r.numbers);
        if (k.m == nullptr)
            continue;
        (void)k.feed(ramp);
        (void)k.finish();
        EXPECT_EQ(heard.counts["m"], 1);
        EXPECT_EQ(heard.kinds["m"], std::string("measure_") + r.function);
        ASSERT_EQ(heard.values.count("m"), 1U);
        EXPECT_NEAR(heard.values["m"], r.expected, 1e-12 * (1 + std::abs(r.expected)));
    }
}

// The trapezoid mean square of 10x at 0..4 with h = 1: (sum of (y_i^2 + y_{i+1}^2)/2) / 4.
TEST(measure_kinds, rms_is_the_root_of_the_trapezoid_mean_square) {
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += (100.0 * i * i + 100.0 * (i + 1) * (i + 1)) / 2;
    result_listener heard;
    kind_run k("rms", {});
    // Without a signal of the statement the samples stand for the squared signal.
    auto square = [](double x) { return 100 * x * x; };
    (void)k.feed(samples(0, 4, 4, square));
    EXPECT_NEAR(k.finish(), std::sqrt(sum / 4), 1e-12);
    EXPECT_NEAR(heard.values["m"], std::sqrt(sum / 4), 1e-12);
}

// The running kinds publish their value at every point: for y = x at 0, 0.5 and 1 the time
// average reads 0, 0.25 and 0.5 and the integral 0, 0.125 and 0.5.
TEST(measure_kinds, running_values_of_timeavg_and_integ) {
    auto identity = [](double x) { return x; };
    auto const pts = samples(0, 1, 2, identity);
    kind_run avg("timeavg", {});
    EXPECT_EQ(avg.feed(pts), (std::vector<double>{0, 0.25, 0.5}));
    kind_run integ("integ", {});
    EXPECT_EQ(integ.feed(pts), (std::vector<double>{0, 0.125, 0.5}));
    // Each is a column of its own, filed under its identifier.
    vo::header h;
    integ.m->get_headers(h, osprey::id("kinds_run"));
    ASSERT_EQ(h.results.size(), 1U);
    EXPECT_EQ(h.results[0].units, "integral");
    vo::measure_values values;
    integ.m->get_values(values);
    EXPECT_EQ(values.real_values.at(integ.m->get_result_id()), 0.5);
    // The reporting kinds keep their cell until the end: avg and area add no column.
    kind_run area("area", {});
    EXPECT_EQ(area.feed(pts), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(area.finish(), 0.5);
    vo::header none;
    area.m->get_headers(none, osprey::id("kinds_run"));
    EXPECT_TRUE(none.results.empty());
}

// A sweep that does not start at 0 without a start trigger: the window begins at the first
// point, so a divider's 0.75 x from 1 to 5 integrates to 0.75 (25 - 1)/2 = 9 and averages 2.25.
TEST(measure_kinds, a_window_without_start_trigger_begins_at_the_first_point) {
    auto divider = [](double x) { return 0.75 * x; };
    auto const pts = samples(1, 5, 4, divider);
    kind_run integ("integ", {});
    EXPECT_NEAR(integ.feed(pts).back(), 9.0, 1e-12);
    kind_run avg("avg", {});
    (void)avg.feed(pts);
    EXPECT_NEAR(avg.finish(), 2.25, 1e-12);
    kind_run duration("duration", {});
    (void)duration.feed(pts);
    EXPECT_NEAR(duration.finish(), 4.0, 1e-12);
}

// A sine of amplitude 2 around 0.5 sampled at its peaks and zeros over two periods.
TEST(measure_kinds, extrema_of_a_sine) {
    auto sine = [](double x) { return 0.5 + 2 * std::sin(2 * std::numbers::pi * x); };
    auto const pts = samples(0, 2, 8, sine);
    struct row {
        char const* function;
        double expected;
    };
    for (row const& r : {row{"max", 2.5}, row{"min", -1.5}, row{"pp", 4.0}, row{"absmax", 2.5}}) {
        SCOPED_TRACE(r.function);
        kind_run k(r.function, {});
        (void)k.feed(pts);
        EXPECT_NEAR(k.finish(), r.expected, 1e-12);
    }
    // A window open at the first point takes that point's own value.
    kind_run first("eval", {});
    (void)first.feed({{0, 5}, {1, 6}});
    EXPECT_EQ(first.finish(), 5.0);
    // absmax of a signal swinging from +1 to -3.
    kind_run k("absmax", {});
    (void)k.feed({{0, 1}, {1, -3}, {2, 0}});
    EXPECT_EQ(k.finish(), 3.0);
}

// A start trigger that never fires: the kinds with one result report the measure untriggered
// and send nothing.
TEST(measure_kinds, a_window_that_never_opens_sends_no_result) {
    for (char const* function : {"max", "avg", "area", "duration", "sweep_val", "eval"}) {
        SCOPED_TRACE(function);
        result_listener heard;
        voltaic_test::stdout_capture out;
        kind_run k(function, {{"trigger_on_at", 10}});
        (void)k.feed(samples(0, 4, 4, ramp10));
        (void)k.finish();
        EXPECT_EQ(heard.counts["m"], 0);
    }
}

// The complex value of an AC signal, interpolated in both parts at the start.
TEST(measure_kinds, eval_of_a_complex_signal) {
    result_listener heard;
    kind_run k("eval", {{"trigger_on_at", 1.5}});
    k.feed_complex({{0, {0, 0}}, {1, {1, -2}}, {2, {3, -4}}});
    (void)k.finish();
    ASSERT_EQ(heard.complex_values.count("m"), 1U);
    EXPECT_EQ(heard.complex_values["m"], std::complex<double>(2, -3));
}

// Between its window's edges a kind whose window has no trigger and whose signal is one plain
// variable reads the variable's cell itself instead of the general dispatch; with a start
// trigger at the first point the same measure takes the general dispatch. Both give the same
// running cell at every point and the same result, to the bit, over an irregular signal.
TEST(measure_kinds, the_plain_point_path_and_the_general_dispatch_agree_to_the_bit) {
    for (char const* function :
         {"max", "min", "absmax", "avg", "timeavg", "rms", "integ", "area"}) {
        SCOPED_TRACE(function);
        vo::collection owner;
        vo::measurements& store = owner.measurements;
        granite::expression_value* source = store.get_measure_storage("src");
        std::vector<vo::measure_func*> made;
        for (bool triggered : {false, true}) {
            std::string const name = triggered ? "general" : "plain";
            vo::measure_factory f(name);
            f.parameters.set_param("function", std::string(function), false);
            f.parameters.set_param("args_sig", std::string("meas(src)"), false);
            if (triggered)
                f.parameters.set_param("trigger_on_at", 0.0, false);
            auto* m = dynamic_cast<vo::measure_func*>(f.create_measure(
                name, vo::measure_scope(vo::measure_scope::evTop, ""), granite::scope()));
            ASSERT_NE(m, nullptr);
            m->set_result_id({7, 0});
            store.save_measure(m);
            made.push_back(m);
        }
        {
            voltaic_test::message_capture quiet({"vlt/warning"}); // "src" is no measure
            ASSERT_FALSE(store.build_measure_dependencies().failed());
        }
        ASSERT_NE(made[0]->signal_source, nullptr) << "one plain variable, rms's too";
        EXPECT_TRUE(made[0]->open_to_last_point);
        EXPECT_FALSE(made[1]->open_to_last_point);
        auto const* plain = store.get_measure_storage("plain");
        auto const* general = store.get_measure_storage("general");
        vo::sweep_point last = point_at(0.0);
        for (int k = 0; k < 200; ++k) {
            double const x = 1e-6 * k + 3e-8 * std::sin(7.0 * k);
            source->set_double(std::sin(0.37 * k) * std::exp(-0.01 * k) - 0.2);
            last = point_at(x);
            for (auto* m : made)
                ASSERT_EQ(m->evaluate(last).state, 0);
            double const a = plain->get_double();
            double const b = general->get_double();
            ASSERT_EQ(std::memcmp(&a, &b, sizeof(double)), 0) << "point " << k;
        }
        result_listener heard;
        for (auto* m : made)
            ASSERT_EQ(m->finalize(last).state, 0);
        // timeavg and integ publish their running value only, the others one final result.
        ASSERT_EQ(heard.values.count("plain"), heard.values.count("general"));
        if (heard.values.count("plain") != 0) {
            double const a = heard.values.at("plain");
            double const b = heard.values.at("general");
            EXPECT_EQ(std::memcmp(&a, &b, sizeof(double)), 0);
        }
    }
}

namespace {

// A per-point record as a subscriber receives it: the point's index, the measure and the bits
// of every cell, in the order of firing.
using heard_records = std::vector<std::pair<int, std::string>>;

std::string record_text(vo::measure_results const& r) {
    std::string text = r.name + " (" + r.type_text + ")";
    auto const bits = [](double v) {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof(b));
        return std::to_string(b);
    };
    for (auto const& [id, v] : r.values.real_values)
        text += " " + std::to_string(id.serial) + "." + std::to_string(id.sub) + "=" + bits(v);
    for (auto const& [id, v] : r.values.complex_values)
        text += " " + std::to_string(id.serial) + "." + std::to_string(id.sub) + "=" +
                bits(v.real()) + "," + bits(v.imag());
    return text;
}

// Switches the store's batched states on or off for one run.
class batching {
public:
    explicit batching(bool on) : was_(vo::measurements::csBatchLevels) {
        vo::measurements::csBatchLevels = on;
    }
    batching(batching const&) = delete;
    batching& operator=(batching const&) = delete;
    ~batching() { vo::measurements::csBatchLevels = was_; }

private:
    bool was_;
};

// What a run of the plain kinds' store gave: every measure's cell at every point, the records
// fired, the final results (bits and counts) and the most measures held in batched states.
struct plain_run {
    std::vector<std::vector<std::uint64_t>> cells;
    heard_records records;
    std::map<std::string, std::pair<std::uint64_t, int>> finals;
    std::size_t batched = 0;
};

std::vector<std::string> plain_names() {
    std::vector<std::string> names;
    for (char const* function : {"max", "min", "absmax", "avg", "timeavg", "rms", "integ", "area"})
        for (char const* prefix : {"", "reader_"})
            for (char const* way : {"_plain", "_general"})
                names.push_back(std::string(prefix) + function + way);
    return names;
}

// Each kind twice, one plain and one whose window opens by a trigger at 0 (so it takes its own
// way at every point), a reader of each in the next level and a point at which the signal's
// cell holds no real number; a record subscriber attached at the points from..to-1.
plain_run run_plain_store(bool batched, int records_from, int records_to) {
    batching ways(batched);
    plain_run out;
    vo::collection owner;
    vo::measurements& store = owner.measurements;
    granite::expression_value* source = store.get_measure_storage("src");
    std::uint64_t serial = 7;
    auto make = [&](std::string const& name, char const* function, std::string const& sig,
                    bool triggered) {
        vo::measure_factory f(name);
        f.parameters.set_param("function", std::string(function), false);
        f.parameters.set_param("args_sig", sig, false);
        if (triggered)
            f.parameters.set_param("trigger_on_at", 0.0, false);
        auto* m = f.create_measure(name, vo::measure_scope(vo::measure_scope::evTop, ""),
                                   granite::scope());
        EXPECT_NE(m, nullptr) << name;
        if (m == nullptr)
            return;
        m->set_result_id({serial++, 1});
        store.save_measure(m);
    };
    for (char const* function :
         {"max", "min", "absmax", "avg", "timeavg", "rms", "integ", "area"}) {
        for (bool triggered : {false, true}) {
            std::string const name = std::string(function) + (triggered ? "_general" : "_plain");
            make(name, function, "meas(src)", triggered);
            make("reader_" + name, "max", "meas(" + name + ")", true);
        }
    }
    {
        voltaic_test::message_capture quiet({"vlt/warning"}); // "src" is no measure
        EXPECT_FALSE(store.build_measure_dependencies().failed());
    }
    osprey::id const run("kinds_store_run");
    vo::output_id const oid(1, "transient", "", voltaic::anal_id::evTran);
    vo::sweep_point last = point_at(0.0);
    for (int k = 0; k < 300; ++k) {
        double const x = 1e-6 * k + 3e-8 * std::sin(7.0 * k);
        if (k == 77)
            source->set_complex({0.5, 0.25});
        else
            source->set_double(std::sin(0.37 * k) * std::exp(-0.01 * k) - 0.2);
        last = point_at(x);
        last.id = oid;
        osprey::event::tracker records;
        if (k >= records_from && k < records_to)
            records.track(vo::events::nsMeasureResults.connect(
                [&out, k](osprey::id, vo::output_id const&, vo::measure_results* r) {
                    out.records.emplace_back(k, record_text(*r));
                }));
        EXPECT_FALSE(store.evaluate_measures(run, oid, last).failed()) << k;
        out.batched = std::max(out.batched, store.batched_measures());
        std::vector<std::uint64_t> row;
        for (auto const& name : plain_names()) {
            double const v = store.get_measure_storage(name)->get_double();
            std::uint64_t b = 0;
            std::memcpy(&b, &v, sizeof(b));
            row.push_back(b);
        }
        out.cells.push_back(std::move(row));
    }
    result_listener heard;
    EXPECT_FALSE(store.finalize_measures(run).failed());
    for (auto const& name : plain_names()) {
        std::uint64_t b = 0;
        if (heard.values.count(name) != 0) {
            double const v = heard.values.at(name);
            std::memcpy(&b, &v, sizeof(b));
        }
        out.finals[name] = {b, heard.counts[name]};
    }
    return out;
}

} // namespace

// Through the store, the plain measures of a level advance together from states of their own,
// with per-point records published or not: every cell the store holds at every point, every
// record (cell by cell, in the same order) and every final result agree to the bit with the
// run in which every measure evaluates itself.
TEST(measure_kinds, the_store_s_plain_states_and_the_measures_own_evaluation_agree_to_the_bit) {
    auto const own = run_plain_store(false, 0, 300);
    EXPECT_EQ(own.batched, 0U);
    ASSERT_FALSE(own.records.empty());
    // timeavg and integ publish their running value at every point, readers included.
    EXPECT_EQ(std::count_if(own.records.begin(), own.records.end(),
                            [](auto const& r) { return r.first == 200; }),
              4);
    EXPECT_EQ(own.finals.at("rms_plain").second, 1);
    EXPECT_EQ(own.finals.at("area_plain").second, 1);
    // The plain measures and the first-level readers of plain kinds end in states.
    for (auto const& [from, to] : {std::pair{0, 300}, std::pair{0, 0}, std::pair{150, 160}}) {
        SCOPED_TRACE("records at points " + std::to_string(from) + " to " + std::to_string(to));
        auto const batched = run_plain_store(true, from, to);
        EXPECT_GE(batched.batched, 8U);
        EXPECT_EQ(batched.finals, own.finals);
        for (std::size_t k = 0; k < own.cells.size(); ++k)
            ASSERT_EQ(batched.cells[k], own.cells[k]) << "point " << k;
        heard_records expected;
        for (auto const& r : own.records)
            if (r.first >= from && r.first < to)
                expected.push_back(r);
        EXPECT_EQ(batched.records, expected);
    }
    // Within the run the plain measures and those that take their own way agree as well.
    auto const names = plain_names();
    for (std::size_t i = 0; i + 1 < names.size(); i += 2)
        EXPECT_EQ(own.finals.at(names[i]), own.finals.at(names[i + 1])) << names[i];
}

namespace {

// One statement: its function and its parameters, numbers and texts.
struct edge_statement {
    char const* name;
    char const* function;
    std::vector<std::pair<char const*, double>> numbers;
    std::vector<std::pair<char const*, char const*>> texts;
};

// The final results of the statements over a damped wave on "src" (with one point at which its
// cell holds a complex number), with a per-point record subscriber attached at every point or
// at none: by name, the value's bits and the number of results; and the records heard.
struct edge_run {
    std::map<std::string, std::pair<std::uint64_t, int>> finals;
    heard_records records;
    std::size_t batched = 0; // the most measures held in batched states after a point
};

edge_run run_edges(std::vector<edge_statement> const& statements, bool batched, bool records) {
    batching ways(batched);
    edge_run out;
    vo::collection owner;
    vo::measurements& store = owner.measurements;
    granite::expression_value* source = store.get_measure_storage("src");
    for (auto const& st : statements) {
        vo::measure_factory f(st.name);
        f.parameters.set_param("function", std::string(st.function), false);
        for (auto const& [key, value] : st.numbers)
            f.parameters.set_param(key, value, false);
        for (auto const& [key, value] : st.texts)
            f.parameters.set_param(key, std::string(value), false);
        auto* m = f.create_measure(st.name, vo::measure_scope(vo::measure_scope::evTop, ""),
                                   granite::scope());
        EXPECT_NE(m, nullptr) << st.name;
        if (m == nullptr)
            return {};
        m->set_result_id({7 + out.finals.size(), 1});
        out.finals[st.name] = {0, 0};
        store.save_measure(m);
    }
    {
        voltaic_test::message_capture quiet({"vlt/warning"}); // "src" is no measure
        EXPECT_FALSE(store.build_measure_dependencies().failed());
    }
    osprey::id const run("kinds_edges_run");
    vo::output_id const oid(1, "transient", "", voltaic::anal_id::evTran);
    osprey::event::tracker tracker;
    int k = 0;
    if (records)
        tracker.track(vo::events::nsMeasureResults.connect(
            [&out, &k](osprey::id, vo::output_id const&, vo::measure_results* r) {
                out.records.emplace_back(k, record_text(*r));
            }));
    vo::sweep_point last = point_at(0.0);
    for (k = 0; k < 400; ++k) {
        if (k == 133)
            source->set_complex({0.5, 0.25});
        else
            source->set_double(std::sin(0.05 * k) * std::exp(-0.004 * k));
        last = point_at(1e-6 * k);
        last.id = oid;
        EXPECT_FALSE(store.evaluate_measures(run, oid, last).failed());
        out.batched = std::max(out.batched, store.batched_measures());
    }
    result_listener heard;
    {
        voltaic_test::message_capture quiet({"vlt/stdout_string"}); // untriggered lines
        EXPECT_FALSE(store.finalize_measures(run).failed());
    }
    for (auto const& st : statements) {
        std::uint64_t bits = 0;
        if (heard.values.count(st.name) != 0) {
            double const v = heard.values.at(st.name);
            std::memcpy(&bits, &v, sizeof(bits));
        }
        out.finals[st.name] = {bits, heard.counts[st.name]};
    }
    return out;
}

// Edges whose trigger waits for a crossing, evals whose time is ahead, and a timeavg and an
// integ whose windows open at a crossing or a time.
std::vector<edge_statement> waiting_edge_statements() {
    return {
        {"d_rise",
         "duration",
         {{"trigger_on_val", 0.2}, {"trigger_off_val", 0.6}},
         {{"trigger_on_sig", "meas(src)"},
          {"trigger_on_event", "rise"},
          {"trigger_off_sig", "meas(src)"},
          {"trigger_off_event", "rise"}}},
        {"d_fall2",
         "duration",
         {{"trigger_on_val", 0.1}, {"trigger_on_count", 2}, {"trigger_off_val", -0.3}},
         {{"trigger_on_sig", "meas(src)"},
          {"trigger_on_event", "fall"},
          {"trigger_off_sig", "meas(src)"},
          {"trigger_off_event", "fall"}}},
        {"d_cross",
         "duration",
         {{"trigger_on_val", 0.0}, {"trigger_on_td", 1e-4}},
         {{"trigger_on_sig", "meas(src)"}}},
        {"d_never",
         "duration",
         {{"trigger_on_val", 5.0}},
         {{"trigger_on_sig", "meas(src)"}, {"trigger_on_event", "rise"}}},
        {"s_thresholds",
         "sweep_val",
         {{"trigger_on_sig_h", 0.4}, {"trigger_on_sig_l", -0.4}, {"trigger_on_count", 3}},
         {{"trigger_on_sig", "meas(src)"}, {"trigger_on_event", "cross"}}},
        {"s_rise3",
         "sweep_val",
         {{"trigger_on_val", -0.25}, {"trigger_on_count", 3}},
         {{"trigger_on_sig", "meas(src)"}, {"trigger_on_event", "rise"}}},
        {"e_at", "eval", {{"trigger_on_at", 1.234e-4}}, {{"args_sig", "meas(src)"}}},
        {"e_past_complex", "eval", {{"trigger_on_at", 1.335e-4}}, {{"args_sig", "meas(src)"}}},
        {"e_never", "eval", {{"trigger_on_at", 1.0}}, {{"args_sig", "meas(src)"}}},
        {"t_rise",
         "timeavg",
         {{"trigger_on_val", 0.3}},
         {{"args_sig", "meas(src)"},
          {"trigger_on_sig", "meas(src)"},
          {"trigger_on_event", "rise"}}},
        {"i_closed",
         "integ",
         {{"trigger_on_at", 5e-5}, {"trigger_off_at", 1.5e-4}},
         {{"args_sig", "meas(src)"}}},
    };
}

// The statements named, in the table's order.
std::vector<edge_statement> waiting_edges_named(std::initializer_list<std::string_view> names) {
    std::vector<edge_statement> picked;
    for (edge_statement const& s : waiting_edge_statements())
        if (std::find(names.begin(), names.end(), s.name) != names.end())
            picked.push_back(s);
    return picked;
}

// The statements batched in the store, with records published at every point and without,
// give the results and records of their own evaluation; that evaluation's run.
edge_run expect_batched_as_own(std::vector<edge_statement> const& statements) {
    auto own = run_edges(statements, false, true);
    for (bool records : {true, false}) {
        SCOPED_TRACE(records ? "records" : "no records");
        auto const batched = run_edges(statements, true, records);
        EXPECT_EQ(own.finals, batched.finals);
        if (records) {
            EXPECT_EQ(own.records, batched.records);
        }
    }
    return own;
}

} // namespace

// Durations and sweep values whose trigger waits for a crossing, and evals whose time is ahead:
// while nothing happens the store moves the trigger on from a state of its own; the results
// and the records (with records published at every point, and without) are those of the
// measures' own evaluation. A timeavg and an integ whose windows open at a crossing and a
// finished one publish beside them.
TEST(measure_kinds, waiting_edges_in_the_store_agree_with_their_own_evaluation_to_the_bit) {
    auto const own = expect_batched_as_own(waiting_edge_statements());
    // The waiting edges and the evals whose time is ahead are held in states while they wait:
    // seven of them at once.
    EXPECT_GE(run_edges(waiting_edge_statements(), true, false).batched, 7U);
    ASSERT_FALSE(own.records.empty());
    // timeavg and integ publish their running value in the records only.
    for (auto const& [name, result] : own.finals)
        EXPECT_EQ(result.second,
                  name[0] == 't' || name[0] == 'i' || name == "d_never" || name == "e_never" ? 0
                                                                                             : 1)
            << name;
    for (char const* name : {"t_rise ", "i_closed "})
        EXPECT_TRUE(std::any_of(own.records.begin(), own.records.end(), [&](auto const& r) {
            return r.second.rfind(name, 0) == 0;
        })) << name;
}

// A level of edges alone has no measure on its own way until a trigger fires: the edge that
// stops waiting then still joins the measures that evaluate themselves, and its window closes
// as in its own evaluation.
TEST(measure_kinds, edges_alone_in_a_level_leave_their_states_as_their_triggers_fire) {
    auto const own = expect_batched_as_own(waiting_edges_named({"d_rise", "d_fall2", "s_rise3"}));
    ASSERT_EQ(own.finals.size(), 3u);
    for (auto const& [name, result] : own.finals)
        EXPECT_EQ(result.second, 1) << name;
}
