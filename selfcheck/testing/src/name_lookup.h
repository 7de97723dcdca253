// Finding a name in a check's value map. Private to the library.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace voltaic::name_lookup {

// Maps of at most this many names are walked instead of searched.
inline constexpr std::size_t csWalked = 8;

inline bool same(std::string const& a, std::string const& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// The entry named `key`, or end(). A golden set or a parameter map names a few values, looked
// up once per golden set: there a walk that compares sizes, then bytes, beats the tree's
// three-way string compares, each a library call; larger maps are searched.
template <class Map> auto find(Map& values, std::string const& key) -> decltype(values.end()) {
    if (values.size() > csWalked) {
        return values.find(key);
    }
    auto at = values.begin();
    while (at != values.end() && !same(at->first, key)) {
        ++at;
    }
    return at;
}

} // namespace voltaic::name_lookup
