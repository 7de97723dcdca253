// A sorted list of names that compares without regard to case and ignores duplicates, as the
// netlist information and the plot variables keep them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumenta {

class TSortedNames {
public:
    // Inserts in sorted place; false for a name already held in any case.
    bool Add(std::string_view name);
    [[nodiscard]] bool Contains(std::string_view name) const;
    // Removes the name held in any case; false when it is not there.
    bool Remove(std::string_view name);
    void Clear() { items_.clear(); }
    [[nodiscard]] std::size_t Count() const { return items_.size(); }
    [[nodiscard]] bool Empty() const { return items_.empty(); }
    [[nodiscard]] std::vector<std::string> const& Items() const { return items_; }
    [[nodiscard]] std::string const& operator[](std::size_t i) const { return items_[i]; }

private:
    [[nodiscard]] std::vector<std::string>::const_iterator LowerBound(std::string_view name) const;

    std::vector<std::string> items_;
};

// Compares without regard to ASCII case: negative, zero or positive.
[[nodiscard]] int CompareNoCase(std::string_view a, std::string_view b);

} // namespace lumenta
