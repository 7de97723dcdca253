// How a result file that cannot be written whole ends the run: a catalogued error naming the
// file and the system's reason, then exit code 25 ("Simulation: FAIL"), never a quiet pass.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <string>
#include <system_error>

namespace voltaic::output {

inline constexpr std::int32_t csResultFileFailure = 25;

// OUTPUT-25 (the file and the errno text), then exit_exception(25).
[[noreturn]] VOLTAIC_SOLVER_API void fail_result_file(std::string const& path,
                                                      std::error_code const& reason);
// OUTPUT-26: another run holds the file written in place; then exit_exception(25).
[[noreturn]] VOLTAIC_SOLVER_API void fail_busy_result_file(std::string const& path);

} // namespace voltaic::output
