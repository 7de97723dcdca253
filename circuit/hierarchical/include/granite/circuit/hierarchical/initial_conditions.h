// Initial conditions of a circuit: node values by kind (voltages, currents) and by the
// netlist language they were written in, each group a parameter scope keyed by node name.
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <granite/language/id.h>
#include <granite/params/scope.h>

#include <cstdint>
#include <map>
#include <string>

namespace granite::circuit {

namespace initial_conditions_impl {
// The kind of value a group holds.
enum et_type : std::int32_t {
    evVoltage = 0,
    evCurrent = 1,
};
} // namespace initial_conditions_impl

class GRANITE_CIRCUIT_HIERARCHICAL_API initial_conditions
    : public std::map<initial_conditions_impl::et_type,
                      std::map<granite::language::et_id, granite::scope>> {
public:
    using et_type = initial_conditions_impl::et_type;
    static constexpr et_type evVoltage = initial_conditions_impl::evVoltage;
    static constexpr et_type evCurrent = initial_conditions_impl::evCurrent;

    // For every kind and language of other, the matching scope here (created empty when
    // missing) takes other's values (granite::scope::copy_from: locked values stay).
    initial_conditions& operator+=(initial_conditions const& other);
    // The same, taking other's values: a scope missing here is moved over (no copy of a large
    // table), detached from its parent; other ends empty.
    initial_conditions& operator+=(initial_conditions&& other);

    // Puts the prefix in front of every node name of every group and language (a subcircuit
    // instance's path, so that its values name the instance's own nodes).
    void add_prefix(std::string const& prefix);

    // Bytes of the scopes and the map nodes.
    [[nodiscard]] std::uint64_t get_mem_usage() const;
};

} // namespace granite::circuit
