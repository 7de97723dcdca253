// A run list: a text such as "1,4,10-12" read into an ordered set of numbers.
#pragma once

#include "osprey/export.h"

#include <cstdint>
#include <set>
#include <string>

namespace osprey::utils {

class OSPREY_API range {
public:
    // The most numbers one "a-b" item may name; a longer item is malformed (it would build
    // an enormous set).
    static constexpr std::uint64_t csMaxItemsPerRange = 1000000;

    // Starts empty and valid, then reads the text with extract_items.
    explicit range(std::string const& text = "");

    // Adds the numbers the text names. Items are separated by ","; an item is a number or
    // "a-b" (both included; a > b names nothing; parts between the first and the last "-"
    // are not looked at, so "1-3-5" is 1 to 5). Numbers are decimal digits that fit in 64 bits;
    // no blanks or signs. An empty text adds nothing. A malformed item makes the range invalid
    // and empty.
    void extract_items(std::string const& text);

    [[nodiscard]] std::set<std::uint64_t> const& get_items() const { return items_; }
    [[nodiscard]] bool is_valid() const { return valid_; }
    [[nodiscard]] bool empty() const { return items_.empty(); }
    [[nodiscard]] bool contains(std::uint64_t n) const { return items_.count(n) != 0; }

private:
    std::set<std::uint64_t> items_;
    bool valid_ = true;
};

} // namespace osprey::utils
