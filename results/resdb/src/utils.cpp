/*
 * Translates set names to file names and back, and builds the paths of lock files and data files.
 * Escaping replaces a special character by its token name between underscores; unescaping reads
 * such groups back. The check for escaped names runs both in turn, so a change to the token table
 * affects which existing directories are still recognised.
 */
#include "resdbapi/utils.h"

#include <array>
#include <string_view>

namespace resdbapi::utils {

namespace {

struct token {
    char character;
    std::string_view name;
};

// The characters a file name cannot carry, or that would make escaping ambiguous (the
// underscore), with their token names. The NUL byte ends a path for the operating system.
constexpr std::array<token, 14> csTokens{{{'_', "uscr"},
                                          {'#', "pnd"},
                                          {' ', "spc"},
                                          {'&', "amp"},
                                          {'*', "ast"},
                                          {':', "col"},
                                          {';', "scol"},
                                          {'\\', "bksl"},
                                          {'/', "fwsl"},
                                          {'<', "lt"},
                                          {'>', "gt"},
                                          {'\'', "apos"},
                                          {'"', "quot"},
                                          {'\0', "nul"}}};
// A dot of the names "." and "..", which name directories of their own.
constexpr token csDot{'.', "dot"};
// The file name of the empty set name.
constexpr std::string_view csEmpty = "_empty_";

token const* token_of(char c) {
    for (auto const& t : csTokens)
        if (t.character == c)
            return &t;
    return nullptr;
}

// Knows the dot as well, which token_of leaves out, because a dot is escaped only in the names "."
// and "..".
token const* token_named(std::string_view name) {
    for (auto const& t : csTokens)
        if (t.name == name)
            return &t;
    return name == csDot.name ? &csDot : nullptr;
}

} // namespace

// For example, "a b_c" becomes "a_spc_b_uscr_c" and ".." becomes "_dot__dot_". A set really named
// "_empty_" becomes "_uscr_empty_uscr_", so it cannot be confused with the empty name.
std::string escape_filename(std::string const& name) {
    if (name.empty())
        return std::string(csEmpty);
    std::string out;
    out.reserve(name.size());
    bool const only_dots = name == "." || name == "..";
    for (char c : name) {
        token const* t = only_dots ? &csDot : token_of(c);
        if (t == nullptr) {
            out += c;
            continue;
        }
        out += '_';
        out += t->name;
        out += '_';
    }
    return out;
}

// Underscores switch between plain text, which is copied, and a group, which is collected until
// its closing underscore.
std::string unescape_filename(std::string const& file_name) {
    if (file_name == csEmpty)
        return {};
    std::string out;
    out.reserve(file_name.size());
    bool inside = false;
    char pending = 0;
    bool has_pending = false;
    std::string group;
    for (char c : file_name) {
        if (!inside) {
            if (c == '_') {
                inside = true;
                group.clear();
            } else {
                out += c;
            }
            continue;
        }
        if (c != '_') {
            group += c;
            continue;
        }
        if (token const* t = token_named(group)) {
            pending = t->character;
            has_pending = true;
        }
        if (has_pending)
            out += pending;
        inside = false;
    }
    return out; // a group still open contributes nothing
}

// Accepts just the spelling that escape_filename itself produces. "a_dot_b" is refused, since it
// decodes to "a.b", which escapes to "a.b".
bool is_escaped_filename(std::string const& file_name) {
    return escape_filename(unescape_filename(file_name)) == file_name;
}

// An empty left side adds no slash, so the result does not turn into an absolute path.
std::string join_path(std::string const& left, std::string const& right) {
    if (left.empty())
        return right;
    if (left.back() == '/')
        return left + right;
    return left + "/" + right;
}

std::string build_lock_file_path_for_dir(std::string const& dir) {
    return join_path(dir, "lock");
}

std::string build_lock_file_path_for_file(std::string const& file) {
    return file + ".lock";
}

// Spreads the files over at most 100 directories with at most ten in each: 12345 goes to
// data_files/45/345/12345. Numbers are not padded, so 7 goes to data_files/7/7/7.
std::string build_data_file_path(std::string const& set_dir, std::uint64_t n) {
    return join_path(set_dir, "data_files/" + std::to_string(n % 100) + "/" +
                                  std::to_string(n % 1000) + "/" + std::to_string(n));
}

} // namespace resdbapi::utils
