#include "lumenta/netlist/sorted_names.h"

#include <algorithm>

namespace lumenta {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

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

std::vector<std::string>::const_iterator TSortedNames::LowerBound(std::string_view name) const {
    return std::lower_bound(
        items_.begin(), items_.end(), name,
        [](std::string const& item, std::string_view key) { return CompareNoCase(item, key) < 0; });
}

bool TSortedNames::Add(std::string_view name) {
    auto it = LowerBound(name);
    if (it != items_.end() && CompareNoCase(*it, name) == 0) {
        return false;
    }
    items_.insert(it, std::string(name));
    return true;
}

bool TSortedNames::Contains(std::string_view name) const {
    auto it = LowerBound(name);
    return it != items_.end() && CompareNoCase(*it, name) == 0;
}

bool TSortedNames::Remove(std::string_view name) {
    auto it = LowerBound(name);
    if (it == items_.end() || CompareNoCase(*it, name) != 0) {
        return false;
    }
    items_.erase(it);
    return true;
}

} // namespace lumenta
