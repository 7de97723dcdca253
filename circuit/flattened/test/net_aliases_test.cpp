#include "granite/circuit/net_aliases.h"

#include "granite/circuit/names.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace gc = granite::circuit;

// The table against an ordered map through growth: entries that switch between standing for
// themselves and for another net (a wrong place in the list of others hands out a stale or a
// foreign net), nets and devices of one name (kept apart by kind), and the empty id, which is
// a key like any other. Iteration must give every entry once.
TEST(net_aliases, agrees_with_an_ordered_map_through_growth_and_reassignment)
{
    gc::names n;
    std::vector<gc::id> keys;
    for (int i = 0; i < 2000; ++i) {
        std::string const name = "x" + std::to_string(i) + ".a";
        keys.push_back(n.get_map(gc::id::evNet).add_name(name));
        keys.push_back(n.get_map(gc::id::evDevice).add_name(name));
    }
    keys.emplace_back();

    for (std::size_t const pool : {5U, 30U, 0U}) {
        SCOPED_TRACE(pool);
        gc::net_aliases table;
        std::map<gc::id, gc::id> oracle;
        std::mt19937 random(271828);
        std::uniform_int_distribution<std::size_t> pick(0, pool == 0 ? keys.size() - 1 : pool - 1);
        std::uniform_int_distribution<std::size_t> any(0, keys.size() - 1);
        for (int step = 0; step < 20000; ++step) {
            gc::id const& key = keys[pick(random)];
            // Half of the entries stand for themselves, as a circuit's nets mostly do.
            gc::id const& real = random() % 2 == 0 ? key : keys[any(random)];
            table.assign(key, real);
            oracle[key] = real;
            ASSERT_EQ(table.size(), oracle.size());
        }
        for (gc::id const& key : keys) {
            auto const found = table.find(key);
            auto const expected = oracle.find(key);
            ASSERT_EQ(found != table.end(), expected != oracle.end());
            if (found != table.end()) {
                EXPECT_EQ(found->first, key);
                EXPECT_EQ(found->second, expected->second);
            }
        }
        std::map<gc::id, gc::id> listed;
        for (auto const& [net, real] : table) {
            EXPECT_TRUE(listed.emplace(net, real).second) << "an entry listed twice";
        }
        EXPECT_EQ(listed, oracle);
    }
}

TEST(net_aliases, an_empty_table_finds_nothing)
{
    gc::names n;
    gc::net_aliases table;
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.begin(), table.end());
    EXPECT_EQ(table.find(n.get_map(gc::id::evNet).add_name("a")), table.end());
    EXPECT_EQ(table.find(gc::id()), table.end());
}

} // namespace
