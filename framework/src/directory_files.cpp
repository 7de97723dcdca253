#include "directory_files.h"

#include <algorithm>
#include <filesystem>

namespace osprey::detail {

std::vector<std::string> files_with_extension(std::vector<std::string> const& dirs, std::string const& extension) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    for (auto const& d : dirs) {
        std::error_code ec;
        if (!fs::is_directory(d, ec)) continue;
        std::vector<fs::path> files;
        for (auto const& e : fs::directory_iterator(d, ec))
            if (e.path().extension() == extension && e.is_regular_file(ec)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (auto const& f : files) out.push_back(f.string());
    }
    return out;
}

} // namespace osprey::detail
