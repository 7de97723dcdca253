// The client set of the step records against std::set<timestep_client_id> holding the same
// identities: contents and order whichever storage (in place or heap) holds them, duplicates,
// growth past the in-place size and shrinking back, copies and moves between the storages.
#include "voltaic/transient/timestep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using voltaic::analysis::timestep_client_id;
using voltaic::analysis::analysis_tran_impl::client_id_set;

namespace {

using reference_set = std::set<timestep_client_id>;

class client_id_sets : public ::testing::Test {
protected:
    client_id_sets() {
        // Identities are name addresses; the test does not assume their order, and the names are
        // spread over separate strings so that the addresses are not simply ascending.
        for (int k = 0; k < 12; ++k)
            names.push_back("c" + std::to_string(k));
        std::shuffle(names.begin(), names.end(), std::mt19937(7));
        for (std::string const& n : names)
            ids.emplace_back(&n);
    }

    static std::vector<timestep_client_id> listed(client_id_set const& s) {
        return {s.begin(), s.end()};
    }
    static std::vector<timestep_client_id> listed(reference_set const& s) {
        return {s.begin(), s.end()};
    }

    void expect_same(client_id_set const& s, reference_set const& expected) const {
        EXPECT_EQ(listed(s), listed(expected));
        EXPECT_EQ(s.size(), expected.size());
        EXPECT_EQ(s.empty(), expected.empty());
        for (timestep_client_id const& c : ids)
            EXPECT_EQ(s.count(c), expected.count(c)) << c.get_name();
    }

    reference_set reference_of(std::vector<std::size_t> const& order) const {
        reference_set r;
        for (std::size_t k : order)
            r.insert(ids[k]);
        return r;
    }

    client_id_set set_of(std::vector<std::size_t> const& order) const {
        client_id_set s;
        for (std::size_t k : order)
            s.insert(ids[k]);
        return s;
    }

    std::vector<std::string> names;
    std::vector<timestep_client_id> ids;
};

// Insertion orders by index into ids: in place (up to four), the growth by a fifth, duplicates
// in either storage.
std::vector<std::vector<std::size_t>> const csOrders = {
    {},
    {3},
    {3, 3},
    {5, 1, 9},
    {1, 5, 9, 2},
    {1, 5, 9, 2, 2, 9, 5, 1},
    {0, 1, 2, 3, 4},
    {4, 3, 2, 1, 0, 4, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 0},
    {11, 0, 10, 1, 9, 2, 8, 3, 7, 4, 6, 5},
};

TEST_F(client_id_sets, insertions_keep_identity_order_and_drop_duplicates) {
    for (auto const& order : csOrders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        client_id_set s;
        reference_set expected;
        for (std::size_t k : order)
            EXPECT_EQ(s.insert(ids[k]), expected.insert(ids[k]).second);
        expect_same(s, expected);
        client_id_set ranged;
        ranged.insert(s.begin(), s.end());
        ranged.insert(s.begin(), s.end());
        expect_same(ranged, expected);
    }
}

TEST_F(client_id_sets, one_identity_and_lists_build_the_same_set) {
    expect_same(client_id_set(ids[4]), reference_of({4}));
    expect_same(client_id_set{ids[6], ids[2], ids[6], ids[0], ids[8], ids[1]},
                reference_of({6, 2, 0, 8, 1}));
}

TEST_F(client_id_sets, erasures_shrink_back_into_place) {
    std::vector<std::size_t> const all = {0, 1, 2, 3, 4, 5, 6};
    client_id_set s = set_of(all);
    reference_set expected = reference_of(all);
    for (std::size_t k : {3U, 3U, 0U, 6U, 11U, 1U, 2U, 4U, 5U}) {
        EXPECT_EQ(s.erase(ids[k]), expected.erase(ids[k])) << k;
        expect_same(s, expected);
    }
    EXPECT_TRUE(s.empty());
    // A set that was on the heap and was emptied grows again through both storages.
    for (std::size_t k : {9U, 8U, 7U, 6U, 5U, 4U}) {
        s.insert(ids[k]);
        expected.insert(ids[k]);
        expect_same(s, expected);
    }
    s.clear();
    expected.clear();
    expect_same(s, expected);
    s.insert(ids[10]);
    expect_same(s, reference_of({10}));
}

TEST_F(client_id_sets, copies_and_moves_between_storages) {
    // Every pair of (source, target) from in place (empty, one, full) and on the heap.
    std::vector<std::vector<std::size_t>> const shapes = {
        {}, {2}, {1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6, 7}};
    for (auto const& from : shapes) {
        for (auto const& to : shapes) {
            SCOPED_TRACE(::testing::PrintToString(from) + " into " + ::testing::PrintToString(to));
            client_id_set const source = set_of(from);
            client_id_set copied = set_of(to);
            copied = source;
            expect_same(copied, reference_of(from));
            expect_same(source, reference_of(from));
            EXPECT_TRUE(copied == source);

            client_id_set moved_from = set_of(from);
            client_id_set moved = set_of(to);
            moved = std::move(moved_from);
            expect_same(moved, reference_of(from));
            EXPECT_TRUE(
                moved_from.empty()); // NOLINT(bugprone-use-after-move): moved-from sets are empty
            moved_from.insert(ids[11]);
            expect_same(moved_from, reference_of({11}));

            client_id_set constructed_copy(source);
            expect_same(constructed_copy, reference_of(from));
            client_id_set donor = set_of(from);
            client_id_set constructed_move(std::move(donor));
            expect_same(constructed_move, reference_of(from));
            EXPECT_TRUE(donor.empty()); // NOLINT(bugprone-use-after-move)
        }
    }
}

TEST_F(client_id_sets, self_assignment_keeps_the_set) {
    for (auto const& order : csOrders) {
        client_id_set s = set_of(order);
        client_id_set const& same = s;
        s = same;
        expect_same(s, reference_of(order));
    }
}

TEST_F(client_id_sets, equality_is_by_contents) {
    EXPECT_TRUE(set_of({4, 1, 0, 2, 3}) == set_of({0, 1, 2, 3, 4}));
    EXPECT_TRUE(set_of({4, 1}) != set_of({4, 1, 2}));
    EXPECT_TRUE(set_of({}) == client_id_set());
    EXPECT_TRUE(set_of({5}) != set_of({6}));
}

} // namespace
