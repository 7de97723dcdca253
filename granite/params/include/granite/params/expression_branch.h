// A branch path: the sequence of alternative numbers (16 bits each) that the conditional
// parts of an expression took to produce a value. Every value cell and every branch term
// carries one; an expression keeps one as its running branch counter.
#pragma once

#include "granite/params/export.h"

#include <cstdint>
#include <initializer_list>
#include <iosfwd>

namespace granite {

class GRANITE_PARAMS_API expression_branch {
public:
    // The most entries a path can hold (its count is 16 bits wide).
    static constexpr std::uint32_t max_entries = 0xFFFF;

    expression_branch() = default; // empty: no array
    expression_branch(std::initializer_list<std::uint16_t> entries);
    expression_branch(expression_branch const& other);
    expression_branch(expression_branch&& other) noexcept;
    expression_branch& operator=(expression_branch const& other);
    expression_branch& operator=(expression_branch&& other) noexcept;
    ~expression_branch();

    // Appends other's entries. Entries beyond max_entries are dropped.
    expression_branch& operator+=(expression_branch const& other);
    // Adds 1 to the first entry (wrapping at 65535); an empty path first becomes (0).
    // Returns the path as it was before.
    expression_branch operator++(int);

    // Frees the array: the path becomes empty.
    void clear();

    // True when there is no array (an array with count 0 is not "null").
    [[nodiscard]] bool is_null() const { return path_ == nullptr; }
    // Number of entries (0 when there is no array).
    [[nodiscard]] std::uint16_t size() const { return path_ == nullptr ? 0 : path_[0]; }
    // Entry i, counted from 0.
    [[nodiscard]] std::uint16_t operator[](std::uint16_t i) const { return path_[i + 1]; }
    // The raw array: element 0 the count, then the entries; null for an empty path.
    [[nodiscard]] std::uint16_t const* get_path() const { return path_; }

    // A path that has an array holding no entries (prints as "#()").
    static expression_branch empty_array();

    // Bytes of the array, count element excluded: 2 per entry.
    [[nodiscard]] std::uint64_t entry_bytes() const { return 2U * size(); }

    [[nodiscard]] bool operator==(expression_branch const& other) const;

private:
    void assign(std::uint16_t const* source);

    std::uint16_t* path_ = nullptr;
};

// "#(" entries joined by "-" ")", or "#(...)" for a path without array.
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, expression_branch const& b);

} // namespace granite
