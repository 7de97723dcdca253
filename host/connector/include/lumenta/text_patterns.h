// The connector's regular expressions, all through one engine (std::regex, ECMAScript
// grammar): the three forms of a free-text analysis parameter and the export tool's version
// line of a design file. The patterns are written as the stored settings and the design files
// have always been read; ECMAScript takes them unchanged, so no second engine is loaded.
#pragma once

#include <regex>

namespace lumenta::TextPatterns {

// "name = value " at the start of the text: groups name, the "=" with its blanks, value.
[[nodiscard]] std::regex const& Assignment();
// "name text..." without "=": groups name, the rest.
[[nodiscard]] std::regex const& FlagWithText();
// "name" and nothing but blanks after it: groups name, the blanks.
[[nodiscard]] std::regex const& FlagAtEnd();
// "Export Tool Version ... E<first>-X<second>": groups the two version texts.
[[nodiscard]] std::regex const& ExportToolVersion();

} // namespace lumenta::TextPatterns
