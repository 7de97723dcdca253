#include "granite/circuit/flattened/parameter.h"

#include <utility>

namespace granite::circuit {

parameter::parameter(std::string parameter_name, std::uint64_t parameter_id)
    : name(std::move(parameter_name)), id(parameter_id) {}

parameter::parameter(parameter const& other) {
    clone(other);
}

parameter& parameter::operator=(parameter const& other) {
    clone(other);
    return *this;
}

parameter::~parameter() = default;

void parameter::clone(parameter const& other) {
    if (&other == this) {
        return;
    }
    name = other.name;
    description = other.description;
    unit = other.unit;
    dialect_defaults_n = other.dialect_defaults_n;
    dialect_defaults_p = other.dialect_defaults_p;
    default_n = other.default_n;
    default_p = other.default_p;
    min = other.min;
    max = other.max;
    type = other.type;
    id = other.id;
    parent = other.parent;
    lower_bracket = other.lower_bracket;
    upper_bracket = other.upper_bracket;
}

void parameter::clear() {
    dialect_defaults_n.clear();
    dialect_defaults_p.clear();
}

parameter const& parameter::root() const {
    parameter const* at = this;
    // A proxy chain that loops back on itself cannot be built through the table (a target
    // must be stored before its proxy is finished), so the walk ends.
    while (at->parent != nullptr) {
        at = at->parent;
    }
    return *at;
}

} // namespace granite::circuit
