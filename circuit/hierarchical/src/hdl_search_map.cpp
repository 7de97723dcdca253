#include "granite/circuit/hierarchical/hdl_search_map.h"

namespace granite::circuit::hierarchy {

hdl_search_map::~hdl_search_map() = default;

void hdl_search_map::insert_alias(hdl_file::et_file_type type, std::string const& base,
                                  std::string const& alias) {
    // A multimap inserts after the entries of an equal key, so their order is kept.
    entries[type].emplace(base, alias);
}

std::uint64_t hdl_search_map::get_mem_usage() const {
    constexpr std::uint64_t csTypeEntry = 64;
    constexpr std::uint64_t csAliasEntry = 48;
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [type, table] : entries) {
        bytes += csTypeEntry;
        for (auto const& [base, alias] : table) {
            bytes += csAliasEntry + base.capacity() + alias.capacity();
        }
    }
    return bytes;
}

} // namespace granite::circuit::hierarchy
