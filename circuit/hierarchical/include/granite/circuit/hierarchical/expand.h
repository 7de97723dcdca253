// An expand statement: how the instances it names look up their masters (the search order),
// which supplies their nodes connect to, and master replacements.
#pragma once

#include "granite/circuit/hierarchical/export.h"
#include "granite/circuit/hierarchical/object.h"
#include "granite/circuit/hierarchical/search_list.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API expand : public object {
public:
    expand() = default;
    expand(expand const&) = default;
    // The object part is cleared and cloned, then every field assigned.
    expand& operator=(expand const&) = default;
    ~expand() override;

    // Own size, string capacities, 4 bytes per search-order slot, key and value capacities
    // plus 16 per supply-map entry, capacity plus 8 per supply-set entry.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    search_list search_order;
    std::unordered_map<std::string, std::string> supply_map_high; // node -> supply
    std::unordered_map<std::string, std::string> supply_map_low;
    std::unordered_set<std::string> supplies_high; // every high supply name
    std::unordered_set<std::string> supplies_low;
    std::string inst; // which instances the statement applies to
    std::string master;
    std::string new_master;
};

} // namespace granite::circuit::hierarchy
