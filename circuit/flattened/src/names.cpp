#include "granite/circuit/names.h"

namespace granite::circuit {

namespace names_impl {

namespace {

// What one entry of the name table holds beyond its texts: the value, the link and the
// cached hash of a node, and its slot in the bucket array.
constexpr std::uint64_t csEntryBytes =
    sizeof(std::pair<std::string const, id>) + 2 * sizeof(void*) + sizeof(std::size_t);

} // namespace

map::map(id::et_type kind) : table_(16), kind_(kind)
{
    table_.max_load_factor(1.0F);
}

map::~map() = default;

id const& map::add_name(std::string const& name)
{
    auto const [entry, inserted] = table_.try_emplace(name);
    if (inserted) {
        // The key lives in a node that never moves; the id points at it.
        entry->second = id(&entry->first, kind_);
    }
    return entry->second;
}

id const& map::find(std::string const& name) const
{
    auto const entry = table_.find(name);
    return entry == table_.end() ? empty_ : entry->second;
}

std::uint64_t map::get_mem_usage() const
{
    std::uint64_t bytes = sizeof(*this);
    for (auto const& entry : table_) {
        bytes += csEntryBytes + entry.first.capacity();
    }
    return bytes;
}

} // namespace names_impl

names::~names() = default;

names_impl::map& names::get_map(id::et_type kind) const
{
    return maps_.try_emplace(kind, kind).first->second;
}

id const& names::lookup_id(id::et_type kind, std::string const& name) const
{
    return get_map(kind).find(name);
}

std::uint64_t names::get_mem_usage() const
{
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [kind, map] : maps_) {
        bytes += map.get_mem_usage();
    }
    return bytes;
}

} // namespace granite::circuit
