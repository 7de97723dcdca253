// Turns the reports of dialect grammars into PARSER messages, with the location text first:
// syntax errors ("syntax error, unexpected X[, expecting A or B ...]") and the errors and
// warnings grammar actions raise about a statement's content.
#pragma once

#include "granite/parser/export.h"

#include <string>

namespace granite::parser {

class info;

// "PARSER-1" (message) on the error channel: a syntax error without a location.
GRANITE_PARSER_API void bison_error(std::string const& message);
// "PARSER-2" (location, unexpected) or, when the report lists what was expected,
// "PARSER-3" (location, unexpected, expected joined by ", ") on the error channel. A report of
// another form gives "PARSER-2" with an empty second argument.
GRANITE_PARSER_API void bison_error(info const& location, std::string const& message);
// "PARSER-4" (location, message), on the error or on the warning channel.
GRANITE_PARSER_API void bison_context_error(info const& location, std::string const& message);
GRANITE_PARSER_API void bison_context_warning(info const& location, std::string const& message);

// The parts of a syntax-error report: (unexpected, expected with " or " written ", ");
// both empty when the report has another form.
struct GRANITE_PARSER_API syntax_error_parts {
    std::string unexpected;
    std::string expected;
};
[[nodiscard]] GRANITE_PARSER_API syntax_error_parts split_syntax_error(std::string const& message);

} // namespace granite::parser
