#include "granite/circuit/names.h"

namespace granite::circuit {

namespace names_impl {

map::map(id::et_type kind) : slots_(16), kind_(kind) {}

map::~map() = default;

std::size_t map::probe(std::string const& name, std::size_t hash) const
{
    std::size_t const mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        slot const& s = slots_[at];
        if (s.named == nullptr || (s.hash == hash && s.named->text == name)) {
            return at;
        }
    }
}

void map::grow()
{
    std::vector<slot> old(2 * slots_.size());
    old.swap(slots_);
    std::size_t const mask = slots_.size() - 1;
    for (slot const& s : old) {
        if (s.named == nullptr) {
            continue;
        }
        std::size_t at = s.hash & mask;
        while (slots_[at].named != nullptr) {
            at = (at + 1) & mask;
        }
        slots_[at] = s;
    }
}

void map::reserve(std::size_t count)
{
    while (2 * count > slots_.size()) {
        grow();
    }
}

id const& map::add_name(std::string const& name)
{
    std::size_t const hash = std::hash<std::string>()(name);
    std::size_t at = probe(name, hash);
    if (slots_[at].named != nullptr) {
        return slots_[at].named->self;
    }
    if (2 * (entries_.size() + 1) > slots_.size()) {
        grow();
        at = probe(name, hash);
    }
    // A deque never moves its elements when it grows at the end: the id points at its text.
    entry& added = entries_.emplace_back(entry{name, id()});
    added.self = id(&added.text, kind_);
    slots_[at] = slot{hash, &added};
    return added.self;
}

id const& map::find(std::string const& name) const
{
    entry const* const named = slots_[probe(name, std::hash<std::string>()(name))].named;
    return named == nullptr ? empty_ : named->self;
}

std::uint64_t map::get_mem_usage() const
{
    std::uint64_t bytes = sizeof(*this) + slots_.size() * sizeof(slot);
    for (entry const& e : entries_) {
        bytes += sizeof(entry) + e.text.capacity();
    }
    return bytes;
}

} // namespace names_impl

names::~names() = default;

names_impl::map& names::get_map(id::et_type kind) const
{
    auto const slot = static_cast<std::size_t>(kind);
    if (slot < csKinds) {
        std::unique_ptr<names_impl::map>& held = maps_[slot];
        if (!held) {
            held = std::make_unique<names_impl::map>(kind);
        }
        return *held;
    }
    return other_maps_.try_emplace(kind, kind).first->second;
}

id const& names::lookup_id(id::et_type kind, std::string const& name) const
{
    return get_map(kind).find(name);
}

std::uint64_t names::get_mem_usage() const
{
    std::uint64_t bytes = sizeof(*this);
    for (auto const& map : maps_) {
        if (map) {
            bytes += map->get_mem_usage();
        }
    }
    for (auto const& [kind, map] : other_maps_) {
        bytes += map.get_mem_usage();
    }
    return bytes;
}

} // namespace granite::circuit
