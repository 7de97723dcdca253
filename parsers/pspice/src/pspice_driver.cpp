#include "pspice_driver.h"

#include "pspice_scanner.h"

#include <granite/ast/node_pool.h>
#include <granite/dialect_support/driver_support.h>
#include <granite/parser/error_reporting.h>
#include <granite/parser/parser_base.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace granite_parser_implementation {

pspice_driver::pspice_driver() = default;

pspice_driver::pspice_driver(granite::ast::node* node,
                             granite::parser::parser_base* framework_parser)
    : node_(node), framework_parser_(framework_parser) {}

pspice_driver::~pspice_driver() = default;

bool pspice_driver::trace_lexer() const {
    return granite_parser_implementation::trace_lexer(framework_parser_);
}

bool pspice_driver::trace_parser() const {
    return granite_parser_implementation::trace_parser(framework_parser_);
}

bool pspice_driver::parse_stream(std::istream& in, std::string const& name) {
    // The parse task opens one pool for all the files it reads; a parse outside it (tests,
    // benchmarks) gets a pool of its own, which then lives as long as its nodes.
    std::optional<granite::ast::node_pool::scope> pool;
    if (granite::ast::node_pool::current() == nullptr)
        pool.emplace();
    stream_name_ = name;
    pspice_scanner scanner(&in, nullptr);
    if (include_)
        scanner.start_with_file();
    else
        scanner.start_with_title();
    scanner.set_debug(trace_lexer() ? 1 : 0);

    // The scanner is valid only while this parse runs.
    struct scanner_scope {
        pspice_scanner*& slot;
        ~scanner_scope() { slot = nullptr; }
    } scope{scanner_};
    scanner_ = &scanner;

    pspice_parser parser(*this);
#if YYDEBUG
    parser.set_debug_level(trace_parser() ? 1 : 0);
    if (trace_stream_)
        parser.set_debug_stream(*trace_stream_);
#endif
    if (framework_parser_)
        framework_parser_->set_parsing_file(name);
    if (parser.parse() != 0)
        error_ = true;
    return !error_;
}

bool pspice_driver::parse_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return parse_stream(in, path);
}

bool pspice_driver::parse_string(std::string const& text, std::string const& name) {
    std::istringstream in(text);
    return parse_stream(in, name);
}

granite::parser::info_netlist pspice_driver::message_location(location const& where) {
    return granite_parser_implementation::message_location(where);
}

granite::parser::info_netlist* pspice_driver::node_location(location const& first,
                                                            location const& last) {
    return granite_parser_implementation::node_location(first, last);
}

std::string pspice_driver::location_to_string(location const& where) const {
    return message_location(where).format_info();
}

void pspice_driver::error(location const& where, std::string const& message) {
    error_ = true;
    granite::parser::bison_error(message_location(where), message);
}

void pspice_driver::context_error(location const& where, std::string const& message) {
    error_ = true;
    granite::parser::bison_context_error(message_location(where), message);
}

void pspice_driver::context_warning(location const& where, std::string const& message) {
    granite::parser::bison_context_warning(message_location(where), message);
}

void pspice_driver::error(std::string const& message) {
    error_ = true;
    granite::parser::bison_error(message);
}

void pspice_driver::prepare_pwl_stack() {
    pwl_names_.assign(1, "r0b0");
    pwl_repeat_ = 0;
    pwl_point_ = 0;
    pwl_block_ = 0;
}

void pspice_driver::enter_pwl_repeat() {
    pwl_point_ = 0;
    ++pwl_block_;
    ++pwl_repeat_;
    pwl_names_.push_back(get_pwl_repeat_name() + "_r" + std::to_string(pwl_repeat_) + "b" +
                         std::to_string(pwl_block_));
}

void pspice_driver::leave_pwl_repeat() {
    pwl_point_ = 0;
    // The top block stays: an ENDREPEAT without its REPEAT is a syntax error already.
    if (pwl_names_.size() > 1)
        pwl_names_.pop_back();
}

void pspice_driver::new_pwl_data_block() {
    pwl_point_ = 0;
    ++pwl_block_;
    pwl_names_.push_back(get_pwl_repeat_name() + "_r" + std::to_string(pwl_repeat_) + "b" +
                         std::to_string(pwl_block_));
}

void pspice_driver::new_pwl_data_point() {
    ++pwl_point_;
}

std::string pspice_driver::get_pwl_data_point_num() const {
    std::string number = std::to_string(pwl_point_);
    if (number.size() < 3)
        number.insert(0, 3 - number.size(), '0');
    return number;
}

std::string pspice_driver::get_pwl_tname() const {
    return get_pwl_repeat_name() + "_t" + get_pwl_data_point_num();
}

std::string pspice_driver::get_pwl_vname() const {
    return get_pwl_repeat_name() + "_v" + get_pwl_data_point_num();
}

std::string pspice_driver::get_pwl_repeat_name() const {
    return pwl_names_.empty() ? std::string("r0b0") : pwl_names_.back();
}

} // namespace granite_parser_implementation
