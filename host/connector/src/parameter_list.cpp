/*
 * Turns a text such as "A=1|B=2" into an ordered list of name and value pairs and back again.
 * Lookups ignore case and take the first match, so a duplicate name in the text is kept but stays
 * behind the earlier one.
 */
#include "lumenta/parameter_list.h"

#include <host/platform/ini_file.h>

namespace lumenta {

TParameterList::TParameterList(std::string_view text) {
    std::size_t start = 0;
    // A trailing '|' leaves start equal to the size; substr still accepts that and yields an empty
    // piece, which is skipped.
    while (start <= text.size()) {
        auto const bar = text.find('|', start);
        std::string_view const piece = text.substr(
            start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (!piece.empty()) {
            auto const eq = piece.find('=');
            if (eq == std::string_view::npos) {
                pairs_.emplace_back(std::string(piece), std::string());
            } else {
                // Only the first '=' splits, so "A=b=c" gives the value "b=c".
                pairs_.emplace_back(std::string(piece.substr(0, eq)),
                                    std::string(piece.substr(eq + 1)));
            }
        }
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
}

std::optional<std::string> TParameterList::GetString(std::string_view name) const {
    for (auto const& [n, v] : pairs_) {
        if (host::platform::equal_no_case(n, name)) {
            return v;
        }
    }
    return std::nullopt;
}

std::optional<bool> TParameterList::GetBoolean(std::string_view name) const {
    auto v = GetString(name);
    if (!v) {
        return std::nullopt;
    }
    // A value other than "True" in any case, even an empty one, reads as false; nullopt means the
    // name is absent.
    return host::platform::equal_no_case(*v, "True");
}

void TParameterList::SetString(std::string_view name, std::string_view value) {
    for (auto& [n, v] : pairs_) {
        if (host::platform::equal_no_case(n, name)) {
            v = std::string(value);
            return;
        }
    }
    pairs_.emplace_back(std::string(name), std::string(value));
}

std::string TParameterList::Text() const {
    std::string t;
    for (auto const& [n, v] : pairs_) {
        if (!t.empty()) {
            t += '|';
        }
        t += n + "=" + v;
    }
    return t;
}

} // namespace lumenta
