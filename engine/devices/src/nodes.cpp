#include "voltaic/devices/nodes.h"

namespace voltaic::devices {

nodes::~nodes() {
    flags.clear();
}

void nodes::set_node_flag(std::uint64_t node, std::uint32_t flag) {
    std::bitset<4> bit;
    bit.set(flag); // a flag above 3 throws here, before the entry exists
    flags[node] |= bit;
}

} // namespace voltaic::devices
