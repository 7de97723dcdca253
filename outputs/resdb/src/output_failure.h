// How the repository output ends a run: a result file or the repository that cannot be
// written is "OUTPUT-8" and exit code 25; a repository path that must not be used is refused
// with exit code 29 before any analysis.
#pragma once

#include <voltaic/base/global_objects.h>
#include <voltaic/output/exit_exception.h>

#include <string>

namespace voltaic::plugin::output::resdb_detail {

// Sends "OUTPUT-8" with the failure's text and ends the run with exit code 25.
[[noreturn]] inline void fail_output(std::string const& what) {
    glError.do_named_packet("OUTPUT-8", what);
    throw exit_exception(25);
}

// Sends the message about the path and ends the run with exit code 29.
[[noreturn]] inline void refuse_path(char const* message, std::string const& path) {
    glError.do_named_packet(message, path);
    throw exit_exception(29);
}

} // namespace voltaic::plugin::output::resdb_detail
