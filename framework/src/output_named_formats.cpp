#include "osprey/output/named_formats.h"

#include "directory_files.h"
#include "osprey/output/proxy.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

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

std::string_view trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string unescape(std::string_view s) {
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

bool valid_identifier(std::string_view id) {
    if (id.empty()) return false;
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
    });
}

} // namespace

long named_formats::load_file(std::string const& path) {
    // The whole file at once, through the C library (a file stream's set-up costs more than
    // reading a catalogue), and the lines as views: the catalogues are read at every start.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        proxy("osprey/warn").do_named_packet("OSPREY-2", path);
        return -1;
    }
    std::string content;
    char chunk[16384];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) content.append(chunk, n);
    std::vector<std::pair<std::string, std::string>> entries;
    long count = 0;
    // Entries take effect in file order, so a warning is sent with the texts of the lines
    // before it in place.
    auto const apply = [&] {
        std::unique_lock lock(lock_);
        for (auto& [id, text] : entries) formats_.insert_or_assign(std::move(id), std::move(text));
        count += static_cast<long>(entries.size());
        entries.clear();
    };
    std::size_t number = 0;
    for (std::size_t at = 0; at < content.size();) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string_view const t = trim(std::string_view(content).substr(at, end - at));
        at = end + 1;
        ++number;
        if (t.empty() || t[0] == '#') continue;
        auto eq = t.find('=');
        std::string_view const id = eq == std::string_view::npos ? std::string_view() : trim(t.substr(0, eq));
        if (!valid_identifier(id)) {
            apply();
            proxy("osprey/warn").do_named_packet("OSPREY-1", path, number);
            continue;
        }
        entries.emplace_back(std::string(id), unescape(trim(t.substr(eq + 1))));
    }
    apply();
    return count;
}

void named_formats::load_directories(std::vector<std::string> const& dirs) {
    for (auto const& f : detail::files_with_extension(dirs, ".msg")) load_file(f);
}

} // namespace osprey::output
