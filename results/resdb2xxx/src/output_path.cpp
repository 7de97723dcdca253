#include "output_path.h"

#include "resdb2xxx/errors.h"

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
