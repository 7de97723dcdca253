// The id set of the step answers against std::set<id> holding the same ids: contents and
// iteration order whichever storage (in place or the two runs) holds them, duplicates, growth
// past the in-place size, the insertion orders of folds (ascending runs, interleaved), copies
// and moves that leave the source as it should be, merges and clear.
#include "voltaic/devices/id_set.h"

#include <granite/circuit/flattened/names.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using granite::circuit::id;
using voltaic::devices::id_set;

namespace {

using reference_set = std::set<id>;

class id_sets : public ::testing::Test {
protected:
    // Ids of the names "d0", "d1", ... in the order of their numbers; their identity order is
    // that of the interned names' addresses, which the test does not assume.
    std::vector<id> make_ids(std::size_t n) {
        std::vector<id> out;
        for (std::size_t k = 0; k < n; ++k)
            out.push_back(names.get_map(id::evDevice).add_name("d" + std::to_string(k)));
        return out;
    }

    static std::vector<id> listed(id_set const& s) { return {s.begin(), s.end()}; }
    static std::vector<id> listed(reference_set const& s) { return {s.begin(), s.end()}; }

    // The set holds exactly the reference's ids, in its order, and answers size, empty and
    // membership as it does.
    static void expect_same(id_set const& s, reference_set const& expected,
                            std::vector<id> const& universe) {
        EXPECT_EQ(listed(s), listed(expected));
        EXPECT_EQ(s.size(), expected.size());
        EXPECT_EQ(s.empty(), expected.empty());
        EXPECT_EQ(std::distance(s.begin(), s.end()), static_cast<std::ptrdiff_t>(expected.size()));
        for (id const& i : universe)
            EXPECT_EQ(s.count(i), expected.count(i)) << i.get_name();
    }

    // Inserts ids[k] for each k of the order into s and into a reference set: every insertion
    // answers as the reference's does, and s ends holding what the reference holds. Returns
    // the reference.
    static reference_set insert_all(id_set& s, std::vector<id> const& ids,
                                    std::vector<std::size_t> const& order) {
        reference_set expected;
        for (std::size_t k : order) {
            bool const added = expected.insert(ids[k]).second;
            EXPECT_EQ(s.insert(ids[k]), added) << "insertion of " << ids[k].get_name();
        }
        expect_same(s, expected, ids);
        return expected;
    }

    granite::circuit::names names;
};

TEST_F(id_sets, insertions_keep_identity_order_and_drop_duplicates) {
    std::vector<id> const ids = make_ids(8);
    // Insertion orders by index into ids: in place (up to two), at the growth (third id) and
    // beyond, with duplicates before and after the growth and in the tree.
    struct row {
        char const* why;
        std::vector<std::size_t> order;
    };
    row const rows[] = {
        {"empty", {}},
        {"one id", {3}},
        {"one id twice", {3, 3}},
        {"two ids", {5, 1}},
        {"two ids the other way", {1, 5}},
        {"two ids and a duplicate of each", {1, 5, 5, 1}},
        {"growth by a third id", {2, 7, 4}},
        {"a duplicate offered when full", {2, 7, 2, 7}},
        {"growth then duplicates in the runs", {0, 1, 2, 1, 0, 2}},
        {"every id, forwards then backwards", {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"every id interleaved", {7, 0, 6, 1, 5, 2, 4, 3}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        id_set s;
        reference_set const expected = insert_all(s, ids, r.order);
        std::vector<id> offered;
        for (std::size_t k : r.order)
            offered.push_back(ids[k]);
        expect_same(id_set(offered.begin(), offered.end()), expected, ids);
    }
}

TEST_F(id_sets, thousands_of_ids_in_random_order_match_the_tree) {
    std::vector<id> ids = make_ids(3000);
    std::mt19937 shuffle(20261220);
    std::shuffle(ids.begin(), ids.end(), shuffle);
    id_set s;
    reference_set expected;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        s.insert(ids[k]);
        s.insert(ids[k / 2]); // a duplicate at every step
        expected.insert(ids[k]);
    }
    expect_same(s, expected, ids);
}

TEST_F(id_sets, folds_in_ascending_runs_match_the_tree) {
    // A fold meets the devices kind by kind, each kind's in the order of their names: ascending
    // runs that interleave. Rows cross the short second run's limit (a middle insertion there)
    // and break long second runs (a merge into the first), with duplicates of both runs.
    std::size_t const n = 3 * (voltaic::devices::id_set::csShortRun + 10);
    std::vector<id> ids = make_ids(n);
    std::sort(ids.begin(), ids.end());
    auto every = [&](std::size_t from, std::size_t step) {
        std::vector<std::size_t> out;
        for (std::size_t k = from; k < n; k += step)
            out.push_back(k);
        return out;
    };
    auto join = [](std::vector<std::vector<std::size_t>> const& parts) {
        std::vector<std::size_t> out;
        for (auto const& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    std::vector<std::size_t> descending = every(0, 1);
    std::reverse(descending.begin(), descending.end());
    struct row {
        char const* why;
        std::vector<std::size_t> order;
    };
    row const rows[] = {
        {"one ascending run", every(0, 1)},
        {"two kinds: the evens, then the odds between them", join({every(0, 2), every(1, 2)})},
        {"three kinds interleaved", join({every(0, 3), every(1, 3), every(2, 3)})},
        {"three kinds, the later first", join({every(2, 3), every(1, 3), every(0, 3)})},
        {"each kind twice", join({every(0, 2), every(1, 2), every(0, 2), every(1, 2)})},
        {"descending", descending},
        {"a short second run, then ids below its end",
         join({every(0, 4), every(1, 40), every(2, 4)})},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        id_set s;
        reference_set const expected = insert_all(s, ids, r.order);
        id_set const copy(s);
        EXPECT_TRUE(copy == s);
        expect_same(copy, expected, ids);
    }
}

TEST_F(id_sets, copies_and_moves_of_either_storage) {
    std::vector<id> const ids = make_ids(6);
    for (std::size_t n : {0U, 1U, 2U, 3U, 6U}) {
        SCOPED_TRACE(n);
        id_set source(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n));
        reference_set const expected(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n));

        id_set copy(source);
        expect_same(copy, expected, ids);
        copy.insert(ids[5]);
        expect_same(source, expected, ids); // a copy shares nothing with its source
        EXPECT_EQ(copy == source, n == 6);

        // Assignment over a set of each storage.
        for (std::size_t held : {1U, 4U}) {
            id_set target(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(held));
            target = source;
            expect_same(target, expected, ids);
            EXPECT_TRUE(target == source);
            id_set moved_into(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(held));
            id_set donor(source);
            moved_into = std::move(donor);
            expect_same(moved_into, expected, ids);
            EXPECT_TRUE(
                donor.empty()); // NOLINT(bugprone-use-after-move): moved-from sets are empty
        }
        id_set& same = source;
        source = same;
        expect_same(source, expected, ids);

        id_set moved(std::move(copy));
        EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move)
        EXPECT_EQ(moved.count(ids[5]), 1U);
        copy.insert(ids[0]); // a moved-from set is usable again
        EXPECT_EQ(listed(copy), std::vector<id>{ids[0]});
    }
}

TEST_F(id_sets, merge_takes_every_id_and_empties_the_other) {
    std::vector<id> const ids = make_ids(7);
    struct row {
        std::vector<std::size_t> into;
        std::vector<std::size_t> from;
    };
    row const rows[] = {
        {{}, {}},
        {{}, {2}},
        {{}, {0, 1, 2, 3}},
        {{4}, {}},
        {{4}, {4}},
        {{4}, {1}},
        {{4, 5}, {1, 2}},
        {{0, 1, 2}, {2, 6}},
        {{6}, {0, 1, 2, 3}},
        {{0, 1, 2, 3}, {3, 4, 5, 6}},
    };
    for (row const& r : rows) {
        id_set into;
        id_set from;
        reference_set expected;
        for (std::size_t k : r.into) {
            into.insert(ids[k]);
            expected.insert(ids[k]);
        }
        for (std::size_t k : r.from) {
            from.insert(ids[k]);
            expected.insert(ids[k]);
        }
        into.merge(std::move(from));
        expect_same(into, expected, ids);
        EXPECT_TRUE(from.empty()); // NOLINT(bugprone-use-after-move)
    }
}

TEST_F(id_sets, clear_returns_to_the_empty_set_and_sets_compare_by_contents) {
    std::vector<id> const ids = make_ids(5);
    id_set grown(ids.begin(), ids.end());
    grown.clear();
    expect_same(grown, {}, ids);
    EXPECT_TRUE(grown == id_set{});
    grown.insert(ids[3]);
    grown.insert(ids[1]);
    expect_same(grown, {ids[3], ids[1]}, ids);

    // Equal contents are equal whatever the insertion order; a different id or count is not.
    EXPECT_TRUE((id_set{ids[0], ids[1], ids[2]}) == (id_set{ids[2], ids[0], ids[1]}));
    EXPECT_TRUE((id_set{ids[0], ids[1]}) != (id_set{ids[0], ids[2]}));
    EXPECT_TRUE((id_set{ids[0], ids[1]}) != (id_set{ids[0], ids[1], ids[2]}));

    id_set a{ids[0]};
    id_set b(ids.begin(), ids.end());
    swap(a, b);
    expect_same(a, reference_set(ids.begin(), ids.end()), ids);
    expect_same(b, {ids[0]}, ids);
}

} // namespace
