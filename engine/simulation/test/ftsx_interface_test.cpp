// The FTSX interface: answers, option setting, sweep keys and reading swept signals back in
// the interface's own order of sweep combinations.
#include "voltaic/simulation/ftsx/interface.h"

#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/simulation/simulation_impl/analysis.h"

#include "osprey/options.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <gtest/gtest.h>

namespace {

namespace ev = voltaic::output::events;
using voltaic::output::output_id;
using voltaic::output::result_id;

// Exercises the interface on hand-fired result events in place of a real analysis. publish() sends
// the events, the interface collects them as signals, and get_dc or get_tran reads them back. A DC
// read joins two sources that must agree: the keys that populate_sweep_order() derives from the
// request, and the sweep values that came with each published point. Failures come back as a text
// and a false flag in the answer pair, not as exceptions.
osprey::id const csRun("ftsx_interface_run");
output_id const csStream(1, "dc", "", 1);

// Builds a sweep over an explicit list, stored as a count and one parameter per value, numbered
// from one. The values {10, 20} become np = 2, point_1 = 10 and point_2 = 20; an empty list gives
// np = 0 and no point parameters.
voltaic::simulation_impl::sweep points(std::string const& name, std::vector<double> const& values) {
    voltaic::simulation_impl::sweep s(name);
    s.set_param("type", std::string("points"), false);
    s.set_param("np", static_cast<int>(values.size()), false);
    for (std::size_t i = 0; i < values.size(); ++i)
        s.set_param("point_" + std::to_string(i + 1), values[i], false);
    return s;
}

// One analysis with the node "out", its points fired in the order given.
void publish(std::vector<std::pair<std::vector<double>, double>> const& points_and_values) {
    voltaic::output::header h;
    voltaic::output::result_header column;
    // Serial and sub together identify the column and must equal the result_id(1, 1) used for the
    // voltages below, since that id is the only link between a value and the name "out".
    column.serial = 1;
    column.sub = 1;
    column.kind = voltaic::output::evNodeVoltage;
    column.name = "out";
    h.results = {column};
    voltaic_test::stdout_capture quiet;
    // The order matters: the begin event discards earlier results, the header names the columns,
    // and each sweep point has to precede the values that belong to it.
    ev::nsAnalysisBegin.fire(csRun, csStream);
    ev::nsHeaders.fire(csRun, csStream, &h);
    for (auto const& [sweep_values, v] : points_and_values) {
        voltaic::output::sweep_point p;
        for (double x : sweep_values)
            p.values.push_back({"x", "", "", x});
        ev::nsSweepPointBegin.fire(csRun, csStream,
                                   static_cast<voltaic::output::sweep_point const*>(&p));
        voltaic::output::node_results n;
        n.voltages.emplace_back(result_id(1, 1), v);
        ev::nsNodeResults.fire(csRun, csStream, &n);
    }
}

class ftsx_interface_test : public testing::Test {
protected:
    voltaic_test::option_guard options;
    voltaic::ftsx::interface ftsx { "ftsx", "lib" };
};

TEST_F(ftsx_interface_test, run_is_not_offered_here) {
    voltaic_test::stdout_capture out;
    EXPECT_EQ(ftsx.run(), 1);
    EXPECT_EQ(out.text(), "\nFTSX: Not supported on this platform\n");
}

TEST_F(ftsx_interface_test, get_node_number_always_fails_and_leaves_the_number) {
    // An arbitrary starting value, so that any write to the output argument would show.
    std::uint64_t number = 77;
    EXPECT_EQ(ftsx.get_node_number("out", number),
              (voltaic::ftsx::interface::answer{
                  "** ERROR ** unsupported function get_node_number()", false}));
    EXPECT_EQ(number, 77U);
}

TEST_F(ftsx_interface_test, set_option_registers_new_options_and_refuses_other_types) {
    auto& registry = osprey::options::instance();
    // An unknown name is registered with the type of the value, here double. The option below
    // already exists as an integer, so a double is refused and the 3 stays.
    EXPECT_TRUE(ftsx.set_option("ftsx_test_new_option", 2.5).second);
    EXPECT_EQ(registry.get_option_as<double>("ftsx_test_new_option"), 2.5);
    registry.set_option_as<std::int32_t>("ftsx_test_integer", 3);
    EXPECT_FALSE(ftsx.set_option("ftsx_test_integer", 2.5).second);
    EXPECT_EQ(registry.get_option_as<std::int32_t>("ftsx_test_integer"), 3);
}

// A primary sweep of three values and an extra sweep of two: six keys, the primary slowest.
TEST_F(ftsx_interface_test, keys_run_through_every_combination_primary_slowest) {
    voltaic::simulation_impl::analysis request("dc");
    // Each key is the value of every sweep followed by a slash, in the order of this list, so v1 =
    // 1 with vdd = 20 gives "1/20/". The last sweep changes fastest.
    request.sweeps = {points("v1", {1.0, 2.0, 3.0}), points("vdd", {10.0, 20.0})};
    ftsx.populate_sweep_order(request);
    EXPECT_EQ(ftsx.get_keys(),
              (std::vector<std::string>{"1/10/", "1/20/", "2/10/", "2/20/", "3/10/", "3/20/"}));
    request.sweeps = {points("v1", {}), points("vdd", {1.0})};
    // A repeated call replaces the earlier order; otherwise the six keys from above would still be
    // there.
    ftsx.populate_sweep_order(request);
    EXPECT_TRUE(ftsx.get_keys().empty()); // a sweep without points has no combination
}

// Whatever order the engine published the points in, get_dc follows the keys; a second call
// appends.
TEST_F(ftsx_interface_test, get_dc_follows_the_keys_and_appends) {
    voltaic::simulation_impl::analysis request("dc");
    request.sweeps = {points("v1", {1.0, 2.0, 3.0}), points("vdd", {10.0, 20.0})};
    ftsx.populate_sweep_order(request);
    // Published with the extra sweep outermost: value = 100 v1 + vdd.
    std::vector<std::pair<std::vector<double>, double>> published;
    // Fires the points as 110, 210, 310, 120, 220, 320, which differs from the key order 110, 120,
    // 210, 220, 310, 320. Returning values simply as they arrived would therefore fail the
    // comparison.
    for (double vdd : {10.0, 20.0})
        for (double v1 : {1.0, 2.0, 3.0})
            published.push_back({{v1, vdd}, 100 * v1 + vdd});
    publish(published);

    std::vector<double> values;
    EXPECT_EQ(ftsx.get_dc("v(out)", values), (voltaic::ftsx::interface::answer{"", true}));
    std::vector<double> const once{110, 120, 210, 220, 310, 320};
    EXPECT_EQ(values, once);
    EXPECT_TRUE(ftsx.get_dc("v(out)", values).second);
    ASSERT_EQ(values.size(), 12U);
    // The second half repeats the first, which shows that a caller who wants only fresh values has
    // to clear the vector between calls.
    EXPECT_EQ(std::vector<double>(values.begin() + 6, values.end()), once);

    std::vector<double> none;
    EXPECT_EQ(
        ftsx.get_dc("v(nowhere)", none),
        (voltaic::ftsx::interface::answer{"** ERROR ** Invalid output signal: v(nowhere)", false}));
    // An unknown signal is refused before anything is appended.
    EXPECT_TRUE(none.empty());
}

TEST_F(ftsx_interface_test, a_key_without_its_point_stops_the_extraction) {
    voltaic::simulation_impl::analysis request("dc");
    request.sweeps = {points("v1", {1.0, 2.0, 3.0})};
    ftsx.populate_sweep_order(request);
    // The request asks for 1, 2 and 3, but the point at 2 is left out. The read takes 5 for key
    // "1/", finds nothing for "2/" and stops, so the 7 is not reached.
    publish({{{1.0}, 5.0}, {{3.0}, 7.0}});
    std::vector<double> values;
    EXPECT_EQ(ftsx.get_dc("v(out)", values),
              (voltaic::ftsx::interface::answer{"Unable to match up sweep values on extraction.",
                                                false}));
    EXPECT_EQ(values, (std::vector<double>{5.0})); // what came before the missing key stays
}

TEST_F(ftsx_interface_test, get_tran_replaces_both_vectors) {
    publish({{{0.0}, 1.0}, {{1e-9}, 2.0}});
    // Stale entries that must vanish: unlike get_dc, this call overwrites its vectors. It also
    // needs no populate_sweep_order(), as the times are the sweep values in the order they were
    // published.
    std::vector<double> times{9.0};
    std::vector<double> values{9.0};
    EXPECT_TRUE(ftsx.get_tran("v(out)", times, values).second);
    EXPECT_EQ(times, (std::vector<double>{0.0, 1e-9}));
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0}));
}

// A missing file: the parse task refuses it and the answer carries the collected messages.
TEST_F(ftsx_interface_test, a_netlist_that_cannot_be_loaded_answers_false) {
    auto const [text, ok] = ftsx.load_netlist("/nonexistent/ftsx_netlist.vlt");
    EXPECT_FALSE(ok);
}

} // namespace
