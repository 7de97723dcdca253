// The host's parameter texts: "Name=Value" pairs joined by "|"; names compare without regard to
// case and the first pair of a name wins.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumenta {

class TParameterList {
public:
    TParameterList() = default;
    // Pieces without "=" are kept as names with an empty value.
    explicit TParameterList(std::string_view text);

    [[nodiscard]] std::optional<std::string> GetString(std::string_view name) const;
    // "True" in any case is true; any other present value false; none when absent.
    [[nodiscard]] std::optional<bool> GetBoolean(std::string_view name) const;
    void SetString(std::string_view name, std::string_view value);
    // The text again, pairs in their order.
    [[nodiscard]] std::string Text() const;

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

} // namespace lumenta
