#include "host/platform/registry_store.h"

#include <filesystem>
#include <system_error>

namespace host::platform {

namespace fs = std::filesystem;

std::string registry_store::key_file(std::string_view key) const {
    if (root_.empty() || key.empty() || key.front() == '\\' || key.front() == '/') {
        return {};
    }
    fs::path file(root_);
    std::size_t begin = 0;
    while (begin <= key.size()) {
        std::size_t end = key.find_first_of("\\/", begin);
        if (end == std::string_view::npos) {
            end = key.size();
        }
        std::string_view const part = key.substr(begin, end - begin);
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos) {
            return {};
        }
        file /= std::string(part);
        begin = end + 1;
    }
    file += ".ini";
    return file.string();
}

ini_file registry_store::read_key(std::string_view key) const {
    std::string const file = key_file(key);
    return file.empty() ? ini_file() : ini_file::load(file);
}

bool registry_store::write_key(std::string_view key, ini_file const& values) const {
    std::string const file = key_file(key);
    if (file.empty()) {
        return false;
    }
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    return !ec && values.save(file);
}

} // namespace host::platform
