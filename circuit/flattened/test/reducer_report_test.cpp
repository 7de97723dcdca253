/*
 * Checks the printed form of a hand-filled report, line by line and without running the reducer,
 * and the values and switches that the standard settings deliver through the configuration
 * interface.
 */
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/reducer/config.h"
#include "granite/circuit/flattened/reducer/report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using granite::circuit::id;
namespace reducer = granite::circuit::reducer;

// Nodes come first, then devices, then additions in the order they were put in.
TEST(reducer_report, dumps_list_removals_and_new_devices) {
    granite::circuit::names names;
    id const a = names.get_map(id::evNet).add_name("a");
    id const b = names.get_map(id::evNet).add_name("b");
    reducer::report r;
    r.removed_nodes.insert(a);
    // One removed id of each sort is enough: the two sets print in identity order, which a text
    // comparison could not rely on.
    r.removed_devices.insert(names.get_map(id::evDevice).add_name("r7"));
    r.new_devices.push_back({{{"p", a}, {"n", b}}, reducer::evResistor, 1500.0});
    // A missing port prints as the empty text.
    r.new_devices.push_back({{{"p", b}}, reducer::evCapacitor, 1e-12});

    testing::internal::CaptureStdout();
    r.print_all_op_list();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " Deleted Node : a\n"
              " Deleted Device : r7\n"
              " Added Device Type : 1 Value : 1500 Port P : a Port N : b\n"
              " Added Device Type : 2 Value : 1e-12 Port P : b Port N : \n");
    // Printing leaves the report marked as not applied.
    EXPECT_FALSE(r.applied);
}

// With these settings the steps that open, short or approximate by time constant stay off, and so
// do both locks.
TEST(reducer_config, standard_settings_switch_on_only_the_exact_steps) {
    reducer::value_config const s = reducer::value_config::standard();
    // Read through the base, which is also the type the engine tests pass on, so the stored values
    // must be reachable from there.
    reducer::config const& c = s;
    EXPECT_TRUE(c.get_parallel_merging_flag());
    EXPECT_TRUE(c.get_dangling_node_remove_flag());
    EXPECT_TRUE(c.get_pure_rc_reduction_flag());
    for (bool const off :
         {c.get_r_only_reduction_flag(), c.get_c_only_reduction_flag(), c.get_gmin_operation_flag(),
          c.get_gmax_operation_flag(), c.get_rc_reduction_flag(), c.get_locked_net_flag(),
          c.get_locked_dev_flag()}) {
        EXPECT_FALSE(off);
    }
    EXPECT_EQ(c.get_max_deg(), 10U);
    EXPECT_EQ(c.get_gmin_val(), 1e-15);
    EXPECT_EQ(c.get_gmax_val(), 1e15);
    // The base's lists are absent; a stored configuration always has (empty) lists.
    reducer::config const base;
    // A null list is possible, so code that reads a configuration has to test the pointer before
    // using the list.
    EXPECT_EQ(base.get_locked_net_list_ptr(), nullptr);
    EXPECT_TRUE(c.get_locked_net_list_ptr()->empty());
}

} // namespace
