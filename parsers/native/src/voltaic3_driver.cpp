#include "voltaic3_driver.h"

#include "voltaic3_scanner.h"

#include <granite/ast/node_pool.h>
#include <granite/dialect_support/driver_support.h>
#include <granite/parser/channels.h>
#include <granite/parser/error_reporting.h>
#include <granite/parser/parser_base.h>
#include <osprey/exceptions.h>
#include <osprey/output/proxy.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace granite_parser_implementation {

namespace {

// The file of a netlist that cannot be opened.
class input_failure : public osprey::invalid {
public:
    explicit input_failure(std::string const& path)
        : osprey::invalid("granite_parser_implementation::input_failure: cannot open " + path) {}
};

} // namespace

voltaic3_driver::voltaic3_driver() = default;

voltaic3_driver::voltaic3_driver(granite::ast::node* node,
                                 granite::parser::parser_base* framework_parser)
    : node_(node), framework_parser_(framework_parser) {}

voltaic3_driver::~voltaic3_driver() = default;

bool voltaic3_driver::trace_lexer() const {
    return granite_parser_implementation::trace_lexer(framework_parser_);
}

bool voltaic3_driver::trace_parser() const {
    return granite_parser_implementation::trace_parser(framework_parser_);
}

bool voltaic3_driver::parse_stream(std::istream& in, std::string const& name) {
    // The parse task opens one pool for all the files it reads; a parse outside it (tests,
    // builders, benchmarks) gets a pool of its own, which then lives as long as its nodes.
    std::optional<granite::ast::node_pool::scope> pool;
    if (granite::ast::node_pool::current() == nullptr)
        pool.emplace();
    stream_name_ = name;
    voltaic3_scanner scanner(&in, nullptr);
    if (include_)
        scanner.start_with_file();
    else
        scanner.start_with_title();
    scanner.set_debug(trace_lexer() ? 1 : 0);

    // The scanner is valid only while this parse runs.
    struct scanner_scope {
        voltaic3_scanner*& slot;
        ~scanner_scope() { slot = nullptr; }
    } scope{scanner_};
    scanner_ = &scanner;

    voltaic3_parser parser(*this);
#if YYDEBUG
    parser.set_debug_level(trace_parser() ? 1 : 0);
    if (trace_stream_)
        parser.set_debug_stream(*trace_stream_);
#endif
    if (framework_parser_)
        framework_parser_->set_parsing_file(name);
    try {
        if (parser.parse() != 0)
            error_ = true;
    } catch (token_too_long const& e) {
        // Bad input, not an internal fault: the user learns where, and why the file stops there.
        error_ = true;
        osprey::output::proxy(granite::parser::nsErrorChannel)
            .do_named_packet("PARSER-35", name, e.line(), voltaic3_scanner::buffer_size());
    }
    return !error_;
}

bool voltaic3_driver::parse_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw input_failure(path);
    return parse_stream(in, path);
}

bool voltaic3_driver::parse_string(std::string const& text, std::string const& name) {
    std::istringstream in(text);
    return parse_stream(in, name);
}

granite::parser::info_netlist voltaic3_driver::message_location(location const& where) {
    return granite_parser_implementation::message_location(where);
}

granite::parser::info_netlist* voltaic3_driver::node_location(location const& first,
                                                              location const& last) {
    return granite_parser_implementation::node_location(first, last);
}

std::string voltaic3_driver::location_to_string(location const& where) const {
    return message_location(where).format_info();
}

void voltaic3_driver::error(location const& where, std::string const& message) {
    error_ = true;
    granite::parser::bison_error(message_location(where), message);
}

void voltaic3_driver::context_error(location const& where, std::string const& message) {
    error_ = true;
    granite::parser::bison_context_error(message_location(where), message);
}

void voltaic3_driver::context_warning(location const& where, std::string const& message) {
    granite::parser::bison_context_warning(message_location(where), message);
}

void voltaic3_driver::error(std::string const& message) {
    error_ = true;
    granite::parser::bison_error(message);
}

} // namespace granite_parser_implementation
