// What every dialect's driver holds and does alike: the node under which the netlist goes, the
// framework parser object, the stream name, the error flag, the dimension source count, the
// parse of one stream by a fresh scanner and parser, and the reports of the grammar actions as
// the parser framework's messages. A dialect's driver adds its scanner type, what its own
// grammar needs, and how it opens a file.
//
// The error flag is never reset: once a parse failed, every later parse of the driver fails.
#pragma once

#include "granite/dialect_support/driver_support.h"
#include "granite/dialect_support/location.h"

#include <granite/ast/node_pool.h>
#include <granite/parser/driver_base.h>
#include <granite/parser/info_netlist.h>
#include <granite/parser/parser_base.h>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace granite::ast {
class node;
}

namespace granite_parser_implementation {

class dialect_driver : public granite::parser::driver_base {
public:
    using location = granite_parser_implementation::location;

    dialect_driver() = default;
    dialect_driver(granite::ast::node* node, granite::parser::parser_base* framework_parser)
        : node_(node), framework_parser_(framework_parser) {}
    ~dialect_driver() override;

    // Parses the stream, naming it `name` in every location. True when no error was reported
    // (by this or an earlier parse).
    [[nodiscard]] virtual bool parse_stream(std::istream& in, std::string const& name) = 0;
    [[nodiscard]] bool parse_string(std::string const& text, std::string const& name);

    // A syntax error at the location ("PARSER-2" / "PARSER-3"); marks the parse as failed.
    void error(location const& where, std::string const& message);
    // The same from the grammar's own report, naming what the user wrote: the word at `where`
    // (the unexpected token's text) and, in place of the grammar's token names, their keywords.
    void syntax_error(location const& where, std::string const& message, std::string const& word);
    // A grammar's syntax-error report as syntax_error passes it on: "syntax error, unexpected
    // " then the word in quotes (after the token's kind unless the token is a keyword or the
    // word itself, and no word for a line end or the file's end), then the expected tokens by
    // their keywords ("PARAM_DECADE" is "decade", "PARAM_PWL_PAR" "pwl(").
    [[nodiscard]] static std::string name_the_word(std::string const& message,
                                                   std::string const& word);
    // An error or warning an action found in a statement ("PARSER-4"); only the error marks the
    // parse as failed.
    void context_error(location const& where, std::string const& message);
    void context_warning(location const& where, std::string const& message);
    // A syntax error without a location ("PARSER-1").
    void error(std::string const& message);

    // The location as messages show it: file[first line:first column-last line:last column],
    // the last column being the one of the last character.
    [[nodiscard]] std::string location_to_string(location const& where) const;
    [[nodiscard]] static granite::parser::info_netlist message_location(location const& where) {
        return granite_parser_implementation::message_location(where);
    }
    // A node's location from the begin of `first` to the end of `last`, as the scanner counts
    // (the last column one past the last character).
    [[nodiscard]] static granite::parser::info_netlist* node_location(location const& first,
                                                                      location const& last) {
        return granite_parser_implementation::node_location(first, last);
    }
    [[nodiscard]] static granite::parser::info_netlist* node_location(location const& where) {
        return node_location(where, where);
    }

    // Reads for the framework parser object: its node, itself as the parser reported to, and its
    // include flag (only ever set: a parser object reads one record). False, changing nothing,
    // when it has no node or no task.
    [[nodiscard]] bool serve(granite::parser::parser_base& parser);

    void set_ast_node(granite::ast::node* node) { node_ = node; }
    [[nodiscard]] granite::ast::node* get_ast_node() const { return node_; }
    void set_granite_parser(granite::parser::parser_base* parser) { framework_parser_ = parser; }
    [[nodiscard]] granite::parser::parser_base* get_granite_parser() const {
        return framework_parser_;
    }
    void set_file_is_include(bool include) { include_ = include; }
    [[nodiscard]] bool file_is_include() const { return include_; }

    // Control fields per dimension of a polynomial source (2 unless a statement says).
    void set_dimension_source_count(std::uint64_t count) { dimension_source_count_ = count; }
    [[nodiscard]] std::uint64_t get_dimension_source_count() const {
        return dimension_source_count_;
    }

    // The line number of the stream's first line (1 unless the stream is a part of a file).
    void set_first_line(int line) { first_line_ = line; }
    [[nodiscard]] int first_line() const { return first_line_; }

    // The name of the stream.
    [[nodiscard]] std::string const& stream_name() const { return stream_name_; }
    // The name's copy that every location of the stream refers to: the one the node locations
    // share, so that a location made for a statement finds its file name without comparing it.
    [[nodiscard]] std::string const* shared_stream_name() const {
        return granite::parser::info_netlist::shared_filename(stream_name_);
    }
    [[nodiscard]] bool has_error() const { return error_; }

    // Trace switches: from GRANITE_TRACE_LEXER and GRANITE_TRACE_PARSER (or the framework
    // parser's view of them). The parser trace goes to the stream when one is set (standard
    // error otherwise).
    void set_trace_stream(std::ostream* stream) { trace_stream_ = stream; }

protected:
    // One parse of the stream by a fresh Scanner and Parser (the generated parser takes the
    // dialect's driver, `self`); `slot` points at the scanner while the parse runs. What the
    // scanner or the parser throws passes through, after both are gone.
    template <class Scanner, class Parser, class Driver>
    bool run_parse(Driver& self, Scanner*& slot, std::istream& in, std::string const& name);

    void set_error() { error_ = true; }

private:
    bool error_ = false;
    bool include_ = false;
    std::string stream_name_ = "unknown";
    granite::ast::node* node_ = nullptr;
    granite::parser::parser_base* framework_parser_ = nullptr;
    std::uint64_t dimension_source_count_ = 2;
    int first_line_ = 1;
    std::ostream* trace_stream_ = nullptr;
};

template <class Scanner, class Parser, class Driver>
bool dialect_driver::run_parse(Driver& self, Scanner*& slot, std::istream& in,
                               std::string const& name) {
    // The parse task opens one pool for all the files it reads; a parse outside it (tests,
    // builders, benchmarks) gets a pool of its own, which then lives as long as its nodes.
    std::optional<granite::ast::node_pool::scope> pool;
    if (granite::ast::node_pool::current() == nullptr)
        pool.emplace();
    stream_name_ = name;
    Scanner scanner(&in, nullptr);
    if (include_)
        scanner.start_with_file();
    else
        scanner.start_with_title();
    scanner.set_debug(trace_lexer(framework_parser_) ? 1 : 0);

    // The scanner is valid only while this parse runs.
    struct scanner_scope {
        Scanner*& slot;
        ~scanner_scope() { slot = nullptr; }
    } scope{slot};
    slot = &scanner;

    Parser parser(self);
    // A grammar built without its trace has no trace members.
    if constexpr (requires(Parser & p, std::ostream & out) {
                      p.set_debug_level(1);
                      p.set_debug_stream(out);
                  }) {
        parser.set_debug_level(trace_parser(framework_parser_) ? 1 : 0);
        if (trace_stream_)
            parser.set_debug_stream(*trace_stream_);
    }
    if (framework_parser_)
        framework_parser_->set_parsing_file(name);
    if (parser.parse() != 0)
        error_ = true;
    return !error_;
}

} // namespace granite_parser_implementation
