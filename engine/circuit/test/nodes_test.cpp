// The named node list of the library's interface.
#include "voltaic/circuit/nodes.h"

#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/names.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

using granite::circuit::id;
using voltaic::solver::nodes;
using voltaic::solver::single_node;

namespace {

// Minimal concrete device. The tests need only its identifier, so the required init override does
// nothing.
struct named_device : granite::circuit::device {
    named_device(granite::circuit::names& n, std::string const& name) {
        // The identifier comes from the name table passed in, so two devices built with the same
        // name on one table count as one device when they are attached.
        set_id(n.get_map(id::evDevice).add_name(name));
    }
    void init(granite::circuit::expansion::device const&, granite::status&,
              granite::circuit::flattened&) override {}
};

} // namespace

TEST(solver_nodes, numbering_by_name_with_ground_fixed) {
    nodes n;
    // Looking up an unknown name returns 0, which is also ground's index, and adds nothing: the
    // map still has one entry two lines further down. Only get_node creates nodes.
    EXPECT_EQ(n.find_node("a"), 0u);
    EXPECT_EQ(n.get_node("0"), 0u);
    EXPECT_EQ(n.node_map.size(), 1u);
    EXPECT_EQ(n.get_node("a"), 1u);
    EXPECT_EQ(n.get_node("b"), 2u);
    EXPECT_EQ(n.get_node("a"), 1u);
    EXPECT_EQ(n.node_map.size(), 3u);
    EXPECT_EQ(n.node_names, (std::vector<std::string>{"0", "a", "b"}));
    EXPECT_EQ(n.find_node("b"), 2u);
}

TEST(solver_nodes, devices_are_attached_once_per_name) {
    granite::circuit::names names;
    named_device r1(names, "r1"), also_r1(names, "r1"), c1(names, "c1");
    nodes n;
    auto a = n.get_node("a");
    n.attach_device(a, &r1);
    n.attach_device(a, &r1);
    n.attach_device(a, &also_r1);
    n.attach_device(a, &c1);
    n.attach_device(a, nullptr);
    // The repeated pointer, the second object named r1, the null and the index past the end all
    // leave the list alone, so r1 and c1 make two.
    n.attach_device(7, &c1); // no such index
    EXPECT_EQ(n.node_map.at("a")->devices.size(), 2u);
    EXPECT_EQ(n.get_node_map(), (std::set<std::pair<std::string, std::set<std::string>>>{
                                    {"0", {}}, {"a", {"c1", "r1"}}}));
    voltaic_test::stdout_capture out;
    n.print_node_link_list();
    EXPECT_EQ(out.text(), "Node: a\nDevices connected: r1 c1 \n");
}

TEST(solver_nodes, deleting_and_renumbering) {
    nodes n;
    n.get_node("a");
    n.get_node("b");
    {
        voltaic_test::stdout_capture out;
        // The cast selects deletion by index; the string argument on the next line selects
        // deletion by name.
        n.delete_node(std::uint64_t{0});
        n.delete_node("0");
        n.delete_node("zz");
        n.delete_node(std::uint64_t{9}); // beyond the list: nothing
        EXPECT_EQ(out.text(),
                  "WARNING! Cannot delete ground node\nWARNING! Cannot delete ground node\n"
                  "WARNING! node zz not found for deleting\n");
    }
    EXPECT_EQ(n.node_map.size(), 3u);
    n.delete_node(std::uint64_t{1});
    EXPECT_EQ(n.node_names, (std::vector<std::string>{"0", "b"}));
    // Deleting index 1 moves b from position 1 + 1 to position 1 in node_names, but its stored
    // index stays 2 until update_index runs.
    EXPECT_EQ(n.node_map.at("b")->index, 2u); // stale until renumbered
    n.update_index();
    EXPECT_EQ(n.node_map.at("b")->index, 1u);
    n.delete_node("b");
    EXPECT_EQ(n.node_names, std::vector<std::string>{"0"});
    voltaic_test::stdout_capture out;
    n.print_node_link_list(); // ground only: nothing
    EXPECT_EQ(out.text(), "");
}

TEST(solver_nodes, deleting_by_a_stale_index_is_refused) {
    nodes n;
    n.get_node("a");
    n.get_node("b");
    n.delete_node(std::uint64_t{1});
    // Deletion by name goes through the stored index, so update_index has to run between a
    // deletion and the next one by name.
    EXPECT_THROW(n.delete_node("b"), std::out_of_range); // b still says 2, the list has 2 names
}

TEST(solver_nodes, kcl_list_takes_nodes_flagged_for_it_and_not_excluded) {
    nodes n;
    for (auto const* name : {"a", "b", "c"})
        n.get_node(name);
    // Ground carries the flag too, yet the list comes out as 1 and 3: ground is skipped as well as
    // the excluded b.
    n.node_map.at("0")->flags = single_node::flag_kcl;
    n.node_map.at("a")->flags = single_node::flag_kcl;
    n.node_map.at("b")->flags = single_node::flag_kcl | single_node::flag_excluded;
    n.node_map.at("c")->flags = single_node::flag_kcl;
    n.create_kcl_nodelist();
    EXPECT_EQ(n.kcl_nodes, (std::vector<std::uint32_t>{1, 3}));
    // The list is not cleared first, so a second call turns {1, 3} into four entries.
    n.create_kcl_nodelist();
    EXPECT_EQ(n.kcl_nodes.size(), 4u); // appended again
}
