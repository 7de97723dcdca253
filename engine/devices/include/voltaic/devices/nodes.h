// The node marks devices give the solver circuit while it marks its nodes: per matrix node
// index a set of four flag bits. The circuit creates the record, lets every device add its
// marks (device::get_nodes) and reads them.
#pragma once

#include "voltaic/base/export.h"

#include <bitset>
#include <cstdint>
#include <map>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API nodes {
public:
    nodes() = default;
    nodes(nodes const&) = default;
    nodes& operator=(nodes const&) = default;
    virtual ~nodes();

    // Sets bit `flag` of the node's set, making the node's entry (all bits clear) when it is
    // new. A flag above 3 throws std::out_of_range ("bitset::set") and adds no entry.
    void set_node_flag(std::uint64_t node, std::uint32_t flag);

    std::map<std::uint64_t, std::bitset<4>> flags;
};

} // namespace voltaic::devices
