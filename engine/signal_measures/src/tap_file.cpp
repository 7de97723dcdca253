/*
 * Reads whitespace-separated numbers from a regular file, telling the end of the input apart from
 * text that is not a number.
 */
#include "voltaic/signal_measures/tap_file.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace voltaic::output {

bool tap_file::open(std::string const& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return false;
    auto const bytes = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    size = bytes;
    in.open(path);
    return in.is_open();
}

tap_file::et_read tap_file::read(double& value) {
    double v = 0.0;
    in >> std::ws;
    if (in.eof())
        return evEnd;
    if (!(in >> v)) {
        // Without the clear, the failed state would make later reads fail too.
        in.clear();
        return evNotNumber;
    }
    value = v;
    return evNumber;
}

tap_file::et_read tap_file::read_count(std::uint64_t& count) {
    double v = 0.0;
    et_read const r = read(v);
    if (r != evNumber)
        return r;
    // The negated test refuses NaN as well; above 2^53 a double cannot hold every integer.
    if (!(v >= 0) || v > 9007199254740992.0 || v != std::floor(v))
        return evNotNumber;
    count = static_cast<std::uint64_t>(v);
    return evNumber;
}

} // namespace voltaic::output
