// Solutions kept per sweep level by a task-level sweep and shared with its nested sweeps, so
// that each point starts from the solution found where its outermost changing level last
// changed.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/circuit/results.h"

#include <vector>

namespace voltaic::solver {

class VOLTAIC_SOLVER_API results_cache {
public:
    std::vector<results> entries; // one per sweep description
    bool empty = true;            // until the first solution is stored
};

} // namespace voltaic::solver
