// The node marker over a flattened circuit's node table, through which ija::mark_nodes flags
// the circuit's nodes.
#pragma once

#include "voltaic/matrix/export.h"
#include "voltaic/matrix/node_marker.h"

namespace granite::circuit {
class nodes;
}

namespace voltaic::matrix {

class VOLTAIC_MATRIX_API circuit_node_marker final : public node_marker {
public:
    explicit circuit_node_marker(granite::circuit::nodes& table) : table_(table) {}

    // Sets the flag on the node of that index. An index without a node raises
    // granite::circuit::invalid_id, a flag above 15 std::out_of_range ("bitset::set").
    void mark_node(unsigned long long index, unsigned type) override;

private:
    granite::circuit::nodes& table_;
};

} // namespace voltaic::matrix
