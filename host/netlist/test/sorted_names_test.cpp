// The sorted name list: its order, its duplicate rule and reads between additions.
#include <lumenta/netlist/sorted_names.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using lumenta::CompareNoCase;
using lumenta::TSortedNames;
using names = std::vector<std::string>;

// The list as inserting each name in sorted place keeps it: the first spelling of a name wins.
struct reference_list {
    bool add(std::string const& name) {
        auto it = std::lower_bound(
            items.begin(), items.end(), name,
            [](std::string const& a, std::string const& b) { return CompareNoCase(a, b) < 0; });
        if (it != items.end() && CompareNoCase(*it, name) == 0) {
            return false;
        }
        items.insert(it, name);
        return true;
    }
    names items;
};

// Would catch: a duplicate in another case held twice, the later spelling replacing the first,
// an order that compares with case, or names added after a read left out of order.
TEST(sorted_names, OrderAndDuplicatesAsSortedInsertion) {
    names const added = {"R2[i]", "r10", "C1",  "c1",    "V(OUT)", "v(out)", "R1",
                         "b",     "A",   "_x",  "R2[I]", "Z",      "r1",     "a",
                         "[p]",   "~",   "R10", "n0003", "N0002",  ""};
    TSortedNames list;
    reference_list reference;
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(list.Add(added[i]), reference.add(added[i])) << added[i];
        if (i % 7 == 3) { // a read between additions
            EXPECT_EQ(list.Items(), reference.items) << "after " << added[i];
        }
    }
    EXPECT_EQ(list.Items(), reference.items);
    EXPECT_EQ(list.Count(), reference.items.size());
    EXPECT_EQ(list[0], reference.items[0]);
    EXPECT_TRUE(list.Contains("V(Out)"));
    EXPECT_FALSE(list.Contains("V(IN)"));
}

// Would catch: a removed name still refusing its re-addition, a removal of the wrong entry, or
// a copy sharing or losing the names not yet in place.
TEST(sorted_names, RemoveClearAndCopy) {
    TSortedNames list;
    for (char const* name : {"delta", "Alpha", "charlie", "Bravo"}) {
        list.Add(name);
    }
    TSortedNames const copy = list;
    EXPECT_TRUE(list.Remove("CHARLIE"));
    EXPECT_FALSE(list.Remove("charlie"));
    EXPECT_EQ(list.Items(), (names{"Alpha", "Bravo", "delta"}));
    EXPECT_TRUE(list.Add("Charlie"));
    EXPECT_TRUE(list.Add("echo"));
    EXPECT_EQ(list.Items(), (names{"Alpha", "Bravo", "Charlie", "delta", "echo"}));
    EXPECT_EQ(copy.Items(), (names{"Alpha", "Bravo", "charlie", "delta"}));
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_TRUE(list.Add("alpha"));
    EXPECT_EQ(list.Items(), (names{"alpha"}));
}

} // namespace
