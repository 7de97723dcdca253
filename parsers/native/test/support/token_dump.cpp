/*
 * Instantiates the shared token dump with the native scanner and parser. The callback lets the
 * shared code set the scanner's after_pins, and tokens joins what token_dump returns.
 */
#include "support/token_dump.h"

#include "voltaic3_scanner.h"

namespace voltaic3_testing {

using granite_parser_implementation::voltaic3_parser;
using granite_parser_implementation::voltaic3_scanner;

std::vector<std::string> token_dump(std::string const& text, scan_options options) {
    return dialect_testing::token_dump<voltaic3_scanner, voltaic3_parser>(
        text, options, [](voltaic3_scanner& scanner, bool pins) { scanner.after_pins = pins; });
}

std::string tokens(std::string const& text, scan_options options) {
    return dialect_testing::joined_tokens(token_dump(text, options));
}

} // namespace voltaic3_testing
