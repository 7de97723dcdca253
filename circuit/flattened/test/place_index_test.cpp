#include "../src/place_index.h"

#include "granite/circuit/flattened/names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

namespace gc = granite::circuit;
using gc::detail::place_index;

// Records as a store keeps them: each holds its id at its place, places are handed out in
// turn and never reused (a removed record keeps its place), and the store may start far into
// its places, so that they lie beyond anything the table's size would need.
struct record_store {
    std::uint32_t first = 0;
    std::vector<gc::id> ids;
    [[nodiscard]] std::uint32_t next() const {
        return first + static_cast<std::uint32_t>(ids.size());
    }
    [[nodiscard]] auto keys() const {
        return [this](std::uint32_t place) -> gc::id const& { return ids.at(place - first); };
    }
};

// Random insertions, look-ups and erasures against the standard hash map: a wrong backward
// shift on erasure loses or hides entries further along a probe run, which only shows once
// runs wrap around and entries leave from their middle; a place field too narrow for the
// places entered corrupts them once the table is rebuilt. Two kinds share every name, so ids
// that differ only in kind must stay apart.
TEST(place_index, agrees_with_a_standard_map_through_growth_erasure_and_shrinking) {
    gc::names n;
    std::vector<gc::id> keys;
    for (int i = 0; i < 3000; ++i) {
        std::string const name = "k" + std::to_string(i);
        keys.push_back(n.get_map(gc::id::evNet).add_name(name));
        keys.push_back(n.get_map(gc::id::evDevice).add_name(name));
    }
    keys.emplace_back(); // the empty id is a key like any other

    struct pool_case {
        char const* what;
        std::size_t pool;    // keys drawn from the first `pool` (0: all)
        std::uint32_t first; // the store's first place
    };
    std::vector<pool_case> const cases = {
        {"a few keys in a small table, runs wrapping round its end", 7, 0},
        {"a dozen keys", 12, 0},
        {"forty keys, places far beyond the table", 40, 1U << 20U},
        {"every key", 0, 0},
        {"every key, places near the top of the word", 0, 0xFFFFFFFEU - 70000U},
    };
    for (pool_case const& c : cases) {
        SCOPED_TRACE(c.what);
        place_index index;
        record_store store{c.first, {}};
        std::unordered_map<gc::id, std::uint32_t, gc::id::hash> oracle;
        std::mt19937 random(12345);
        std::uniform_int_distribution<std::size_t> pick(0,
                                                        c.pool == 0 ? keys.size() - 1 : c.pool - 1);
        for (int step = 0; step < 60000; ++step) {
            gc::id const& key = keys[pick(random)];
            // Insert-heavy first, erase-heavy last: the table grows, then shrinks.
            bool const insert = static_cast<int>(random() % 60000) >= step;
            if (insert) {
                auto const [place, added] = index.try_emplace(key, store.next(), store.keys());
                auto const [entry, oracle_added] = oracle.try_emplace(key, store.next());
                ASSERT_EQ(added, oracle_added);
                ASSERT_EQ(place, entry->second);
                if (added) {
                    store.ids.push_back(key);
                }
            } else {
                ASSERT_EQ(index.erase(key, store.keys()), oracle.erase(key) == 1);
            }
            ASSERT_EQ(index.size(), oracle.size());
            ASSERT_LE(5 * index.size(), 4 * index.capacity()); // at most four fifths full
        }
        for (gc::id const& key : keys) {
            auto const expected = oracle.find(key);
            std::uint32_t const place = index.find(key, store.keys());
            ASSERT_EQ(place != place_index::csNone, expected != oracle.end());
            EXPECT_EQ(index.contains(key, store.keys()), expected != oracle.end());
            if (expected != oracle.end()) {
                EXPECT_EQ(place, expected->second);
            }
        }
        std::size_t visited = 0;
        index.for_each_place([&](std::uint32_t place) {
            ++visited;
            EXPECT_EQ(oracle.at(store.keys()(place)), place);
        });
        EXPECT_EQ(visited, oracle.size());

        index.shrink_to_fit(store.keys());
        for (auto const& [key, place] : oracle) {
            ASSERT_EQ(index.find(key, store.keys()), place);
        }
        // Emptied, it gives its slots back.
        for (gc::id const& key : keys) {
            index.erase(key, store.keys());
        }
        EXPECT_EQ(index.size(), 0U);
        EXPECT_EQ(index.capacity(), 0U);
        EXPECT_EQ(index.find(keys.front(), store.keys()), place_index::csNone);
    }
}

// The bounds: the last place of the word is the absent answer and is refused; the one below
// it is a place like any other. A table reserved or shrunk is sized to its entries (at most
// half again their count), not to a power of two.
TEST(place_index, bounds_and_sizing) {
    gc::names n;
    std::vector<gc::id> keys;
    for (int i = 0; i < 5000; ++i) {
        keys.push_back(n.get_map(gc::id::evNet).add_name("s" + std::to_string(i)));
    }
    {
        place_index index;
        record_store store{0xFFFFFFFEU, {}};
        EXPECT_THROW(index.try_emplace(keys[0], place_index::csNone, store.keys()),
                     std::length_error);
        EXPECT_TRUE(index.empty());
        EXPECT_TRUE(index.try_emplace(keys[0], store.next(), store.keys()).second);
        store.ids.push_back(keys[0]);
        EXPECT_EQ(index.find(keys[0], store.keys()), 0xFFFFFFFEU);
        // No place is needed to find a key the index has.
        EXPECT_EQ(index.try_emplace(keys[0], place_index::csNone, store.keys()),
                  std::make_pair(std::uint32_t{0xFFFFFFFEU}, false));
        EXPECT_EQ(index.find(keys[1], store.keys()), place_index::csNone);
    }
    struct sizing_case {
        std::size_t reserved;
        std::size_t made;
        std::size_t kept;
    };
    for (sizing_case const& c : std::vector<sizing_case>{
             {0, 4000, 1}, {0, 4000, 1000}, {5000, 5000, 5000}, {100, 3000, 2999}}) {
        SCOPED_TRACE(c.made);
        place_index index;
        record_store store;
        index.reserve(c.reserved, store.keys());
        EXPECT_LE(index.capacity(), c.reserved * 3 / 2 + 16);
        for (std::size_t i = 0; i < c.made; ++i) {
            index.try_emplace(keys[i], store.next(), store.keys());
            store.ids.push_back(keys[i]);
        }
        for (std::size_t i = c.kept; i < c.made; ++i) {
            ASSERT_TRUE(index.erase(keys[i], store.keys()));
        }
        index.shrink_to_fit(store.keys());
        EXPECT_LE(index.capacity(), c.kept * 3 / 2 + 16);
        EXPECT_LE(5 * c.kept, 4 * index.capacity());
        for (std::size_t i = 0; i < c.made; ++i) {
            std::uint32_t const place = index.find(keys[i], store.keys());
            ASSERT_EQ(place, i < c.kept ? i : place_index::csNone) << i;
        }
    }
    EXPECT_EQ(place_index::slot_size(), 4U);
}

} // namespace
