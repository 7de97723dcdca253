/*
 * Tests three small record types: a status that merges severities and codes, the exception for
 * duplicate aliases, and an alias map with parent lookup. Statuses combine through += and raise,
 * neither of which may lower the state. Alias lookups walk from a map towards its ancestors, and
 * the tests tie them to the exception by checking when several entries for one name make a lookup
 * throw.
 */
#include "granite/util/alias_map.h"
#include "granite/util/duplicate.h"
#include "granite/util/status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(status, starts_clear) {
    granite::status const s;
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.code, 0);
    EXPECT_FALSE(s.failed());
}

TEST(status, merge_of_every_pair_of_states_never_lowers) {
    // expected[target][incoming]
    int const expected[4][4] = {
        {0, 1, 2, 3},
        {1, 1, 2, 3},
        {2, 2, 2, 3}, // an incoming warning must not hide an earlier error
        {3, 3, 3, 3},
    };
    // The table amounts to the larger of the two states, and all 16 pairs are tried.
    for (int target = 0; target < 4; ++target) {
        for (int incoming = 0; incoming < 4; ++incoming) {
            SCOPED_TRACE("target " + std::to_string(target) + " incoming " +
                         std::to_string(incoming));
            granite::status s(target, 0);
            s += granite::status(incoming, 0);
            EXPECT_EQ(s.state, expected[target][incoming]);
        }
    }
}

TEST(status, merge_takes_the_code_only_while_none_is_held) {
    granite::status s;
    // Code 0 counts as none held, so 37 is taken here and the later 12 is ignored, although that
    // merge still raises the state to 3.
    s += granite::status(0, 37);
    EXPECT_EQ(s.code, 37) << "a code arrives even with state 0";
    s += granite::status(3, 12);
    EXPECT_EQ(s.code, 37) << "the first code stays";
    EXPECT_EQ(s.state, 3);
}

TEST(status, raise_keeps_a_fatal_state) {
    granite::status s(3, 0);
    // evError stands for state 2, as the fresh status below shows, so raising it on a state of 3
    // changes nothing.
    s.raise(granite::status::evError);
    EXPECT_EQ(s.state, 3);
    granite::status t;
    t.raise(granite::status::evError);
    EXPECT_EQ(t.state, 2);
    EXPECT_TRUE(t.failed());
}

TEST(duplicate_alias, text_and_base) {
    // Catching by the base type shows the derivation, and what() must still give the derived text.
    try {
        throw granite::duplicate_alias("nch");
    } catch (granite::duplicate const& e) {
        EXPECT_STREQ(e.what(), "granite::duplicate_alias: Duplicate alias found: nch");
    }
}

TEST(alias_map, lookup_follows_the_parent_chain) {
    granite::alias_map grandparent;
    grandparent.insert_alias("a", "from_grandparent");
    grandparent.insert_alias("b", "b_grandparent");
    // A map points to its parent without a copy, so the ancestors are declared first and outlive
    // their children.
    granite::alias_map parent(&grandparent);
    parent.insert_alias("b", "b_parent");
    granite::alias_map map(&parent);
    map.insert_alias("c", "c_here");

    EXPECT_EQ(map.lookup("c", false), "c_here");
    EXPECT_EQ(map.lookup("b", false), "b_parent") << "the nearest map decides";
    EXPECT_EQ(map.lookup("a", false), "from_grandparent");
    std::string const unknown = "zz";
    // Comparing addresses proves that the argument itself is returned. A caller must therefore
    // keep the string it passed alive for as long as it uses the result.
    EXPECT_EQ(&map.lookup(unknown, false), &unknown) << "unknown names come back themselves";
}

TEST(alias_map, several_entries_give_the_first_or_throw) {
    granite::alias_map map;
    map.insert_alias("x", "first");
    map.insert_alias("x", "second");
    map.insert_alias("x", "third");
    // The second argument decides what several entries mean: true accepts the first, false throws.
    EXPECT_EQ(map.lookup("x", true), "first") << "insertion order is kept";
    try {
        (void)map.lookup("x", false);
        ADD_FAILURE() << "no exception";
    } catch (granite::duplicate_alias const& e) {
        EXPECT_STREQ(e.what(), "granite::duplicate_alias: Duplicate alias found: x");
    }
    granite::alias_map child(&map);
    // The child has no entry of its own, so the parent's three entries decide and make the lookup
    // throw.
    EXPECT_THROW((void)child.lookup("x", false), granite::duplicate_alias)
        << "the deciding parent applies the same rule";
}

TEST(alias_map, append_copies_own_entries_only_and_counts_memory) {
    granite::alias_map parent;
    parent.insert_alias("p", "in_parent");
    granite::alias_map other(&parent);
    other.insert_alias("x", "y");
    granite::alias_map map;
    map.insert_alias("x", "earlier");
    map += other;
    EXPECT_EQ(map.lookup("x", true), "earlier");
    EXPECT_EQ(map.aliases.at("x").size(), 2U);
    EXPECT_EQ(map.lookup("p", true), "p") << "the other map's parent is not copied";
    EXPECT_EQ(map.parent, nullptr);

    // Source and target are the same object here, so the lists being read are also the ones that
    // grow; two entries must become exactly four.
    map += map;
    EXPECT_EQ(map.aliases.at("x").size(), 4U) << "appending to itself doubles";

    granite::alias_map empty;
    EXPECT_EQ(empty.get_mem_usage(), 64U);
    granite::alias_map one;
    one.insert_alias("a", "b");
    // String capacity depends on the standard library, so it is read from the stored strings
    // instead of being written as a number. On top of the 64 for an empty map, one alias adds both
    // capacities and 16.
    std::string const& key = one.aliases.begin()->first;
    std::string const& value = one.aliases.begin()->second.front();
    EXPECT_EQ(one.get_mem_usage(), 64U + key.capacity() + value.capacity() + 16U);
}

} // namespace
