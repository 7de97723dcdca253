// Further names under which hardware-description modules and parameter sets of a file type
// are made available (filled from search-map statements and HDL file aliases).
#pragma once

#include "granite/circuit/hierarchical/export.h"
#include "granite/circuit/hierarchical/hdl_file.h"

#include <cstdint>
#include <map>
#include <string>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API hdl_search_map {
public:
    using alias_table = std::multimap<std::string, std::string>; // base name -> alias

    hdl_search_map() = default;
    ~hdl_search_map();

    // Appends (base, alias) for the type, after the entries of that base name.
    void insert_alias(hdl_file::et_file_type type, std::string const& base,
                      std::string const& alias);

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::map<hdl_file::et_file_type, alias_table> entries;
};

} // namespace granite::circuit::hierarchy
