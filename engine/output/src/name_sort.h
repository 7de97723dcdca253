// Private: ids into name order (granite::circuit::id::less_than_value_type) by a radix sort on
// their names' first eight bytes, the names compared in full only where those bytes agree.
// Sorting a hundred thousand interned names by comparisons reads two texts through their
// pointers some log2(n) times per name; a radix sort on the bytes reads a text once per byte.
#pragma once

#include <granite/circuit/id.h>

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

// The ids id_at(0) .. id_at(count - 1), in name order.
template <class IdAt>
std::vector<granite::circuit::id> name_sorted(std::uint64_t count, IdAt const& id_at) {
    // A name's first eight bytes, zero-padded, as a big-endian word: comparing the words
    // compares the bytes, a padding zero ordering a shorter name first. An id without a name
    // has the zero word and is ordered with the rest of its run.
    struct keyed {
        std::uint64_t word;
        granite::circuit::id value;
    };
    std::vector<keyed> keys;
    keys.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        granite::circuit::id const& value = id_at(i);
        std::array<unsigned char, 8> bytes{};
        std::string_view const name = value.get_name();
        std::memcpy(bytes.data(), name.data(), std::min(name.size(), bytes.size()));
        keys.push_back(keyed{boost::endian::load_big_u64(bytes.data()), value});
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
            std::sort(run, end, [&by_name](keyed const& a, keyed const& b) {
                return by_name(a.value, b.value);
            });
        }
        run = end;
    }
    std::vector<granite::circuit::id> ids;
    ids.reserve(keys.size());
    for (keyed const& k : keys) {
        ids.push_back(k.value);
    }
    return ids;
}

} // namespace voltaic::output::detail
