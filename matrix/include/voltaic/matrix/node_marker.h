// The one service the compressed-row matrix needs from the circuit: setting a type flag on
// the node of a given index. The flattened circuit library provides the implementation over
// its node table; tests provide their own.
#pragma once

#include "voltaic/matrix/export.h"

namespace voltaic::matrix {

class VOLTAIC_MATRIX_API node_marker {
public:
    virtual ~node_marker() = default;
    // Sets flag type (0..15) on the node with that index; raises the circuit's invalid-id
    // exception when no node has that index.
    virtual void mark_node(unsigned long long index, unsigned type) = 0;
};

} // namespace voltaic::matrix
