// The text helpers the connector's sources share. White space is every character of code 32
// or less, line breaks included, as the host's own trimming counts it.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace lumenta::text_util {

inline bool is_white(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

inline std::string trim_left(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_white(s[i])) {
        ++i;
    }
    return std::string(s.substr(i));
}

inline std::string trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_white(s[b])) {
        ++b;
    }
    while (e > b && is_white(s[e - 1])) {
        --e;
    }
    return std::string(s.substr(b, e - b));
}

inline std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return u;
}

inline std::string lower(std::string_view s) {
    std::string l(s);
    for (char& c : l) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return l;
}

} // namespace lumenta::text_util
