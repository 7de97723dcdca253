// The five statistics profiles of the Newton phases, fetched for each use (through handles
// that find them again in a new registry) so that no reference outlives the framework's
// statistics registry.
#pragma once

#include "osprey/os/stats.h"

namespace voltaic::newton {

struct solver_profiles {
    static solver_profiles fetch();
    osprey::os::stat_profile& eval;
    osprey::os::stat_profile& load_rhs;
    osprey::os::stat_profile& check;
    osprey::os::stat_profile& load_jac;
    osprey::os::stat_profile& solve;
};

} // namespace voltaic::newton
