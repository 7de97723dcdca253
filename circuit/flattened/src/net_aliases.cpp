#include "granite/circuit/flattened/net_aliases.h"

#include "table_sizing.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace granite::circuit {

namespace {

using namespace detail::table_sizing;

constexpr std::size_t csSmallest = 16;
// Kinds are kept plus one in the 15 bits above the address.
constexpr std::int32_t csLargestKind = (1 << 15) - 2;

// Name addresses are aligned and close together: a multiplicative mix spreads them over the
// high bits, which the home keeps.
std::uint32_t hash_of(std::uint64_t address, std::int32_t kind) {
    std::uint64_t const mixed =
        (address ^ static_cast<std::uint64_t>(kind)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::uint32_t>(mixed >> 32U);
}

} // namespace

// Private and called only here: inline, so that assign and find take it in place rather than
// through the library's exported entry.
inline std::uint64_t net_aliases::packed(id const& net) {
    auto const address =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(net.get_name_ptr()));
    auto const kind = static_cast<std::int32_t>(net.get_type());
    if ((address & ~csAddressMask) != 0 || kind < 0 || kind > csLargestKind) [[unlikely]] {
        throw std::length_error("granite::circuit::net_aliases: a net id beyond 48 address bits "
                                "or kind " +
                                std::to_string(kind));
    }
    return address | (static_cast<std::uint64_t>(kind + 1) << csKindShift);
}

void net_aliases::assign(id const& net, id const& real) {
    std::uint64_t const key = packed(net);
    if (!within_fill(size_ + 1, slots_.size())) [[unlikely]] {
        // Doubled: nothing tells the table its size beforehand, and a circuit enters every
        // net, so a gentler growth would move the entries many more times.
        rehash(slots_.empty() ? csSmallest : 2 * slots_.size());
    }
    std::size_t const count = slots_.size();
    auto const kind = static_cast<std::int32_t>(net.get_type());
    std::size_t at = home(hash_of(key & csAddressMask, kind), count);
    while (slots_[at].used() && slots_[at].key_word() != key) {
        at = next(at, count);
    }
    slot& s = slots_[at];
    if (!s.used()) {
        s.word = key;
        ++size_;
    }
    if (real == net) {
        s.word = key; // an entry it had among the others stays unused
    } else {
        set_other(key, real);
        s.word = key | csOtherBit;
    }
}

net_aliases::const_iterator net_aliases::find(id const& net) const {
    auto const address =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(net.get_name_ptr()));
    auto const kind = static_cast<std::int32_t>(net.get_type());
    // An id no slot can hold is in none.
    if ((address & ~csAddressMask) != 0 || kind < 0 || kind > csLargestKind) {
        return end();
    }
    std::size_t const at = position(packed(net));
    return at == csNone ? end() : const_iterator(this, at);
}

std::size_t net_aliases::position(std::uint64_t key) const {
    if (slots_.empty()) {
        return csNone;
    }
    std::size_t const count = slots_.size();
    auto const kind = static_cast<std::int32_t>(key >> csKindShift) - 1;
    for (std::size_t at = home(hash_of(key & csAddressMask, kind), count);; at = next(at, count)) {
        slot const s = slots_[at];
        if (!s.used()) {
            return csNone;
        }
        if (s.key_word() == key) {
            return at;
        }
    }
}

id const& net_aliases::other_of(std::uint64_t key) const {
    // Only a slot marked as standing for another asks: its entry is there.
    std::size_t const count = others_.size();
    std::size_t at = home(hash_of(key, 0), count);
    while (others_[at].key != key) {
        at = next(at, count);
    }
    return others_[at].real;
}

void net_aliases::set_other(std::uint64_t key, id const& real) {
    if (!within_fill(num_others_ + 1, others_.size())) [[unlikely]] {
        std::vector<other_slot> old(others_.empty() ? csSmallest : 2 * others_.size());
        old.swap(others_);
        std::size_t const count = others_.size();
        for (other_slot const& o : old) {
            if (o.key == 0) {
                continue;
            }
            std::size_t at = home(hash_of(o.key, 0), count);
            while (others_[at].key != 0) {
                at = next(at, count);
            }
            others_[at] = o;
        }
    }
    std::size_t const count = others_.size();
    std::size_t at = home(hash_of(key, 0), count);
    while (others_[at].key != 0 && others_[at].key != key) {
        at = next(at, count);
    }
    if (others_[at].key == 0) {
        others_[at].key = key;
        ++num_others_;
    }
    others_[at].real = real;
}

[[gnu::noinline]] void net_aliases::rehash(std::size_t count) {
    std::vector<slot> old(std::max(count, csSmallest));
    old.swap(slots_);
    std::size_t const size = slots_.size();
    for (slot const& s : old) {
        if (!s.used()) {
            continue;
        }
        std::uint64_t const key = s.key_word();
        std::size_t at = home(
            hash_of(key & csAddressMask, static_cast<std::int32_t>(key >> csKindShift) - 1), size);
        while (slots_[at].used()) {
            at = next(at, size);
        }
        slots_[at] = s;
    }
}

} // namespace granite::circuit
