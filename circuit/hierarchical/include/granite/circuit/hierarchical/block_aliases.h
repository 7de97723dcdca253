// The alias maps of a block, one per kind of named item, made on the first alias: most blocks
// (every plain subcircuit body) have none, and ten empty maps took 720 of the 1296 bytes of
// each block. Reading a kind the block has no map for reads an empty map.
//
//   b.aliases.edit(evAliasModel).insert_alias("nch_alias", "nch"); // makes the maps
//   b.aliases[evAliasModel].lookup("nch_alias", false);             // never makes them
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <granite/util/alias_map.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace granite::circuit::hierarchy {

// The kinds of named item that have an alias map of their own, in the order of the maps of
// a block and of the database.
enum et_alias_kind : std::int32_t {
    evAliasSubcircuit = 0,
    evAliasModel = 1,
    evAliasParamset = 2,
    evAliasHdlVaModule = 3,
    evAliasHdlVamsModule = 4,
    evAliasHdlVModule = 5,
    evAliasHdlVaParamset = 6,
    evAliasHdlVamsParamset = 7,
    evAliasHdlVamsConnectModule = 8,
    evAliasHdlVamsConnectRules = 9,
    evAliasKindCount = 10,
};

class GRANITE_CIRCUIT_HIERARCHICAL_API block_aliases {
public:
    using maps = std::array<granite::alias_map, evAliasKindCount>;

    block_aliases() = default;
    // Copies the other's maps (none when it has none).
    block_aliases(block_aliases const& other);
    block_aliases& operator=(block_aliases const& other);
    block_aliases(block_aliases&&) noexcept = default;
    block_aliases& operator=(block_aliases&&) noexcept = default;
    ~block_aliases();

    // The map of the kind, read only; an empty map without a parent when there are none.
    [[nodiscard]] granite::alias_map const& operator[](std::size_t kind) const;
    // The map of the kind to change, the maps made first when there are none.
    granite::alias_map& edit(std::size_t kind);
    // Whether the maps were never made (none holds an entry then).
    [[nodiscard]] bool empty() const { return maps_ == nullptr; }
    [[nodiscard]] static constexpr std::size_t size() { return evAliasKindCount; }
    // Empties every map; their parents stay.
    void clear();
    // Appends the entries of each of the other's maps to this one's (alias_map::operator+=);
    // nothing is made when the other has no maps.
    void append(block_aliases const& other);
    // The bytes of the made maps (alias_map::get_mem_usage each).
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    std::unique_ptr<maps> maps_;
};

} // namespace granite::circuit::hierarchy
