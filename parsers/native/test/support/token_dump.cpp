#include "support/token_dump.h"

#include "voltaic3_scanner.h"

#include <memory>
#include <sstream>

namespace voltaic3_testing {

using granite_parser_implementation::voltaic3_parser;
using granite_parser_implementation::voltaic3_scanner;

std::vector<std::string> token_dump(std::string const& text, scan_options options) {
    std::istringstream in(text);
    voltaic3_scanner scanner(&in, nullptr);
    if (options.title)
        scanner.start_with_title();
    else
        scanner.start_with_file();
    scanner.after_pins = options.after_pins;
    std::string const name = "t";
    voltaic3_parser::location_type loc(&name);
    std::vector<std::string> out;
    for (;;) {
        voltaic3_parser::semantic_type value;
        int const kind = scanner.lex(&value, &loc);
        std::unique_ptr<std::string> owned(value.text);
        if (kind == 0)
            break;
        std::string entry = voltaic3_parser::symbol_name(
            static_cast<voltaic3_parser::symbol_kind::symbol_kind_type>(kind));
        if (owned)
            entry += " " + *owned;
        if (options.locations) {
            std::ostringstream where;
            where << " @" << loc.begin.line << '.' << loc.begin.column << '-' << loc.end.line << '.'
                  << loc.end.column;
            entry += where.str();
        }
        out.push_back(entry);
    }
    return out;
}

std::string tokens(std::string const& text, scan_options options) {
    std::string joined;
    for (auto const& t : token_dump(text, options)) {
        if (!joined.empty())
            joined += "; ";
        joined += t;
    }
    return joined;
}

} // namespace voltaic3_testing
