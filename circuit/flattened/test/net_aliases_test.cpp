#include "granite/circuit/flattened/net_aliases.h"

#include "granite/circuit/flattened/names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace gc = granite::circuit;

// The table against an ordered map through growth: entries that switch between standing for
// themselves and for another net (a wrong place in the list of others hands out a stale or a
// foreign net), nets and devices of one name (kept apart by kind), and the empty id, which is
// a key like any other. Iteration must give every entry once.
TEST(net_aliases, agrees_with_an_ordered_map_through_growth_and_reassignment) {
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

// A slot keeps a name's address in 48 bits and the kind in 15 above it: an id beyond either is
// refused and changes nothing, and no look-up of it finds the entry its cut-down bits would
// name.
TEST(net_aliases, refuses_ids_beyond_the_packed_slot) {
    gc::names n;
    gc::id const a = n.get_map(gc::id::evNet).add_name("a");
    gc::id const b = n.get_map(gc::id::evNet).add_name("b");
    auto const address = reinterpret_cast<std::uintptr_t>(a.get_name_ptr());
    struct bad_case {
        char const* what;
        gc::id net;
    };
    std::vector<bad_case> const cases = {
        {"address bit 48",
         {reinterpret_cast<gc::name_text const*>(address | (std::uintptr_t{1} << 48)),
          gc::id::evNet}},
        {"address bit 63",
         {reinterpret_cast<gc::name_text const*>(address | (std::uintptr_t{1} << 63)),
          gc::id::evNet}},
        {"kind 32767", {a.get_name_ptr(), static_cast<gc::id::et_type>(32767)}},
        {"kind 65537", {a.get_name_ptr(), static_cast<gc::id::et_type>(65537)}},
        {"kind -1", {a.get_name_ptr(), static_cast<gc::id::et_type>(-1)}},
    };
    for (bad_case const& c : cases) {
        SCOPED_TRACE(c.what);
        gc::net_aliases table;
        table.assign(a, b);
        table.assign(b, b);
        EXPECT_THROW(table.assign(c.net, a), std::length_error);
        EXPECT_EQ(table.size(), 2U);
        EXPECT_EQ(table.find(c.net), table.end());
        ASSERT_NE(table.find(a), table.end());
        EXPECT_EQ(table.find(a)->second, b);
        EXPECT_EQ(table.find(b)->second, b);
    }
    // The largest kind a slot holds is a key like any other.
    gc::net_aliases table;
    gc::id const largest(a.get_name_ptr(), static_cast<gc::id::et_type>(32766));
    table.assign(largest, b);
    table.assign(a, a);
    EXPECT_EQ(table.find(largest)->second, b);
    EXPECT_EQ(table.find(a)->second, a);
}

TEST(net_aliases, an_empty_table_finds_nothing) {
    gc::names n;
    gc::net_aliases table;
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.begin(), table.end());
    EXPECT_EQ(table.find(n.get_map(gc::id::evNet).add_name("a")), table.end());
    EXPECT_EQ(table.find(gc::id()), table.end());
}

} // namespace
