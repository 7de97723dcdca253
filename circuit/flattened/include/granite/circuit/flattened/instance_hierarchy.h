// Which subcircuit instance lies inside which (kind-4 ids, edges from parent to child). The
// expansion adds every non-root instance under its parent; removing an instance removes the
// instances inside it and every enclosing instance that it leaves empty.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id_forest.h"

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API instance_hierarchy : public id_forest {
public:
    // Adds the child under the parent (see id_forest::add_link).
    void add_instance(id const& parent, id const& child) { add_link(parent, child); }
    // Removes the instance (see id_forest::remove); an unknown id is ignored.
    void remove_instance(id const& instance) { remove(instance); }
};

} // namespace granite::circuit
