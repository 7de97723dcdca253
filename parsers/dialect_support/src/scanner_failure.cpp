#include "granite/dialect_support/scanner_failure.h"

#include <string_view>

namespace granite_parser_implementation {

void throw_scanner_failure(char const* message, std::uint64_t line) {
    // Every text flex gives for the overflow names it.
    std::string_view const text(message != nullptr ? message : "");
    if (text.find("buffer overflow") != std::string_view::npos)
        throw token_too_long(
            std::string(text) + " (the token starts on line " + std::to_string(line) + ")", line);
    throw scanner_failure(std::string(text));
}

} // namespace granite_parser_implementation
