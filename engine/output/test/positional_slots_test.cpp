// The positional look-up cache of the value subscribers: the entry remembered for a position
// serves only while the key at that position is the same, so points whose values come in
// another order, or with fewer or more values, still land on the right entries.
#include "voltaic/output/output_id.h"
#include "voltaic/output/positional_slots.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vo = voltaic::output;

namespace {

using table = std::map<vo::result_id, double>;

// Writes one point's values through the cache.
void put(vo::positional_slots<table>& slots, table& t,
         std::vector<std::pair<vo::result_id, double>> const& point) {
    std::size_t k = 0;
    for (auto const& [id, value] : point) {
        slots.at(t, k++, id) = value;
    }
}

} // namespace

TEST(positional_slots, later_points_reach_the_entries_of_their_own_keys) {
    vo::result_id const a(1, 1), b(2, 1), c(3, 1), d(3, 2);
    struct row {
        std::vector<std::pair<vo::result_id, double>> point;
        char const* why;
    };
    row const rows[] = {
        {{{a, 1.0}, {b, 2.0}, {c, 3.0}}, "the first point makes the entries"},
        {{{a, 4.0}, {b, 5.0}, {c, 6.0}}, "the same order reuses them"},
        {{{c, 7.0}, {a, 8.0}, {b, 9.0}}, "another order must not write through stale positions"},
        {{{c, 10.0}}, "a shorter point"},
        {{{c, 11.0}, {a, 12.0}, {b, 13.0}, {d, 14.0}}, "a longer point adds a position"},
    };
    vo::positional_slots<table> slots;
    table t;
    table expected;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        put(slots, t, r.point);
        for (auto const& [id, value] : r.point) {
            expected[id] = value;
        }
        EXPECT_EQ(t, expected);
    }
}

TEST(positional_slots, a_copy_and_a_cleared_cache_start_empty) {
    vo::result_id const a(1, 1), b(2, 1);
    vo::positional_slots<table> slots;
    table t;
    put(slots, t, {{a, 1.0}, {b, 2.0}});
    // A copy must not write into the source's table through the pointers it would copy.
    vo::positional_slots<table> copy(slots);
    table other;
    put(copy, other, {{a, 3.0}, {b, 4.0}});
    EXPECT_EQ(t.at(a), 1.0);
    EXPECT_EQ(other.at(b), 4.0);
    vo::positional_slots<table> assigned;
    assigned = slots;
    table third;
    put(assigned, third, {{a, 5.0}});
    EXPECT_EQ(t.at(a), 1.0);
    EXPECT_EQ(third.at(a), 5.0);
    // A table cleared with its cache gets fresh entries.
    t.clear();
    slots.clear();
    put(slots, t, {{b, 6.0}});
    EXPECT_EQ(t, (table{{b, 6.0}}));
}
