// The driver of the native dialect: runs one scanner and one generated parser over an input
// stream, holds what the grammar actions need (the node under which statements go, the framework
// parser object, the stream name, the dimension source count) and turns their reports into the
// parser framework's PARSER messages.
//
//   voltaic3_driver driver(language_node, framework_parser);
//   driver.set_file_is_include(include);      // an include has no title line
//   bool ok = driver.parse_file(path);        // or parse_string(text, name)
//
// The error flag is never reset: once a parse failed, every later parse of the driver fails.
#pragma once

#include "voltaic3_parser.hh"

#include <granite/parser/driver_base.h>
#include <granite/parser/info_netlist.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace granite::ast {
class node;
}
namespace granite::parser {
class parser_base;
}

namespace granite_parser_implementation {

class voltaic3_scanner;

class voltaic3_driver : public granite::parser::driver_base {
public:
    using location = voltaic3_parser::location_type;

    voltaic3_driver();
    voltaic3_driver(granite::ast::node* node, granite::parser::parser_base* framework_parser);
    ~voltaic3_driver() override;

    // Parses the stream, naming it `name` in every location. True when no error was reported
    // (by this or an earlier parse). A token too long for the scanner's buffer is reported
    // ("PARSER-35", with the line) and ends the parse as failed; other internal scanner failures
    // throw scanner_failure.
    [[nodiscard]] bool parse_stream(std::istream& in, std::string const& name);
    // Throws input_failure when the file cannot be opened.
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
    [[nodiscard]] granite::parser::parser_base* get_granite_parser() const {
        return framework_parser_;
    }
    void set_granite_parser(granite::parser::parser_base* parser) { framework_parser_ = parser; }
    void set_file_is_include(bool include) { include_ = include; }
    [[nodiscard]] bool file_is_include() const { return include_; }

    void set_dimension_source_count(std::uint64_t count) { dimension_source_count_ = count; }
    [[nodiscard]] std::uint64_t get_dimension_source_count() const {
        return dimension_source_count_;
    }

    // The scanner of the parse under way (null outside a parse).
    [[nodiscard]] voltaic3_scanner* get_scanner() const { return scanner_; }
    // The name of the stream.
    [[nodiscard]] std::string const& stream_name() const { return stream_name_; }
    // The name's copy that every location of the stream refers to: the one the node locations
    // share, so that a location made for a statement finds its file name without comparing it.
    [[nodiscard]] std::string const* shared_stream_name() const {
        return granite::parser::info_netlist::shared_filename(stream_name_);
    }
    [[nodiscard]] bool has_error() const { return error_; }

    // Trace switches; by default read from GRANITE_TRACE_LEXER and GRANITE_TRACE_PARSER (or the
    // framework parser's view of them). The parser trace goes to the stream when one is set.
    void set_trace_stream(std::ostream* stream) { trace_stream_ = stream; }

private:
    [[nodiscard]] bool trace_lexer() const;
    [[nodiscard]] bool trace_parser() const;

    bool error_ = false;
    bool include_ = false;
    std::string stream_name_ = "unknown";
    voltaic3_scanner* scanner_ = nullptr;
    granite::ast::node* node_ = nullptr;
    granite::parser::parser_base* framework_parser_ = nullptr;
    std::uint64_t dimension_source_count_ = 2;
    std::ostream* trace_stream_ = nullptr;
};

} // namespace granite_parser_implementation
