/*
 * Decides whether a path names a regular file that can be read, and under which real path it is
 * known. Existence is tested first, then the path is resolved, then type and readability are
 * tested in turn; the first test that fails picks the message sent.
 */
#include "file_check.h"

#include "granite/parser/channels.h"
#include "granite/parser/paths.h"
#include "messages.h"

#include <osprey/os/os.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace granite::parser::detail {

namespace {

std::string canonical_path(std::string const& path) {
    std::error_code ec;
    fs::path const resolved = fs::canonical(path, ec);
    return ec ? file_identity(path) : resolved.generic_string();
}

// symlink_status looks at the link itself, where status would follow it and never report a link.
// On an error the type is not that of a link, so the answer is false.
bool is_symlink(std::string const& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

bool is_regular(std::string const& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

} // namespace

bool can_read(std::string const& path) {
    if (!osprey::os::is_readable(path)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    return in.is_open();
}

std::pair<bool, std::string> check_file(std::string const& path) {
    std::error_code ec;
    // status follows links, so a link whose target is gone ends here as well.
    fs::file_status const status = fs::status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) {
        send(nsErrorChannel, "PARSER-18", path);
        return {false, path};
    }
    std::string const real = canonical_path(path);
    // A relative "a.sp" resolves to an absolute path and so takes this branch, whose messages
    // carry both paths.
    if (real != path) {
        if (is_symlink(real)) {
            send(nsErrorChannel, "PARSER-22", path, real);
        } else if (is_regular(real)) {
            if (can_read(real)) {
                return {true, real};
            }
            send(nsErrorChannel, "PARSER-24", path, real);
        } else {
            send(nsErrorChannel, "PARSER-20", path, real);
        }
    } else if (is_symlink(path)) {
        send(nsErrorChannel, "PARSER-21", path);
    } else if (is_regular(path)) {
        if (can_read(path)) {
            return {true, real};
        }
        send(nsErrorChannel, "PARSER-23", path);
    } else {
        send(nsErrorChannel, "PARSER-19", path);
    }
    return {false, path};
}

} // namespace granite::parser::detail
