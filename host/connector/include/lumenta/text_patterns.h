// The connector's regular expressions, all through one engine (std::regex, ECMAScript
// grammar): the three forms of a free-text analysis parameter and the export tool's version
// line of a design file. The patterns are written as the stored settings and the design files
// have always been read; ECMAScript takes them unchanged, so no second engine is loaded.
#pragma once

#include <cstddef>
#include <regex>
#include <string>

namespace lumenta::TextPatterns {

// "name = value " at the start of the text: groups name, the "=" with its blanks, value.
[[nodiscard]] std::regex const& Assignment();
// "name text..." without "=": groups name, the rest.
[[nodiscard]] std::regex const& FlagWithText();
// "name" and nothing but blanks after it: groups name, the blanks.
[[nodiscard]] std::regex const& FlagAtEnd();
// "Export Tool Version ... E<first>-X<second>": groups the two version texts.
[[nodiscard]] std::regex const& ExportToolVersion();

// The longest text a pattern is run over. The engine backtracks by recursion, one level per
// character a "+" takes, so a long text (a title or an options box of tens of kilobytes) would
// exhaust the stack; every text the patterns are meant for is far shorter.
inline constexpr std::size_t csSearchWindow = 4096;
// std::regex_search over the first csSearchWindow characters of the text; at a cut, "$" does
// not match there.
[[nodiscard]] bool Search(std::string const& text, std::smatch& match, std::regex const& pattern);

} // namespace lumenta::TextPatterns
