/*
 * Turns text such as "3,5-7" into the items 3, 5, 6 and 7. Each comma-separated piece is a number
 * or a range with both ends included; one bad piece makes the whole text invalid and leaves no
 * items.
 */
#include "osprey/utils/range.h"

#include <charconv>
#include <optional>
#include <vector>

namespace osprey::utils {

namespace {

// Empty pieces are returned too, so "1,,2" has one that number() refuses, which makes the text
// invalid.
std::vector<std::string> split(std::string const& text, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto pos = text.find(sep, start);
        parts.push_back(
            text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos)
            return parts;
        start = pos + 1;
    }
}

// A non-empty run of decimal digits that fits in 64 bits.
std::optional<std::uint64_t> number(std::string const& s) {
    if (s.empty())
        return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace

range::range(std::string const& text) {
    extract_items(text);
}

void range::extract_items(std::string const& text) {
    if (text.empty())
        return;
    for (auto const& piece : split(text, ',')) {
        if (auto n = number(piece)) {
            items_.insert(*n);
            continue;
        }
        auto parts = split(piece, '-');
        auto first = parts.size() >= 2 ? number(parts.front()) : std::nullopt;
        auto last = parts.size() >= 2 ? number(parts.back()) : std::nullopt;
        // A range holds last - first + 1 items; comparing the difference with >= allows exactly
        // csMaxItemsPerRange without an addition that could overflow. A reversed range such as
        // "7-5" passes and adds nothing.
        if (!first || !last || (*last >= *first && *last - *first >= csMaxItemsPerRange)) {
            valid_ = false;
            break;
        }
        for (std::uint64_t v = *first; v <= *last; ++v) {
            items_.insert(v);
            if (v == *last)
                break; // *last may be the largest value
        }
    }
    if (!valid_)
        items_.clear();
}

} // namespace osprey::utils
