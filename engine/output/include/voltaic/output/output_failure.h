// How output problems mark the status of the step that met them: always with code 37, the
// simulator's exit code for "Failure in processing output during analysis.".
#pragma once

#include "voltaic/base/export.h"

#include <granite/util/status.h>

#include <cstdint>

namespace voltaic::output::detail {

VOLTAIC_SOLVER_API inline constexpr std::int32_t csOutputFailure = 37;
// The code of a failed assertion ("Failure due to .assert violation."): the assertion has
// reported itself, so the analysis adds no message about its output.
VOLTAIC_SOLVER_API inline constexpr std::int32_t csAssertViolation = 36;

// State 3: the analysis stops.
inline void fail(granite::status& status) {
    status.state = granite::status::evFatal;
    status.code = csOutputFailure;
}

// State 2 unless already 3: the analysis writes no output.
inline void fail_soft(granite::status& status) {
    if (status.state != granite::status::evFatal) {
        status.state = granite::status::evError;
    }
    status.code = csOutputFailure;
}

} // namespace voltaic::output::detail
