/*
 * Reads, sets and expands environment variables. The readers all go through read_env, which copies
 * the value under the same mutex that setenv takes. The typed getters fold unset, empty and
 * malformed values into false, zero or an empty string, so a caller who must tell unset from empty
 * needs hasenv.
 */
#include "osprey/os/os.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace osprey::os {

namespace {

// getenv and setenv race in the C library; every access through these services is serialised.
std::mutex& env_lock() {
    static std::mutex m;
    return m;
}

// The copy is made while the lock is held, because a later setenv may invalidate the pointer that
// getenv returned. A variable set to nothing gives an empty string, not nullopt.
std::optional<std::string> read_env(std::string const& name) {
    std::lock_guard<std::mutex> guard(env_lock());
    char const* v = std::getenv(name.c_str());
    if (v == nullptr)
        return std::nullopt;
    return std::string(v);
}

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The whole value must be a number that fits T: "8" gives 8, but "8x", " 8", "+8" and overflowing
// values give 0.
template <class T> T parse_number(std::string const& name) {
    auto v = read_env(name);
    if (!v || v->empty())
        return T{};
    T out{};
    auto const* first = v->data();
    auto const* last = v->data() + v->size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    if (ec != std::errc() || ptr != last)
        return T{};
    return out;
}

} // namespace

// Case is ignored but blanks are not trimmed: "TRUE" is true, " 1" is false.
bool getenv_bool(std::string const& name) {
    auto v = read_env(name);
    if (!v)
        return false;
    std::string s = *v;
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s == "1" || s == "yes" || s == "on" || s == "true" || s == "y" || s == "t";
}

template <> bool getenv_as<bool>(std::string const& name) {
    return getenv_bool(name);
}

template <> std::string getenv_as<std::string>(std::string const& name) {
    return read_env(name).value_or(std::string());
}

template <> int getenv_as<int>(std::string const& name) {
    return parse_number<int>(name);
}

template <> std::uint64_t getenv_as<std::uint64_t>(std::string const& name) {
    return parse_number<std::uint64_t>(name);
}

template <> double getenv_as<double>(std::string const& name) {
    return parse_number<double>(name);
}

bool hasenv(std::string const& name) {
    return read_env(name).has_value();
}

// Replaces an existing value. The C function takes no empty name and none with '=' in it, so these
// are refused up front.
bool setenv(std::string const& name, std::string const& value) {
    if (name.empty() || name.find('=') != std::string::npos)
        return false;
    std::lock_guard<std::mutex> guard(env_lock());
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

// With A=1 and B unset, "$A/${B}$" becomes "1/$". Inserted values are not scanned again, so a '$'
// inside a value stays as it is.
std::string expand_from_env(std::string const& text) {
    if (text.find('$') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '$') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            auto close = text.find('}', i + 2);
            if (close == std::string::npos) {
                out.append(text, i, std::string::npos); // unclosed: the rest as it is
                break;
            }
            out += read_env(text.substr(i + 2, close - i - 2)).value_or(std::string());
            i = close + 1;
            continue;
        }
        std::size_t j = i + 1;
        // Takes the longest run of name characters: "$A_B" asks for A_B, and "${A}_B" is needed to
        // end the name earlier.
        while (j < text.size() && is_name_char(text[j]))
            ++j;
        if (j == i + 1) {
            out += '$'; // no name follows: keep the sign
            ++i;
            continue;
        }
        out += read_env(text.substr(i + 1, j - i - 1)).value_or(std::string());
        i = j;
    }
    return out;
}

} // namespace osprey::os
