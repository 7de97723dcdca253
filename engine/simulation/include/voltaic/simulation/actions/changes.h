// The changes action: how many change blocks the netlist holds (the netlist walker counts
// them; the simulation sets the count to 0 when it clears its job).
#pragma once

#include <cstdint>

namespace voltaic::actions {

struct changes {
    std::uint64_t count = 0;
};

} // namespace voltaic::actions
