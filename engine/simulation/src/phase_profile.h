// Starting and stopping the statistics profiles that time the phases of a job.
#pragma once

#include "osprey/os/stats.h"

#include <string>

namespace voltaic::simulation_impl {

// Resources and timer started, the report flag cleared.
inline void start_phase_profile(std::string const& name) {
    osprey::os::stat_profile& p = osprey::os::stats::instance().get_profile(name);
    p.start_resources();
    p.start_timer();
    p.report = 0;
}

// Timer, then resources; nothing when the profile does not exist (a statistics shutdown in
// between leaves none).
inline void stop_phase_profile(std::string const& name) {
    if (osprey::os::stat_profile* p = osprey::os::stats::instance().find_profile(name)) {
        p->stop_timer();
        p->stop_resources();
    }
}

} // namespace voltaic::simulation_impl
