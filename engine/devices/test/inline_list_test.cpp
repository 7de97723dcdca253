// The short lists inside device objects: every operation the devices use, against a
// std::vector doing the same, across the step from the inline slots to a heap block and back
// through copies and moves; the capacity kept with a heap block; and the 32-bit index list's
// checked writes.
#include "voltaic/devices/inline_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using voltaic::devices::index_list;
using voltaic::devices::inline_list;
using list3 = inline_list<std::uint64_t, 3>;

// Drives the lists through tables of cases. The first test applies each step to one long-lived
// list and to a vector, then passes the result through copy, copy-assignment, move and
// move-assignment, with expect_same comparing the contents each time. The later tests turn to
// refused writes in index_list, then to object layout and capacity. The size check in expect_same
// is an ASSERT, which leaves only the helper, so the calling test goes on to its next step after a
// mismatch.
void expect_same(list3 const& list, std::vector<std::uint64_t> const& model,
                 std::string const& why) {
    SCOPED_TRACE(why);
    ASSERT_EQ(list.size(), model.size());
    EXPECT_EQ(std::vector<std::uint64_t>(list.begin(), list.end()), model);
    EXPECT_GE(list.capacity(), list.size());
}

TEST(inline_list, every_operation_matches_a_vector_inline_and_on_the_heap) {
    struct step {
        char const* what;
        std::function<void(list3&)> on_list;
        std::function<void(std::vector<std::uint64_t>&)> on_model;
    };
    // One generic lambda fills both functions, so the list and the vector run the same source text
    // and cannot drift apart.
    auto const both = [](char const* what, auto f) { return step{what, f, f}; };
    // The steps build on each other, so reordering them changes what they cover. The values run 7
    // 7, then 7 7 1 (three slots full), then 7 7 1 7 on the heap; the write to l[5] relies on the
    // resize to six just before it.
    std::vector<step> const steps = {
        both("insert two at the end", [](auto& l) { l.insert(l.end(), 2, 7); }),
        both("push one: the slots are full", [](auto& l) { l.push_back(1); }),
        both("push its own element while full", [](auto& l) { l.push_back(l[0]); }),
        both("push past the slots", [](auto& l) { l.push_back(2); }),
        both("insert in the middle", [](auto& l) { l.insert(l.begin() + 1, 3, 9); }),
        both("insert one at the front", [](auto& l) { l.insert(l.begin(), 5); }),
        both("erase a range", [](auto& l) { l.erase(l.begin() + 2, l.begin() + 4); }),
        both("erase one", [](auto& l) { l.erase(l.begin()); }),
        both("resize down", [](auto& l) { l.resize(2); }),
        both("resize up with a value", [](auto& l) { l.resize(6, 4); }),
        both("write through []", [](auto& l) { l[5] = 11; }),
        both("assign fewer", [](auto& l) { l.assign(2, 8); }),
        both("clear", [](auto& l) { l.clear(); }),
        both("assign many", [](auto& l) { l.assign(9, 3); }),
    };
    list3 list;
    std::vector<std::uint64_t> model;
    expect_same(list, model, "empty");
    EXPECT_FALSE(list.on_heap());
    for (step const& s : steps) {
        s.on_list(list);
        s.on_model(model);
        expect_same(list, model, s.what);
        list3 copy(list);
        expect_same(copy, model, std::string(s.what) + ", copied");
        // Five values exceed the three slots, so the target already owns a heap block when it is
        // assigned to.
        list3 assigned{1, 2, 3, 4, 5};
        assigned = list;
        expect_same(assigned, model, std::string(s.what) + ", assigned over a heap list");
        list3 moved(std::move(copy));
        expect_same(moved, model, std::string(s.what) + ", moved");
        EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved list is empty
        // The source must give up its block: two lists holding the same one would both release it.
        EXPECT_FALSE(copy.on_heap());
        // Here the target starts inline with a value of its own, which the move has to replace.
        list3 small{6};
        small = std::move(moved);
        expect_same(small, model, std::string(s.what) + ", move-assigned");
        EXPECT_TRUE(small == list);
    }
    // The last step left nine 3s, so this asks for index 9, one past the end.
    EXPECT_THROW(static_cast<void>(list.at(list.size())), std::out_of_range);
    list3 const self_copy = list;
    list3 const& same = list;
    list = same; // assigning a list to itself keeps its values
    EXPECT_TRUE(list == self_copy);
    list.reserve(40);
    EXPECT_EQ(list.capacity(), 40U);
    expect_same(list, model, "reserved");
}

TEST(index_list, indices_read_as_64_bits_and_a_value_beyond_32_bits_is_refused) {
    // The sum largest + 1 is 4294967296, which 64 bits still hold; cut to 32 bits it would become
    // 0, so a missing check would store a wrong index silently.
    std::uint64_t const largest = std::numeric_limits<std::uint32_t>::max();
    index_list l{0, 17, largest};
    EXPECT_EQ(l.size(), 3U);
    EXPECT_EQ(l[2], largest);
    EXPECT_EQ(l.at(1), 17U);
    EXPECT_THROW(static_cast<void>(l.at(3)), std::out_of_range);
    struct bad_write {
        char const* what;
        std::function<void(index_list&)> write;
    };
    std::vector<bad_write> const writes = {
        {"set", [&](index_list& x) { x.set(0, largest + 1); }},
        {"push_back", [&](index_list& x) { x.push_back(largest + 1); }},
        {"resize", [&](index_list& x) { x.resize(8, largest + 1); }},
        {"assign", [&](index_list& x) { x.assign(2, largest + 1); }},
        {"insert", [&](index_list& x) { x.insert(x.end(), 1, largest + 1); }},
        {"a list",
         [&](index_list& x) {
             // The first value fits and the second does not; the refused one would land at
             // position 1, the position read after the throw.
             x = {1, largest + 1};
         }},
    };
    for (bad_write const& w : writes) {
        SCOPED_TRACE(w.what);
        // A fresh list for each write keeps one case from affecting the next.
        index_list x{0, 17, largest};
        EXPECT_THROW(w.write(x), std::length_error);
        EXPECT_EQ(x[1], 17U) << "a refused write leaves the value before it";
    }
    l.set(0, 5);
    l.resize(6, 2);
    EXPECT_TRUE(l.on_heap());
    EXPECT_EQ(l, (index_list{5, 17, largest, 2, 2, 2}));
    index_list const copy = l;
    EXPECT_EQ(copy, l);
}

// One word beside the slots: the size and where the values lie. The capacity of a heap block
// travels with it through moves, a copy takes only the room its values need, and an owner
// can place a small member in the padding after the word.
TEST(inline_list, the_capacity_lives_with_the_heap_block) {
    struct owner {
        // The attribute lets the next member use the list's tail padding. With eight-byte pointers
        // the list takes 40 bytes, 32 of them slots, and the four bytes of beside fit into the
        // last eight.
        [[no_unique_address]] inline_list<void*, 4> nodes;
        std::uint32_t beside = 0;
    };
    static_assert(sizeof(inline_list<void*, 4>) == 5 * sizeof(void*));
    static_assert(sizeof(owner) == sizeof(inline_list<void*, 4>), "the member lies in the padding");
    static_assert(alignof(index_list) == alignof(std::uint32_t) &&
                      sizeof(index_list) == 5 * sizeof(std::uint32_t),
                  "a list of four-byte values is as aligned as they are");
    owner o;
    // No byte of this pattern is zero, so a stray clearing of the padding would show.
    o.beside = 0xA5A5A5A5U;
    // Nine pushes pass the four slots and force the list to grow while beside lies inside its last
    // bytes. Code that writes the list as sizeof bytes would overwrite that member.
    for (int k = 0; k < 9; ++k) {
        o.nodes.push_back(&o);
    }
    EXPECT_EQ(o.beside, 0xA5A5A5A5U) << "growing the list leaves the member after it alone";
    o.nodes.clear();
    EXPECT_EQ(o.beside, 0xA5A5A5A5U);

    struct row {
        char const* why;
        std::size_t reserved;
        std::size_t values;
        bool heap;
        std::size_t capacity;
    };
    // Growth doubles the capacity: five pushes go from 3 to 6, and a reserve of 4 followed by nine
    // pushes goes 4, 8, 16. A reserve within the slots allocates nothing.
    row const rows[] = {
        {"inline", 0, 3, false, 3},
        {"filled to the slots", 3, 3, false, 3},
        {"reserved beyond them", 40, 2, true, 40},
        {"grown by pushes", 0, 5, true, 6},
        {"reserved, then filled past it", 4, 9, true, 16},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        list3 list;
        list.reserve(r.reserved);
        for (std::size_t k = 0; k < r.values; ++k) {
            list.push_back(k);
        }
        EXPECT_EQ(list.on_heap(), r.heap);
        EXPECT_EQ(list.capacity(), r.capacity);
        EXPECT_EQ(list.size(), r.values);
        list3 moved(std::move(list));
        EXPECT_EQ(moved.capacity(), r.capacity) << "a move takes the block as it is";
        EXPECT_EQ(moved.size(), r.values);
        EXPECT_TRUE(list.empty());
        EXPECT_FALSE(list.on_heap());
        // The copy drops spare room: two values in a block of 40 come back to the three slots, and
        // nine values in a block of 16 get exactly 9.
        list3 const copy(moved);
        EXPECT_EQ(copy.capacity(), std::max<std::size_t>(r.values, 3))
            << "a copy sized to its values";
        EXPECT_TRUE(copy == moved);
        list3 assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.capacity(), r.capacity);
        // The comparison uses the copy because moved has just been emptied.
        EXPECT_TRUE(assigned == copy);
    }
    list3 big;
    // The refusal must come before any change, so the list stays empty and inline.
    EXPECT_THROW(big.reserve(std::size_t{1} << 31U), std::length_error);
    EXPECT_TRUE(big.empty());
    EXPECT_FALSE(big.on_heap());
}

} // namespace
