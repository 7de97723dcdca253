#include "../src/id_table.h"

#include "granite/circuit/flattened/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace gc = granite::circuit;

// Random insertions, look-ups and erasures against the standard hash map: a wrong backward
// shift on erasure loses or hides entries further along a probe run, which only shows once
// runs wrap around and entries leave from their middle. Two kinds share every name, so ids
// that differ only in kind must stay apart.
TEST(id_table, agrees_with_a_standard_map_through_growth_erasure_and_shrinking) {
    gc::names n;
    std::vector<gc::id> keys;
    for (int i = 0; i < 3000; ++i) {
        std::string const name = "k" + std::to_string(i);
        keys.push_back(n.get_map(gc::id::evNet).add_name(name));
        keys.push_back(n.get_map(gc::id::evDevice).add_name(name));
    }
    keys.emplace_back(); // the empty id is a key like any other

    // Small pools keep the table at a few dozen slots, where runs wrap around its end often.
    for (std::size_t const pool : {7U, 12U, 40U, 0U}) {
        SCOPED_TRACE(pool);
        gc::detail::id_table<int> table;
        std::unordered_map<gc::id, int, gc::id::hash> oracle;
        std::mt19937 random(12345);
        std::uniform_int_distribution<std::size_t> pick(0, pool == 0 ? keys.size() - 1 : pool - 1);
        for (int step = 0; step < 60000; ++step) {
            gc::id const& key = keys[pick(random)];
            // Insert-heavy first, erase-heavy last: the table grows, then shrinks.
            bool const insert = static_cast<int>(random() % 60000) >= step;
            if (insert) {
                auto const [value, added] = table.try_emplace(key);
                auto const [entry, oracle_added] = oracle.try_emplace(key, 0);
                ASSERT_EQ(added, oracle_added);
                ASSERT_EQ(*value, entry->second);
                *value = entry->second = step;
            } else {
                ASSERT_EQ(table.erase(key), oracle.erase(key) == 1);
            }
            ASSERT_EQ(table.size(), oracle.size());
            ASSERT_LE(5 * table.size(), 4 * table.capacity()); // at most four fifths full
        }
        for (gc::id const& key : keys) {
            auto const expected = oracle.find(key);
            int const* const value = table.find(key);
            ASSERT_EQ(value != nullptr, expected != oracle.end());
            if (value != nullptr) {
                EXPECT_EQ(*value, expected->second);
            }
        }
        std::size_t visited = 0;
        table.for_each([&](gc::id const& key, int value) {
            ++visited;
            EXPECT_EQ(oracle.at(key), value);
        });
        EXPECT_EQ(visited, oracle.size());

        // Emptied, it gives its slots back.
        for (gc::id const& key : keys) {
            table.erase(key);
        }
        EXPECT_EQ(table.size(), 0U);
        EXPECT_EQ(table.capacity(), 0U);
        EXPECT_EQ(table.find(keys.front()), nullptr);
    }
}

// After a bulk removal the table shrinks to the smallest power of two (16 at least) that holds
// its entries within four fifths, and every entry is still found with its value. It never
// grows: a table the erasures already took below that stays.
TEST(id_table, shrinking_to_fit_keeps_every_entry) {
    gc::names n;
    std::vector<gc::id> keys;
    for (int i = 0; i < 4000; ++i) {
        keys.push_back(n.get_map(gc::id::evNet).add_name("s" + std::to_string(i)));
    }
    struct row {
        std::size_t made;     // entries inserted
        std::size_t kept;     // entries left after the removal
        std::size_t capacity; // slots after shrink_to_fit
    };
    std::vector<row> const rows = {
        {4000, 0, 0},       {4000, 1, 8},       {4000, 12, 16},
        {4000, 13, 32},     {4000, 1000, 2048}, {4000, 1638, 2048},
        {4000, 1639, 4096}, {4000, 4000, 8192}, {10, 10, 16},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.kept);
        gc::detail::id_table<int> table;
        for (std::size_t i = 0; i < r.made; ++i) {
            *table.try_emplace(keys[i]).first = static_cast<int>(i);
        }
        // Every other entry goes first, then the rest from the end, down to `kept`.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < r.made; i += 2)
            order.push_back(i);
        for (std::size_t i = r.made; i-- > 0;)
            if (i % 2 == 1)
                order.push_back(i);
        std::vector<bool> gone(r.made, false);
        for (std::size_t k = 0; k < r.made - r.kept; ++k) {
            ASSERT_TRUE(table.erase(keys[order[k]]));
            gone[order[k]] = true;
        }
        table.shrink_to_fit();
        EXPECT_EQ(table.capacity(), r.capacity);
        ASSERT_EQ(table.size(), r.kept);
        for (std::size_t i = 0; i < r.made; ++i) {
            int const* const value = table.find(keys[i]);
            ASSERT_EQ(value == nullptr, gone[i]) << i;
            if (value != nullptr) {
                EXPECT_EQ(*value, static_cast<int>(i));
            }
        }
        table.shrink_to_fit();
        EXPECT_EQ(table.capacity(), r.capacity) << "a second call changes nothing";
    }
}

// A circuit holds millions of slots (pins, nodes, graph vertices): a slot is the name's
// address in 48 bits, the kind in 16 and the value, with no room for a separate used flag.
TEST(id_table, a_slot_is_the_key_and_the_value_without_padding) {
    EXPECT_EQ(sizeof(gc::detail::id_table<std::uint32_t>::slot), 12U);
    EXPECT_EQ(sizeof(gc::detail::id_table<void*>::slot), 2 * sizeof(void*));
}

// The slot keeps 48 bits of a name's address and 16 of its kind: an id beyond them is refused
// before the table changes (it would otherwise stand for another), and the largest that fit
// come back whole.
TEST(id_table, ids_beyond_the_slot_are_refused) {
    auto const at = [](std::uint64_t address, int kind) {
        return gc::id(reinterpret_cast<gc::name_text const*>(static_cast<std::uintptr_t>(address)),
                      static_cast<gc::id::et_type>(kind));
    };
    struct row {
        std::uint64_t address;
        int kind;
        bool fits;
        char const* why;
    } const rows[] = {
        {0x7fffffffffffULL, 32767, true, "the highest user address and the largest kind"},
        {0xffffffffffffULL, 1, true, "48 bits exactly"},
        {0x1000000002000ULL, 1, false, "address bit 48 above the held entry's address"},
        {0x8000000000001000ULL, 1, false, "address bit 63"},
        {0x2000, 65537, false, "a kind beyond 16 bits, the held entry's kind below them"},
        {0x1000, -1, false, "a negative kind (the free mark)"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        gc::detail::id_table<std::uint32_t> table;
        *table.try_emplace(at(0x2000, 1)).first = 7;
        if (r.fits) {
            *table.try_emplace(at(r.address, r.kind)).first = 9;
            ASSERT_NE(table.find(at(r.address, r.kind)), nullptr);
            EXPECT_EQ(*table.find(at(r.address, r.kind)), 9U);
            std::vector<gc::id> keys;
            table.for_each([&keys](gc::id const& key, std::uint32_t) { keys.push_back(key); });
            EXPECT_EQ(std::count(keys.begin(), keys.end(), at(r.address, r.kind)), 1);
        } else {
            EXPECT_THROW(table.try_emplace(at(r.address, r.kind)), std::length_error);
            EXPECT_EQ(table.size(), 1U);
            EXPECT_EQ(table.find(at(r.address, r.kind)), nullptr) << "it stands for no entry";
        }
        EXPECT_EQ(*table.find(at(0x2000, 1)), 7U);
    }
}

} // namespace
