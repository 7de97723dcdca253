// voltaic::solver::position_map: an ordered map from equation indices to list positions, as a
// node checker keeps one for its listed nodes. A tree cost some 64 bytes a node (a large
// circuit's truncation-error checker lists every voltage node); here an index's position plus
// one is a 32-bit word in a table over the indices, 0 for an index not in the map.
//
//   position_map p;
//   p.emplace(7, 0);          // true: 7 is at position 0
//   p.emplace(7, 3);          // false: an index keeps its first position
//   p.count(7), p.at(7);      // 1, 0; at() of an absent index throws std::out_of_range
//   for (auto const& [index, position] : p) ...   // ascending indices
#pragma once

#include "voltaic/base/export.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace voltaic::solver {

class VOLTAIC_SOLVER_API position_map {
public:
    using key_type = std::uint64_t;
    using mapped_type = std::uint64_t;
    using value_type = std::pair<key_type const, mapped_type>;

    // Ascending indices; an entry is made on each step, so what it gives is a value.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = position_map::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        struct pointer {
            value_type entry;
            value_type const* operator->() const { return &entry; }
        };

        const_iterator() = default;
        value_type operator*() const { return {at_, (*table_)[at_] - 1U}; }
        pointer operator->() const { return pointer{**this}; }
        const_iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const_iterator const& other) const { return at_ == other.at_; }

    private:
        friend class position_map;
        const_iterator(std::vector<std::uint32_t> const* table, std::size_t at)
            : table_(table), at_(at) {
            skip();
        }
        void skip() {
            while (at_ < table_->size() && (*table_)[at_] == 0)
                ++at_;
        }
        std::vector<std::uint32_t> const* table_ = nullptr;
        std::size_t at_ = 0;
    };
    using iterator = const_iterator;

    // Enters `index` at `position` unless it is present (its position then stays); whether it
    // was entered. A position must lie below 2^32 - 1 (std::length_error).
    bool emplace(key_type index, mapped_type position) {
        if (position >= csMostPositions)
            throw std::length_error("position_map: position out of range");
        if (index >= table_.size()) {
            if (index >= table_.max_size())
                throw std::length_error("position_map: index out of range");
            table_.resize(static_cast<std::size_t>(index) + 1, 0);
        } else if (table_[index] != 0) {
            return false;
        }
        table_[index] = static_cast<std::uint32_t>(position + 1);
        ++size_;
        return true;
    }
    [[nodiscard]] std::size_t count(key_type index) const {
        return index < table_.size() && table_[index] != 0 ? 1 : 0;
    }
    [[nodiscard]] bool contains(key_type index) const { return count(index) != 0; }
    // The position of `index`; std::out_of_range when it is not in the map.
    [[nodiscard]] mapped_type at(key_type index) const {
        if (count(index) == 0)
            throw std::out_of_range("position_map::at");
        return table_[index] - 1U;
    }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    // Every entry gone and the table's room given back.
    void clear() {
        std::vector<std::uint32_t>().swap(table_);
        size_ = 0;
    }
    // Room for the indices below `bound` without regrowing.
    void reserve(std::size_t bound) { table_.reserve(bound); }

    [[nodiscard]] const_iterator begin() const { return {&table_, 0}; }
    [[nodiscard]] const_iterator end() const { return {&table_, table_.size()}; }

private:
    static constexpr std::uint64_t csMostPositions = 0xFFFFFFFFU;
    std::vector<std::uint32_t> table_; // position + 1 by index; 0: absent
    std::size_t size_ = 0;
};

} // namespace voltaic::solver
