// The companion library of the circuit libraries' path and file queries: every call into
// Boost.Filesystem (granite/circuit/flattened/file_system.h).
#include "file_system_calls.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

namespace granite::circuit::file_system {

namespace {

namespace bfs = boost::filesystem;

// Makes one key for the different spellings of a path: absolute first, then with links resolved as
// far as the path exists. If that fails, the fallback folds dots in the text alone, so /a/b/../c
// becomes /a/c without a look at the disk.
std::string canonical_key_of(std::string const& path) {
    bfs::path const absolute = bfs::absolute(path);
    boost::system::error_code ec;
    bfs::path canonical = bfs::weakly_canonical(absolute, ec);
    if (ec) {
        canonical = absolute.lexically_normal();
    }
    return canonical.generic_string();
}

// This overload of status throws when the query itself fails; a missing file is no failure and
// gives false.
bool anything_or_throw(std::string const& path) {
    bfs::file_status const status = bfs::status(path);
    return status.type() != bfs::status_error && status.type() != bfs::file_not_found;
}

// Here a failed query counts as not found instead of throwing.
bool anything_found(std::string const& path) {
    boost::system::error_code ec;
    bfs::file_status const status = bfs::status(path, ec);
    return !ec && status.type() != bfs::file_not_found;
}

bool path_exists(std::string const& path) {
    boost::system::error_code ec;
    return bfs::exists(path, ec);
}

std::string extension_of(std::string const& path) {
    return bfs::path(path).extension().string();
}

std::string joined_paths(std::string const& directory, std::string const& name) {
    return (bfs::path(directory) / name).generic_string();
}

// Filled by position: the three bool functions share one type, so swapping them would still
// compile.
calls const csCalls = {canonical_key_of, anything_or_throw, anything_found,
                       path_exists,      extension_of,      joined_paths};

} // namespace

} // namespace granite::circuit::file_system

// C linkage keeps the name unmangled for the look-up by csCompanionEntry.
extern "C" __attribute__((visibility("default"))) granite::circuit::file_system::calls const*
granite_file_system_calls() {
    return &granite::circuit::file_system::csCalls;
}
