// The run-statistics profiles the transient analysis times at every point. Handles, not
// references: the registry is made anew after a shutdown (a second job in one process), and a
// reference would outlive the profile it names.
#pragma once

#include "osprey/os/stats.h"

namespace voltaic::analysis::tran_detail {

inline osprey::os::stat_profile& accept_profile() {
    static osprey::os::profile_handle p("Solver: Accept");
    return p.get();
}

inline osprey::os::stat_profile& output_profile() {
    static osprey::os::profile_handle p("Solver: Output");
    return p.get();
}

} // namespace voltaic::analysis::tran_detail
