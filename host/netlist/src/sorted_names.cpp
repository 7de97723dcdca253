/*
 * Holds a list of names that are unique without regard to ASCII letter case and are read in sorted
 * order. New names are appended unsorted and sorted in later, when the list is read or a name
 * removed, so many additions in a row cost one sort. A separate set of lowercased keys answers
 * duplicate and membership questions without sorting.
 */
#include "lumenta/netlist/sorted_names.h"

#include <algorithm>

namespace lumenta {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string key_of(std::string_view name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(), lower);
    return key;
}

bool less_no_case(std::string const& a, std::string const& b) {
    return CompareNoCase(a, b) < 0;
}

} // namespace

// Folds letters exactly as key_of does, so two names compare equal only when their keys match.
// Bytes compare as unsigned, which puts those above 127 after ASCII, and a prefix comes first:
// "R1" before "R10".
int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t const n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char const x = lower(a[i]);
        char const y = lower(b[i]);
        if (x != y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The first sorted_ items are in order and the rest is the new tail. Although const, this
// rearranges items_.
void TSortedNames::Settle() const {
    if (sorted_ == items_.size()) {
        return;
    }
    // No two held names compare equal, so the order is total and the result is the one that
    // inserting each name in sorted place would give.
    auto const middle = items_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    std::sort(middle, items_.end(), less_no_case);
    std::inplace_merge(items_.begin(), middle, items_.end(), less_no_case);
    sorted_ = items_.size();
}

std::vector<std::string> const& TSortedNames::Items() const {
    Settle();
    return items_;
}

// The first spelling stays: after "Vin", adding "VIN" returns false and the list still shows
// "Vin".
bool TSortedNames::Add(std::string_view name) {
    if (!keys_.insert(key_of(name)).second) {
        return false;
    }
    items_.emplace_back(name);
    return true;
}

bool TSortedNames::Contains(std::string_view name) const {
    return keys_.count(key_of(name)) != 0;
}

bool TSortedNames::Remove(std::string_view name) {
    if (keys_.erase(key_of(name)) == 0) {
        return false;
    }
    // The binary search needs the whole list in order. The key was present, so the search finds
    // the item, and lowering sorted_ afterwards keeps it equal to the list's size.
    Settle();
    auto it = std::lower_bound(
        items_.begin(), items_.end(), name,
        [](std::string const& item, std::string_view key) { return CompareNoCase(item, key) < 0; });
    items_.erase(it);
    --sorted_;
    return true;
}

void TSortedNames::Clear() {
    items_.clear();
    sorted_ = 0;
    keys_.clear();
}

} // namespace lumenta
