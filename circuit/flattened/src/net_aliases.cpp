#include "granite/circuit/net_aliases.h"

#include "table_sizing.h"

#include <algorithm>

namespace granite::circuit {

namespace {

using namespace detail::table_sizing;

constexpr std::size_t csSmallest = 16;

// Name addresses are aligned and close together: a multiplicative mix spreads them over the
// high bits, which the home keeps.
std::uint32_t hash_of(name_text const* name, std::int32_t kind)
{
    auto const address = reinterpret_cast<std::uintptr_t>(name);
    std::uint64_t const mixed =
        (static_cast<std::uint64_t>(address) ^ static_cast<std::uint64_t>(kind)) *
        0x9E3779B97F4A7C15ULL;
    return static_cast<std::uint32_t>(mixed >> 32U);
}

} // namespace

void net_aliases::assign(id const& net, id const& real)
{
    if (!within_fill(size_ + 1, slots_.size())) [[unlikely]] {
        // Doubled: nothing tells the table its size beforehand, and a circuit enters every
        // net, so a gentler growth would move the entries many more times.
        rehash(slots_.empty() ? csSmallest : 2 * slots_.size());
    }
    auto const kind = static_cast<std::int32_t>(net.get_type());
    std::size_t const count = slots_.size();
    std::size_t at = home(hash_of(net.get_name_ptr(), kind), count);
    while (slots_[at].used() && !(slots_[at].name == net.get_name_ptr() && slots_[at].kind == kind)) {
        at = next(at, count);
    }
    slot& s = slots_[at];
    if (!s.used()) {
        s.name = net.get_name_ptr();
        s.kind = kind;
        s.other = csItself;
        ++size_;
    }
    if (real == net) {
        s.other = csItself; // a place in others_ it had stays unused
    } else if (s.other != csItself) {
        others_[s.other] = real;
    } else {
        s.other = static_cast<std::uint32_t>(others_.size());
        others_.push_back(real);
    }
}

net_aliases::const_iterator net_aliases::find(id const& net) const
{
    std::size_t const at = position(net);
    return at == csNone ? end() : const_iterator(this, at);
}

std::size_t net_aliases::position(id const& net) const
{
    if (slots_.empty()) {
        return csNone;
    }
    auto const kind = static_cast<std::int32_t>(net.get_type());
    std::size_t const count = slots_.size();
    for (std::size_t at = home(hash_of(net.get_name_ptr(), kind), count);; at = next(at, count)) {
        slot const& s = slots_[at];
        if (!s.used()) {
            return csNone;
        }
        if (s.name == net.get_name_ptr() && s.kind == kind) {
            return at;
        }
    }
}

[[gnu::noinline]] void net_aliases::rehash(std::size_t count)
{
    std::vector<slot> old(std::max(count, csSmallest));
    old.swap(slots_);
    std::size_t const size = slots_.size();
    for (slot const& s : old) {
        if (!s.used()) {
            continue;
        }
        std::size_t at = home(hash_of(s.name, s.kind), size);
        while (slots_[at].used()) {
            at = next(at, size);
        }
        slots_[at] = s;
    }
}

} // namespace granite::circuit
