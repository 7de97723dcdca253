// Run-time input files a netlist or the command line names (PWL and bit files, initial
// guesses, restart and Monte Carlo files), read whole through one rule.
#pragma once

#include "voltaic/base/export.h"

#include <osprey/output/proxy.h>

#include <string>

namespace voltaic {

// Reads the file into `content` when it is a regular file (osprey::os::read_regular_file:
// a FIFO or a device is never opened for reading, the read is bounded by the file's size).
// Otherwise sends `not_regular_id` with the path and what the file is, or `missing_id` with
// the path when it cannot be opened or read, on `channel`, and answers false.
[[nodiscard]] VOLTAIC_SOLVER_API bool read_input_file(std::string const& path, std::string& content,
                                                      osprey::output::proxy const& channel,
                                                      char const* missing_id,
                                                      char const* not_regular_id);

} // namespace voltaic
