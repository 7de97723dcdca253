#include "output_path.h"

#include "resdb2xxx/errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

namespace resdb2xxx::detail {

void remove_old_output(std::string const& path, std::string const& what) {
    if (path == "/dev/null")
        return;
    std::error_code ec;
    // A link is removed itself, never what it points to.
    auto const status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return;
    if (std::filesystem::is_directory(status))
        throw write_error(what + path + " is a directory");
    std::cout << "Remove existing file: " << path << std::endl;
    if (!std::filesystem::remove(path))
        throw write_error(what + path);
}

std::future<void> remove_old_output_held(std::string const& path, std::string const& what) {
    if (path == "/dev/null")
        return {};
    // A link is not followed: only a regular file at the path itself is held.
    int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    try {
        remove_old_output(path, what);
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        throw;
    }
    if (fd < 0)
        return {};
    try {
        return std::async(std::launch::async, [fd] { ::close(fd); });
    } catch (std::system_error const&) {
        ::close(fd); // no thread to spare: let go here, as a plain removal would
        return {};
    }
}

bool can_create(std::string const& path) {
    std::ofstream probe(path, std::ios::binary | std::ios::app);
    return probe.is_open();
}

void remove_empty_probe(std::string const& path) noexcept {
    std::error_code ec;
    auto const status = std::filesystem::symlink_status(path, ec);
    if (!ec && std::filesystem::is_regular_file(status) &&
        std::filesystem::file_size(path, ec) == 0 && !ec)
        std::filesystem::remove(path, ec);
}

} // namespace resdb2xxx::detail
