// The net aliases of a flattened circuit: each net id to the id of the net it stands for.
//
//   net_aliases aliases;
//   aliases.assign(n1, n1);                  // a net of its own
//   aliases.assign(x1_a, n1);                // a subcircuit's net joined to an outer one
//   if (auto found = aliases.find(x1_a); found != aliases.end()) use(found->second);
//   for (auto const& [net, real] : aliases) ...
//
// Nearly every entry maps a net to itself (every net a device connects does), so a slot holds
// the net's id and either "itself" or the place of the other id in a list of its own: sixteen
// bytes per net, where a node-based hash map took forty and its bucket eight more. Hashed on
// the ids' identity (open addressing, linear probing, at most four fifths full); iteration
// follows the slots, an order no caller may rely on. Entries are never removed; an iterator is
// valid until the next assign. Iterators hand out the pairs by value.
#pragma once

#include "granite/circuit/id.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace granite::circuit {

class net_aliases {
    struct slot;

public:
    using value_type = std::pair<id, id>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = net_aliases::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        // What operator-> hands out: the pair, kept for the expression's length.
        struct pointer {
            value_type entry;
            value_type const* operator->() const { return &entry; }
        };

        const_iterator() = default;

        [[nodiscard]] value_type operator*() const { return table_->entry_at(at_); }
        [[nodiscard]] pointer operator->() const { return pointer{**this}; }
        const_iterator& operator++()
        {
            at_ = table_->next_used(at_ + 1);
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator const before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const_iterator const& a, const_iterator const& b)
        {
            return a.at_ == b.at_;
        }

    private:
        friend class net_aliases;
        const_iterator(net_aliases const* table, std::size_t at) : table_(table), at_(at) {}

        net_aliases const* table_ = nullptr;
        std::size_t at_ = 0;
    };
    using iterator = const_iterator;

    // Enters that `net` stands for `real`, replacing an earlier entry of the net.
    void assign(id const& net, id const& real);

    // The net's entry, or end().
    [[nodiscard]] const_iterator find(id const& net) const;
    [[nodiscard]] const_iterator begin() const { return {this, next_used(0)}; }
    [[nodiscard]] const_iterator end() const { return {this, slots_.size()}; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }

private:
    // The kind of a free slot: no id has it.
    static constexpr std::int32_t csFree = -1;
    // The value of a net that stands for itself.
    static constexpr std::uint32_t csItself = ~std::uint32_t{0};
    static constexpr std::size_t csNone = ~std::size_t{0};

    struct slot {
        name_text const* name = nullptr;
        std::int32_t kind = csFree;
        std::uint32_t other = csItself; // a place in others_

        [[nodiscard]] bool used() const { return kind != csFree; }
        [[nodiscard]] id key() const { return {name, static_cast<id::et_type>(kind)}; }
    };

    [[nodiscard]] value_type entry_at(std::size_t at) const
    {
        slot const& s = slots_[at];
        id const key = s.key();
        return {key, s.other == csItself ? key : others_[s.other]};
    }
    [[nodiscard]] std::size_t next_used(std::size_t at) const
    {
        while (at < slots_.size() && !slots_[at].used()) {
            ++at;
        }
        return at;
    }
    [[nodiscard]] std::size_t position(id const& net) const;
    void rehash(std::size_t count);

    std::vector<slot> slots_; // a power of two of them, or none
    std::vector<id> others_;  // the nets the slots' nets stand for, when not themselves
    std::size_t size_ = 0;
};

} // namespace granite::circuit
