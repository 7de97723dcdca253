// Search lists: groups, repeats, the four reshaping operations and invalid values.
#include "granite/circuit/hierarchical/search_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

using granite::circuit::search_list;
using items = std::vector<int>;

// Items are added in argument order, and a group puts its members in at its place, so the argument
// order decides the order of the resulting list.
search_list make(std::initializer_list<search_list::et_item> adds) {
    search_list s;
    for (auto item : adds) {
        s.add_item(item);
    }
    return s;
}

// The list's bits must be set exactly for the items it holds.
void expect_list(search_list const& s, items const& expected) {
    // Copied into a vector of int so that the comparison covers order and repeats, and a failure
    // prints both lists.
    items const held_items(s.items.begin(), s.items.end());
    EXPECT_EQ(held_items, expected);
    // Goes through the whole range and not just the expected items, so a bit left set after its
    // last occurrence was removed is caught too.
    for (int n = 0; n < search_list::itCount; ++n) {
        bool const held = std::find(expected.begin(), expected.end(), n) != expected.end();
        EXPECT_EQ(s.present.test(static_cast<std::size_t>(n)), held) << "bit " << n;
    }
}

using s = search_list;
// The native group gives items 0 to 3, the HDL group 4 to 9 and the device 10, so this list holds
// each single item once, in ascending order.
search_list const csDefault = make({s::itNative, s::itHdl, s::itDevice});

TEST(search_list, adding_groups_and_repeats) {
    expect_list(make({s::itHdl}), {4, 5, 6, 7, 8, 9});
    // Adding a group twice appends its members again: the list has eight entries while only four
    // bits are set.
    expect_list(make({s::itNative, s::itNative}),
                {s::itParamset, s::itSubcircuit, s::itModel, s::itIbisBuffer, s::itParamset,
                 s::itSubcircuit, s::itModel, s::itIbisBuffer});
    expect_list(make({s::itHdlVerilogAMS, s::itHdlVerilog}), {6, 7, 8, 9});
    expect_list(csDefault, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(s::evItemHdlVa, s::itHdlVerilogA) << "the two spellings are one value";
    EXPECT_EQ(s::evItemDevice, s::itDevice);
}

TEST(search_list, invalid_values_throw_and_leave_the_list) {
    search_list list = make({s::itModel});
    // 11 lies just past the single items 0 to 10 of the default list, 17 is further out, and -1
    // covers negative values.
    for (int bad : {11, 17, -1}) {
        SCOPED_TRACE(bad);
        auto const item = static_cast<s::et_item>(bad);
        // Written as try and catch because the message is checked as well. An implementation that
        // tests the range itself has to throw this same text.
        try {
            list.add_item(item);
            ADD_FAILURE() << "add_item accepted it";
        } catch (std::out_of_range const& e) {
            EXPECT_STREQ(e.what(), "bitset::set");
        }
        EXPECT_THROW(list.remove_item(item), std::out_of_range);
        EXPECT_THROW(list.remove_all_but(item), std::out_of_range);
        // The list is reused for each bad value, so this shows that none of the three failed calls
        // changed its items or its bits.
        expect_list(list, {s::itModel});
    }
}

TEST(search_list, reshaping_operations) {
    struct row {
        search_list start;
        char const* operation;
        search_list other;
        // Only the two remove operations read item, and only filter and merge read other. The
        // field a row doesn't need holds itCount or an empty list as a filler.
        s::et_item item;
        items expected;
        char const* why;
    };
    // The two lists share the model and the device, in opposite orders. Filtering keeps the first
    // list's order, model then device, while merging takes the other's, device then model. That is
    // how the rows tell the two operations apart.
    auto const sub_mod_dev = make({s::itSubcircuit, s::itModel, s::itDevice});
    auto const dev_ps_mod = make({s::itDevice, s::itParamset, s::itModel});
    row const rows[] = {
        {search_list(), "filter", csDefault, s::itCount, {}, "filtering an empty list"},
        {csDefault, "filter", search_list(), s::itCount, {}, "an empty other empties the list"},
        {sub_mod_dev,
         "filter",
         dev_ps_mod,
         s::itCount,
         {s::itModel, s::itDevice},
         "own order kept"},
        {make({s::itModel, s::itSubcircuit, s::itModel}),
         "filter",
         make({s::itModel}),
         s::itCount,
         {s::itModel, s::itModel},
         "repeats survive a filter"},
        {sub_mod_dev, "merge", dev_ps_mod, s::itCount, {s::itDevice, s::itModel}, "other's order"},
        {make({s::itModel}),
         "merge",
         make({s::itModel, s::itDevice, s::itModel}),
         s::itCount,
         {s::itModel, s::itModel},
         "other's repeats"},
        {make({s::itModel}), "merge", make({s::itDevice}), s::itCount, {}, "nothing in common"},
        {sub_mod_dev, "remove_all_but", {}, s::itDevice, {s::itDevice}, "a plain item present"},
        {make({s::itModel}),
         "remove_all_but",
         {},
         s::itDevice,
         {s::itDevice},
         "a plain item absent"},
        {csDefault,
         "remove_all_but",
         {},
         s::itHdl,
         {4, 5, 6, 7, 8, 9},
         "a group keeps its members"},
        {sub_mod_dev, "remove_all_but", {}, s::itHdl, {}, "a group none of whose members is there"},
        {make({s::itModel, s::itHdlVerilogAModule, s::itModel}),
         "remove_all_but",
         {},
         s::itNative,
         {s::itModel, s::itModel},
         "a group keeps repeats"},
        {csDefault,
         "remove",
         {},
         s::itNative,
         {4, 5, 6, 7, 8, 9, 10},
         "a group removes its members"},
        {make({s::itModel, s::itDevice, s::itModel}),
         "remove",
         {},
         s::itModel,
         {s::itDevice},
         "every occurrence goes"},
        {sub_mod_dev,
         "remove",
         {},
         s::itParamset,
         {s::itSubcircuit, s::itModel, s::itDevice},
         "removing an absent item"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // The operations change the list in place and the rows are const, so each case works on a
        // copy.
        search_list list = r.start;
        std::string const op = r.operation;
        if (op == "filter") {
            list.filter_from(r.other);
        } else if (op == "merge") {
            list.merge_order_from(r.other);
        } else if (op == "remove_all_but") {
            // The operation runs inside the expectation. Comparing addresses checks that it
            // returns the list itself and not a copy, so that calls can be chained.
            EXPECT_EQ(&list.remove_all_but(r.item), &list);
        } else {
            EXPECT_EQ(&list.remove_item(r.item), &list);
        }
        expect_list(list, r.expected);
    }
}

} // namespace
