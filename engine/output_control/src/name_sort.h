// Private: a walk of ids in name order (granite::circuit::id::less_than_value_type) by a radix
// sort on their names' first eight bytes, the names compared in full only where those bytes
// agree. Sorting a hundred thousand interned names by comparisons reads two texts through their
// pointers some log2(n) times per name; a radix sort on the bytes reads a text once per byte.
#pragma once

#include <granite/circuit/flattened/id.h>

#include <boost/endian/conversion.hpp>
#include <boost/sort/spreadsort/integer_sort.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace voltaic::output::detail {

// Calls visit(id_at(k)) for k = 0 .. count - 1 in the name order of those ids. The sort
// holds a word and an index per id, no more than a list of the ids would take.
template <class IdAt, class Visit>
void for_each_in_name_order(std::uint64_t count, IdAt const& id_at, Visit const& visit) {
    // A name's first eight bytes, zero-padded, as a big-endian word: comparing the words
    // compares the bytes, a padding zero ordering a shorter name first. An id without a name
    // has the zero word and is ordered with the rest of its run.
    struct keyed {
        std::uint64_t word;
        std::uint64_t at;
    };
    std::vector<keyed> keys;
    keys.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::array<unsigned char, 8> bytes{};
        std::string_view const name = id_at(i).get_name();
        std::memcpy(bytes.data(), name.data(), std::min(name.size(), bytes.size()));
        keys.push_back(keyed{boost::endian::load_big_u64(bytes.data()), i});
    }
    boost::sort::spreadsort::integer_sort(
        keys.begin(), keys.end(), [](keyed const& k, unsigned offset) { return k.word >> offset; },
        [](keyed const& a, keyed const& b) { return a.word < b.word; });
    granite::circuit::id::less_than_value_type const by_name;
    for (auto run = keys.begin(); run != keys.end();) {
        auto end = std::next(run);
        while (end != keys.end() && end->word == run->word) {
            ++end;
        }
        if (std::distance(run, end) > 1) {
            std::sort(run, end, [&by_name, &id_at](keyed const& a, keyed const& b) {
                return by_name(id_at(a.at), id_at(b.at));
            });
        }
        run = end;
    }
    for (keyed const& k : keys) {
        visit(id_at(k.at));
    }
}

} // namespace voltaic::output::detail
