// Text helpers of the HDL file scanner: token splitting, trimming and escaped names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace granite::circuit::hierarchy::hdl_text {

// Cuts text at white space (dropped) and at each character of kept (a token of its own);
// empty tokens are dropped.
[[nodiscard]] std::vector<std::string> split(std::string const& text, char const* kept);

// White space removed from both ends.
[[nodiscard]] std::string trim(std::string const& text);

// A Verilog escaped identifier loses its leading backslash; other tokens stay.
[[nodiscard]] std::string unescape(std::string const& token);

// The whole text as an unsigned decimal number without sign or leading zeros, or nothing.
[[nodiscard]] std::optional<std::uint64_t> canonical_unsigned(std::string const& text);

} // namespace granite::circuit::hierarchy::hdl_text
