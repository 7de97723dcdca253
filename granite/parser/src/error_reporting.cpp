/*
 * Sends grammar errors and warnings out as PARSER messages. A syntax error with a location is
 * first split into the unexpected token and the expected ones, and the outcome picks the message
 * identifier; the other senders pass their text on whole.
 */
#include "granite/parser/error_reporting.h"

#include "granite/ast/info.h"
#include "granite/parser/channels.h"
#include "messages.h"

#include <regex>

namespace granite::parser {

// "syntax error, unexpected X, expecting A or B" gives unexpected "X" and expected "A, B". Without
// the expecting part only unexpected is filled, and text of another form leaves both empty.
syntax_error_parts split_syntax_error(std::string const& message) {
    // The first group is lazy: a token name holding ", expecting " splits at its first one.
    static std::regex const report("^syntax error, unexpected (.+?)(?:, expecting (.+))?$");
    static std::regex const alternatives("\\s+or\\s+");
    syntax_error_parts parts;
    std::smatch match;
    if (std::regex_match(message, match, report)) {
        parts.unexpected = match[1].str();
        if (match[2].matched) {
            parts.expected = std::regex_replace(match[2].str(), alternatives, ", ");
        }
    }
    return parts;
}

void bison_error(std::string const& message) {
    detail::send(nsErrorChannel, "PARSER-1", message);
}

void bison_error(info const& location, std::string const& message) {
    auto const parts = split_syntax_error(message);
    if (parts.expected.empty()) {
        detail::send(nsErrorChannel, "PARSER-2", location.format_info(), parts.unexpected);
    } else {
        detail::send(nsErrorChannel, "PARSER-3", location.format_info(), parts.unexpected,
                     parts.expected);
    }
}

void bison_context_error(info const& location, std::string const& message) {
    detail::send(nsErrorChannel, "PARSER-4", location.format_info(), message);
}

// Shares its identifier with bison_context_error; only the channel tells them apart.
void bison_context_warning(info const& location, std::string const& message) {
    detail::send(nsWarnChannel, "PARSER-4", location.format_info(), message);
}

} // namespace granite::parser
