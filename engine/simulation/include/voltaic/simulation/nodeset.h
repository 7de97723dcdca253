// A node-set request: node values as parameters of a scope, and the analysis they are for.
#pragma once

#include "granite/params/scope.h"
#include "voltaic/base/export.h"

#include <string>

namespace voltaic::solver {

struct VOLTAIC_SOLVER_API nodeset : granite::scope {
    std::string analysis; // the analysis name the statement gives; empty for none
};

} // namespace voltaic::solver
