// The expression measure in a collection's store: its value cell before the first point, its
// column identifiers, the values it files and the quiet form without output; many of them in
// dependency levels evaluated on one thread and on eight.
#include "voltaic/measures/measure_expr.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output_control/collection.h"

#include "voltaic_test/capture.h"

#include <granite/params/expression_value.h>
#include <osprey/event/tracker.h>

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <tbb/global_control.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vo = voltaic::output;

namespace {

vo::sweep_point point_at(double t) {
    vo::sweep_point p(vo::output_id(), 1);
    p.values[0].value = t;
    return p;
}

vo::measure_expr* expression(std::string const& name, char const* text) {
    auto* m = new vo::measure_expr(name);
    m->expression.set_expstr(text);
    return m;
}

} // namespace

TEST(measure_expr, the_cell_holds_the_value_from_resolution_on_and_columns_are_numbered) {
    vo::collection owner;
    vo::measurements& store = owner.measurements;
    auto* m = expression("e1", "2*3.5");
    store.save_measure(m);
    EXPECT_NE(m->get_result_id().serial, 0U) << "numbered by the collection";
    ASSERT_NE(m->result_cell, nullptr);
    EXPECT_EQ(m->result_cell, store.get_measure_storage("e1")) << "the cell of its own name";
    EXPECT_EQ(m->result_cell->get_double(), 7.0) << "evaluated once at resolution";
    ASSERT_FALSE(store.build_measure_dependencies().failed());

    m->result_cell->set_double(0.0);
    EXPECT_EQ(m->evaluate(point_at(1e-3)).state, 0);
    EXPECT_EQ(m->result_cell->get_double(), 7.0) << "evaluated again at a point";

    // Each header request opens a new column; values go under the latest.
    vo::header first;
    vo::header second;
    osprey::id const run("expr_run");
    m->get_headers(first, run);
    m->get_headers(second, run);
    ASSERT_EQ(first.results.size(), 1U);
    ASSERT_EQ(second.results.size(), 1U);
    auto const& column = second.results.front();
    EXPECT_EQ(column.name, "e1");
    EXPECT_EQ(column.units, "EXPR VALUE");
    EXPECT_EQ(column.kind, vo::evMeasureWaveform);
    EXPECT_EQ(column.value_type, vo::evReal);
    EXPECT_EQ(boost::any_cast<std::string>(column.attributes.at("assert_type")), "measure");
    EXPECT_EQ(column.serial, m->get_result_id().serial);
    EXPECT_EQ(column.sub, first.results.front().sub + 1);
    EXPECT_EQ(m->run_id, run);
    vo::measure_values values;
    m->get_values(values);
    ASSERT_EQ(values.real_values.size(), 1U);
    EXPECT_EQ(values.real_values.begin()->first, vo::result_id(column.serial, column.sub));
    EXPECT_EQ(values.real_values.begin()->second, 7.0);

    // A copy shares the cell until its own storage is resolved.
    std::unique_ptr<vo::measure> copy(m->copy());
    auto& c = dynamic_cast<vo::measure_expr&>(*copy);
    EXPECT_EQ(c.result_cell, m->result_cell);
    EXPECT_EQ(c.expression.get_text(), "2*3.5");
}

TEST(measure_expr, without_output_no_column_and_no_value_yet_the_cell_is_written) {
    vo::collection owner;
    auto* m = expression("quiet", "1+1");
    m->output_flag = false;
    owner.measurements.save_measure(m);
    m->result_cell->set_double(-1.0);
    EXPECT_EQ(m->evaluate(point_at(0.0)).state, 0);
    EXPECT_EQ(m->result_cell->get_double(), 2.0);
    vo::header h;
    m->get_headers(h, osprey::id("quiet_run"));
    EXPECT_TRUE(h.results.empty());
    vo::measure_values values;
    m->get_values(values);
    EXPECT_TRUE(values.real_values.empty());
    EXPECT_TRUE(values.complex_values.empty());
}

namespace {

// Ten levels of a hundred expression measures over a cell written at every point: e0_j reads
// it, e<k>_j reads two measures of level k-1. The values of every measure at every point and
// the number of per-point records, with the evaluating threads limited to `threads` and
// levels split into tasks of `chunk` measures.
struct level_run {
    std::vector<double> values;
    std::map<std::string, int> records;
};

level_run run_levels(int threads, std::size_t chunk) {
    constexpr int csLevels = 10;
    constexpr int csWidth = 100;
    constexpr int csPoints = 20;
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(threads));
    std::size_t const kept_chunk = vo::measurements::csSerialLevelSize;
    vo::measurements::csSerialLevelSize = chunk;
    level_run out;
    {
        vo::collection owner;
        vo::measurements& store = owner.measurements;
        granite::expression_value* input = store.get_measure_storage("input");
        auto name = [](int level, int j) {
            return "e" + std::to_string(level) + "_" + std::to_string(j % csWidth);
        };
        std::vector<vo::measure_expr*> made;
        for (int level = 0; level < csLevels; ++level) {
            for (int j = 0; j < csWidth; ++j) {
                std::string const text =
                    level == 0
                        ? "meas(input)*" + std::to_string(j + 1) + "+1/" + std::to_string(j + 3)
                        : "meas(" + name(level - 1, j) + ")*0.75+sqrt(abs(meas(" +
                              name(level - 1, j + 7) + ")))";
                made.push_back(expression(name(level, j), text.c_str()));
                store.save_measure(made.back());
            }
        }
        {
            voltaic_test::message_capture quiet({"vlt/warning"}); // "input" is no measure
            EXPECT_FALSE(store.build_measure_dependencies().failed());
        }
        // "input" has a vertex of its own and no measure: its level stays empty.
        std::vector<std::size_t> sizes;
        for (auto const& level : store.get_levels())
            if (!level.empty())
                sizes.push_back(level.size());
        EXPECT_EQ(sizes, std::vector<std::size_t>(csLevels, csWidth));
        std::mutex lock;
        osprey::event::tracker tracker;
        tracker.track(vo::events::nsMeasureResults.connect(
            [&](osprey::id, vo::output_id const&, vo::measure_results* r) {
                std::lock_guard g(lock);
                ++out.records[r->name];
            }));
        osprey::id const run("levels_run");
        vo::output_id const oid{1, "transient", "", voltaic::anal_id::evTran};
        for (int k = 0; k < csPoints; ++k) {
            vo::sweep_point p(oid, 1);
            p.values[0] = {"time", "seconds", "", 1e-6 * k};
            input->set_double(std::sin(0.3 * k) + 0.1 * k);
            EXPECT_EQ(store.evaluate_measures(run, oid, p).state, 0);
            for (auto const* m : made)
                out.values.push_back(m->result_cell->get_double());
        }
    }
    vo::measurements::csSerialLevelSize = kept_chunk;
    return out;
}

} // namespace

// Each level waits for the one below, so a measure reads its inputs of the same point whatever
// thread evaluates it: one thread and eight, serial levels and levels in tasks of 8, give the
// same values to the bit and one record per measure and point.
TEST(measure_expr, a_thousand_measures_in_ten_levels_give_the_same_values_on_any_thread_count) {
    level_run const serial = run_levels(1, 256);
    ASSERT_EQ(serial.values.size(), 20U * 1000U);
    ASSERT_EQ(serial.records.size(), 1000U);
    for (auto const& [name, count] : serial.records)
        EXPECT_EQ(count, 20) << name;
    // The last level moves with the input: the measures are not constants.
    EXPECT_NE(serial.values[999], serial.values[19 * 1000 + 999]);
    for (auto [threads, chunk] : {std::pair{1, 8}, std::pair{8, 8}, std::pair{8, 256}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, tasks of " + std::to_string(chunk));
        level_run const other = run_levels(threads, chunk);
        EXPECT_EQ(other.records, serial.records);
        ASSERT_EQ(other.values.size(), serial.values.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < serial.values.size(); ++i)
            differing += std::memcmp(&other.values[i], &serial.values[i], sizeof(double)) != 0;
        EXPECT_EQ(differing, 0U);
    }
}
