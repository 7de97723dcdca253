/*
 * Supplies regular expressions for settings text, each compiled once on first use, and a search
 * limited to the start of long text.
 */
#include "lumenta/text_patterns.h"

namespace lumenta::TextPatterns {

// The classes hold "|" literally, as the stored settings always allowed it.
std::regex const& Assignment() {
    static std::regex const pattern(R"(^([0-9|A-Z|a-z|_]+)(\s*=\s*)([0-9|A-Z|a-z|_|\-|\.]+)\s)");
    return pattern;
}

std::regex const& FlagWithText() {
    static std::regex const pattern(R"(^([0-9|A-Z|a-z|_]+)(\s+[^=]+))");
    return pattern;
}

std::regex const& FlagAtEnd() {
    static std::regex const pattern(R"(^([0-9|A-Z|a-z|_]+)(\s*$))");
    return pattern;
}

std::regex const& ExportToolVersion() {
    static std::regex const pattern("Export Tool Version.+E(.+)-X(.+)");
    return pattern;
}

// Matches hold iterators into the text, so the text must outlive them. In longer text the cut is
// not a line end, so "$" must not match there.
bool Search(std::string const& text, std::smatch& match, std::regex const& pattern) {
    if (text.size() <= csSearchWindow) {
        return std::regex_search(text, match, pattern);
    }
    auto const end = text.begin() + static_cast<std::ptrdiff_t>(csSearchWindow);
    return std::regex_search(text.begin(), end, match, pattern,
                             std::regex_constants::match_not_eol);
}

} // namespace lumenta::TextPatterns
