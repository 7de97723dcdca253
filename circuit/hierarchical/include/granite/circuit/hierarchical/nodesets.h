// Node sets of a circuit: node values by analysis name and by the netlist language they were
// written in, each group a parameter scope keyed by node name.
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <granite/language/id.h>
#include <granite/params/scope.h>

#include <cstdint>
#include <map>
#include <string>

namespace granite::circuit {

class GRANITE_CIRCUIT_HIERARCHICAL_API nodesets
    : public std::map<std::string, std::map<granite::language::et_id, granite::scope>> {
public:
    // For every analysis and language of other, the matching scope here (created empty when
    // missing) takes other's values (granite::scope::copy_from: locked values stay).
    nodesets& operator+=(nodesets const& other);
    // The same, taking other's values: a scope missing here is moved over (no copy of a large
    // table), detached from its parent; other ends empty.
    nodesets& operator+=(nodesets&& other);

    // Puts the prefix in front of every node name of every group and language (a subcircuit
    // instance's path, so that its values name the instance's own nodes).
    void add_prefix(std::string const& prefix);

    // Bytes of the scopes, the analysis names and the map nodes.
    [[nodiscard]] std::uint64_t get_mem_usage() const;
};

} // namespace granite::circuit
