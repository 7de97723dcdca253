#include "directory_files.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace osprey::detail {

std::vector<std::string> files_with_extension(std::vector<std::string> const& dirs, std::string const& extension) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    for (auto const& d : dirs) {
        std::error_code ec;
        if (!fs::is_directory(d, ec)) continue;
        // The names of one directory, compared as texts: the paths share the directory, so this
        // is their order as paths, without splitting every path into its components.
        std::vector<std::string> names;
        for (auto const& e : fs::directory_iterator(d, ec)) {
            std::string_view const name = e.path().native();
            auto const slash = name.rfind('/');
            std::string_view const file = slash == std::string_view::npos ? name : name.substr(slash + 1);
            // As the path's extension: the part from the last dot, unless the name begins there.
            auto const dot = file.rfind('.');
            if (dot == std::string_view::npos || dot == 0 || file == "..") continue;
            if (file.substr(dot) != extension || !e.is_regular_file(ec)) continue;
            names.emplace_back(name);
        }
        std::sort(names.begin(), names.end());
        for (auto& n : names) out.push_back(std::move(n));
    }
    return out;
}

} // namespace osprey::detail
