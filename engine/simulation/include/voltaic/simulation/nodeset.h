// A node-set request: node values as parameters of a scope, and the analysis they are for.
#pragma once

#include "granite/params/scope.h"

#include <string>

namespace voltaic::solver {

struct nodeset : granite::scope {
    std::string analysis; // the analysis name the statement gives; empty for none
};

} // namespace voltaic::solver
