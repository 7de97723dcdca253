// A sorted list of names that compares without regard to case and ignores duplicates, as the
// netlist information and the plot variables keep them.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lumenta {

class TSortedNames {
public:
    // Holds the name in sorted place; false for a name already held in any case.
    bool Add(std::string_view name);
    [[nodiscard]] bool Contains(std::string_view name) const;
    // Removes the name held in any case; false when it is not there.
    bool Remove(std::string_view name);
    void Clear();
    [[nodiscard]] std::size_t Count() const { return items_.size(); }
    [[nodiscard]] bool Empty() const { return items_.empty(); }
    [[nodiscard]] std::vector<std::string> const& Items() const;
    [[nodiscard]] std::string const& operator[](std::size_t i) const { return Items()[i]; }

private:
    // Sorts the names added since the last read into place.
    void Settle() const;

    // A generator run adds tens of thousands of names before it reads any: they are appended
    // and sorted at the first read, while the set of lower-cased names refuses duplicates at
    // once, so a run costs n log n instead of an insert into the middle for every name.
    mutable std::vector<std::string> items_;
    mutable std::size_t sorted_ = 0; // items_[0, sorted_) are in order
    std::unordered_set<std::string> keys_;
};

// Compares without regard to ASCII case: negative, zero or positive.
[[nodiscard]] int CompareNoCase(std::string_view a, std::string_view b);

} // namespace lumenta
