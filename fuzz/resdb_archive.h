// A repository directory packed into one byte string, the input of the repository fuzz target:
// entries of (16-bit path length, relative path, 32-bit content length, content), little-endian.
// A path ending in "/" is a directory. The seed program packs repositories the library wrote.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace resdb_archive {

inline void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Every file and directory below `root`, in path order.
inline std::string pack(std::filesystem::path const& root) {
    std::string out;
    std::vector<std::filesystem::path> entries;
    for (auto const& e : std::filesystem::recursive_directory_iterator(root))
        entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    for (auto const& p : entries) {
        std::string name = std::filesystem::relative(p, root).generic_string();
        std::string content;
        if (std::filesystem::is_directory(p)) {
            name += "/";
        } else {
            std::ifstream in(p, std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(in), {});
        }
        put(out, name.size(), 2);
        out += name;
        put(out, content.size(), 4);
        out += content;
    }
    return out;
}

// Whether the relative path stays inside the directory it is unpacked into.
inline bool safe(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t const end = std::min(path.find('/', start), path.size());
        std::string_view const part = path.substr(start, end - start);
        if (part == "." || part == ".." || (part.empty() && end != path.size()))
            return false;
        start = end + 1;
    }
    return true;
}

// Makes the entries below `root` (which must exist); a truncated entry ends the input, unsafe
// paths and entries that cannot be made are skipped.
inline void unpack(std::string_view in, std::filesystem::path const& root) {
    auto take = [&in](std::size_t bytes, std::uint64_t& value) {
        if (in.size() < bytes)
            return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
        in.remove_prefix(bytes);
        return true;
    };
    for (int entries = 0; entries < 256; ++entries) {
        std::uint64_t length = 0;
        if (!take(2, length) || in.size() < length)
            return;
        std::string_view const name = in.substr(0, length);
        in.remove_prefix(length);
        std::uint64_t size = 0;
        if (!take(4, size))
            return;
        std::string_view const content = in.substr(0, std::min<std::uint64_t>(size, in.size()));
        in.remove_prefix(content.size());
        if (!safe(name))
            continue;
        std::error_code ec;
        std::filesystem::path const target = root / std::string(name);
        if (name.back() == '/') {
            std::filesystem::create_directories(target, ec);
            continue;
        }
        std::filesystem::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
}

} // namespace resdb_archive
