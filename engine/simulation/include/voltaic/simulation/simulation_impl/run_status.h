// The outcome of running tasks: what a task returns, and what the task controller, the task
// groups and the simulation merge over a job.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>

namespace voltaic::simulation_impl {

struct VOLTAIC_SOLVER_API run_status {
    std::uint32_t code = 0;      // exit code, 0 on success
    bool output_written = false; // an analysis wrote output: the final output step must run
    bool stop = false;           // no further task may start

    friend bool operator==(run_status const&, run_status const&) = default;
};

} // namespace voltaic::simulation_impl
