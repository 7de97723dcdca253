// The driver of the PSpice dialect: runs one scanner and one generated parser over an input
// stream and holds what the grammar actions need (what every dialect's driver holds:
// granite/dialect_support/dialect_driver.h, and what the PSpice family's hold:
// granite/dialect_support/spice_driver.h).
//
//   pspice_driver driver(language_node, framework_parser);
//   driver.set_file_is_include(include);      // an include has no title line
//   bool ok = driver.parse_file(path);        // or parse_string(text, name)
//
// The error flag is never reset: once a parse failed, every later parse of the driver fails.
#pragma once

#include "pspice_parser.hh"

#include <granite/dialect_support/spice_driver.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace granite::ast {
class node;
}
namespace granite::parser {
class parser_base;
}

namespace granite_parser_implementation {

class pspice_scanner;

class pspice_driver : public spice_driver {
public:
    pspice_driver();
    pspice_driver(granite::ast::node* node, granite::parser::parser_base* framework_parser);
    ~pspice_driver() override;

    // A failure of the scanner (a token longer than its buffer) throws scanner_failure, after
    // the scanner and the parser are gone.
    [[nodiscard]] bool parse_stream(std::istream& in, std::string const& name) override;
    // A file that cannot be opened reads as an empty input.
    [[nodiscard]] bool parse_file(std::string const& path);

    // The scanner's keyword switch (no scanner outside a parse: nothing changes).
    void set_keyword_mode(bool on) override;

    // The scanner of the parse under way (null outside a parse).
    [[nodiscard]] pspice_scanner* get_scanner() const { return scanner_; }

private:
    pspice_scanner* scanner_ = nullptr;
};

} // namespace granite_parser_implementation
