/*
 * Keeps an ordered list of name and value pairs and converts it to and from one line of text, with
 * '|' between pairs and '=' inside them. The typed setters and getters all go through the string
 * versions, so trimming and name matching are settled in one place. Beside the pairs runs an index
 * from the lowercased name to the first pair of that name, which lookups use.
 */
#include "lumenta/netlist/output_parameters.h"

#include "lumenta/netlist/xspice_util.h"

#include <algorithm>
#include <charconv>

namespace lumenta {

namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

} // namespace

// Empty pieces are skipped and a piece without '=' becomes a name with an empty value: "A=1||B=
// |C" gives A as "1" and both B and C as empty. Only the first '=' splits, so a value may contain
// more of them.
TOutputParameters TOutputParameters::FromText(std::string_view text) {
    TOutputParameters list;
    while (!text.empty()) {
        std::size_t const bar = text.find('|');
        std::string_view const piece = text.substr(0, bar);
        text = bar == std::string_view::npos ? std::string_view() : text.substr(bar + 1);
        if (piece.empty()) {
            continue;
        }
        std::size_t const equals = piece.find('=');
        std::string_view const name = piece.substr(0, equals);
        std::string_view value =
            equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        // A single blank is how GetState_ParameterText writes an empty value; it is turned back
        // here.
        if (value == " ") {
            value = {};
        }
        // The stored text is one line. A line break inside a value would end the netlist line
        // the value is written into and start a statement of its own (a signal name breaking
        // the ".PUNCH" line), so each CR or LF reads as a blank.
        std::string flat(value);
        std::replace_if(
            flat.begin(), flat.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        list.SetState_AddParameterAsString(name, flat);
    }
    return list;
}

void TOutputParameters::SetState_AddParameterAsString(std::string_view name,
                                                      std::string_view value) {
    std::string trimmed = XSpice_Util::Trim(name);
    // The position must be taken before the pair is appended. For a repeated name emplace changes
    // nothing, so lookups keep answering with the first value while the later pair still appears
    // in the text.
    first_.emplace(lower(trimmed), pairs_.size());
    pairs_.emplace_back(std::move(trimmed), std::string(value));
}

void TOutputParameters::SetState_AddParameterAsBoolean(std::string_view name, bool value) {
    SetState_AddParameterAsString(name, value ? "True" : "False");
}

void TOutputParameters::SetState_AddParameterAsInteger(std::string_view name, std::int32_t value) {
    SetState_AddParameterAsString(name, std::to_string(value));
}

std::optional<std::string>
TOutputParameters::GetState_ParameterAsString(std::string_view name) const {
    auto it = first_.find(lower(XSpice_Util::Trim(name)));
    if (it == first_.end()) {
        return std::nullopt;
    }
    return pairs_[it->second].second;
}

// None means that the name is absent; a value other than "true" in any letter case, such as "1" or
// "yes", reads as false.
std::optional<bool> TOutputParameters::GetState_ParameterAsBoolean(std::string_view name) const {
    auto text = GetState_ParameterAsString(name);
    if (!text) {
        return std::nullopt;
    }
    return lower(XSpice_Util::Trim(*text)) == "true";
}

std::optional<std::int32_t>
TOutputParameters::GetState_ParameterAsInteger(std::string_view name) const {
    auto text = GetState_ParameterAsString(name);
    if (!text) {
        return std::nullopt;
    }
    std::string t = XSpice_Util::Trim(*text);
    // std::from_chars accepts a minus sign but no plus sign, so "+5" has to lose its sign first.
    if (!t.empty() && t.front() == '+') {
        t.erase(t.begin());
    }
    std::int32_t value = 0;
    auto const result = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole text has to be used up: "12k" stops at the 'k' and 2147483648 is out of range, so
    // both give none.
    if (t.empty() || result.ec != std::errc() || result.ptr != t.data() + t.size()) {
        return std::nullopt;
    }
    return value;
}

std::string TOutputParameters::GetState_ParameterText() const {
    std::string text;
    for (auto const& [name, value] : pairs_) {
        if (!text.empty()) {
            text += '|';
        }
        text += name;
        text += '=';
        text += value.empty() ? std::string(" ") : value;
    }
    return text;
}

} // namespace lumenta
