/*
 * Sets the type of one node in a node table, checking the type and then the index first, so that a
 * bad argument throws before the node is touched.
 */
#include "voltaic/matrix/circuit_node_marker.h"

#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/nodes.h>

#include <stdexcept>
#include <string>

namespace voltaic::matrix {

void circuit_node_marker::mark_node(unsigned long long index, unsigned type) {
    // evLastType itself is accepted.
    if (type > granite::circuit::node::evLastType)
        throw std::out_of_range("bitset::set");
    if (index >= table_.get_num_nodes())
        throw granite::circuit::invalid_id("node index " + std::to_string(index));
    table_.get_node_at(index)->set_type(static_cast<granite::circuit::node::et_type>(type));
}

} // namespace voltaic::matrix
