// The flattened record of one subcircuit instance (the root, the top level, included): its
// parameter scope, the key of its master, its own id and its pins as the expansion gave them.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <granite/circuit/hierarchical/pin.h>
#include <granite/params/scope.h>

#include <string>
#include <vector>

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API subcircuit {
public:
    subcircuit() = default;
    // Copies every field, the scope with its parameters, functions and parent pointer.
    subcircuit(subcircuit const&) = default;
    subcircuit& operator=(subcircuit const&) = default;
    // Takes every field; the other record keeps an empty scope with its parent pointer.
    subcircuit(subcircuit&&) noexcept = default;
    subcircuit& operator=(subcircuit&&) = default;
    ~subcircuit();

    // The instance's parameters; the parent is the parent instance's scope (the store's
    // global scope for the root).
    granite::scope scope;
    // The master's key: "sub(" escaped master name ")".
    std::string name;
    // Kind evSubcircuit; set by the store when it keeps its copy.
    circuit::id id;
    std::vector<hierarchy::pin> pins;
};

} // namespace granite::circuit
