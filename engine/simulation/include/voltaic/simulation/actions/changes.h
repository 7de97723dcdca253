// The changes action: how many change blocks the netlist holds (the netlist walker counts
// them; the simulation sets the count to 0 when it clears its job).
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>

namespace voltaic::actions {

struct VOLTAIC_SOLVER_API changes {
    std::uint64_t count = 0;
};

} // namespace voltaic::actions
