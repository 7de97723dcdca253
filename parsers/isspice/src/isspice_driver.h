// The driver of the IsSpice dialect: runs one scanner and one generated parser over an input
// stream and holds what the grammar actions need (what every dialect's driver holds:
// granite/dialect_support/dialect_driver.h; here also the names of the piecewise-linear
// blocks).
//
//   isspice_driver driver(language_node, framework_parser);
//   driver.set_file_is_include(include);      // an include has no title line
//   bool ok = driver.parse_file(path);        // or parse_string(text, name)
//
// The error flag is never reset: once a parse failed, every later parse of the driver fails.
#pragma once

#include "isspice_parser.hh"

#include <granite/dialect_support/dialect_driver.h>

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

class isspice_scanner;

class isspice_driver : public dialect_driver {
public:
    isspice_driver();
    isspice_driver(granite::ast::node* node, granite::parser::parser_base* framework_parser);
    ~isspice_driver() override;

    // A failure of the scanner (a token longer than its buffer) throws scanner_failure, after
    // the scanner and the parser are gone.
    [[nodiscard]] bool parse_stream(std::istream& in, std::string const& name) override;
    // A file that cannot be opened reads as an empty input.
    [[nodiscard]] bool parse_file(std::string const& path);

    // The base preparation (lower case, no blanks, the enclosing delimiters removed), then the
    // dialect's power operator "^" written as the expression library's "**".
    void prepare_expression(std::string& text) override;

    // ---- Names of the piecewise-linear blocks ----------------------------------------------
    // A waveform's data is one flat list: each block is named by the path of the blocks it is
    // in ("r0b0" at the top, "r0b0_r1b1" for the first REPEAT, ...), each point by its block
    // and its number there ("r0b0_t000" and "r0b0_v000" for the first).
    //
    // A new waveform: the top block, no repetition, block or point counted.
    void prepare_pwl_stack();
    // A REPEAT opens a block inside the current one.
    void enter_pwl_repeat();
    // An ENDREPEAT closes it.
    void leave_pwl_repeat();
    // A finished list of points: a new block name, which no later name of the waveform uses.
    void new_pwl_data_block();
    void new_pwl_data_point();
    // The point number with at least three digits.
    [[nodiscard]] std::string get_pwl_data_point_num() const;
    [[nodiscard]] std::string get_pwl_tname() const;
    [[nodiscard]] std::string get_pwl_vname() const;
    [[nodiscard]] std::string get_pwl_repeat_name() const;

    // The scanner of the parse under way (null outside a parse).
    [[nodiscard]] isspice_scanner* get_scanner() const { return scanner_; }

private:
    isspice_scanner* scanner_ = nullptr;
    std::vector<std::string> pwl_names_;
    int pwl_repeat_ = 0;
    int pwl_point_ = 0;
    int pwl_block_ = 0;
};

} // namespace granite_parser_implementation
