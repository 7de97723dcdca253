// Alternative forms of names (aliases) mapped to the stored names, with an optional chain of
// parent maps consulted when a map has no entry.
#pragma once

#include "granite/util/export.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace granite {

class GRANITE_UTIL_API alias_map {
public:
    alias_map() = default;
    explicit alias_map(alias_map const* parent_map) : parent(parent_map) {}
    alias_map(alias_map const&) = default;
    alias_map& operator=(alias_map const&) = default;
    virtual ~alias_map();

    // Appends the entry alias -> name; existing entries are neither checked nor removed.
    void insert_alias(std::string const& alias, std::string const& name);

    // The stored name for name: this map and then each parent in turn is searched, and the
    // first map that holds the alias decides. It returns the name inserted first for it, or
    // throws granite::duplicate_alias(name) when it holds several and duplicates are not
    // allowed. A name that no map holds is returned itself (the reference passed in).
    [[nodiscard]] std::string const& lookup(std::string const& name, bool duplicates_allowed) const;

    // Appends every entry of the other map's own table (not its parents'); the parent link of
    // this map stays.
    alias_map& operator+=(alias_map const& other);

    // 64 bytes plus, per entry, the capacities of its two texts and 16.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Alias -> stored names in insertion order. A vector per alias keeps that order, which a
    // hash multimap does not promise.
    std::unordered_map<std::string, std::vector<std::string>> aliases;
    // Consulted when this map has no entry; not owned, may be null.
    alias_map const* parent = nullptr;
};

} // namespace granite
