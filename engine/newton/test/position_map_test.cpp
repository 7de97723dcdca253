/*
 * Exercises position_map, a look-up from indices to positions that keeps the first position given
 * for an index and walks its entries by rising index. One test replays each list of insertions
 * into a std::map as well and compares results, sizes, walks and look-ups. The other covers
 * refused positions, growth past the reserved room, the iterator's operators and reuse after
 * clear().
 */
#include "voltaic/newton/position_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using voltaic::solver::position_map;

// Insertions in several orders, repeated indices among them, checked against an ordered map
// given the same insertions: the same answers to every look-up, the same entries in the same
// order.
TEST(PositionMap, AnswersAsAnOrderedMapDoes) {
    struct insertion_case {
        char const* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> insertions;
    };
    // 0xFFFFFFFE is the highest position accepted; BoundsAndClearing has the next value up
    // refused.
    std::vector<insertion_case> const cases = {
        {"nothing", {}},
        {"ground alone", {{0, 0}}},
        {"ascending", {{1, 0}, {2, 1}, {5, 2}, {9, 3}}},
        {"descending", {{9, 0}, {5, 1}, {2, 2}, {1, 3}}},
        {"repeated indices keep their first position", {{4, 0}, {4, 1}, {2, 2}, {4, 3}, {2, 4}}},
        {"a sparse index far beyond the rest", {{3, 0}, {100000, 1}, {1, 2}}},
        {"the largest position", {{6, 0xFFFFFFFEU}, {7, 0}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        position_map p;
        // Each emplace tells whether its index was new: the repeated case gives true, false, true,
        // false, false, and leaves 2 at position 2 and 4 at position 0.
        std::map<std::uint64_t, std::uint64_t> expected;
        for (auto const& [index, position] : c.insertions)
            EXPECT_EQ(p.emplace(index, position), expected.emplace(index, position).second);
        EXPECT_EQ(p.size(), expected.size());
        EXPECT_EQ(p.empty(), expected.empty());
        std::vector<std::pair<std::uint64_t, std::uint64_t>> walked;
        for (auto const& [index, position] : p)
            walked.emplace_back(index, position);
        EXPECT_EQ(walked, (std::vector<std::pair<std::uint64_t, std::uint64_t>>(expected.begin(),
                                                                                expected.end())));
        for (std::uint64_t index = 0; index < 12; ++index) {
            EXPECT_EQ(p.count(index), expected.count(index)) << index;
            if (expected.count(index) != 0)
                EXPECT_EQ(p.at(index), expected.at(index)) << index;
            else
                EXPECT_THROW(static_cast<void>(p.at(index)), std::out_of_range) << index;
        }
        // Both indices lie beyond the largest inserted, 100000. The low 32 bits of 2^40 are zero,
        // so a look-up that dropped the high bits would find index 0 in the ground case.
        EXPECT_EQ(p.count(1U << 20U), 0U);
        EXPECT_THROW(static_cast<void>(p.at(std::uint64_t{1} << 40U)), std::out_of_range);
    }
}

TEST(PositionMap, BoundsAndClearing) {
    position_map p;
    // A position must fit the word with its mark of presence.
    EXPECT_THROW(p.emplace(1, 0xFFFFFFFFU), std::length_error);
    EXPECT_THROW(p.emplace(1, std::uint64_t{1} << 40U), std::length_error);
    // A refused insertion must leave no entry behind.
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.count(1), 0U);

    p.reserve(8);
    EXPECT_TRUE(p.emplace(3, 0));
    EXPECT_TRUE(p.emplace(8, 1)); // beyond the room reserved: the table grows
    EXPECT_EQ(p.at(8), 1U);
    auto it = p.begin();
    EXPECT_EQ(it->first, 3U);
    EXPECT_EQ((it++)->second, 0U);
    EXPECT_EQ((*it).first, 8U);
    EXPECT_TRUE(++it == p.end());

    p.clear();
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.count(3), 0U);
    EXPECT_TRUE(p.begin() == p.end());
    EXPECT_TRUE(p.emplace(3, 5)); // a cleared index takes a new position
    EXPECT_EQ(p.at(3), 5U);
}

} // namespace
