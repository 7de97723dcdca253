// The driver of the native dialect: runs one scanner and one generated parser over an input
// stream and holds what the grammar actions need (what every dialect's driver holds:
// granite/dialect_support/dialect_driver.h).
//
//   voltaic3_driver driver(language_node, framework_parser);
//   driver.set_file_is_include(include);      // an include has no title line
//   bool ok = driver.parse_file(path);        // or parse_string(text, name)
//
// The error flag is never reset: once a parse failed, every later parse of the driver fails.
#pragma once

#include "voltaic3_parser.hh"

#include <granite/dialect_support/dialect_driver.h>

#include <iosfwd>
#include <string>

namespace granite::ast {
class node;
}
namespace granite::parser {
class parser_base;
}

namespace granite_parser_implementation {

class voltaic3_scanner;

class voltaic3_driver : public dialect_driver {
public:
    voltaic3_driver();
    voltaic3_driver(granite::ast::node* node, granite::parser::parser_base* framework_parser);
    ~voltaic3_driver() override;

    // A token too long for the scanner's buffer is reported ("PARSER-35", with the line) and
    // ends the parse as failed; other internal scanner failures throw scanner_failure.
    [[nodiscard]] bool parse_stream(std::istream& in, std::string const& name) override;
    // Throws input_failure when the file cannot be opened.
    [[nodiscard]] bool parse_file(std::string const& path);

    // The scanner of the parse under way (null outside a parse).
    [[nodiscard]] voltaic3_scanner* get_scanner() const { return scanner_; }

private:
    voltaic3_scanner* scanner_ = nullptr;
};

} // namespace granite_parser_implementation
