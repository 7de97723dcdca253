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

#include <cstddef>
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

class voltaic3_scanner;
struct statement_cut;

class voltaic3_driver : public dialect_driver {
public:
    voltaic3_driver();
    voltaic3_driver(granite::ast::node* node, granite::parser::parser_base* framework_parser);
    ~voltaic3_driver() override;

    // A token too long for the scanner's buffer is reported ("PARSER-35", with the line) and
    // ends the parse as failed; other internal scanner failures throw scanner_failure.
    [[nodiscard]] bool parse_stream(std::istream& in, std::string const& name) override;
    // Throws input_failure when the file cannot be opened. A main netlist (not an include) is
    // read in parts on several threads when more than one is allowed and its text can be cut
    // (statement_cuts.h): the parts' statements joined in file order are the whole file's, with
    // the same locations; when a part reports anything (an error, a warning) or throws, the
    // file is read whole instead, so that the messages are those of one reading.
    [[nodiscard]] bool parse_file(std::string const& path);

    // Parts a main netlist is read in: 0 (the default) as many as the run's threads, for a
    // file of at least cuMinPartBytes a part; else that many, whatever the file's size.
    void set_parts(std::size_t parts) { parts_ = parts; }
    static constexpr std::size_t cuMinPartBytes = 32 * 1024;

    // The scanner of the parse under way (null outside a parse).
    [[nodiscard]] voltaic3_scanner* get_scanner() const { return scanner_; }

private:
    // The parts of the text, each a netlist of its own, read at once; false (nothing added)
    // when any part failed or spoke.
    [[nodiscard]] bool parse_parts(std::string const& text, std::vector<statement_cut> const& cuts,
                                   std::string const& path);

    voltaic3_scanner* scanner_ = nullptr;
    std::size_t parts_ = 0;
};

} // namespace granite_parser_implementation
