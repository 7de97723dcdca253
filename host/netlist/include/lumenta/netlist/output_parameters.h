// The host's parameter list of an output job: name and value pairs kept as text in the order
// added, looked up by the first name equal in any case, and stored as one text
// "name=value|name=value".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumenta {

class TOutputParameters {
public:
    TOutputParameters() = default;
    // The pairs of a stored text: pieces between "|", each a name up to the first "=" and a
    // value (a value of a single blank is the stored form of an empty one); empty pieces are
    // skipped.
    [[nodiscard]] static TOutputParameters FromText(std::string_view text);

    // Adds a pair under the trimmed name.
    void SetState_AddParameterAsString(std::string_view name, std::string_view value);
    void SetState_AddParameterAsBoolean(std::string_view name, bool value);
    void SetState_AddParameterAsInteger(std::string_view name, std::int32_t value);

    // The first value of that name in any case; none when missing. A Boolean is true exactly
    // when the trimmed text is "True" in any case; an integer that does not parse is missing.
    [[nodiscard]] std::optional<std::string>
    GetState_ParameterAsString(std::string_view name) const;
    [[nodiscard]] std::optional<bool> GetState_ParameterAsBoolean(std::string_view name) const;
    [[nodiscard]] std::optional<std::int32_t>
    GetState_ParameterAsInteger(std::string_view name) const;

    // The stored text: "name=value" joined by "|", an empty value written as one blank.
    [[nodiscard]] std::string GetState_ParameterText() const;
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> const& Pairs() const {
        return pairs_;
    }

private:
    // Lower-case name to the index of its first pair, so a lookup stays constant in time.
    std::unordered_map<std::string, std::size_t> first_;
    std::vector<std::pair<std::string, std::string>> pairs_;
};

} // namespace lumenta
