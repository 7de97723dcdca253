/*
 * Drives two visitors over circuit devices: one adds up devices by type name in a caller's map,
 * the other refreshes each device it is given and corrects the address a graph holds for it. Both
 * are given a pointer to their target, so a visitor made with copy() works on the same map or
 * graph as its source. The first tests call the visitors directly on local devices; the last one
 * lets a store walk its groups. There the order matters: walks and removals have an effect only
 * after update_device_groups.
 */
#include "granite/circuit/flattened/device_walks.h"

#include "granite/circuit/flattened/devices.h"
#include "granite/circuit/flattened/devices_impl/container.h"
#include "granite/circuit/flattened/expansion/device.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/topology/graph.h"

#include "test_devices.h"
#include "test_registry.h"

#include <granite/util/status.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace gc = granite::circuit;

// A device that counts its topology refreshes.
class refreshing_device : public gc::test::plain_device {
public:
    // Only counts, so a test can tell which device object a visitor reached and how often.
    void update_topology() override { ++refreshes; }
    int refreshes = 0;
};

TEST(device_walks, counting_goes_by_display_type_and_copies_share_the_counts) {
    std::vector<gc::test::plain_device> parts(3);
    parts[0].set_type_name("resistor");
    parts[1].set_type_name("capacitor");
    parts[2].set_type_name("resistor");

    gc::count_devices_visitor::count_map counts;
    gc::count_devices_visitor counter(&counts);
    // Copied before the first call, so a device counted through the copy can reach counts only by
    // the shared pointer.
    std::unique_ptr<gc::device_const_visitor> const second = counter.copy();
    counter(parts[0].get_type_name(), parts[0]); // as a container calls it
    // This form gets no type name, so the visitor must take it from the device.
    counter(parts[1]);
    (*second)(parts[2]);
    EXPECT_EQ(counts, (gc::count_devices_visitor::count_map{{"capacitor", 1}, {"resistor", 2}}));
}

// Runs of one type, types in turn and a visitor and its copy taking devices alternately all
// count every device under its own type.
TEST(device_walks, counting_follows_every_change_of_type_in_any_order) {
    // The types stand in visiting order; device k gets types[k].
    struct order_case {
        char const* name;
        std::vector<char const*> types;
    };
    std::vector<order_case> const cases = {
        {"one run", {"r", "r", "r", "r"}},
        {"runs", {"r", "r", "c", "c", "c", "v"}},
        {"in turn", {"r", "c", "r", "c", "r"}},
        {"back to an earlier type", {"r", "c", "v", "r", "v", "c", "c"}},
        {"a name and a longer one", {"res", "resistor", "res", "resistor"}},
        {"one device", {"c"}},
    };
    for (order_case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<gc::test::plain_device> parts(c.types.size());
        gc::count_devices_visitor::count_map expected;
        // The expected counts come straight from the table, without a visitor: "runs" gives r 2, c
        // 3 and v 1.
        for (std::size_t k = 0; k < parts.size(); ++k) {
            parts[k].set_type_name(c.types[k]);
            ++expected[c.types[k]];
        }
        for (bool const alternate : {false, true}) {
            gc::count_devices_visitor::count_map counts;
            gc::count_devices_visitor counter(&counts);
            std::unique_ptr<gc::device_const_visitor> const copy = counter.copy();
            for (std::size_t k = 0; k < parts.size(); ++k) {
                // Even positions go to the visitor and odd ones to its copy. For "in turn" the
                // visitor sees only r, three times, and the copy only c, twice, although the type
                // changes at each device.
                if (alternate && k % 2 == 1) {
                    (*copy)(parts[k]);
                } else {
                    counter(parts[k]);
                }
            }
            EXPECT_EQ(counts, expected) << (alternate ? "visitor and copy in turn" : "one visitor");
        }
    }
}

TEST(device_walks, topology_refresh_gives_the_graph_the_current_address_first) {
    gc::names n;
    gc::id const r1 = n.get_map(gc::id::evDevice).add_name("r1");
    gc::id const r2 = n.get_map(gc::id::evDevice).add_name("r2");
    refreshing_device before;
    before.set_id(r1);
    gc::topology::graph g;
    ASSERT_TRUE(g.add_device(r1, &before));

    // The container moved the device: the graph still points at the old place.
    refreshing_device after = before;
    refreshing_device outside; // a device the graph does not know
    outside.set_id(r2);
    gc::update_topology_visitor refresh(&g);
    std::unique_ptr<gc::device_visitor> const copy = refresh.copy();
    refresh("resistor", after);
    (*copy)(outside);

    // after has its id from before, and that id leads the visitor to the entry whose address it
    // replaces.
    EXPECT_EQ(g.find_device(r1).get_device(), &after);
    EXPECT_FALSE(g.has_device(r2)) << "an unknown device is not entered";
    EXPECT_EQ(after.refreshes, 1);
    EXPECT_EQ(outside.refreshes, 1) << "the copy works on the same graph and still refreshes";
    EXPECT_EQ(before.refreshes, 0);
}

// The store's walks and removal over real containers: two resistors and a capacitor.
TEST(device_walks, the_store_counts_removes_and_refreshes_by_group) {
    // The static runs the registrations once per process, even if the test is repeated in one run.
    static bool const registered = [] {
        gc::devices::register_device<refreshing_device>("walk_resistor");
        gc::devices::register_device<refreshing_device>("walk_capacitor");
        return true;
    }();
    ASSERT_TRUE(registered);
    gc::names n;
    gc::devices store;
    gc::topology::graph g;
    std::vector<gc::id> ids;
    for (auto const& [name, type] :
         {std::pair{"r1", "walk_resistor"}, {"c1", "walk_capacitor"}, {"r2", "walk_resistor"}}) {
        gc::expansion::full_device expanded(name, "");
        granite::status status;
        ids.push_back(n.get_map(gc::id::evDevice).add_name(name));
        gc::device* d =
            store.add_device(type, ids.back(), expanded, status, gc::test::no_circuit());
        ASSERT_NE(d, nullptr);
        // Entered without an address, so one found later must come from the refresh walk.
        ASSERT_TRUE(g.add_device(ids.back(), nullptr));
    }

    // Each call starts with an empty map. The const view selects the walk that takes a const
    // visitor.
    auto count = [&store](std::string const& group) {
        gc::count_devices_visitor::count_map counts;
        gc::count_devices_visitor counter(&counts);
        std::as_const(store).foreach_group(group, counter);
        return counts;
    };
    EXPECT_TRUE(count(gc::devices::csAllDevices).empty()) << "no group table yet";
    store.remove_devices({ids[0]}); // without the group: nothing happens
    store.update_device_groups();
    EXPECT_EQ(count(gc::devices::csAllDevices),
              (gc::count_devices_visitor::count_map{{"walk_capacitor", 1}, {"walk_resistor", 2}}));
    EXPECT_TRUE(count("walk_no_such_group").empty());

    // The same call now removes r1, and the group reflects it without another
    // update_device_groups.
    store.remove_devices({ids[0]});
    EXPECT_EQ(count(gc::devices::csAllDevices),
              (gc::count_devices_visitor::count_map{{"walk_capacitor", 1}, {"walk_resistor", 1}}));

    gc::update_topology_visitor refresh(&g);
    store.foreach_group(gc::devices::csAllDevices, refresh);
    for (std::size_t i : {1u, 2u}) {
        SCOPED_TRACE(i);
        // The cast of a null address is null too, so one check covers a missing address and a
        // wrong type.
        auto const* d = dynamic_cast<refreshing_device const*>(g.find_device(ids[i]).get_device());
        ASSERT_NE(d, nullptr) << "the graph learnt the device's address";
        EXPECT_EQ(d->get_id(), ids[i]);
        EXPECT_EQ(d->refreshes, 1);
    }
    EXPECT_EQ(g.find_device(ids[0]).get_device(), nullptr) << "the removed device is not visited";
}

} // namespace
