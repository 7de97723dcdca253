// The expression measure in a collection's store: its value cell before the first point, its
// column identifiers, the values it files and the quiet form without output.
#include "voltaic/measures/measure_expr.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/header.h"
#include "voltaic/output_control/collection.h"

#include <granite/params/expression_value.h>

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <memory>
#include <string>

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
