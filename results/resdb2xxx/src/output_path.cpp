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

} // namespace resdb2xxx::detail
