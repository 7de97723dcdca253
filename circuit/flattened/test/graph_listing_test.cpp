// The topology graph's listings for walks over every vertex: the name-ordered id sets and the
// connection listing without handles.
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/topology/graph.h"

#include "test_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;
using granite::circuit::topology::graph;

TEST(graph_listing, net_ids_come_in_name_order) {
    // Long common prefixes (beyond any inline prefix), a shorter name first, bytes above 127
    // after the plain ones, and an embedded NUL.
    std::string const long_a(30, 'a');
    std::vector<std::string> const expected{
        "0",
        "a",
        std::string("a\0b", 3),
        long_a,
        long_a + "a",
        long_a + "b",
        long_a + "b" + std::string(10, 'z'),
        "ab",
        "b",
        "\xc3\xa9t\xc3\xa9",
    };
    granite::circuit::names names;
    graph g;
    for (auto name = expected.rbegin(); name != expected.rend(); ++name) {
        g.add_net(names.get_map(id::evNet).add_name(*name));
    }
    std::vector<std::string> seen;
    for (id const& net : g.get_net_ids()) {
        seen.emplace_back(net.get_name());
    }
    EXPECT_EQ(seen, expected);
}

TEST(graph_listing, a_large_listing_is_in_name_order) {
    // Enough names for the bulk sort: many share their first eight bytes or more, some
    // differ only past the inline prefix, some in length only, with bytes above 127 and
    // NULs among them; and once all of them share a long prefix. The listing must equal the
    // name order itself.
    std::vector<std::string> const mixed = {
        "r",        "x1.x2.r",  "x1.x2.rb", "x1.x2.x3.x4.x5.x6.r", std::string("a\0", 2),
        "\xc3\xa9", "netnetne", "netnetnet"};
    std::vector<std::string> const one = {"x1.x2.x3.x4.x5.x6.x7.x8.r"};
    for (auto const* stems : {&mixed, &one}) {
        granite::circuit::names names;
        graph g;
        std::vector<id> expected;
        for (int i = 0; i < 3000; ++i) {
            std::string name = (*stems)[static_cast<std::size_t>(i) % stems->size()] +
                               std::to_string((i * 7919) % 3000);
            if (i % 11 == 0) {
                name += std::string(static_cast<std::size_t>(i % 5), 'z');
            }
            id const device = names.get_map(id::evDevice).add_name(name);
            g.add_device(device, nullptr);
            expected.push_back(device);
        }
        std::sort(expected.begin(), expected.end(), id::less_than_value_type());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(g.device_ids_by_name(), expected) << stems->size() << " stems";
    }
}

TEST(graph_listing, connections_in_edge_order) {
    granite::circuit::names names;
    auto net = [&](char const* n) { return names.get_map(id::evNet).add_name(n); };
    auto dev = [&](char const* n) { return names.get_map(id::evDevice).add_name(n); };
    graph g;
    granite::circuit::test::plain_device d1;
    granite::circuit::test::plain_device d2;
    g.add_device(dev("d1"), &d1);
    g.add_device(dev("d2"), &d2);
    g.add_connection(dev("d1"), "p", net("a"), true);
    g.add_connection(dev("d1"), "n", net("b"), true);
    g.add_connection(dev("d2"), "x", net("a"), true);
    g.set_not_dangling(net("b"));

    std::vector<graph::connection> out{graph::connection{}};
    ASSERT_TRUE(g.get_connections(dev("d1"), out));
    ASSERT_EQ(out.size(), 2U);
    EXPECT_EQ(*out[0].pin, "p");
    EXPECT_EQ(out[0].other, net("a"));
    EXPECT_EQ(out[0].device, nullptr);
    EXPECT_FALSE(out[0].not_dangling);
    EXPECT_EQ(*out[1].pin, "n");
    EXPECT_TRUE(out[1].not_dangling);

    ASSERT_TRUE(g.get_connections(net("a"), out));
    ASSERT_EQ(out.size(), 2U);
    EXPECT_EQ(out[0].other, dev("d1"));
    EXPECT_EQ(out[0].device, &d1);
    EXPECT_EQ(out[1].device, &d2);
    EXPECT_EQ(*out[1].pin, "x");

    EXPECT_FALSE(g.get_connections(net("nowhere"), out));
    EXPECT_TRUE(out.empty());
}

} // namespace

namespace {

std::vector<std::string> names_of(std::vector<id> const& ids) {
    std::vector<std::string> out;
    for (id const& i : ids) {
        out.emplace_back(i.get_name());
    }
    return out;
}

// Each place of the device listing reaches the same device and edges as its id does.
void expect_listed_devices_match_their_ids(graph const& g) {
    std::vector<id> const& listed = g.device_ids_by_name();
    std::vector<graph::connection> by_place;
    std::vector<graph::connection> by_id;
    for (std::size_t k = 0; k < listed.size(); ++k) {
        SCOPED_TRACE(listed[k].get_name());
        EXPECT_EQ(g.listed_device(k, by_place), g.find_device(listed[k]).get_device());
        ASSERT_TRUE(g.get_connections(listed[k], by_id));
        ASSERT_EQ(by_place.size(), by_id.size());
        for (std::size_t e = 0; e < by_id.size(); ++e) {
            EXPECT_EQ(by_place[e].pin, by_id[e].pin);
            EXPECT_EQ(by_place[e].other, by_id[e].other);
            EXPECT_EQ(by_place[e].not_dangling, by_id[e].not_dangling);
        }
    }
    EXPECT_THROW(static_cast<void>(g.listed_device(listed.size(), by_place)), std::out_of_range);
}

// The kept listings must follow every way a vertex comes or goes: a stale one would hand the
// topology check or the output set-up a removed device, or hide a new one.
TEST(graph_listing, kept_listings_follow_every_change) {
    granite::circuit::names names;
    auto net = [&](char const* n) { return names.get_map(id::evNet).add_name(n); };
    auto dev = [&](char const* n) { return names.get_map(id::evDevice).add_name(n); };
    granite::circuit::test::plain_device d;
    graph g;
    g.add_device(dev("r2"), &d);
    g.add_connection(dev("r2"), "p", net("b"), true);
    using list = std::vector<std::string>;
    EXPECT_EQ(names_of(g.device_ids_by_name()), list{"r2"});
    EXPECT_EQ(names_of(g.net_ids_by_name()), list{"b"});

    struct step {
        std::function<void()> change;
        list devices;
        list nets;
        char const* why;
    } const steps[] = {
        {[&] { g.add_device(dev("r1"), &d); }, {"r1", "r2"}, {"b"}, "a device added"},
        {[&] { g.add_connection(dev("r1"), "p", net("a"), true); },
         {"r1", "r2"},
         {"a", "b"},
         "a net made by a connection"},
        {[&] { g.add_net(net("c")); }, {"r1", "r2"}, {"a", "b", "c"}, "a net added"},
        {[&] { g.set_not_dangling(net("0")); },
         {"r1", "r2"},
         {"0", "a", "b", "c"},
         "a net made by its flag"},
        {[&] { g.remove_connection(dev("r1"), "p", net("a"), true); },
         {"r2"},
         {"0", "b", "c"},
         "an orphaned device and net removed with their last edge"},
        {[&] { g.remove_net(net("c"), false); }, {"r2"}, {"0", "b"}, "a net removed"},
        {[&] {
             g.remove_connections({{dev("r2"), "p", net("b")}}, true);
         },
         {},
         {"0"},
         "orphans of a batch removal"},
        {[&] { g.add_device(dev("r3"), &d); }, {"r3"}, {"0"}, "a device after the removals"},
        {[&] { g.remove_device(dev("r3"), true); }, {}, {"0"}, "a device removed"},
    };
    for (step const& s : steps) {
        SCOPED_TRACE(s.why);
        s.change();
        EXPECT_EQ(names_of(g.device_ids_by_name()), s.devices);
        EXPECT_EQ(names_of(g.net_ids_by_name()), s.nets);
        graph::id_set const set = g.get_device_ids();
        EXPECT_EQ(std::vector<id>(set.begin(), set.end()), g.device_ids_by_name());
        expect_listed_devices_match_their_ids(g);
    }
}

} // namespace
