// Token dumps of a dialect's scanner for tests: "name" or "name text" per token, the name as the
// grammar writes it (quotes removed), until the end of the input.
//
//   std::string t = dialect_testing::tokens<my_scanner, my_parser>(text, options,
//       [](my_scanner& s, bool pins) { s.pins = pins; });
#pragma once

#include <granite/dialect_support/location.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace dialect_testing {

struct scan_options {
    bool title = false;      // start with a title line (a main netlist) instead of a file start
    bool after_pins = false; // the keywords that count after an element's pins count
    bool locations = false;  // append " @line.column-line.column" to each token
};

// Scanner: constructed from input and output streams, start_with_title, start_with_file and
// lex(value, location). Parser: the grammar's class (its semantic_type, symbol_kind and
// symbol_name). SetPins sets the scanner's element-pins flag.
template <class Scanner, class Parser, class SetPins>
[[nodiscard]] std::vector<std::string> token_dump(std::string const& text, scan_options options,
                                                  SetPins set_pins) {
    std::istringstream in(text);
    Scanner scanner(&in, nullptr);
    if (options.title)
        scanner.start_with_title();
    else
        scanner.start_with_file();
    set_pins(scanner, options.after_pins);
    std::string const name = "t";
    granite_parser_implementation::location loc(&name);
    std::vector<std::string> out;
    for (;;) {
        typename Parser::semantic_type value;
        int const kind = scanner.lex(&value, &loc);
        std::unique_ptr<std::string> owned(value.text);
        if (kind == 0)
            break;
        std::string entry =
            Parser::symbol_name(static_cast<typename Parser::symbol_kind::symbol_kind_type>(kind));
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

// The tokens joined by "; " for compact expectations.
[[nodiscard]] std::string joined_tokens(std::vector<std::string> const& tokens);

} // namespace dialect_testing
