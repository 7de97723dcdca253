/*
 * Reports an unusable result file as an error packet naming its path, then throws exit_exception
 * with the same code in both cases, so neither function returns.
 */
#include "voltaic/output/result_file_failure.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/output/exit_exception.h"

namespace voltaic::output {

void fail_result_file(std::string const& path, std::error_code const& reason) {
    glError.do_named_packet("OUTPUT-25", path, reason.message());
    throw exit_exception(csResultFileFailure);
}

void fail_busy_result_file(std::string const& path) {
    glError.do_named_packet("OUTPUT-26", path);
    throw exit_exception(csResultFileFailure);
}

} // namespace voltaic::output
