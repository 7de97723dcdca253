/*
 * Keeps a list of names per alias and resolves an alias along the parent chain. Since lookup stops
 * at the first map with an entry, names in a parent are hidden, not merged.
 */
#include "granite/util/alias_map.h"

#include "granite/util/duplicate.h"

namespace granite {

alias_map::~alias_map() = default;

// The same pair inserted twice counts as two names, so a lookup that forbids duplicates then
// throws.
void alias_map::insert_alias(std::string const& alias, std::string const& name) {
    aliases[alias].push_back(name);
}

std::string const& alias_map::lookup(std::string const& name, bool duplicates_allowed) const {
    for (alias_map const* map = this; map != nullptr; map = map->parent) {
        auto const found = map->aliases.find(name);
        if (found == map->aliases.end() || found->second.empty()) {
            continue;
        }
        if (!duplicates_allowed && found->second.size() > 1) {
            throw duplicate_alias(name);
        }
        return found->second.front();
    }
    // This is the caller's own reference, so a temporary argument would leave the result dangling
    // once the full expression ends.
    return name;
}

alias_map& alias_map::operator+=(alias_map const& other) {
    // Appending a map to itself reads from a copy, since the appends grow the lists read.
    auto const self_copy = &other == this ? other.aliases : decltype(aliases){};
    auto const& source = &other == this ? self_copy : other.aliases;
    for (auto const& [alias, names] : source) {
        auto& target = aliases[alias];
        target.insert(target.end(), names.begin(), names.end());
    }
    return *this;
}

std::uint64_t alias_map::get_mem_usage() const {
    std::uint64_t bytes = 64;
    for (auto const& [alias, names] : aliases) {
        for (auto const& name : names) {
            bytes += alias.capacity() + name.capacity() + 16;
        }
    }
    return bytes;
}

} // namespace granite
