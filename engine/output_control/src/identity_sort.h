// Private: records into the identity order of their circuit ids (name address, then kind) by a
// radix sort on the name addresses, cheaper than comparing a hundred thousand ids some log2(n)
// times each. The order is the ids' own operator<, so the result is what std::sort gives.
#pragma once

#include <granite/circuit/flattened/id.h>

#include <boost/sort/spreadsort/integer_sort.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace voltaic::output::detail {

// Sorts [first, last) by the id key(element) returns.
template <class It, class Key> void identity_sort(It first, It last, Key key) {
    auto const less = [&key](auto const& a, auto const& b) { return key(a) < key(b); };
    boost::sort::spreadsort::integer_sort(
        first, last,
        [&key](auto const& e, unsigned offset) {
            return reinterpret_cast<std::uintptr_t>(key(e).get_name_ptr()) >> offset;
        },
        less);
    // Ids on one address (one name of several kinds) are then ordered by kind.
    for (auto run = first; run != last;) {
        auto end = std::next(run);
        while (end != last && key(*end).get_name_ptr() == key(*run).get_name_ptr()) {
            ++end;
        }
        if (std::distance(run, end) > 1) {
            std::sort(run, end, less);
        }
        run = end;
    }
}

} // namespace voltaic::output::detail
