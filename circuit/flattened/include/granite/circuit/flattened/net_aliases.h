// The net aliases of a flattened circuit: each net id to the id of the net it stands for.
//
//   net_aliases aliases;
//   aliases.assign(n1, n1);                  // a net of its own
//   aliases.assign(x1_a, n1);                // a subcircuit's net joined to an outer one
//   if (auto found = aliases.find(x1_a); found != aliases.end()) use(found->second);
//   for (auto const& [net, real] : aliases) ...
//
// Nearly every entry maps a net to itself (every net a device connects does), so a slot holds
// only the net's id packed in eight bytes (the name's address in 48 bits, the kind, and a bit
// telling that the net stands for another); the other ids are kept in a second table of their
// own, keyed the same way. A node-based hash map took forty bytes per net and its bucket eight
// more. A name address at or beyond 2^48 or a kind outside 0..32766 throws std::length_error
// and changes nothing. Hashed on
// the ids' identity (open addressing, linear probing, at most four fifths full); iteration
// follows the slots, an order no caller may rely on. Entries are never removed; an iterator is
// valid until the next assign. Iterators hand out the pairs by value.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API net_aliases {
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
        const_iterator& operator++() {
            at_ = table_->next_used(at_ + 1);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator const before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const_iterator const& a, const_iterator const& b) {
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
    static constexpr unsigned csKindShift = 48;
    static constexpr std::uint64_t csAddressMask = (std::uint64_t{1} << csKindShift) - 1;
    static constexpr std::uint64_t csOtherBit = std::uint64_t{1} << 63;
    static constexpr std::size_t csNone = ~std::size_t{0};

    // 0 when free; else the name's address, the kind plus one above it (so a used slot is
    // never 0, even for the empty id) and csOtherBit when the net stands for another.
    struct slot {
        std::uint64_t word = 0;

        [[nodiscard]] bool used() const { return word != 0; }
        [[nodiscard]] bool stands_for_other() const { return (word & csOtherBit) != 0; }
        [[nodiscard]] std::uint64_t key_word() const { return word & ~csOtherBit; }
    };
    // A net that stands for another one, and that one.
    struct other_slot {
        std::uint64_t key = 0; // a slot's key word; 0 when free
        id real;
    };

    [[nodiscard]] static std::uint64_t packed(id const& net);
    [[nodiscard]] static id unpacked(std::uint64_t key) {
        return {
            reinterpret_cast<name_text const*>(static_cast<std::uintptr_t>(key & csAddressMask)),
            static_cast<id::et_type>(static_cast<std::int32_t>(key >> csKindShift) - 1)};
    }

    [[nodiscard]] value_type entry_at(std::size_t at) const {
        slot const s = slots_[at];
        id const key = unpacked(s.key_word());
        return {key, s.stands_for_other() ? other_of(s.key_word()) : key};
    }
    [[nodiscard]] std::size_t next_used(std::size_t at) const {
        while (at < slots_.size() && !slots_[at].used()) {
            ++at;
        }
        return at;
    }
    [[nodiscard]] std::size_t position(std::uint64_t key) const;
    [[nodiscard]] id const& other_of(std::uint64_t key) const;
    void set_other(std::uint64_t key, id const& real);
    void rehash(std::size_t count);

    std::vector<slot> slots_;        // a power of two of them, or none
    std::vector<other_slot> others_; // a power of two of them, or none
    std::size_t num_others_ = 0;
    std::size_t size_ = 0;
};

} // namespace granite::circuit
