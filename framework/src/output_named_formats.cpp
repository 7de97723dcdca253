#include "osprey/output/named_formats.h"

#include "directory_files.h"
#include "osprey/output/proxy.h"

#include <algorithm>
#include <fstream>

namespace osprey::output {

named_formats nsOutputNamedFormats;

std::string named_formats::lookup(std::string const& id) {
    {
        std::shared_lock lock(lock_);
        auto it = formats_.find(id);
        if (it != formats_.end()) return it->second;
    }
    std::unique_lock lock(lock_);
    return formats_[id];
}

bool named_formats::has(std::string const& id) const {
    std::shared_lock lock(lock_);
    auto it = formats_.find(id);
    return it != formats_.end() && !it->second.empty();
}

void named_formats::set(std::string const& id, std::string const& text) {
    std::unique_lock lock(lock_);
    formats_[id] = text;
}

void named_formats::clear() {
    std::unique_lock lock(lock_);
    formats_.clear();
}

std::size_t named_formats::size() const {
    std::shared_lock lock(lock_);
    return formats_.size();
}

namespace {

std::string trim(std::string const& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string unescape(std::string const& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[i + 1];
            if (n == 'n') { out += '\n'; ++i; continue; }
            if (n == 't') { out += '\t'; ++i; continue; }
            if (n == '\\') { out += '\\'; ++i; continue; }
        }
        out += s[i];
    }
    return out;
}

bool valid_identifier(std::string const& id) {
    if (id.empty()) return false;
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
    });
}

} // namespace

long named_formats::load_file(std::string const& path) {
    std::ifstream in(path);
    if (!in) {
        proxy("osprey/warn").do_named_packet("OSPREY-2", path);
        return -1;
    }
    long count = 0;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        auto eq = t.find('=');
        std::string id = eq == std::string::npos ? "" : trim(t.substr(0, eq));
        if (!valid_identifier(id)) {
            proxy("osprey/warn").do_named_packet("OSPREY-1", path, number);
            continue;
        }
        set(id, unescape(trim(t.substr(eq + 1))));
        ++count;
    }
    return count;
}

void named_formats::load_directories(std::vector<std::string> const& dirs) {
    for (auto const& f : detail::files_with_extension(dirs, ".msg")) load_file(f);
}

} // namespace osprey::output
