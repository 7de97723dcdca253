#include "directory_files.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

namespace osprey::detail {

std::vector<std::string> files_with_extension(std::vector<std::string> const& dirs,
                                              std::string const& extension) {
    std::vector<std::string> out;
    for (auto const& d : dirs) {
        // Read with the C library: the catalogues are listed twice at every start, and a
        // directory iterator built and split a path for every entry of the directory.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(d.c_str()), &::closedir);
        if (!dir)
            continue;
        std::string const prefix = d.empty() || d.back() == '/' ? d : d + "/";
        // The names of one directory, compared as texts: the paths share the directory, so this
        // is their order as paths.
        std::vector<std::string> names;
        while (dirent const* e = ::readdir(dir.get())) {
            std::string_view const file = e->d_name;
            // As the path's extension: the part from the last dot, unless the name begins there.
            auto const dot = file.rfind('.');
            if (dot == std::string_view::npos || dot == 0 || file == "..")
                continue;
            if (file.substr(dot) != extension)
                continue;
            std::string path = prefix;
            path.append(file);
            // A regular file, or a link to one (the entry's type says it without a stat).
            if (e->d_type != DT_REG) {
                struct stat st {};
                if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
                    continue;
                if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                    continue;
            }
            names.push_back(std::move(path));
        }
        std::sort(names.begin(), names.end());
        for (auto& n : names)
            out.push_back(std::move(n));
    }
    return out;
}

} // namespace osprey::detail
