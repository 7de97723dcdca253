// The driver of the PSpice dialect: runs one scanner and one generated parser over an input
// stream, holds what the grammar actions need (the node under which the netlist goes, the
// framework parser object, the stream name, the dimension source count, the names of the
// piecewise-linear blocks) and turns their reports into the parser framework's messages.
//
//   pspice_driver driver(language_node, framework_parser);
//   driver.set_file_is_include(include);      // an include has no title line
//   bool ok = driver.parse_file(path);        // or parse_string(text, name)
//
// The error flag is never reset: once a parse failed, every later parse of the driver fails.
#pragma once

#include "pspice_parser.hh"

#include <granite/parser/driver_base.h>
#include <granite/parser/info_netlist.h>

#include <cstdint>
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

class pspice_driver : public granite::parser::driver_base {
public:
    using location = pspice_parser::location_type;

    pspice_driver();
    pspice_driver(granite::ast::node* node, granite::parser::parser_base* framework_parser);
    ~pspice_driver() override;

    // Parses the stream, naming it `name` in every location. True when no error was reported
    // (by this or an earlier parse). A failure of the scanner (a token longer than its buffer)
    // throws scanner_failure, after the scanner and the parser are gone.
    [[nodiscard]] bool parse_stream(std::istream& in, std::string const& name);
    // A file that cannot be opened reads as an empty input.
    [[nodiscard]] bool parse_file(std::string const& path);
    [[nodiscard]] bool parse_string(std::string const& text, std::string const& name);

    // A syntax error at the location ("PARSER-2" / "PARSER-3"); marks the parse as failed.
    void error(location const& where, std::string const& message);
    // An error or warning an action found in a statement ("PARSER-4"); only the error marks the
    // parse as failed.
    void context_error(location const& where, std::string const& message);
    void context_warning(location const& where, std::string const& message);
    // A syntax error without a location ("PARSER-1").
    void error(std::string const& message);

    // The location as messages show it: file[first line:first column-last line:last column],
    // the last column being the one of the last character.
    [[nodiscard]] std::string location_to_string(location const& where) const;
    [[nodiscard]] static granite::parser::info_netlist message_location(location const& where);
    // A node's location from the begin of `first` to the end of `last`, as the scanner counts
    // (the last column one past the last character).
    [[nodiscard]] static granite::parser::info_netlist* node_location(location const& first,
                                                                      location const& last);
    [[nodiscard]] static granite::parser::info_netlist* node_location(location const& where) {
        return node_location(where, where);
    }

    void set_ast_node(granite::ast::node* node) { node_ = node; }
    [[nodiscard]] granite::ast::node* get_ast_node() const { return node_; }
    void set_granite_parser(granite::parser::parser_base* parser) { framework_parser_ = parser; }
    [[nodiscard]] granite::parser::parser_base* get_granite_parser() const {
        return framework_parser_;
    }
    void set_file_is_include(bool include) { include_ = include; }
    [[nodiscard]] bool file_is_include() const { return include_; }

    // Control fields per dimension of a polynomial specification (2 unless a statement says).
    void set_dimension_source_count(std::uint64_t count) { dimension_source_count_ = count; }
    [[nodiscard]] std::uint64_t get_dimension_source_count() const {
        return dimension_source_count_;
    }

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
    [[nodiscard]] pspice_scanner* get_scanner() const { return scanner_; }
    [[nodiscard]] std::string const& stream_name() const { return stream_name_; }
    // The name's copy that every location of the stream refers to.
    [[nodiscard]] std::string const* shared_stream_name() const {
        return granite::parser::info_netlist::shared_filename(stream_name_);
    }
    [[nodiscard]] bool has_error() const { return error_; }

    // The parser trace goes to the stream when one is set (standard error otherwise).
    void set_trace_stream(std::ostream* stream) { trace_stream_ = stream; }

private:
    [[nodiscard]] bool trace_lexer() const;
    [[nodiscard]] bool trace_parser() const;

    bool error_ = false;
    bool include_ = false;
    std::string stream_name_ = "unknown";
    pspice_scanner* scanner_ = nullptr;
    granite::ast::node* node_ = nullptr;
    granite::parser::parser_base* framework_parser_ = nullptr;
    std::uint64_t dimension_source_count_ = 2;
    std::vector<std::string> pwl_names_;
    int pwl_repeat_ = 0;
    int pwl_point_ = 0;
    int pwl_block_ = 0;
    std::ostream* trace_stream_ = nullptr;
};

} // namespace granite_parser_implementation
