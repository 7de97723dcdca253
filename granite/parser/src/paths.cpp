/*
 * Gives files and sections names that can be compared, and fixes the directory from which relative
 * paths count: the one current when the library was loaded. The task keys its records by
 * make_unique_name(), which lowers the section's case first, so "TT" and "tt" lead to the same
 * record.
 */
#include "granite/parser/paths.h"

#include <osprey/utils/string.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace granite::parser {

namespace {

std::string capture_working_directory() {
    std::error_code ec;
    fs::path const dir = fs::current_path(ec);
    return ec ? std::string("/") : dir.generic_string();
}

// Taken when the library loads, before any component can change the working directory.
[[maybe_unused]] std::string const& glStartDirectory = initial_working_directory();

} // namespace

std::string const& initial_working_directory() {
    static std::string const dir = capture_working_directory();
    return dir;
}

// Follows symbolic links as far as the path exists and tidies the missing rest as text, so the
// file need not exist.
std::string file_identity(std::string const& path) {
    fs::path p(path);
    if (p.root_directory() != "/") {
        p = fs::path(initial_working_directory()) / p;
    }
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(p, ec);
    if (ec) {
        resolved = p.lexically_normal();
    }
    return resolved.generic_string();
}

std::string strip_parser_prefix(std::string const& path_specification) {
    auto const p = path_specification.find("://");
    return p == std::string::npos ? path_specification : path_specification.substr(p + 3);
}

std::string normalise_section_name(std::string const& section) {
    std::string out = section;
    // tolower() is undefined for most negative values, which a plain char can hold; hence the
    // unsigned char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string make_unique_name(std::string const& file, std::string const& section) {
    using osprey::utils::string::escape_string;
    return "f(" + escape_string(file) + ")s(" + escape_string(normalise_section_name(section)) +
           ")";
}

} // namespace granite::parser
